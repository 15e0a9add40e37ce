// The sound formats over files in memory: each format's probe against every
// other's files, read into a sink (stored, passed over, added), write to
// exact bytes, and write then read; the fast PCM conversion against the
// rounded mean it stands for.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/formats/pcm_kernels.h"
#include "platform/formats/sndfile_format.h"
#include "platform/formats/sound_format.h"
#include "platform/formats/wav_codec.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct MemFile {
    Bytes bytes;
    long pos = 0;
};

long mem_read(void *file, void *buf, long n)
{
    MemFile &m = *static_cast<MemFile *>(file);
    long left = long(m.bytes.size()) - m.pos;
    long k = n < left ? n : left;
    if (k <= 0)
        return 0;
    std::memcpy(buf, m.bytes.data() + m.pos, size_t(k));
    m.pos += k;
    return k;
}

long mem_seek(void *file, long offset, int whence)
{
    MemFile &m = *static_cast<MemFile *>(file);
    long base = whence == 0 ? 0 : whence == 1 ? m.pos : long(m.bytes.size());
    if (base + offset < 0)
        return -1;
    m.pos = base + offset;
    return m.pos;
}

FormatFile mem_file(MemFile &m) { return {&m, mem_read, mem_seek, long(m.bytes.size())}; }

bool mem_write(void *file, const uint8_t *bytes, long n)
{
    static_cast<Bytes *>(file)->insert(static_cast<Bytes *>(file)->end(), bytes, bytes + n);
    return true;
}

// What a sink was told at the end.
struct Ended {
    int32_t loaded = -1;
    uint32_t rate = 0;
};

void record_end(SampleSink &s, int32_t loaded, uint32_t rate)
{
    Ended &e = *static_cast<Ended *>(s.user);
    e.loaded = loaded;
    e.rate = rate;
}

// Added samples: each plus one, so that adding shows.
void add_plus_one(const uint8_t *samples, long n, uint8_t *to)
{
    for (long i = 0; i < n; ++i)
        to[i] = uint8_t(samples[i] + 1);
}

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes b;
    for (const Bytes &p : parts)
        b.insert(b.end(), p.begin(), p.end());
    return b;
}
Bytes text(const char *s) { return Bytes(s, s + std::strlen(s)); }

// The same three samples, 0x00 0x80 0xFF at 11000 Hz, as each format writes
// them.
const Bytes SAMPLES = {0x00, 0x80, 0xFF};
const Bytes VOICE_FILE =
    cat({text("Creative Voice File"),
         {0x1A, 0x1A, 0x00, 0x0A, 0x01, 0x29, 0x11, 1, 5, 0, 0, 166, 0, 0x00, 0x80, 0xFF, 0}});
const Bytes WAV_FILE = cat({text("RIFF"),
                            {40, 0, 0, 0},
                            text("WAVEfmt "),
                            {16, 0, 0, 0, 1, 0, 1, 0, 0xF8, 0x2A, 0, 0, 0xF8, 0x2A, 0, 0, 1, 0, 8, 0},
                            text("data"),
                            {3, 0, 0, 0, 0x00, 0x80, 0xFF, 0}});
const Bytes IFF_FILE = cat({text("FORM"),
                            {0, 0, 0, 44},
                            text("8SVXVHDR"),
                            {0, 0, 0, 20, 0, 0, 0, 3},
                            Bytes(8, 0),
                            {0x2A, 0xF8, 1, 0, 0, 1, 0, 0},
                            text("BODY"),
                            {0, 0, 0, 3, 0x80, 0x00, 0x7F, 0}});

struct Case {
    const SoundFormat *format;
    Bytes file;          // as the format writes SAMPLES at 11000 Hz
    uint32_t read_rate;  // the rate it reads back
};
const Case CASES[] = {
    {&VOICE_FORMAT, VOICE_FILE, 11111},  // time constant 166
    {&WAV_FORMAT, WAV_FILE, 11000},
    {&IFF_FORMAT, IFF_FILE, 11000},
    {&RAW_FORMAT, SAMPLES, 0},
};

TEST(SoundFormats, EachProbesItsOwnFilesOnly)
{
    for (const Case &file : CASES)
        for (const Case &format : CASES) {
            MemFile m{file.file};
            FormatFile f = mem_file(m);
            // Every file is raw.
            bool own = &file == &format || format.format == &RAW_FORMAT;
            EXPECT_EQ(format.format->probe(f), own) << format.format->name << " on " << file.format->name;
        }
}

