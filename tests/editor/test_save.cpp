// Writing sound files: the Creative Voice and raw bytes exactly, the piece
// and terminator rules, refused names, and a failed write that must leave
// an existing file as it was.
#include <gtest/gtest.h>

#include "editor/editing_state.h"
#include "editor/files/sound_file_load.h"
#include "editor/files/sound_file_save.h"
#include "platform/core/machine.h"
#include "platform/core/memory.h"
#include "tests/editor/small_disk.h"
#include "tests/editor/sonivex_run.h"
#include "tests/ordinary_user.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each test gets a 200000-sample buffer of known bytes installed as the editor's sample buffer, a
// rate of 11000 Hz and a fresh temporary directory that is removed afterwards.
class Save : public ::testing::Test {
protected:
    std::string dir;
    Bytes buffer;

    void SetUp() override
    {
        machine_power_on_for_test(MachineConfig{});
        dir = make_temp_dir();
        buffer.resize(200000 + SAMPLE_RESERVE);
        for (size_t i = 0; i < buffer.size(); ++i)
            buffer[i] = uint8_t(i * 13 + i / 256);
        sample_buffer = buffer.data();
        buffer_capacity = 200000;
        sample_rate = 11000;
    }
    void TearDown() override
    {
        // The globals point into the vector, which is freed with the fixture, so they are cleared
        // first.
        sample_buffer = nullptr;
        buffer_capacity = 0;
        std::filesystem::remove_all(dir);
    }
    std::string file(const char *name) const { return dir + "/" + name; }
    Bytes samples(int32_t start, int32_t count) const
    {
        // The bytes a correct write takes from the buffer, with start and count as
        // write_sound_file gets them.
        return Bytes(buffer.begin() + start, buffer.begin() + start + count);
    }
    // Only the files named are in the directory (no temporary left over).
    void expect_only(std::vector<std::string> names) const
    {
        std::vector<std::string> found;
        for (const auto &e : std::filesystem::directory_iterator(dir))
            found.push_back(e.path().filename().string());
        // Directory order is unspecified, so both lists are sorted before they are compared.
        std::sort(found.begin(), found.end());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(found, names);
    }
};

TEST_F(Save, VoiceFileBytesExactly)
{
    ASSERT_EQ(write_sound_file(file("a.voc").c_str(), 11000, 0, SAVE_VOICE), 0);
    Bytes f = read_file(file("a.voc"));
    // 20 signature bytes, 6 more header bytes, a 4-byte block head, the time constant and pack
    // byte, 11000 samples and the terminator: 20 + 6 + 4 + 2 + 11000 + 1 = 11033.
    ASSERT_EQ(f.size(), 11033u);
    Bytes header(VOICE_SIGNATURE, VOICE_SIGNATURE + 20);
    // Offset 26 and version 1.10 little-endian, the check word 0x1129 (the version's complement
    // plus 0x1234), block type 1 of length 0x002AFA = 11002 (samples plus two), time constant 0xA6
    // = 166 and pack 0.
    header.insert(header.end(), {0x1A, 0x00, 0x0A, 0x01, 0x29, 0x11, 0x01, 0xFA, 0x2A, 0x00, 0xA6, 0x00});
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 32), header);
    EXPECT_EQ(Bytes(f.begin() + 32, f.end() - 1), samples(0, 11000));
    EXPECT_EQ(f.back(), 0);
    expect_only({"a.voc"});
}

TEST_F(Save, TimeConstantFollowsTheRateWithAFloorOf4000)
{
    struct Case {
        uint16_t rate;
        uint8_t tc;
    } cases[] = {{3000, 6}, {1000, 6}, {4000, 6}, {11000, 166}, {22000, 211}, {8000, 131}, {62500, 240}};
    for (const Case &c : cases) {
        sample_rate = c.rate;
        ASSERT_EQ(write_sound_file(file("t.voc").c_str(), 10, 0, SAVE_VOICE), 0);
        // Byte 30 follows the 26 header bytes and the block's type and 3-byte length.
        EXPECT_EQ(read_file(file("t.voc"))[30], c.tc) << c.rate;
    }
}

TEST_F(Save, RatesAboveWhatATimeConstantCarriesGetAVersion120RateBlock)
{
    sample_rate = 64000;
    ASSERT_EQ(write_sound_file(file("f.voc").c_str(), 1000, 0, SAVE_VOICE), 0);
    Bytes f = read_file(file("f.voc"));
    // 26 header bytes, the block's type and length, its 12 bytes of rate, bits, channels, codec
    // and reserve, then the samples and the terminator, so the sound starts at 26 + 4 + 12 = 42.
    ASSERT_EQ(f.size(), 26u + 16 + 1000 + 1);
    Bytes header(VOICE_SIGNATURE, VOICE_SIGNATURE + 20);
    // Version 1.20 and its check word; block 9 of 1012 bytes: 64000 Hz,
    // 8 bits, 1 channel, codec 0 (unsigned PCM), 4 reserved bytes.
    header.insert(header.end(), {0x1A, 0x00, 0x14, 0x01, 0x1F, 0x11, 0x09, 0xF4, 0x03, 0x00, 0x00,
                                 0xFA, 0x00, 0x00, 0x08, 0x01, 0x00, 0x00, 0,    0,    0,    0});
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 42), header);
    EXPECT_EQ(Bytes(f.begin() + 42, f.end() - 1), samples(0, 1000));
    EXPECT_EQ(f.back(), 0);
}

