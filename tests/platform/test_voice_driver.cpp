// The CT-VOICE driver: opening, voice output paced by the time constants of
// its blocks, and input into a buffer with a sound-data block header.
#include <gtest/gtest.h>

#include "tests/test_temp.h"

#include <algorithm>
#include <vector>

#include "platform/core/machine.h"
#include "platform/chips/sound_blaster.h"
#include "platform/drivers/voice_driver.h"
#include "platform/chips/io_ports.h"
#include "platform/core/ports.h"
#include "platform/core/vtime.h"
#include "platform/audio/wav.h"

namespace {

// Converts microseconds to timer clocks with integer division, so the result is truncated; tests
// that check a sample boundary step 50 or 10 us to either side of it.
vclock micros(unsigned us) { return vclock(us) * PIT_HZ / 1000000; }

// The driver gets this word's address through function 5 and writes it as vtime advances, so the
// tests read it after each advance; volatile keeps those reads from being folded away.
volatile uint16_t ctv_status;

// The function number goes in BX and arguments in AX, CX and DX. SI holds a marker that must come
// back unchanged, and the returned code must also be left in AX.
uint16_t call(uint16_t fn, uint16_t ax = 0, void *es_di = nullptr, uint16_t cx = 0, uint16_t dx = 0)
{
    Regs r;
    r.ax = ax;
    r.bx = fn;
    r.cx = cx;
    r.dx = dx;
    r.si = 0x1234;
    uint16_t result = ctvoice_call(fn, r, es_di);
    EXPECT_EQ(r.ax, result);
    EXPECT_EQ(r.si, 0x1234);
    return result;
}

// Port (1) and IRQ (2) are set before initialising (3), which checks them against the card. A
// nonzero init code is returned as is (1 for no card, 3 for a wrong IRQ), and the status word is
// only handed over (5) after a successful init.
uint16_t open_driver(uint16_t port = 0x220, uint16_t irq = 7)
{
    call(1, port);
    call(2, irq);
    uint16_t init = call(3);
    if (init != 0)
        return init;
    return call(5, 0, const_cast<uint16_t *>(&ctv_status));
}

// Block layout: a type byte, a 24-bit little-endian length, then the body. Bodies of 16 MiB or
// more would have their length truncated here.
void append_block(std::vector<uint8_t> &v, uint8_t type, const std::vector<uint8_t> &body)
{
    v.push_back(type);
    v.push_back(uint8_t(body.size()));
    v.push_back(uint8_t(body.size() >> 8));
    v.push_back(uint8_t(body.size() >> 16));
    v.insert(v.end(), body.begin(), body.end());
}

// cfg is kept in the fixture so a test can change it and power on again with the new setup.
struct VoiceDriver : ::testing::Test {
    MachineConfig cfg;
    void SetUp() override
    {
        machine_power_on_for_test(cfg);
        // A value the driver never writes, so any store to the status word shows.
        ctv_status = 0x5555;
    }
};

TEST_F(VoiceDriver, OpensOnlyOnTheCardAsJumpered)
{
    EXPECT_EQ(open_driver(), 0);
    EXPECT_EQ(ctv_status, 0);
    EXPECT_EQ(open_driver(0x240, 7), 1) << "no card at 240";
    EXPECT_EQ(open_driver(0x220, 5), 3) << "the card is on IRQ 7";
    EXPECT_EQ(call(1, 0x200), 0xFFFF) << "below the driver's port range";
    EXPECT_EQ(call(2, 4), 0xFFFF);

    // Powering on again with no card resets the machine, so the earlier open does not carry over.
    cfg.sb_present = false;
    machine_power_on_for_test(cfg);
    EXPECT_EQ(open_driver(), 1);
}

TEST_F(VoiceDriver, TerminatingMasksTheCardsLineAgain)
{
    uint8_t before = inportb(PIC1_MASK);
    // Bit 7 of the first PIC's mask is IRQ 7, the card's line.
    ASSERT_NE(before & 0x80, 0);  // line 7 masked at power-on
    ASSERT_EQ(open_driver(), 0);
    EXPECT_EQ(inportb(PIC1_MASK) & 0x80, 0);  // unmasked while the driver is in
    call(9);
    EXPECT_EQ(inportb(PIC1_MASK), before);
}

TEST_F(VoiceDriver, FunctionsNeedAnInitialisedDriver)
{
    for (uint16_t fn : {4, 5, 6, 7, 8, 9})
        EXPECT_EQ(call(fn), 0xFFFF) << fn;
    ASSERT_EQ(open_driver(), 0);
    EXPECT_EQ(call(4, 1), 0);
    // Numbers with no function behind them are refused even when the driver is open.
    for (uint16_t fn : {14, 15, 0xFFFF})
        EXPECT_EQ(call(fn), 0xFFFF) << fn;
    EXPECT_EQ(call(9), 0);
    EXPECT_EQ(call(4, 1), 0xFFFF) << "closed by function 9";
}

// Block 1 at 10000 Hz (TC 156) with 100 samples, a text block, then a
// continuation of 50: 150 samples of 100 us each.
std::vector<uint8_t> two_block_voice()
{
    // Block 1 starts with the time constant and a pack byte of 0; 256 - 156 = 100 us per sample.
    // The text block (5) is skipped, the continuation (2) reuses block 1's rate, and the 0 byte
    // ends the data.
    std::vector<uint8_t> v;
    std::vector<uint8_t> first = {156, 0};
    for (int i = 0; i < 100; i++)
        first.push_back(uint8_t(i));
    append_block(v, 1, first);
    append_block(v, 5, {'h', 'i', 0});
    std::vector<uint8_t> second;
    for (int i = 0; i < 50; i++)
        second.push_back(uint8_t(200 + i));
    append_block(v, 2, second);
    v.push_back(0);
    return v;
}

TEST_F(VoiceDriver, PlaysEveryBlockAtItsRateThenClearsTheStatus)
{
    ASSERT_EQ(open_driver(), 0);
    call(4, 1);
    std::vector<uint8_t> voice = two_block_voice();
    vclock t0 = vtime_now();
    ASSERT_EQ(call(6, 0, voice.data()), 0);
    EXPECT_NE(ctv_status, 0);
    auto level_at = [&](unsigned us) {
        vtime_advance_to(t0 + micros(us));
        return blaster_output_level();
    };
    // Sample i sounds from i*100 us: at 10050 us that is sample 100, the continuation's first
    // byte, 200; at 14950 us it is sample 149, which is 249.
    EXPECT_EQ(level_at(50), 0);
    EXPECT_EQ(level_at(150), 1);
    EXPECT_EQ(level_at(9950), 99);
    EXPECT_EQ(level_at(10050), 200) << "the continuation follows without a gap";
    EXPECT_EQ(level_at(14950), 249);
    EXPECT_NE(ctv_status, 0);
    vtime_advance_to(t0 + micros(14990));
    EXPECT_NE(ctv_status, 0) << "the last sample is still playing";
    vtime_advance_to(t0 + micros(15010));
    EXPECT_EQ(ctv_status, 0);
}

TEST_F(VoiceDriver, StopEndsOutputAtOnce)
{
    ASSERT_EQ(open_driver(), 0);
    call(4, 1);
    std::vector<uint8_t> voice = two_block_voice();
    vclock t0 = vtime_now();
    ASSERT_EQ(call(6, 0, voice.data()), 0);
    // At 2050 us sample 20 (started at 2000 us) is sounding, which is the level the stop must
    // freeze.
    vtime_advance_to(t0 + micros(2050));
    EXPECT_EQ(call(8), 0);
    EXPECT_EQ(ctv_status, 0);
    vtime_advance_to(t0 + micros(20000));
    EXPECT_EQ(blaster_output_level(), 20) << "no sample after the stop";
}

TEST_F(VoiceDriver, OutputIsSilentWithTheSpeakerOff)
{
    ASSERT_EQ(open_driver(), 0);
    call(4, 0);
    std::vector<uint8_t> voice = two_block_voice();
    ASSERT_EQ(call(6, 0, voice.data()), 0);
    vtime_advance_to(vtime_now() + micros(5000));
    // 128 is the DAC's midpoint, silence; the status shows output still runs.
    EXPECT_EQ(blaster_output_level(), 128);
    EXPECT_NE(ctv_status, 0);
}

TEST_F(VoiceDriver, TerminatorAloneEndsAtOnce)
{
    ASSERT_EQ(open_driver(), 0);
    // A text block of one byte followed by the terminator: no samples, so the status clears during
    // the call.
    uint8_t voice[] = {5, 1, 0, 0, 'x', 0};
    ASSERT_EQ(call(6, 0, voice), 0);
    EXPECT_EQ(ctv_status, 0);
}

// A recording buffer with a guard pattern, to see what the driver wrote.
std::vector<uint8_t> guarded(size_t n) { return std::vector<uint8_t>(n, 0x77); }

void expect_header(const std::vector<uint8_t> &b, uint32_t samples, uint8_t tc)
{
    // The length counts the time constant and pack byte as well as the samples, so the terminator
    // sits at 4 + len, right after the last sample.
    uint32_t len = b[1] | b[2] << 8 | b[3] << 16;
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(len, samples + 2);
    EXPECT_EQ(b[4], tc);
    EXPECT_EQ(b[5], 0);
    for (uint32_t i = 0; i < samples; i++)
        ASSERT_EQ(b[6 + i], 128) << i;  // no recording source: silence
    EXPECT_EQ(b[4 + len], 0);
}

TEST_F(VoiceDriver, RecordingFillsTheBufferAfterAHeader)
{
    ASSERT_EQ(open_driver(), 0);
    std::vector<uint8_t> buf = guarded(110);
    vclock t0 = vtime_now();
    // 100 bytes at 8000 Hz: TC 131, 93 samples of 125 us.
    ASSERT_EQ(call(7, 8000, buf.data(), 100, 0), 0);
    EXPECT_NE(ctv_status, 0);
    // The last sample, number 92, is taken at 92*125 us; the status clears only after it.
    vtime_advance_to(t0 + micros(92 * 125 - 10));
    EXPECT_NE(ctv_status, 0);
    vtime_advance_to(t0 + micros(92 * 125 + 10));
    EXPECT_EQ(ctv_status, 0);
    expect_header(buf, 93, 131);
    for (size_t i = 100; i < buf.size(); i++)
        EXPECT_EQ(buf[i], 0x77) << i;
}

TEST_F(VoiceDriver, RecordingSamplesTheSourceAtTheRequestedRate)
{
    // 48 kHz source rising by one every 6 frames: one step per 125 us.
    std::vector<int16_t> ramp(48000);
    for (size_t k = 0; k < ramp.size(); k++)
        ramp[k] = int16_t((int(k / 6 % 256) - 128) * 256);
    cfg.audio_in = test_temp_prefix() + "ctv_ramp.wav";
    ASSERT_TRUE(wav_write_file(cfg.audio_in.c_str(), ramp.data(), ramp.size(), 48000));
    machine_power_on_for_test(cfg);
    ASSERT_EQ(open_driver(), 0);
    std::vector<uint8_t> buf = guarded(300);
    ASSERT_EQ(call(7, 8000, buf.data(), 300, 0), 0);
    vtime_advance_to(vtime_now() + micros(50000));
    ASSERT_EQ(ctv_status, 0);
    // Up to where the ramp jumps back from 255 to 0.
    for (int i = 0; i < 256; i++)
        EXPECT_EQ(buf[6 + i], i) << i;
}

TEST_F(VoiceDriver, StoppedRecordingHeaderTellsWhatWasRecorded)
{
    ASSERT_EQ(open_driver(), 0);
    std::vector<uint8_t> buf = guarded(1000);
    vclock t0 = vtime_now();
    ASSERT_EQ(call(7, 10000, buf.data(), 1000, 0), 0);
    // Sample 19 is taken at 1900 us and sample 20 would be at 2000 us, so 20 samples are stored;
    // the terminator is at 26 and 27 keeps the guard.
    vtime_advance_to(t0 + micros(1950));  // samples 0..19 taken
    EXPECT_EQ(call(8), 0);
    EXPECT_EQ(ctv_status, 0);
    expect_header(buf, 20, 156);
    EXPECT_EQ(buf[27], 0x77);
    vtime_advance_to(t0 + micros(5000));
    EXPECT_EQ(buf[27], 0x77) << "nothing after the stop";
}

TEST_F(VoiceDriver, RecordingRefusesBuffersWithoutRoom)
{
    ASSERT_EQ(open_driver(), 0);
    std::vector<uint8_t> buf = guarded(16);
    // Seven bytes hold a header and a terminator but no sample.
    EXPECT_NE(call(7, 8000, buf.data(), 7, 0), 0);
    EXPECT_NE(call(7, 0, buf.data(), 16, 0), 0) << "rate 0";
    EXPECT_EQ(ctv_status, 0);
    vtime_advance_to(vtime_now() + micros(5000));
    for (uint8_t b : buf)
        EXPECT_EQ(b, 0x77);
}

TEST_F(VoiceDriver, RecordingLengthComesFromDxCx)
{
    ASSERT_EQ(open_driver(), 0);
    std::vector<uint8_t> buf = guarded(0x10010);
    // DX:CX = 0x0001:0x0008 is 0x10008 bytes, past what CX alone can give; the loop is bounded so
    // a status that never clears cannot hang the test.
    ASSERT_EQ(call(7, 20000, buf.data(), 0x0008, 0x0001), 0);  // 0x10008 bytes
    for (int i = 0; i < 1000 && ctv_status != 0; i++)
        vtime_advance_to(vtime_now() + micros(10000));
    // 0x10008 less 6 header bytes and 1 terminator; time constant 256 - 50 = 206.
    expect_header(buf, 0x10008 - 7, uint8_t(256 - 1000000 / 20000));
    EXPECT_EQ(buf[0x10008], 0x77);
}

// Past the 24-bit length of one block a recording goes on in continuation
// blocks, laid out as output reads them: a 4-byte header, the samples, the
// terminator after the last. A buffer with no room for a header and a
// sample after a full block ends the recording with that block.
TEST_F(VoiceDriver, RecordingPastTheBlockLengthGoesOnInAContinuationBlock)
{
    // The largest 24-bit length, 0xFFFFFF, less the time constant and pack byte.
    constexpr uint32_t FIRST = 0xFFFFFD;  // samples of a full first block
    // 105 bytes after the first block fit a 4-byte header, 100 samples and the terminator; 5 bytes
    // fit a header and terminator but no sample, so only the terminator is written.
    for (uint32_t after : {4u + 100 + 1, 4u + 1}) {
        SCOPED_TRACE(after);
        machine_power_on_for_test(cfg);
        ASSERT_EQ(open_driver(), 0);
        uint32_t size = 6 + FIRST + after;
        std::vector<uint8_t> buf = guarded(size_t(size) + 16);
        ASSERT_EQ(call(7, 22000, buf.data(), uint16_t(size), uint16_t(size >> 16)), 0);
        // Each step is ten seconds of clock; at 22000 Hz the first block alone lasts several
        // minutes.
        while (ctv_status != 0)
            vtime_advance_to(vtime_now() + PIT_HZ * 10);
        // 1000000/22000 truncates to 45, giving time constant 211.
        const uint8_t first_header[6] = {1, 0xFF, 0xFF, 0xFF, 211, 0};
        for (int i = 0; i < 6; i++)
            EXPECT_EQ(buf[size_t(i)], first_header[i]) << i;
        EXPECT_EQ(std::count(buf.begin() + 6, buf.begin() + 6 + FIRST, 128), long(FIRST));
        size_t at = 6 + FIRST;
        if (after > 5) {
            const uint8_t next_header[4] = {2, 100, 0, 0};
            for (size_t i = 0; i < 4; i++)
                EXPECT_EQ(buf[at + i], next_header[i]) << i;
            EXPECT_EQ(std::count(buf.begin() + long(at) + 4, buf.begin() + long(at) + 104, 128), 100);
            at += 104;
        }
        EXPECT_EQ(buf[at], 0) << "the terminator";
        // Every byte past the terminator, including the unused 4 bytes in the short case, still
        // holds the guard.
        EXPECT_EQ(std::count(buf.begin() + long(at) + 1, buf.end(), 0x77), long(buf.size() - at - 1));
    }
}

}  // namespace
