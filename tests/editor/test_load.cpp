// Loading sound files: the format test, the two structured formats with
// their limits, raw files, the space test, mixing, device names and the
// one-floppy rule; fixtures are built byte by byte or made by sox.
#include <gtest/gtest.h>

#include <cstring>

#include "editor/editing_state.h"
#include "editor/files/sound_file_load.h"
#include "platform/dos/dos.h"
#include "platform/core/machine.h"
#include "platform/core/memory.h"
#include "tests/editor/load_fixture.h"
#include "tests/editor/sonivex_run.h"

namespace {

// Builds a voice file header: the first 20 bytes of VOICE_SIGNATURE, then the offset of the first
// block, the version and the check word, each as a little-endian word. It is then padded with
// zeros to first_block. With the default 26 the header is exactly 20 + 6 bytes; voc_header(40)
// adds 14 zero bytes before the first block.
Bytes voc_header(uint16_t first_block = 26, uint16_t version = 0x010A, uint16_t check = 0x1129)
{
    Bytes b(VOICE_SIGNATURE, VOICE_SIGNATURE + 20);
    for (uint16_t w : {first_block, version, check}) {
        b.push_back(uint8_t(w));
        b.push_back(uint8_t(w >> 8));
    }
    b.resize(first_block, 0);
    return b;
}

// Appends one voice block: its type byte, then the body's length in three little-endian bytes,
// then the body. A 102-byte body of type 1 is headed {1, 102, 0, 0}.
void voc_block(Bytes &file, uint8_t type, const Bytes &body)
{
    size_t n = body.size();
    file.insert(file.end(), {type, uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16)});
    file.insert(file.end(), body.begin(), body.end());
}

// A type 1 body is the time constant, a byte of 0, then the samples. The loader's rate is 1000000
// / (256 - time constant), so 156 gives 10000 Hz.
Bytes sound_data(uint8_t time_constant, const Bytes &samples)
{
    Bytes body{time_constant, 0};
    body.insert(body.end(), samples.begin(), samples.end());
    return body;
}

// A type 9 block's body: rate, bits, channels, codec, 4 reserved bytes,
// then the sample bytes.
Bytes sound_format(uint32_t rate, uint8_t bits, uint8_t channels, uint16_t codec, const Bytes &data)
{
    // Rate and codec are little-endian, so 22050 (0x5622) is stored as {0x22, 0x56, 0, 0}; the
    // four zeros after the codec are the reserved bytes.
    Bytes body{uint8_t(rate),
               uint8_t(rate >> 8),
               uint8_t(rate >> 16),
               uint8_t(rate >> 24),
               bits,
               channels,
               uint8_t(codec),
               uint8_t(codec >> 8),
               0,
               0,
               0,
               0};
    body.insert(body.end(), data.begin(), data.end());
    return body;
}

// 16-bit signed samples, little-endian.
Bytes words(std::initializer_list<int16_t> values)
{
    Bytes b;
    // The cast through uint16_t makes the high byte of a negative value well defined: -256 becomes
    // {0x00, 0xFF}.
    for (int16_t v : values)
        b.insert(b.end(), {uint8_t(v), uint8_t(uint16_t(v) >> 8)});
    return b;
}