TEST(SoundFormats, WriteGivesExactBytes)
{
    for (const Case &c : CASES) {
        Bytes out;
        FormatWriter w{&out, mem_write};
        EXPECT_TRUE(c.format->write(w, SAMPLES.data(), int32_t(SAMPLES.size()), 11000));
        EXPECT_EQ(out, c.file) << c.format->name;
    }
}

TEST(SoundFormats, ReadStoresPassesOverOrAdds)
{
    for (const Case &c : CASES) {
        SCOPED_TRACE(c.format->name);
        MemFile m{c.file};
        FormatFile f = mem_file(m);
        // 8SVX takes no file larger than the space, headers included.
        const int32_t space = 64;
        Ended end;
        Bytes buffer(space, 0x55);
        SampleSink store{space, buffer.data(), nullptr, record_end, &end};
        ASSERT_EQ(c.format->read(f, store), 0);
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 3), SAMPLES);
        EXPECT_EQ(buffer[3], 0x55);  // nothing past the samples
        EXPECT_EQ(end.loaded, 3);
        EXPECT_EQ(end.rate, c.read_rate);

        // Gone over without the samples: the same end, nothing placed.
        end = Ended();
        SampleSink pass{space, nullptr, nullptr, record_end, &end};
        ASSERT_EQ(c.format->read(f, pass), 0);
        EXPECT_EQ(end.loaded, 3);

        Bytes added(space, 0x55);
        SampleSink add{space, added.data(), add_plus_one, record_end, &end};
        ASSERT_EQ(c.format->read(f, add), 0);
        EXPECT_EQ(Bytes(added.begin(), added.begin() + 4), (Bytes{0x01, 0x81, 0x00, 0x55}));
    }
}

TEST(SoundFormats, WriteThenReadKeepsTheSamples)
{
    Bytes samples(70001);  // odd, and more than a piece of any writer
    std::mt19937 random(7);
    for (uint8_t &s : samples)
        s = uint8_t(random());
    for (const Case &c : CASES) {
        SCOPED_TRACE(c.format->name);
        MemFile m;
        FormatWriter w{&m.bytes, mem_write};
        ASSERT_TRUE(c.format->write(w, samples.data(), int32_t(samples.size()), 22050));
        FormatFile f = mem_file(m);
        ASSERT_TRUE(c.format->probe(f));
        Ended end;
        Bytes buffer(m.bytes.size());
        SampleSink store{int32_t(buffer.size()), buffer.data(), nullptr, record_end, &end};
        ASSERT_EQ(c.format->read(f, store), 0);
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + long(samples.size())), samples);
        EXPECT_EQ(end.loaded, int32_t(samples.size()));
    }
}

TEST(SoundFormats, ReadRefusesWhatDoesNotFit)
{
    const int expected[] = {ERR_MEMORY, ERR_MEMORY, ERR_FORMAT, ERR_MEMORY};  // 8SVX: its FORM size
    for (size_t i = 0; i < std::size(CASES); ++i) {
        MemFile m{CASES[i].file};
        FormatFile f = mem_file(m);
        Ended end;
        Bytes buffer(8, 0x55);
        SampleSink store{2, buffer.data(), nullptr, record_end, &end};
        EXPECT_EQ(CASES[i].format->read(f, store), expected[i]) << CASES[i].format->name;
        EXPECT_EQ(buffer[2], 0x55) << CASES[i].format->name;
    }
}

// Long PCM goes through the fast conversion, stored straight in place or
// handed over to be added: both give the same samples.
TEST(SoundFormats, ConvertedSamplesAreAddedAsTheyWouldBeStored)
{
    for (int bits : {16, 24}) {
        SCOPED_TRACE(bits);
        const uint32_t frames = 70000, frame_bytes = uint32_t(2 * bits / 8);
        MemFile m{Bytes(WAV_HEADER_SIZE)};
        wav_header(m.bytes.data(), 48000, 2, bits, frames * frame_bytes);
        std::mt19937 random(5);
        for (uint32_t i = 0; i < frames * frame_bytes; ++i)
            m.bytes.push_back(uint8_t(random()));
        FormatFile f = mem_file(m);
        Ended end;
        Bytes stored(frames, 0x55), added(frames, 0x55);
        SampleSink store{int32_t(frames), stored.data(), nullptr, record_end, &end};
        SampleSink add{int32_t(frames), added.data(), add_plus_one, record_end, &end};
        ASSERT_EQ(WAV_FORMAT.read(f, store), 0);
        ASSERT_EQ(WAV_FORMAT.read(f, add), 0);
        EXPECT_EQ(end.loaded, int32_t(frames));
        int wrong = 0;
        for (uint32_t i = 0; i < frames; ++i)
            wrong += added[i] != uint8_t(stored[i] + 1);
        EXPECT_EQ(wrong, 0);
    }
}

