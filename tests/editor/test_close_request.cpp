// Closing the editor by a break (the window's close button, Ctrl+C,
// Ctrl-Break, SIGTERM): with unsaved changes File > Exit's question comes
// first, No goes on editing with the sound as it was, Yes ends the run;
// with nothing unsaved, or on SIGTERM, the run ends at once.
#include <cstdio>
#include <string>
#include <vector>

#include "editor/screen/close_request.h"
#include "platform/audio/wav.h"
#include "platform/core/host.h"
#include "platform/dos/dos.h"
#include "tests/editor/editor_scenario.h"
#include "tests/test_temp.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr vclock WORK_TIME = 300 * MS;
constexpr uint8_t SCAN_BREAK = 0x46;  // the grey Break key: with Ctrl, Ctrl-Break
const char EXIT_QUESTION[] = " Exit Sonivex ? ";
const char UNSAVED_NOTE[] = " The sound has unsaved changes.";

bool question_shown() { return text_in_colour(16, 36, EXIT_QUESTION, 3); }
bool note_shown() { return text_in_colour(16, 54, UNSAVED_NOTE, 12); }

class CloseRequest : public EditorScenario {
protected:
    void SetUp() override
    {
        EditorScenario::SetUp();
        dos_ctrlbrk(on_ctrl_break);
    }
    void TearDown() override
    {
        EditorScenario::TearDown();
        host_clear_breaks();
    }
    // The window's close button and Ctrl+C in it reach the machine as a
    // break request; Ctrl-Break is a key the BIOS turns into one.
    void close_by(bool ctrl_break)
    {
        if (ctrl_break)
            key(SCAN_BREAK, false, true, true);
        else
            at_next([] { host_request_break(); });
        wait(WORK_TIME);
    }
    void keys(const std::string &text)
    {
        type(text.c_str());
        wait(WORK_TIME);
    }
};

TEST_F(CloseRequest, AfterAnEditTheExitQuestionComesFirst)
{
    for (bool ctrl_break : {false, true}) {
        SCOPED_TRACE(ctrl_break ? "Ctrl-Break" : "window closed or Ctrl+C");
        SetUp();
        Bytes edited;
        keys("br");  // Block > Reverse
        check([&] { edited.assign(sample_buffer, sample_buffer + sample_length); });
        close_by(ctrl_break);
        check([] {
            EXPECT_TRUE(question_shown());
            EXPECT_TRUE(note_shown());
            EXPECT_EQ(quit_requested, 0);
        });
        close_by(ctrl_break);  // again while it is asked: the question stays
        check([] { EXPECT_TRUE(question_shown()); });
        keys("n");
        check([&] {
            EXPECT_FALSE(question_shown());
            EXPECT_FALSE(note_shown());
            EXPECT_EQ(quit_requested, 0);
            EXPECT_EQ(Bytes(sample_buffer, sample_buffer + sample_length), edited);
        });
        keys("bv50\r");  // the editor takes commands again
        check([&] { EXPECT_NE(Bytes(sample_buffer, sample_buffer + sample_length), edited); });
        close_by(ctrl_break);
        check([] { EXPECT_TRUE(question_shown()); });
        keys("y");
        EXPECT_TRUE(run_editor()) << "Yes ends the run before the timeline does";
        TearDown();
    }
}

TEST_F(CloseRequest, NothingUnsavedOrSigtermEndsAtOnce)
{
    std::string saved = test_temp_prefix() + "close_saved.raw";
    std::string part = test_temp_prefix() + "close_part.raw";
    std::string loaded = test_temp_prefix() + "close_loaded.wav";
    std::vector<int16_t> pcm(3000, int16_t(-20000));
    ASSERT_TRUE(wav_write_file(loaded.c_str(), pcm.data(), pcm.size(), 22050));
    struct Case {
        const char *what;
        std::string keys;
        bool terminate;
        bool asks;
    } cases[] = {
        {"nothing changed", "", false, false},
        {"an edit undone", "br\x1A", false, false},
        {"an edit saved whole", "brfw" + saved + "\r", false, false},
        {"a file loaded over an edit", "brfo" + loaded + "\r", false, false},
        {"an edit, then a part written", "brbw" + part + "\r", false, true},
        {"an edit undone and redone", "br\x1A\x19", false, true},
        {"SIGTERM after an edit", "br", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        block_start = 500;
        block_end = 1000;
        if (!c.keys.empty())
            keys(c.keys);
        at_next([&] { c.terminate ? host_request_termination() : host_request_break(); });
        wait(WORK_TIME);
        check([&] { EXPECT_EQ(question_shown(), c.asks); });
        if (c.asks)
            keys("y");
        EXPECT_TRUE(run_editor());
        TearDown();
    }
    for (const std::string &f : {saved, part, loaded})
        std::remove(f.c_str());
}

TEST_F(CloseRequest, FileExitNamesUnsavedChanges)
{
    for (bool edit : {false, true}) {
        SCOPED_TRACE(edit ? "after an edit" : "unchanged");
        SetUp();
        if (edit)
            keys("br");
        keys("fx");
        check([&] {
            EXPECT_TRUE(question_shown());
            EXPECT_EQ(note_shown(), edit);
        });
        keys("y");
        EXPECT_TRUE(run_editor());
        TearDown();
    }
}

}  // namespace
