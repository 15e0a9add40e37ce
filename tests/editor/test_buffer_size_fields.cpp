// Fields whose upper limit is the buffer's size take as many digits as
// that size has (a /M buffer has more than the usual six), and the memory
// error's box names /M on a second line.
#include <string>

#include "editor/files/file_error_boxes.h"
#include "editor/files/file_errors.h"
#include "tests/editor/editor_scenario.h"

namespace {

constexpr vclock WORK_TIME = 300 * MS;

class BufferSizeFields : public EditorScenario {
protected:
    // The buffer as a start with /M<kb> gives it.
    void restart_with_buffer_kb(uint32_t kb)
    {
        MachineConfig cfg;
        cfg.dos_free_kb = kb;
        power_on(cfg);
        config.memory_limit = int32_t(kb * 1024);
        free_sample_buffer();
        ASSERT_EQ(allocate_sample_buffer(), 0);
        load_sound(known_sound(2000));
    }
};

TEST_F(BufferSizeFields, InsertAndEchoDelayTakeTheBuffersDigits)
{
    struct Case {
        const char *what;
        uint32_t buffer_kb;
        const char *keys;
        int32_t length_after;
    } cases[] = {
        // 1 MB: seven digits.
        {"Insert of 1000000", 1024, "bi1000000\r", 2000 + 1000000},
        {"Insert refuses an eighth digit", 1024, "bi10000000\r", 2000 + 1000000},
        {"Echo delay of 100000", 1024, "be100000\r50\r", 2000 + 100000},
        // 20000 KB: eight digits.
        {"Insert of 10000000", 20000, "bi10000000\r", 2000 + 10000000},
        {"Echo delay of 10000000", 20000, "be10000000\r50\r", 2000 + 10000000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        restart_with_buffer_kb(c.buffer_kb);
        type(c.keys);
        wait(WORK_TIME);
        check([&] { EXPECT_EQ(sample_length, c.length_after); });
        run_editor();
        TearDown();
    }
}

TEST_F(BufferSizeFields, MemoryErrorBoxNamesTheOption)
{
    struct Case {
        int code;
        const char *first;
        bool hint;
    } cases[] = {
        {ERR_MEMORY, " Memory error or sample too large!", true},
        {ERR_OPEN, " File open error.", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.first);
        SetUp();
        open_editor();
        check([&] {
            EXPECT_TRUE(text_in_colour(32, 36, c.first, 12));
            EXPECT_EQ(text_in_colour(32, 45, " Start with /M<KB> for a larger buffer.", 12), c.hint);
        });
        type("\r");
        run([&] { show_load_error(c.code); });
        EXPECT_EQ(count_colour(WORK_LEFT, 36, WORK_RIGHT, 53, 12), 0) << "cleared after the key";
        TearDown();
    }
}

}  // namespace