// Appends v most significant byte first, as IFF sizes are stored: 1000 becomes {0, 0, 3, 0xE8}.
void be32(Bytes &b, uint32_t v)
{
    b.insert(b.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

// The size written is the unpadded data's, while the pad byte after odd data keeps the next chunk
// on an even offset. A 3-byte NAME therefore takes 4 + 4 + 3 + 1 bytes.
void iff_chunk(Bytes &file, const char *id, const Bytes &data, bool pad = true)
{
    file.insert(file.end(), id, id + 4);
    be32(file, uint32_t(data.size()));
    file.insert(file.end(), data.begin(), data.end());
    if (pad && (data.size() & 1))
        file.push_back(0);
}

// Every byte of the VHDR body is zero except the rate, big-endian at bytes 12 and 13, and the
// compression byte at 15. A short size still gets the rate, so an 18-byte VHDR differs from a good
// one only in its length.
Bytes vhdr(uint16_t rate, uint8_t compression = 0, size_t size = 20)
{
    Bytes v(size, 0);
    v[12] = uint8_t(rate >> 8);
    v[13] = uint8_t(rate);
    if (size > 15)
        v[15] = compression;
    return v;
}

// A FORM around the chunks, its size as given or the true one.
Bytes form(const Bytes &chunks, const char *type = "8SVX", int64_t size = -1)
{
    Bytes f{'F', 'O', 'R', 'M'};
    // The true FORM size counts the 4-byte form type plus the chunks. A size that is passed in
    // lets a test claim more than is there, such as 2000 around a cut BODY or SPACE + 1.
    be32(f, uint32_t(size >= 0 ? size : int64_t(chunks.size() + 4)));
    f.insert(f.end(), type, type + 4);
    f.insert(f.end(), chunks.begin(), chunks.end());
    return f;
}

// Byte i is first + i, wrapping at 256. Ramps laid end to end, such as ramp(100) then ramp(50,
// 101), read back as one longer ramp.
Bytes ramp(size_t n, uint8_t first = 1)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(first + i);
    return b;
}

// The fixture's area starts filled with GUARD, and tests refill it before each case. Comparing
// against GUARD then shows exactly where the loader wrote.
class Load : public LoadFixture {
protected:
    // True when every byte from index from to the end of area still holds GUARD. untouched_from(0)
    // proves that nothing at all was written.
    bool untouched_from(size_t from) const
    {
        for (size_t i = from; i < area.size(); ++i)
            if (area[i] != GUARD)
                return false;
        return true;
    }
};

TEST_F(Load, RawFilesAndTheSpaceTest)
{
    // Fewer than 20 bytes cannot be told apart: a read error even as raw.
    EXPECT_EQ(load(ramp(19)), ERR_READ);
    EXPECT_TRUE(untouched_from(0));

    // A raw file reports file_rate 0, meaning no rate. Its 20 samples are followed by 16 bytes of
    // silence (128), and nothing is written past byte 36.
    EXPECT_EQ(load(ramp(20)), 0);
    EXPECT_EQ(loaded_length, 20);
    EXPECT_EQ(file_rate, 0);
    EXPECT_EQ(Bytes(area.begin(), area.begin() + 20), ramp(20));
    EXPECT_EQ(Bytes(area.begin() + 20, area.begin() + 36), Bytes(16, 128));
    EXPECT_TRUE(untouched_from(36));

    // Exactly the space loads, with the silence in the reserve after it.
    area.assign(area.size(), GUARD);
    // Loading exactly SPACE bytes is allowed because the 16 silent bytes go into the reserve after
    // the space.
    EXPECT_EQ(load(ramp(SPACE)), 0);
    EXPECT_EQ(loaded_length, SPACE);
    EXPECT_EQ(Bytes(area.begin() + SPACE, area.begin() + SPACE + 16), Bytes(16, 128));
    EXPECT_TRUE(untouched_from(SPACE + 16));

    // One byte more is refused before anything is read.
    area.assign(area.size(), GUARD);
    EXPECT_EQ(load(ramp(SPACE + 1)), ERR_MEMORY);
    EXPECT_TRUE(untouched_from(0));
    // No buffer at all: every file that is not empty is too large.
    EXPECT_EQ(load(ramp(20), 0), ERR_MEMORY);
}

TEST_F(Load, VoiceFileRateBlocksAndTerminator)
{
    Bytes f = voc_header();
    // The first type 1 block sets the rate: 1000000 / (256 - 166) = 11111.
    voc_block(f, 1, sound_data(166, ramp(100)));      // 1000000 / 90 = 11111
    voc_block(f, 3, {0x10, 0x00, 166});               // silence: not generated
    voc_block(f, 5, {'h', 'i', 0});                   // text
    voc_block(f, 4, {1, 0});                          // marker
    voc_block(f, 6, {2, 0});                          // repeat start
    voc_block(f, 2, ramp(50, 101));                   // continuation
    voc_block(f, 7, {});                              // repeat end
    voc_block(f, 1, sound_data(206, ramp(30, 151)));  // a later rate: ignored
    f.push_back(0);
    EXPECT_EQ(load(f), 0);
    EXPECT_EQ(file_rate, 11111);
    // Only types 1 and 2 add samples, 100 + 50 + 30 = 180. Silence, text, marker and repeat blocks
    // add none.
    EXPECT_EQ(loaded_length, 180);
    // The three ramps chain as 1..100, 101..150 and 151..180, so together they equal ramp(180).
    EXPECT_EQ(Bytes(area.begin(), area.begin() + 180), ramp(180));
    EXPECT_EQ(Bytes(area.begin() + 180, area.begin() + 196), Bytes(16, 128));
    EXPECT_TRUE(untouched_from(196));
}

TEST_F(Load, VoiceFileRateBlocksOf16BitsAndSeveralChannels)
{
    // Stereo 16-bit frames become the rounded mean at 8 bits, as WAV files
    // do; a continuation block goes on in the form of the block before it,
    // and a part frame at a block's end is passed over.
    Bytes f = voc_header(26, 0x0114, 0x111F);
    // Frames are averaged, then scaled to a byte around 128. The pair (256, 0) gives 129, (-256,
    // 0) gives 128, and 0x1234 twice gives 0x12 + 128. The stray 0x77 is dropped.
    Bytes stereo = words({32767, 32767, -32768, -32768, 256, 0, -256, 0, 0x1234, 0x1234});
    stereo.push_back(0x77);  // part of a frame
    voc_block(f, 9, sound_format(22050, 16, 2, 4, stereo));
    // This continuation block is read as 16-bit stereo like the block before it. (-32768, 32767)
    // gives 128 and (512, 512) gives 130, for a total of 5 + 2 + 3 + 4 = 14 samples.
    voc_block(f, 2, words({-32768, 32767, 512, 512}));
    voc_block(f, 1, sound_data(156, ramp(3)));  // plain bytes again; its rate ignored
    voc_block(f, 9, sound_format(8000, 8, 1, 0, ramp(4, 10)));
    f.push_back(0);
    EXPECT_EQ(load(f), 0);
    EXPECT_EQ(file_rate, 22050);
    ASSERT_EQ(loaded_length, 14);
    EXPECT_EQ(Bytes(area.begin(), area.begin() + 14),
              (Bytes{255, 0, 129, 128, 0x12 + 128, 128, 130, 1, 2, 3, 10, 11, 12, 13}));

    // Above a word the rate is halved and pairs of frames averaged.
    f = voc_header();
    // 96000 does not fit in a word, so the rate is halved to 48000. The frames become (10 + 20) /
    // 2 = 15 and (30 + 41) / 2 rounded up to 36, and the odd 50 is dropped.
    voc_block(f, 9, sound_format(96000, 8, 1, 0, {10, 20, 30, 41, 50}));
    f.push_back(0);
    EXPECT_EQ(load(f), 0);
    EXPECT_EQ(file_rate, 48000);
    ASSERT_EQ(loaded_length, 2);
    EXPECT_EQ(Bytes(area.begin(), area.begin() + 2), (Bytes{15, 36}));
}

TEST_F(Load, VoiceFileSpaceCountsItsSamplesNotItsHeaders)
{
    // A file larger than the space whose samples fit loads whole; one sample
    // more is too large and is refused before a byte is written.
    for (int32_t extra : {0, 1}) {
        SCOPED_TRACE(extra);
        Bytes f = voc_header();
        // The samples come to SPACE - 10 + 10 + extra, which is SPACE or SPACE + 1. The file
        // itself is larger than SPACE by its headers either way.
        voc_block(f, 1, sound_data(156, ramp(SPACE - 10)));
        voc_block(f, 2, ramp(size_t(10 + extra), 7));
        f.push_back(0);
        area.assign(area.size(), GUARD);
        // The sentinel 7 must survive a refusal, which shows that loaded_length is set only on
        // success.
        loaded_length = 7;
        EXPECT_EQ(load(f), extra ? ERR_MEMORY : 0);
        EXPECT_EQ(loaded_length, extra ? 7 : SPACE);
        if (extra)
            EXPECT_TRUE(untouched_from(0));
        else
            EXPECT_EQ(Bytes(area.begin() + SPACE - 10, area.begin() + SPACE), ramp(10, 7));
    }
}

TEST_F(Load, VoiceFileFirstBlockOffsetIsHonoured)
{
    // Zeros fill bytes 26 to 39. If the loader began reading at 26, the first zero would act as
    // the terminator and it would load no samples, so a length of 25 proves the offset is
    // followed.
    Bytes f = voc_header(40);
    voc_block(f, 1, sound_data(156, ramp(25)));
    f.push_back(0);
    EXPECT_EQ(load(f), 0);
    EXPECT_EQ(file_rate, 10000);
    EXPECT_EQ(loaded_length, 25);
}

TEST_F(Load, VoiceFileWithoutTerminatorKeepsItsSamplesButFails)
{
    Bytes f = voc_header();
    voc_block(f, 1, sound_data(156, ramp(40)));
    // Without the final 0 the samples, the rate and the 16 bytes of silence are all kept, up to
    // byte 56, but the result is still ERR_FORMAT.
    EXPECT_EQ(load(f), ERR_FORMAT);
    EXPECT_EQ(loaded_length, 40);
    EXPECT_EQ(file_rate, 10000);
    EXPECT_EQ(Bytes(area.begin(), area.begin() + 40), ramp(40));
    EXPECT_TRUE(untouched_from(56));
}

TEST_F(Load, VoiceFileErrorsLeaveTheDestinationAlone)
{
    struct Bad {
        const char *what;
        Bytes file;
        int code;
    };
    std::vector<Bad> cases;
    {
        // The check word is one below the default, so it does not match version 0x010A.
        Bytes f = voc_header(26, 0x010A, 0x1128);
        voc_block(f, 1, sound_data(156, ramp(10)));
        f.push_back(0);
        cases.push_back({"wrong check word", f, ERR_FORMAT});
    }
    {
        Bytes f = voc_header(26, 0x0114, 0x111F);  // version 1.20, its own check word
        voc_block(f, 8, {0, 0, 0, 0});
        f.push_back(0);
        cases.push_back({"block type 8", f, ERR_FORMAT});
    }
    {
        Bytes f = voc_header();
        // The body holds only a time constant, without the second byte of a type 1 body.
        voc_block(f, 1, {156});
        f.push_back(0);
        cases.push_back({"sound block shorter than 2", f, ERR_FORMAT});
    }
    struct Format {
        const char *what;
        Bytes body;
    } formats[] = {
        {"type 9 of 8-bit signed codec", sound_format(8000, 8, 1, 4, ramp(10))},
        {"type 9 of 16-bit unsigned codec", sound_format(8000, 16, 1, 0, ramp(10))},
        {"type 9 of a-law", sound_format(8000, 8, 1, 6, ramp(10))},
        {"type 9 of ADPCM", sound_format(8000, 4, 1, 0x200, ramp(10))},
        {"type 9 without channels", sound_format(8000, 8, 0, 0, ramp(10))},
        {"type 9 at 0 Hz", sound_format(0, 8, 1, 0, ramp(10))},
        {"type 9 shorter than its format", Bytes(11, 1)},
    };
    // Each refused type 9 body goes inside a version 1.20 header, the same one that accepts type 9
    // elsewhere. Only the body is at fault.
    for (const Format &format : formats) {
        Bytes f = voc_header(26, 0x0114, 0x111F);
        voc_block(f, 9, format.body);
        f.push_back(0);
        cases.push_back({format.what, f, ERR_FORMAT});
    }
    {
        Bytes f = voc_header();
        // The offset is stored little-endian, so these bytes read as 0x8000.
        f[20] = 0x00;
        f[21] = 0x80;  // 32768: a negative offset
        voc_block(f, 1, sound_data(156, ramp(10)));
        cases.push_back({"offset 32768", f, ERR_FORMAT});
    }
    {
        Bytes f = voc_header();
        // 1000000 / (256 - 241) = 66666, which does not fit in a word.
        voc_block(f, 1, sound_data(241, ramp(10)));  // 66666 Hz, beyond a word
        f.push_back(0);
        cases.push_back({"time constant 241", f, ERR_FORMAT});
    }
    {
        Bytes f = voc_header();
        uint32_t n = SPACE + 1;  // claimed, not present
        // The length field claims SPACE + 1 samples, but only 10 bytes follow, so the claim alone
        // must cause the refusal.
        f.insert(f.end(), {2, uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16)});
        f.insert(f.end(), 10, 0x42);
        cases.push_back({"block larger than the space", f, ERR_FORMAT});
    }
    {
        Bytes f = voc_header();
        // Only one of the three length bytes is present, which gives a read error rather than a
        // format error.
        f.insert(f.end(), {1, 10});  // type and a cut-off length
        cases.push_back({"cut-off block length", f, ERR_READ});
    }
    {
        Bytes f(VOICE_SIGNATURE, VOICE_SIGNATURE + 20);
        // The header ends partway through the version word.
        f.insert(f.end(), {26, 0, 0x0A});
        cases.push_back({"cut-off header", f, ERR_READ});
    }
    // Every case must leave the sentinel length and the whole of area untouched.
    for (const Bad &c : cases) {
        SCOPED_TRACE(c.what);
        area.assign(area.size(), GUARD);
        loaded_length = 7;
        EXPECT_EQ(load(c.file), c.code);
        EXPECT_EQ(loaded_length, 7);
        EXPECT_TRUE(untouched_from(0));
    }
}

