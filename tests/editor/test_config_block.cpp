// The settings record: its default bytes, its single contiguous place in
// the executable (where the configuration utility rewrites it), that the
// editor takes its settings from the file's copy, and the sample buffer
// it limits.
#include <gtest/gtest.h>

#include <elf.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "editor/config/config_block.h"
#include "editor/editing_state.h"
#include "editor/files/sound_file_load.h"
#include "platform/core/machine.h"
#include "tests/editor/sonivex_run.h"

namespace {

using Bytes = std::vector<uint8_t>;

const char MARKER[] = "Data.Config.Area";

Bytes default_record()
{
    Bytes r(MARKER, MARKER + 16);
    auto word = [&r](uint16_t v) { r.insert(r.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    r.insert(r.end(), 4, 0);
    word(16000);                                  // base_rate
    word(0);                                      // background_mode
    word(1);                                      // scope_at_start
    word(1);                                      // play_bar_on
    r.insert(r.end(), {0x00, 0x00, 0x10, 0x00});  // memory_limit 1048576
    word(2048);                                   // reserved_32
    word(2);                                      // graph_colour
    word(2);                                      // sb_port_digit
    word(7);                                      // reserved_38
    word(0);                                      // output_device
    word(12500);                                  // max_record_rate
    return r;
}

std::vector<size_t> find_all(const Bytes &hay, const Bytes &needle)
{
    std::vector<size_t> at;
    for (auto it = hay.begin(); (it = std::search(it, hay.end(), needle.begin(), needle.end())) != hay.end();
         ++it)
        at.push_back(size_t(it - hay.begin()));
    return at;
}

// The section of an ELF64 file that holds file offset `offset`.
const Elf64_Shdr *section_at(const Bytes &elf, size_t offset)
{
    const auto *eh = reinterpret_cast<const Elf64_Ehdr *>(elf.data());
    for (int i = 0; i < eh->e_shnum; ++i) {
        const auto *sh =
            reinterpret_cast<const Elf64_Shdr *>(elf.data() + eh->e_shoff + size_t(i) * eh->e_shentsize);
        if (sh->sh_type != SHT_NOBITS && offset >= sh->sh_offset && offset < sh->sh_offset + sh->sh_size)
            return sh;
    }
    return nullptr;
}

TEST(ConfigBlock, InMemoryRecordIsTheDefaultRow)
{
    Bytes mine(reinterpret_cast<const uint8_t *>(&config), reinterpret_cast<const uint8_t *>(&config) + 44);
    EXPECT_EQ(mine, default_record());
}

TEST(ConfigBlock, LiesOnceWholeInWritableDataOfTheExecutable)
{
    Bytes exe = read_file(sonivex_path());
    ASSERT_GT(exe.size(), 1000u);
    std::vector<size_t> records = find_all(exe, default_record());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(find_all(exe, Bytes(MARKER, MARKER + 16)).size(), 1u);
    const Elf64_Shdr *sh = section_at(exe, records[0]);
    ASSERT_NE(sh, nullptr);
    EXPECT_EQ(sh->sh_type, uint32_t(SHT_PROGBITS));
    EXPECT_TRUE(sh->sh_flags & SHF_WRITE);
    EXPECT_GE(sh->sh_offset + sh->sh_size, records[0] + 44);
}

class PatchedExecutable : public ::testing::Test {
protected:
    std::string dir;
    std::string exe;
    void SetUp() override
    {
        dir = make_temp_dir();
        exe = dir + "/sonivex";
        std::filesystem::copy_file(sonivex_path(), exe);
        chmod(exe.c_str(), 0755);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // What the configuration utility does: rewrite fields of the record in the file.
    void patch(size_t field, const Bytes &value)
    {
        Bytes f = read_file(exe);
        std::vector<size_t> at = find_all(f, Bytes(MARKER, MARKER + 16));
        ASSERT_EQ(at.size(), 1u);
        std::copy(value.begin(), value.end(), f.begin() + long(at[0] + field));
        write_file(exe, f);
    }
    RunResult run(const std::vector<std::string> &args, std::vector<std::string> env = {})
    {
        env.push_back("SONIVEX_CLOCK=fast");
        return run_program(exe, args, env, dir);
    }
};

TEST_F(PatchedExecutable, EditorUsesTheStoredDeviceAndMemoryLimit)
{
    write_file(dir + "/small.raw", Bytes(2000, 128));
    write_file(dir + "/big.raw", Bytes(70000, 128));
    // Unpatched: device 0 on a machine without printer ports plays quietly,
    // and 70000 bytes fit the 1 MB limit.
    EXPECT_EQ(run({"/P", "small.raw"}, {"SONIVEX_LPT=0"}).out, "\n");
    EXPECT_EQ(run({"/P", "big.raw"}).out, "\n");

    patch(offsetof(ConfigBlock, output_device), {3, 0});
    patch(offsetof(ConfigBlock, memory_limit), {0x00, 0x00, 0x01, 0x00});  // 64 KB
    patch(offsetof(ConfigBlock, base_rate), {0x40, 0x1F});                 // 8000
    RunResult device = run({"/P", "small.raw"}, {"SONIVEX_LPT=0"});
    EXPECT_EQ(device.exit_code, 0);
    EXPECT_EQ(device.out, "\nDevice 3 not found. Using PC Speaker\n");
    // /D still overrides the stored device for the run.
    EXPECT_EQ(run({"/P", "small.raw", "/D0"}, {"SONIVEX_LPT=0"}).out, "\n");
    RunResult memory = run({"/P", "big.raw"});
    EXPECT_EQ(memory.exit_code, 1);
    EXPECT_EQ(memory.out, " Memory error or sample too large! Available memory only 65516 bytes.\n\n");
}

TEST(SampleBuffer, AllocationFollowsTheLimitAndTheFreeMemory)
{
    ConfigBlock saved = config;
    struct Case {
        int32_t limit;
        uint32_t free_kb;
        int result;
        int32_t capacity;
    } cases[] = {
        {65536, 1024, 0, 65516},                                      // the limit rules
        {1048576, 40, 0, 40 * 1024 - 20},                             // less memory than the limit: all of it
        {1048576, 1024, 0, 1048556},      {20, 1024, ERR_MEMORY, 0},  // a record that leaves no usable byte
        {-5, 1024, ERR_MEMORY, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.limit);
        MachineConfig cfg;
        cfg.dos_free_kb = c.free_kb;
        machine_power_on_for_test(cfg);
        config.memory_limit = c.limit;
        EXPECT_EQ(allocate_sample_buffer(), c.result);
        EXPECT_EQ(buffer_capacity, c.capacity);
        EXPECT_EQ(sample_buffer != nullptr, c.result == 0);
        if (sample_buffer) {
            // The usable size and the reserve after it are all there.
            std::memset(sample_buffer, 1, size_t(buffer_capacity + SAMPLE_RESERVE));
            // A second call changes nothing.
            uint8_t *first = sample_buffer;
            config.memory_limit = 4096;
            EXPECT_EQ(allocate_sample_buffer(), 0);
            EXPECT_EQ(sample_buffer, first);
            EXPECT_EQ(buffer_capacity, c.capacity);
        }
        free_sample_buffer();
        buffer_capacity = 0;
    }
    config = saved;
}

}  // namespace