// The bridge: an AU file of signed 8-bit samples at 8000 Hz, which
// libsndfile knows by its header; raw bytes it leaves alone.
TEST(SoundFormats, SndfileBridgeReadsWhatLibsndfileKnows)
{
    MemFile au{cat({text(".snd"),
                    {0, 0, 0, 24, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0x1F, 0x40, 0, 0, 0, 1},
                    {0x00, 0x7F, 0x80, 0x40}})};
    FormatFile f = mem_file(au);
    ASSERT_TRUE(SNDFILE_FORMAT.probe(f));
    Ended end;
    Bytes buffer(8, 0x55);
    SampleSink store{8, buffer.data(), nullptr, record_end, &end};
    ASSERT_EQ(SNDFILE_FORMAT.read(f, store), 0);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 5), (Bytes{128, 255, 0, 192, 0x55}));
    EXPECT_EQ(end.rate, 8000u);
    EXPECT_EQ(sndfile_samples(f, 8), 4);
    EXPECT_EQ(sndfile_samples(f, 3), -ERR_MEMORY);

    MemFile raw{Bytes(64, 0x42)};
    FormatFile r = mem_file(raw);
    EXPECT_FALSE(SNDFILE_FORMAT.probe(r));
    EXPECT_EQ(sndfile_samples(r, 100), SNDFILE_UNKNOWN);
}

// The mean of a group at the 24-bit scale, rounded halves upward, plus 128,
// clipped: what every conversion of a group must give.
uint8_t rounded_mean(const uint8_t *p, uint32_t bytes, uint32_t count)
{
    int64_t sum = 0;
    for (uint32_t i = 0; i < count; ++i, p += bytes) {
        if (bytes == 1)
            sum += int64_t(p[0] - 128) * 65536;
        else if (bytes == 2)
            sum += int64_t(int16_t(p[0] | p[1] << 8)) * 256;
        else
            sum += int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
    }
    int shift = 16 + (count == 1 ? 0 : count == 2 ? 1 : 2);
    int64_t q = ((sum + int64_t(count) * 32768) >> shift) + 128;
    return uint8_t(q < 0 ? 0 : q > 255 ? 255 : q);
}

TEST(SoundFormats, FastConversionIsTheRoundedMean)
{
    std::mt19937 random(21);
    for (uint32_t bytes : {1u, 2u, 3u})
        for (uint32_t count : {1u, 2u, 4u}) {
            SCOPED_TRACE(std::to_string(bytes) + " bytes, groups of " + std::to_string(count));
            const size_t groups = 1000;
            Bytes src(groups * count * bytes);
            // Extremes and their neighbours as often as anything else.
            const uint8_t edges[] = {0x00, 0x01, 0x7F, 0x80, 0x81, 0xFE, 0xFF};
            for (uint8_t &b : src)
                b = random() % 2 ? uint8_t(random()) : edges[random() % std::size(edges)];
            Bytes to(groups, 0x55);
            size_t done = pcm_groups_fast(bytes, count, src.data(), src.size(), groups, to.data());
            ASSERT_LE(done, groups);
#if defined(__x86_64__)
            // Single 8-bit samples need no converting.
            if (__builtin_cpu_supports("avx2") && !(bytes == 1 && count == 1)) {
                EXPECT_GE(done, groups - 32);
            }
#endif
            int wrong = 0;
            for (size_t g = 0; g < done; ++g)
                wrong += to[g] != rounded_mean(src.data() + g * count * bytes, bytes, count);
            EXPECT_EQ(wrong, 0);
            if (done < groups) {
                EXPECT_EQ(to[done], 0x55);  // the rest left alone
            }
        }
}

}  // namespace