TEST_F(Load, FailureAfterSomeBlocksWritesOnlyInsideTheSpace)
{
    // The first block lands, the second does not fit. A stale loaded_length
    // from an earlier, longer load must not place silence anywhere.
    Bytes f = voc_header();
    voc_block(f, 1, sound_data(156, ramp(100)));
    // With a space of 250, the first 100 samples fit and 100 + 200 does not. The stale length of
    // 100000 would put silence far outside the space; untouched_from(100) shows that no silence is
    // written at all.
    f.insert(f.end(), {2, 200, 0, 0});  // claims 200 samples
    f.insert(f.end(), 10, 0x42);
    loaded_length = 100000;
    EXPECT_EQ(load(f, 250), ERR_FORMAT);
    EXPECT_EQ(loaded_length, 100000);
    EXPECT_EQ(Bytes(area.begin(), area.begin() + 100), ramp(100));
    EXPECT_TRUE(untouched_from(100));
}

TEST_F(Load, IffBodySignConversionRateAndChunks)
{
    Bytes chunks;
    iff_chunk(chunks, "VHDR", vhdr(8000));
    iff_chunk(chunks, "NAME", {'o', 'd', 'd'});  // odd size: padded
    // BODY bytes are signed, and each one has its top bit flipped: 0x00 becomes 128, 0x7F 255,
    // 0x80 0, 0xFF 127 and 0x01 129. The second BODY adds 0x90 and 0x10.
    iff_chunk(chunks, "BODY", {0x00, 0x7F, 0x80, 0xFF, 0x01});
    iff_chunk(chunks, "VHDR", vhdr(22000));  // a later rate: ignored
    iff_chunk(chunks, "BODY", {0x10, 0x90});
    EXPECT_EQ(load(form(chunks)), 0);
    EXPECT_EQ(file_rate, 8000);
    EXPECT_EQ(loaded_length, 7);
    EXPECT_EQ(Bytes(area.begin(), area.begin() + 7), (Bytes{128, 255, 0, 127, 129, 0x90, 0x10}));
    EXPECT_EQ(Bytes(area.begin() + 7, area.begin() + 23), Bytes(16, 128));
    EXPECT_TRUE(untouched_from(23));
}