TEST_F(Save, RawAndBlockWritesAreTheSamplesOnly)
{
    ASSERT_EQ(write_sound_file(file("a.raw").c_str(), 65000, 0, SAVE_RAW), 0);
    EXPECT_EQ(read_file(file("a.raw")), samples(0, 65000));
    // A start of 100 takes samples 100 to 299, and a count of zero still creates an empty file.
    ASSERT_EQ(write_sound_file(file("b.raw").c_str(), 200, 100, SAVE_RAW), 0);
    EXPECT_EQ(read_file(file("b.raw")), samples(100, 200));
    ASSERT_EQ(write_sound_file(file("c.raw").c_str(), 0, 0, SAVE_RAW), 0);
    EXPECT_TRUE(read_file(file("c.raw")).empty());
}

TEST_F(Save, WholePiecesStillGetTheTerminator)
{
    // Counts at and beside multiples of 60000, written from sample 3, in both formats.
    for (int32_t n : {60000, 120000, 60001, 59999}) {
        ASSERT_EQ(write_sound_file(file("p.voc").c_str(), n, 3, SAVE_VOICE), 0);
        Bytes f = read_file(file("p.voc"));
        ASSERT_EQ(f.size(), size_t(n) + 33) << n;
        // The block's 24-bit little-endian length counts the samples plus the time constant and
        // pack bytes.
        uint32_t length = f[27] | f[28] << 8 | f[29] << 16;
        EXPECT_EQ(length, uint32_t(n) + 2);
        EXPECT_EQ(Bytes(f.begin() + 32, f.end() - 1), samples(3, n));
        EXPECT_EQ(f.back(), 0);
        ASSERT_EQ(write_sound_file(file("p.raw").c_str(), n, 3, SAVE_RAW), 0);
        EXPECT_EQ(read_file(file("p.raw")), samples(3, n));
    }
}

TEST_F(Save, WrittenVoiceFileLoadsBackWithItsRate)
{
    sample_rate = 10000;
    ASSERT_EQ(write_sound_file(file("r.voc").c_str(), 5000, 77, SAVE_VOICE), 0);
    Bytes back(5033 + SAMPLE_RESERVE);  // the space test counts the header too
    EXPECT_EQ(load_sound_file(file("r.voc").c_str(), 5033, back.data()), 0);
    // 10000 Hz is stored as 256 - 100 = 156, and 1000000 / (256 - 156) reads back as exactly
    // 10000.
    EXPECT_EQ(file_rate, 10000);
    EXPECT_EQ(loaded_length, 5000);
    EXPECT_EQ(Bytes(back.begin(), back.begin() + 5000), samples(77, 5000));
}

TEST_F(Save, SoxReadsTheVoiceFile)
{
    if (!have_sox())
        GTEST_SKIP() << "sox is not installed";
    // Both rates divide 1000000 exactly (by 125 and 100), so the rate soxi derives from the time
    // constant matches.
    for (uint16_t rate : {8000, 10000}) {
        sample_rate = rate;
        ASSERT_EQ(write_sound_file(file("s.voc").c_str(), 3000, 5, SAVE_VOICE), 0);
        ASSERT_TRUE(shell("sox '" + file("s.voc") + "' -t u8 '" + file("s.u8") + "'"));
        EXPECT_EQ(read_file(file("s.u8")), samples(5, 3000));
        EXPECT_EQ(shell_output("soxi -r '" + file("s.voc") + "'"), std::to_string(rate) + "\n");
    }
}

TEST_F(Save, ExistingFileIsReplacedOnlyByAWholeFile)
{
    write_file(file("old.voc"), Bytes(500, 0x33));
    ASSERT_EQ(write_sound_file(file("old.voc").c_str(), 1000, 0, SAVE_RAW), 0);
    EXPECT_EQ(read_file(file("old.voc")), samples(0, 1000));
    // No temporary file is left beside the replaced one.
    expect_only({"old.voc"});

    // A disk that fills up during the write: the old contents stay.
    write_file(file("keep.voc"), Bytes(500, 0x33));
    int voice, raw, fits;
    {
        // Within this scope the disk has 4096 bytes of room: the voice file and a raw file one
        // byte over fail, and a raw file of exactly 4096 bytes fits.
        SmallDisk small(4096);
        voice = write_sound_file(file("keep.voc").c_str(), 100000, 0, SAVE_VOICE);
        raw = write_sound_file(file("keep.voc").c_str(), 4097, 0, SAVE_RAW);
        fits = write_sound_file(file("fits.raw").c_str(), 4096, 0, SAVE_RAW);
    }
    EXPECT_EQ(voice, ERR_WRITE);
    EXPECT_EQ(raw, ERR_WRITE);
    EXPECT_EQ(fits, 0);
    // Both failed writes leave keep.voc with its 500 bytes, and no partial file remains.
    EXPECT_EQ(read_file(file("keep.voc")), Bytes(500, 0x33));
    expect_only({"old.voc", "keep.voc", "fits.raw"});
}

