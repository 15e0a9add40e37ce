// WAV files: the 16-bit mono writer against the reader, the reader against
// hand-built files, and malformed or hostile files.
#include <gtest/gtest.h>

#include "tests/test_temp.h"

#include "platform/audio/wav.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

// Every test file name gets the shared temporary prefix plus "wav_", so names such as "bad.wav"
// are reused and overwritten across the cases of a single test.
std::string temp_path(const char *name) { return test_temp_prefix() + "wav_" + name; }

// Writes the low 16 bits little-endian, as the RIFF format needs; for example v = 0x1234 pushes
// 0x34 and then 0x12. Any higher bits are dropped.
void put16(std::vector<uint8_t> &b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t> &b, uint32_t v)
{
    // The low half goes first, so put32(b, 0x00010001) lays down 01 00 01 00: a tag of 1 followed
    // by one channel.
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
// Byte by byte: GCC's overflow check misreads a range insert into an empty vector.
void put_id(std::vector<uint8_t> &b, const char *id)
{
    for (int i = 0; i < 4; i++)
        b.push_back(uint8_t(id[i]));
}

// A "fmt " chunk of 16 bytes (or 40 with the extensible layout).
void put_fmt(std::vector<uint8_t> &b, int tag, int channels, int rate, int bits, int align = -1,
             bool extensible = false)
{
    // The default block alignment is bytes per frame. Two channels of 16 bits give 4, and the byte
    // rate below becomes rate * 4. Tests pass an explicit value to build inconsistent headers.
    if (align < 0)
        align = channels * bits / 8;
    put_id(b, "fmt ");
    put32(b, extensible ? 40 : 16);
    put16(b, extensible ? 0xFFFE : tag);
    put16(b, channels);
    put32(b, rate);
    put32(b, rate * align);
    put16(b, align);
    put16(b, bits);
    // The extensible tail holds 22 extra bytes: a 16-bit size, valid bits, a 32-bit zero channel
    // mask and a 16-byte sub-format GUID. That makes the chunk body 16 + 2 + 22 = 40, which
    // matches the size written above.
    if (extensible) {
        put16(b, 22);
        put16(b, bits);
        put32(b, 0);
        put16(b, tag);  // the sub-format GUID starts with the format tag
        b.insert(b.end(),
                 {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
    }
}

std::vector<uint8_t> riff(const std::vector<uint8_t> &chunks)
{
    std::vector<uint8_t> b;
    put_id(b, "RIFF");
    // The RIFF size counts the 4-byte "WAVE" id plus every chunk, but not the 8-byte RIFF header
    // itself.
    put32(b, uint32_t(4 + chunks.size()));
    put_id(b, "WAVE");
    b.insert(b.end(), chunks.begin(), chunks.end());
    return b;
}

std::string write_bytes(const char *name, const std::vector<uint8_t> &bytes)
{
    std::string path = temp_path(name);
    FILE *f = fopen(path.c_str(), "wb");
    EXPECT_TRUE(f);
    if (f) {
        // An empty vector is never handed to fwrite, so the "empty" case still yields a
        // zero-length file. A failed fopen is only recorded as a test failure, and the path is
        // returned anyway.
        if (!bytes.empty())
            fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    return path;
}

std::vector<uint8_t> read_bytes(const std::string &path)
{
    std::vector<uint8_t> b;
    FILE *f = fopen(path.c_str(), "rb");
    // A file that can't be opened reads as an empty vector, so a comparison against expected
    // contents fails instead of crashing.
    if (!f)
        return b;
    int c;
    while ((c = fgetc(f)) != EOF)
        b.push_back(uint8_t(c));
    fclose(f);
    return b;
}

uint32_t get32(const std::vector<uint8_t> &b, size_t at)
{
    // The top byte is widened to uint32_t before the shift, because shifting a promoted int left
    // by 24 overflows once the byte is 0x80 or more.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

TEST(Wav, WriterAppendsInPiecesAndCompletesTheHeader)
{
    std::vector<int16_t> frames;
    // Multiplying by 7919 and truncating to int16_t spreads the values over the whole range. The
    // first two frames are then forced to the extremes.
    for (int i = 0; i < 10001; i++)
        frames.push_back(int16_t(i * 7919));
    frames[0] = -32768;
    frames[1] = 32767;

    std::string path = temp_path("pieces.wav");
    WavWriter w;
    ASSERT_TRUE(wav_writer_open(w, path.c_str(), 48000));
    // The appends of 1, 0, 5000 and 5000 frames add up to all 10001 frames, so the header is right
    // only if the writer totals every piece, including the empty one.
    ASSERT_TRUE(wav_writer_append(w, frames.data(), 1));
    ASSERT_TRUE(wav_writer_append(w, frames.data() + 1, 0));
    ASSERT_TRUE(wav_writer_append(w, frames.data() + 1, 5000));
    ASSERT_TRUE(wav_writer_append(w, frames.data() + 5001, 5000));
    ASSERT_TRUE(wav_writer_close(w));

    std::vector<uint8_t> bytes = read_bytes(path);
    // The 44-byte canonical header is followed by 2 bytes per mono frame: 44 + 20002 = 20046
    // bytes. The RIFF size at offset 4 is 36 + 20002, and the byte rate at offset 28 is 48000 * 2.
    ASSERT_EQ(bytes.size(), 44u + 2 * frames.size());
    EXPECT_EQ(0, memcmp(bytes.data(), "RIFF", 4));
    EXPECT_EQ(get32(bytes, 4), 36u + 2 * frames.size());
    EXPECT_EQ(get32(bytes, 24), 48000u);
    EXPECT_EQ(get32(bytes, 28), 96000u);
    EXPECT_EQ(get32(bytes, 40), 2 * frames.size());

    WavAudio a;
    std::string error;
    ASSERT_TRUE(wav_read(path.c_str(), a, error)) << error;
    EXPECT_EQ(a.rate, 48000);
    EXPECT_EQ(a.channels, 1);
    EXPECT_EQ(a.bits, 16);
    EXPECT_EQ(a.samples, frames);
    EXPECT_FALSE(a.cut_short);

    std::string whole = temp_path("whole.wav");
    ASSERT_TRUE(wav_write_file(whole.c_str(), frames.data(), frames.size(), 48000));
    // Writing everything in one call must produce exactly the same bytes as the piecewise writer.
    EXPECT_EQ(read_bytes(whole), bytes);
}

TEST(Wav, WriterReplacesItsTargetOnlyWhenClosedWithSound)
{
    std::string path = temp_path("keep.wav");
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    std::ofstream(path, std::ios::binary) << "old";
    int16_t frames[3] = {1, 2, 3};

    int16_t silence[100] = {};
    WavWriter w;
    ASSERT_TRUE(wav_writer_open(w, path.c_str(), 48000));
    // Closing without any frames reports success but leaves the existing target untouched. The
    // same holds after appending only zero samples.
    EXPECT_TRUE(wav_writer_close(w));  // nothing rendered
    EXPECT_EQ(read_bytes(path), old);
    ASSERT_TRUE(wav_writer_open(w, path.c_str(), 48000));
    ASSERT_TRUE(wav_writer_append(w, silence, 100));
    EXPECT_TRUE(wav_writer_close(w));  // nothing sounded
    EXPECT_EQ(read_bytes(path), old);

    ASSERT_TRUE(wav_writer_open(w, path.c_str(), 48000));
    ASSERT_TRUE(wav_writer_append(w, frames, 3));
    EXPECT_EQ(read_bytes(path), old);  // a run cut off here leaves the old file
    ASSERT_TRUE(wav_writer_close(w));
    EXPECT_EQ(read_bytes(path).size(), 44u + 6);

    // Through a symbolic link the file it names is replaced.
    std::string link = temp_path("link.wav");
    std::filesystem::remove(link);
    std::filesystem::create_symlink(path, link);
    ASSERT_TRUE(wav_write_file(link.c_str(), frames, 1, 48000));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    // The link stays a symbolic link, while the file it points to now holds the one-frame result.
    EXPECT_EQ(read_bytes(path).size(), 44u + 2);
    std::filesystem::remove(link);
    std::filesystem::remove(path);
}

TEST(Wav, WriterReportsAnUncreatableFile)
{
    WavWriter w;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(wav_writer_open(w, "/nonexistent-dir/out.wav", 48000));
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("/nonexistent-dir/out.wav"), std::string::npos) << err;
    // After a failed open, even an empty append and the close both report failure.
    EXPECT_FALSE(wav_writer_append(w, nullptr, 0));
    EXPECT_FALSE(wav_writer_close(w));
}

TEST(Wav, ReadsEightBitStereoAndExtensibleSixteenBit)
{
    std::vector<uint8_t> c;
    put_fmt(c, 1, 2, 22050, 8);
    // A chunk of 3 bytes is followed by its pad byte, so the reader must skip 4 bytes to reach
    // "data".
    put_id(c, "LIST");  // an odd-sized chunk with its pad byte, to be skipped
    put32(c, 3);
    c.insert(c.end(), {'a', 'b', 'c', 0});
    put_id(c, "data");
    put32(c, 6);
    c.insert(c.end(), {0, 255, 128, 129, 1, 254});
    std::string path = write_bytes("u8.wav", riff(c));

    WavAudio a;
    std::string error;
    ASSERT_TRUE(wav_read(path.c_str(), a, error)) << error;
    EXPECT_EQ(a.rate, 22050);
    EXPECT_EQ(a.channels, 2);
    EXPECT_EQ(a.bits, 8);
    EXPECT_EQ(a.frames(), 3u);
    // Unsigned 8-bit samples become (u - 128) * 256. For example 0 gives -32768, 255 gives 127 *
    // 256 = 32512, and 129 gives 256.
    EXPECT_EQ(a.samples, (std::vector<int16_t>{-32768, 32512, 0, 256, -32512, 32256}));

    std::vector<uint8_t> u8;
    int rate = 0, channels = 0;
    ASSERT_TRUE(wav_read_u8(path.c_str(), u8, rate, channels, error)) << error;
    EXPECT_EQ(u8, (std::vector<uint8_t>{0, 255, 128, 129, 1, 254}));
    EXPECT_EQ(rate, 22050);
    EXPECT_EQ(channels, 2);

    std::vector<uint8_t> e;
    put_fmt(e, 1, 1, 44100, 16, -1, true);
    put_id(e, "data");
    put32(e, 4);
    put16(e, 0x8000);
    put16(e, 0x7F80);
    path = write_bytes("ext.wav", riff(e));
    ASSERT_TRUE(wav_read(path.c_str(), a, error)) << error;
    EXPECT_EQ(a.samples, (std::vector<int16_t>{-32768, 0x7F80}));
    // 16-bit to 8-bit rounds to the nearest step and saturates.
    EXPECT_EQ(wav_sample_u8(-32768), 0);
    // 0x7F80 / 256 = 127.5 rounds up to 128 steps above centre, which clamps at 255. 127 / 256 is
    // below one half and stays at 128, while 128 / 256 is exactly one half and rounds up to 129.
    EXPECT_EQ(wav_sample_u8(0x7F80), 255);
    EXPECT_EQ(wav_sample_u8(127), 128);
    EXPECT_EQ(wav_sample_u8(128), 129);
}

// Wider and float samples are rounded to 16 bits; floats beyond full scale
// saturate and NaN is silence. The extensible forms read the same.
TEST(Wav, ReadsTwentyFourAndThirtyTwoBitAndFloatRounded)
{
    auto put_float = [](std::vector<uint8_t> &b, float f) {
        uint32_t bits;
        memcpy(&bits, &f, sizeof bits);
        put32(b, bits);
    };
    struct Case {
        int tag, bits;
        std::vector<uint8_t> data;
        std::vector<int16_t> want;
    };
    std::vector<uint8_t> pcm24{0x80, 0x00, 0x00, 0x7F, 0x00, 0x00, 0x00, 0x00,
                               0x80, 0xFF, 0xFF, 0x7F, 0x80, 0x12, 0x00};
    std::vector<uint8_t> pcm32;
    for (uint32_t v : {0x00008000u, 0x00007FFFu, 0x80000000u, 0x7FFFFFFFu, 0xFFFF8000u})
        put32(pcm32, v);
    std::vector<uint8_t> f32;
    for (float f : {0.5f, -1.0f, 1.5f, -3.0f, std::nanf("")})
        put_float(f32, f);
    // Worked values: the 24-bit 0x000080 is 128 / 256 = 0.5 and rounds to 1, while 0x001280 is
    // 4736 / 256 = 18.5 and rounds to 0x13. The 32-bit 0xFFFF8000 is -0.5 and rounds to 0. A float
    // of 0.5 times 32768 gives 16384.
    const Case cases[] = {
        {1, 24, pcm24, {1, 0, -32768, 32767, 0x13}},
        {1, 32, pcm32, {1, 0, -32768, 32767, 0}},
        {3, 32, f32, {16384, -32768, 32767, -32768, 0}},
    };
    for (const Case &c : cases)
        for (bool extensible : {false, true}) {
            std::vector<uint8_t> b;
            put_fmt(b, c.tag, 1, 96000, c.bits, -1, extensible);
            put_id(b, "data");
            put32(b, uint32_t(c.data.size()));
            b.insert(b.end(), c.data.begin(), c.data.end());
            std::string path = write_bytes("wide.wav", riff(b));
            WavAudio a;
            std::string error;
            ASSERT_TRUE(wav_read(path.c_str(), a, error)) << c.bits << " " << error;
            EXPECT_EQ(a.bits, c.bits);
            EXPECT_EQ(a.rate, 96000);
            EXPECT_EQ(a.samples, c.want) << c.tag << "/" << c.bits << " extensible " << extensible;
        }
}

TEST(Wav, ShortDataChunkAndSampleLimit)
{
    // The data chunk claims far more than the file holds (a recorder that
    // died): the whole frames present are read, the half frame is not.
    std::vector<uint8_t> c;
    put_fmt(c, 1, 1, 8000, 16);
    put_id(c, "data");
    // The declared size runs far beyond the end of the file. It is followed by five whole 16-bit
    // samples and one stray byte.
    put32(c, 0xFFFFFFF0u);
    for (int i = 0; i < 5; i++)
        put16(c, uint32_t(i * 1000));
    c.push_back(0x12);
    std::string path = write_bytes("short.wav", riff(c));
    WavAudio a;
    std::string error;
    ASSERT_TRUE(wav_read(path.c_str(), a, error)) << error;
    EXPECT_EQ(a.samples, (std::vector<int16_t>{0, 1000, 2000, 3000, 4000}));

    // The final argument caps the number of samples kept. Reading 3 of the 5 available sets
    // cut_short, which the uncapped read above leaves false.
    ASSERT_TRUE(wav_read(path.c_str(), a, error, 3));
    EXPECT_EQ(a.samples, (std::vector<int16_t>{0, 1000, 2000}));
    EXPECT_TRUE(a.cut_short);
}

TEST(Wav, RefusesMalformedFilesWithAReason)
{
    auto data = [](std::vector<uint8_t> c) {
        put_id(c, "data");
        put32(c, 2);
        put16(c, 0);
        return c;
    };
    std::vector<uint8_t> fmt_ok;
    put_fmt(fmt_ok, 1, 1, 8000, 8);

    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"riff only", std::vector<uint8_t>{'R', 'I', 'F', 'F', 0, 0}});
    {
        std::vector<uint8_t> b = riff(data(fmt_ok));
        b[8] = 'X';  // "XAVE"
        cases.push_back({"not wave", b});
    }
    {
        std::vector<uint8_t> c;
        put_id(c, "fmt ");
        // A fmt body of only 8 bytes holds tag, channels and rate but no alignment or bits.
        put32(c, 8);
        put32(c, 0x00010001);
        put32(c, 8000);
        cases.push_back({"fmt too small", riff(data(c))});
    }
    {
        std::vector<uint8_t> c;
        put_id(c, "fmt ");
        put32(c, 16);
        put32(c, 0x00010001);
        // The chunk declares 16 bytes, but the file ends after 4 of them.
        cases.push_back({"fmt cut off", riff(c)});
    }
    {
        std::vector<uint8_t> c;
        put_fmt(c, 3, 1, 8000, 16);
        cases.push_back({"16-bit float", riff(data(c))});
    }
    {
        std::vector<uint8_t> c;
        put_fmt(c, 1, 1, 8000, 12);
        cases.push_back({"12-bit", riff(data(c))});
    }
    {
        std::vector<uint8_t> c;
        put_fmt(c, 1, 1, 8000, 16, -1, true);
        // Offset 8 skips the chunk header, and 26 bytes into the body lands on the second byte of
        // the sub-format tag (after 16 + 2 + 2 + 4 bytes). That changes the tag to a value other
        // than 1.
        c[8 + 26] = 0x01;  // not the PCM sub-format GUID
        cases.push_back({"unknown sub-format", riff(data(c))});
    }
    {
        std::vector<uint8_t> c;
        put_fmt(c, 1, 0, 8000, 8, 1);
        cases.push_back({"no channels", riff(data(c))});
    }
    {
        std::vector<uint8_t> c;
        put_fmt(c, 1, 1, 0, 8);
        cases.push_back({"rate 0", riff(data(c))});
    }
    {
        std::vector<uint8_t> c;
        // Two 16-bit channels need an alignment of 4, so a declared 3 contradicts the channel and
        // bit counts.
        put_fmt(c, 1, 2, 8000, 16, 3);
        cases.push_back({"bad alignment", riff(data(c))});
    }
    cases.push_back({"data before fmt", riff(data({}))});
    cases.push_back({"no data", riff(fmt_ok)});
    {
        std::vector<uint8_t> c = fmt_ok;
        put_id(c, "junk");
        put32(c, 0xFFFFFFFFu);  // skipping it leaves the file
        cases.push_back({"huge chunk", riff(data(c))});
    }

    for (const Case &c : cases) {
        std::string path = write_bytes("bad.wav", c.bytes);
        WavAudio a;
        // The vector is pre-filled so that each refusal is also shown to clear any samples left
        // over from before.
        a.samples.assign(4, 1);
        std::string error;
        EXPECT_FALSE(wav_read(path.c_str(), a, error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_TRUE(a.samples.empty()) << c.name;
    }

    WavAudio a;
    std::string error;
    EXPECT_FALSE(wav_read(temp_path("missing.wav").c_str(), a, error));
    // A missing file reports the plain system message for ENOENT, with no path or prefix added.
    EXPECT_EQ(error, strerror(ENOENT));
    EXPECT_FALSE(wav_read(::testing::TempDir().c_str(), a, error));  // a directory
    // A pipe nobody writes to is refused at once rather than waited on.
    std::string fifo = temp_path("fifo.wav");
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(wav_read(fifo.c_str(), a, error));
    EXPECT_EQ(error, "not a regular file");
    std::remove(fifo.c_str());
}

}  // namespace