TEST_F(Load, ACutFileLoadsItsStatedLengthWithSilenceForWhatIsMissing)
{
    Bytes svx;
    iff_chunk(svx, "VHDR", vhdr(8000));
    svx.insert(svx.end(), {'B', 'O', 'D', 'Y'});
    be32(svx, 1000);
    Bytes body = ramp(100, 0x90);
    svx.insert(svx.end(), body.begin(), body.end());
    Bytes voc = voc_header();
    // The block length 0x03EA is 1002, which is the time constant, its zero byte and 1000 samples.
    // Only 100 of those samples follow.
    voc.insert(voc.end(), {1, 0xEA, 0x03, 0, 166, 0});  // 1000 samples stated
    voc.insert(voc.end(), body.begin(), body.end());
    struct Case {
        const char *what;
        Bytes file;
        int result;
        Bytes first;
    } cases[] = {
        {"8SVX", form(svx, "8SVX", 2000), 0, ramp(100, 0x10)},
        {"voice file", voc, ERR_FORMAT, body},
    };
    for (const Case &c : cases) {
        area.assign(area.size(), GUARD);
        EXPECT_EQ(load(c.file), c.result) << c.what;
        // Both formats take the stated 1000. Samples 100 to 999 and the 16-byte reserve are filled
        // with silence, which is why 128 runs to byte 1016.
        EXPECT_EQ(loaded_length, 1000) << c.what;
        EXPECT_EQ(Bytes(area.begin(), area.begin() + 100), c.first) << c.what;
        EXPECT_EQ(Bytes(area.begin() + 100, area.begin() + 1016), Bytes(916, 128)) << c.what;
        EXPECT_TRUE(untouched_from(1016)) << c.what;
    }
}