TEST_F(Save, ThroughASymbolicLinkTheFileItNamesIsReplaced)
{
    std::filesystem::create_directory(file("real"));
    write_file(file("real/old.voc"), Bytes(500, 0x33));
    // The relative target is taken from the link's own directory, so near.voc names real/old.voc.
    std::filesystem::create_symlink("real/old.voc", file("near.voc"));
    std::filesystem::create_symlink(file("near.voc"), file("far.voc"));  // a link to a link
    std::filesystem::create_symlink("real/new.voc", file("dangling.voc"));
    ASSERT_EQ(write_sound_file(file("far.voc").c_str(), 1000, 0, SAVE_RAW), 0);
    ASSERT_EQ(write_sound_file(file("dangling.voc").c_str(), 10, 0, SAVE_RAW), 0);
    // The links themselves survive; each write lands in the file its chain resolves to, and the
    // dangling link's target is created.
    EXPECT_TRUE(std::filesystem::is_symlink(file("near.voc")));
    EXPECT_TRUE(std::filesystem::is_symlink(file("far.voc")));
    EXPECT_TRUE(std::filesystem::is_symlink(file("dangling.voc")));
    EXPECT_EQ(read_file(file("real/old.voc")), samples(0, 1000));
    EXPECT_EQ(read_file(file("real/new.voc")), samples(0, 10));
    expect_only({"real", "near.voc", "far.voc", "dangling.voc"});
    // real holds only old.voc and the new.voc made through the dangling link.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file("real")), {}), 2);
}

TEST_F(Save, RefusedNamesNeverReachTheDisk)
{
    // Device names, a missing folder and a directory all fail at open with ERR_OPEN, and none of
    // them leaves a file.
    EXPECT_EQ(write_sound_file("CON", 10, 0, SAVE_RAW), ERR_OPEN);
    EXPECT_EQ(write_sound_file((dir + "/nul.voc").c_str(), 10, 0, SAVE_VOICE), ERR_OPEN);
    EXPECT_EQ(write_sound_file((dir + "/no/such/dir.voc").c_str(), 10, 0, SAVE_VOICE), ERR_OPEN);
    EXPECT_EQ(write_sound_file(dir.c_str(), 10, 0, SAVE_RAW), ERR_OPEN);  // a directory
    expect_only({});

    MachineConfig cfg;
    cfg.floppies = 1;
    // On a machine with one floppy drive and the byte at SINGLE_DRIVE_OFF in segment 0 set to 0, a
    // B: name is refused with ERR_FLOPPY.
    machine_power_on_for_test(cfg);
    pokeb(0, SINGLE_DRIVE_OFF, 0);
    EXPECT_EQ(write_sound_file("B:X.VOC", 10, 0, SAVE_VOICE), ERR_FLOPPY);
}

// A file the user may read but not write (a shared sample, mode 444 in a
// folder everyone may write to) loads; only saving onto it is refused, and
// it stays as it was.
TEST_F(Save, AReadOnlyFileLoadsButIsNotReplaced)
{
    // The folder is opened to everyone so the ordinary user can create mine.raw in it.
    std::filesystem::permissions(dir, std::filesystem::perms::all);
    write_file(file("shared.raw"), Bytes(300, 0x44));
    std::filesystem::permissions(file("shared.raw"), std::filesystem::perms(0444));
    // The closure runs as another user and reports the first step that went wrong: 1 the load, 2 a
    // save onto the read-only file not refused at open, 3 a new file not written.
    int result = as_ordinary_user([&] {
        if (load_sound_file(file("shared.raw").c_str(), buffer_capacity, sample_buffer) != 0 ||
            loaded_length != 300 || sample_buffer[299] != 0x44)
            return 1;
        if (write_sound_file(file("shared.raw").c_str(), 10, 0, SAVE_RAW) != ERR_OPEN)
            return 2;
        return write_sound_file(file("mine.raw").c_str(), 10, 0, SAVE_RAW) == 0 ? 0 : 3;
    });
    EXPECT_EQ(result, 0);
    // Checked again outside the closure, as the test's own user.
    EXPECT_EQ(read_file(file("shared.raw")), Bytes(300, 0x44));
    expect_only({"mine.raw", "shared.raw"});
}

}  // namespace