TEST_F(Load, IffWithoutBodyIsOneSampleAndLowRatesAreNone)
{
    Bytes chunks;
    iff_chunk(chunks, "VHDR", vhdr(999));
    // A FORM with no BODY still gives a length of 1. A VHDR rate of 999 comes back as 0, meaning
    // no rate.
    EXPECT_EQ(load(form(chunks)), 0);
    EXPECT_EQ(loaded_length, 1);
    EXPECT_EQ(file_rate, 0);
}

TEST_F(Load, IffErrorsLeaveTheDestinationAlone)
{
    struct Bad {
        const char *what;
        Bytes file;
    };
    Bytes good_body;
    iff_chunk(good_body, "BODY", ramp(10));
    std::vector<Bad> cases;
    {
        Bytes c;
        iff_chunk(c, "VHDR", vhdr(8000));
        cases.push_back({"form type AIFF", form(c, "AIFF")});
    }
    {
        Bytes c;
        // A compression byte of 1 is refused.
        iff_chunk(c, "VHDR", vhdr(8000, 1));
        c.insert(c.end(), good_body.begin(), good_body.end());
        cases.push_back({"compressed", form(c)});
    }
    {
        Bytes c;
        // An 18-byte VHDR is shorter than the 20 bytes vhdr builds by default.
        iff_chunk(c, "VHDR", vhdr(8000, 0, 18));
        c.insert(c.end(), good_body.begin(), good_body.end());
        cases.push_back({"VHDR of 18 bytes", form(c)});
    }
    {
        Bytes c = good_body;
        cases.push_back({"FORM size above the space", form(c, "8SVX", SPACE + 1)});
    }
    {
        Bytes c;
        c.insert(c.end(), {'A', 'N', 'N', 'O'});
        be32(c, 5000);  // beyond the FORM
        c.insert(c.end(), good_body.begin(), good_body.end());
        cases.push_back({"chunk beyond the FORM", form(c)});
    }
    {
        Bytes c;
        c.insert(c.end(), {'B', 'O', 'D', 'Y'});
        // The BODY claims SPACE + 1 inside a FORM that claims only 100.
        be32(c, SPACE + 1);
        c.insert(c.end(), 40, 0);
        cases.push_back({"BODY above the space", form(c, "8SVX", 100)});
    }
    // Every IFF fault is ERR_FORMAT, and each one leaves both the sentinel and area as they were.
    for (const Bad &c : cases) {
        SCOPED_TRACE(c.what);
        area.assign(area.size(), GUARD);
        loaded_length = 7;
        EXPECT_EQ(load(c.file), ERR_FORMAT);
        EXPECT_EQ(loaded_length, 7);
        EXPECT_TRUE(untouched_from(0));
    }
}

TEST_F(Load, MixModeAddsAtVolumeAndClips)
{
    // The result is v = (s - 128) * percent / 100 + before, clipped to 0..255. For example, (228 -
    // 128) * 2 + 128 = 328 gives 255, -64 + 128 gives 64, 72 + 100 gives 172, -128 + 20 clips to
    // 0, and 1 * 50 / 100 truncates to 0, leaving 128.
    Bytes buffer(4096 + SAMPLE_RESERVE, 128);
    struct Case {
        int16_t percent;
        uint8_t sample, before, after;
    } cases[] = {
        {200, 228, 128, 255}, {50, 0, 128, 64},    {100, 200, 100, 172},
        {100, 0, 20, 0},      {50, 129, 128, 128}, {0, 255, 77, 77},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.percent);
        Bytes raw(20, c.sample);
        std::fill(buffer.begin(), buffer.begin() + 40, c.before);
        mix_mode = 1;
        mix_percent = c.percent;
        EXPECT_EQ(load_sound_file(put("m.raw", raw).c_str(), 4096, buffer.data()), 0);
        EXPECT_EQ(buffer[0], c.after);
        EXPECT_EQ(buffer[19], c.after);
        EXPECT_EQ(buffer[20], c.before);  // no silence written when mixing
    }
    // 8SVX bytes are turned unsigned before they are added.
    std::fill(buffer.begin(), buffer.begin() + 40, 128);
    mix_percent = 100;
    Bytes chunks;
    // 0x7F becomes 255 and adds 127 to 128, giving 255. 0x80 becomes 0 and gives 0. 0x00 becomes
    // 128 and leaves 128. The fourth byte is beyond the file and stays 128.
    iff_chunk(chunks, "BODY", {0x7F, 0x80, 0x00});
    EXPECT_EQ(load_sound_file(put("m.8svx", form(chunks)).c_str(), 4096, buffer.data()), 0);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 4), (Bytes{255, 0, 128, 128}));
    // So are 16-bit stereo frames of a voice file, as their rounded mean.
    std::fill(buffer.begin(), buffer.begin() + 40, 100);
    Bytes voc = voc_header();
    // The frames average to 255, 113 and 128, so they add +127, -15 and 0 to 100. The fourth byte
    // is untouched.
    voc_block(voc, 9, sound_format(8000, 16, 2, 4, words({32767, 32767, -2560, -5120, 0, 0})));
    voc.push_back(0);
    EXPECT_EQ(load_sound_file(put("m.voc", voc).c_str(), 4096, buffer.data()), 0);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 4), (Bytes{227, 85, 100, 100}));
}

TEST_F(Load, MixingKeepsTheFormulaAtEveryVolume)
{
    // Every file sample onto every destination value: v = (s - 128) x
    // percent / 100, truncated toward zero, plus the destination, clipped.
    // The volumes cross the limits of the fast 16-bit sums.
    Bytes src(256 * 256 + 7), dest(src.size());
    // src runs through every byte value while dest steps once every 256 entries, so every pair of
    // sample and destination value is tried.
    for (size_t i = 0; i < src.size(); ++i) {
        src[i] = uint8_t(i);
        dest[i] = uint8_t(i >> 8);
    }
    for (int16_t percent :
         {1, 37, 99, 100, 101, 150, 999, 24999, 25000, 25001, 32767, -1, -100, -25000, -25001, -32768}) {
        SCOPED_TRACE(percent);
        mix_percent = percent;
        Bytes out = dest;
        // mix_samples is called directly, with no file, on the global mix_percent.
        mix_samples(src.data(), long(src.size()), out.data());
        int wrong = 0;
        for (size_t i = 0; i < src.size(); ++i) {
            // C++ integer division truncates toward zero, as the formula requires, for negative
            // percents too.
            int v = (src[i] - 128) * percent / 100 + dest[i];
            wrong += out[i] != (v < 0 ? 0 : v > 255 ? 255 : v);
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(Load, MixingAFileOfManyReadPieces)
{
    // Raw bytes as they are, 8SVX bytes turned unsigned first, over pieces of
    // any size the loader reads in.
    Bytes samples(600001);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint8_t(i * 7 + i / 1000);
    // Flipping the top bit gives the signed BODY that the loader flips back. Because 600001 is
    // odd, the chunk is padded as well.
    Bytes svx_body(samples);
    for (uint8_t &b : svx_body)
        b ^= 0x80;
    Bytes chunks;
    iff_chunk(chunks, "BODY", svx_body);
    const int32_t space = int32_t(samples.size()) + 100;
    for (const Bytes &file : {samples, form(chunks)}) {
        Bytes buffer(size_t(space) + SAMPLE_RESERVE);
        // The destination is not constant, so each sample is checked against its own starting
        // byte.
        for (size_t i = 0; i < buffer.size(); ++i)
            buffer[i] = uint8_t(i / 3);
        Bytes expected = buffer;
        for (size_t i = 0; i < samples.size(); ++i) {
            int v = (samples[i] - 128) * 70 / 100 + expected[i];
            expected[i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
        }
        mix_mode = 1;
        mix_percent = 70;
        EXPECT_EQ(load_sound_file(put("many", file).c_str(), space, buffer.data()), 0);
        EXPECT_EQ(loaded_length, int32_t(samples.size()));
        EXPECT_TRUE(buffer == expected);
    }
}

TEST_F(Load, AMixRefusedPartWayAddsNothing)
{
    // The samples come before what makes the file fail: nothing is added.
    Bytes voc = voc_header();
    voc_block(voc, 1, sound_data(156, ramp(50)));
    // The unterminated copy is taken before the type 8 block is added, which gives two faults from
    // one start.
    Bytes unterminated = voc;
    voc_block(voc, 8, {1, 2});
    Bytes converted = voc_header();
    voc_block(converted, 9, sound_format(8000, 16, 1, 4, words({1000, 2000, 3000})));
    voc_block(converted, 2, words({4000}));
    // Two 16-bit blocks convert first, and then this a-law block fails the file.
    voc_block(converted, 9, sound_format(8000, 8, 1, 6, ramp(4)));  // a-law: refused
    converted.push_back(0);
    Bytes chunks;
    iff_chunk(chunks, "BODY", ramp(50));
    chunks.insert(chunks.end(), {'A', 'N', 'N', 'O'});
    be32(chunks, 5000);  // beyond the FORM
    struct Case {
        const char *what;
        Bytes file;
        int result;
    } cases[] = {
        {"voice file without terminator", unterminated, ERR_FORMAT},
        {"voice block of type 8", voc, ERR_FORMAT},
        {"16-bit voice blocks before a refused one", converted, ERR_FORMAT},
        {"chunk beyond the FORM", form(chunks), ERR_FORMAT},
    };
    // Even though samples precede each fault, a mix that fails adds nothing anywhere.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        area.assign(area.size(), GUARD);
        mix_mode = 1;
        mix_percent = 100;
        EXPECT_EQ(load(c.file), c.result);
        EXPECT_TRUE(untouched_from(0));
    }
}

TEST_F(Load, LargeRawFileCrossesReadPieces)
{
    Bytes big(2500000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i * 7 + i / 1000);
    Bytes buffer(big.size() + SAMPLE_RESERVE, 0);
    // The space is exactly the file's length, spread over several read pieces.
    EXPECT_EQ(load_sound_file(put("big.raw", big).c_str(), int32_t(big.size()), buffer.data()), 0);
    EXPECT_EQ(loaded_length, int32_t(big.size()));
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + big.size()), big);
}

TEST_F(Load, DeviceNamesAndMissingFilesAreOpenErrors)
{
    // These names match whatever the drive, directory, extension or case. Longer or shorter bases,
    // such as COM1, CONX or CO, and a device word used as an extension do not match.
    for (const char *name : {"CON", "con.voc", "A:NUL", "C:\\SOUNDS\\prn.raw", "dir/Aux", "COM"})
        EXPECT_EQ(is_device_name(name), 1) << name;
    for (const char *name : {"COM1", "LPT1", "CONX.VOC", "NULL", "sound.con", "CO"})
        EXPECT_EQ(is_device_name(name), 0) << name;
    // A device name, a missing file and a directory each give ERR_OPEN without touching area.
    EXPECT_EQ(load_sound_file("con.voc", SPACE, area.data()), ERR_OPEN);
    EXPECT_EQ(load_sound_file((dir + "/missing.voc").c_str(), SPACE, area.data()), ERR_OPEN);
    EXPECT_EQ(load_sound_file(dir.c_str(), SPACE, area.data()), ERR_OPEN);
    EXPECT_TRUE(untouched_from(0));
}

TEST_F(Load, OneFloppyMachineRefusesTheOtherLetter)
{
    MachineConfig cfg;
    cfg.floppies = 1;
    machine_power_on_for_test(cfg);
    pokeb(0, SINGLE_DRIVE_OFF, 0);  // the drive stands for A:
    // With the byte at 0, the single drive answers to A: in either case. Hard disk letters and
    // paths on the current drive C: pass.
    EXPECT_EQ(check_floppy_drive("A:X.VOC"), 0);
    EXPECT_EQ(check_floppy_drive("a:x.voc"), 0);
    EXPECT_EQ(check_floppy_drive("B:X.VOC"), 1);
    EXPECT_EQ(check_floppy_drive("b:x.voc"), 1);
    EXPECT_EQ(check_floppy_drive("C:\\X.VOC"), 0);
    EXPECT_EQ(check_floppy_drive("D:X.VOC"), 0);
    EXPECT_EQ(check_floppy_drive("X.VOC"), 0);  // current drive C:
    // The loader refuses the other floppy letter with ERR_FLOPPY.
    EXPECT_EQ(load_sound_file("B:X.VOC", SPACE, area.data()), ERR_FLOPPY);
    pokeb(0, SINGLE_DRIVE_OFF, 1);  // now it stands for B:
    EXPECT_EQ(check_floppy_drive("A:X.VOC"), 1);
    EXPECT_EQ(check_floppy_drive("B:X.VOC"), 0);
}

TEST_F(Load, NoDisketteOrTwoDrivesAcceptEveryPath)
{
    // With no floppy or with two, every letter passes whatever that byte holds.
    for (int floppies : {0, 2}) {
        MachineConfig cfg;
        cfg.floppies = floppies;
        machine_power_on_for_test(cfg);
        pokeb(0, SINGLE_DRIVE_OFF, 0);
        for (const char *path : {"A:X.VOC", "B:X.VOC", "C:X.VOC", "X.VOC"})
            EXPECT_EQ(check_floppy_drive(path), 0) << floppies << " " << path;
    }
}

// Files made by sox load with their samples and rate.
class SoxLoad : public Load {
protected:
    // The fixture's SetUp runs before the skip, so the base state is in place either way.
    void SetUp() override
    {
        Load::SetUp();
        if (!have_sox())
            GTEST_SKIP() << "sox is not installed";
    }
    // The file's samples as sox decodes them, unsigned 8-bit.
    Bytes decoded(const std::string &file)
    {
        // sox writes the decoded copy next to the file with .u8 added.
        EXPECT_TRUE(shell("sox '" + file + "' -t u8 '" + file + ".u8'"));
        return read_file(file + ".u8");
    }
};

TEST_F(SoxLoad, VoiceAndSvxFilesFromSox)
{
    struct Fixture {
        const char *name;
        const char *synth;
        uint16_t rate;
    } fixtures[] = {
        {"a.voc", "-r 11025 -c 1 -b 8 a.voc synth 0.5 sine 440", 10989},  // TC 165
        {"b.voc", "-r 8000 -c 1 -b 8 b.voc synth 0.3 square 300", 8000},
        {"a.8svx", "-r 11025 -c 1 -b 8 a.8svx synth 0.5 sine 440", 11025},
        {"b.8svx", "-r 8000 -c 1 -b 8 b.8svx synth 0.2001 sawtooth 200", 8000},  // odd BODY
    };
    for (const Fixture &f : fixtures) {
        SCOPED_TRACE(f.name);
        ASSERT_TRUE(shell("cd '" + dir + "' && sox -n " + f.synth));
        std::string path = dir + "/" + f.name;
        Bytes want = decoded(path);
        ASSERT_FALSE(want.empty());
        // The space is 200 bytes larger than sox's sample count, so only a wrong length, never a
        // lack of room, would fail.
        Bytes buffer(want.size() + 200 + SAMPLE_RESERVE, 0);
        EXPECT_EQ(load_sound_file(path.c_str(), int32_t(buffer.size() - SAMPLE_RESERVE), buffer.data()), 0);
        EXPECT_EQ(file_rate, f.rate);
        ASSERT_EQ(loaded_length, int32_t(want.size()));
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + loaded_length), want);
    }
}

TEST_F(SoxLoad, HandMadeMultiBlockVoiceFileMatchesSox)
{
    Bytes f = voc_header();
    voc_block(f, 1, sound_data(156, ramp(300)));
    voc_block(f, 2, ramp(200, 50));
    voc_block(f, 1, sound_data(156, ramp(100, 9)));
    f.push_back(0);
    std::string path = put("multi.voc", f);
    Bytes want = decoded(path);
    // 300 + 200 + 100 samples. The later type 1 block's rate is ignored, so the rate stays 10000.
    EXPECT_EQ(want.size(), 600u);
    EXPECT_EQ(load_sound_file(path.c_str(), SPACE, area.data()), 0);
    EXPECT_EQ(file_rate, 10000);
    ASSERT_EQ(loaded_length, 600);
    EXPECT_EQ(Bytes(area.begin(), area.begin() + 600), want);
}

}  // namespace
