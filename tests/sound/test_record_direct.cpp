// Direct recording through the DSP, paced by the timer at the recording
// rate, stopped by a key.
#include <gtest/gtest.h>

#include "tests/test_temp.h"
#include <vector>
#include "sound_fixture.h"
#include "sound/record_direct.h"
#include "sound/sb_dsp.h"
#include "platform/bios/bios.h"
#include "platform/chips/kbc.h"
#include "platform/chips/pit.h"
#include "platform/chips/sound_blaster.h"
#include "platform/core/ports.h"
#include "platform/audio/wav.h"
#include "platform/chips/io_ports.h"
#include <filesystem>

namespace {

// Checks direct DSP recording: the block fills at the timer-paced rate, a key ends it early,
// samples come from the configured source, and without a card nothing is recorded. Callbacks
// scheduled by at() run inside the recording through a virtual timer and copy the timer count and
// masks into these globals for checking afterwards.
uint16_t divisor_while_recording;
uint8_t masks_while_recording[2];
void note_divisor_and_masks()
{
    pit_count_written(0, &divisor_while_recording);
    masks_while_recording[0] = inportb(PIC1_MASK);
    masks_while_recording[1] = inportb(PIC2_MASK);
}

void press_key() { kbc_send(0x1E); }

class RecordDirect : public SoundMachine {
protected:
    void SetUp() override
    {
        SoundMachine::SetUp();
        ASSERT_EQ(sb_direct_open(0x220), 0);
        // 0x11 marks bytes the recording never wrote.
        buffer.assign(300, 0x11);  // no recording source: the DSP reads 128
        bios_kbd_clear();
    }

    // Runs fn at virtual time now + after, from inside the recording.
    void at(vclock after, vtimer_fn fn)
    {
        int slot = vtimer_new(fn);
        // The slot is armed relative to the current virtual time, so fn fires partway through the
        // recording that follows.
        vtimer_set(slot, vtime_now() + after);
    }

    std::vector<uint8_t> buffer;
};

TEST_F(RecordDirect, FillsTheBlockAtTheRecordingRateAndPutsEverythingBack)
{
    outportb(PIC1_MASK, 0xB8);
    outportb(PIC2_MASK, 0xE5);
    const uint8_t master = inportb(PIC1_MASK), slave = inportb(PIC2_MASK);
    const far_ptr int08 = getvect(0x08), int09 = getvect(0x09);
    at(5000, note_divisor_and_masks);
    EXPECT_EQ(record_direct(200, 8000, buffer.data() + 50), 0);
    // 1193180 / 8000 is 149.1, so the divisor is 149.
    EXPECT_EQ(divisor_while_recording, 149);
    EXPECT_EQ(masks_while_recording[0], 0xFC) << "only the timer and the keyboard";
    EXPECT_EQ(masks_while_recording[1], 0xFF);
    for (int i = 0; i < 300; i++)
        EXPECT_EQ(buffer[i], i >= 50 && i < 250 ? 128 : 0x11) << i;
    EXPECT_EQ(inportb(PIC1_MASK), master);
    EXPECT_EQ(inportb(PIC2_MASK), slave);
    EXPECT_EQ(getvect(0x08), int08);
    EXPECT_EQ(getvect(0x09), int09);
    uint16_t count = 0;
    ASSERT_TRUE(pit_count_written(0, &count));
    EXPECT_EQ(count, 65535);
    EXPECT_EQ(playback_state(), PLAY_IDLE);
    // The DSP was reset and its speaker is on: a direct output is heard.
    EXPECT_EQ(inportb(0x22E) & 0x80, 0) << "no answer left waiting";
    ASSERT_EQ(dsp_write_at(0x220, 0x10), 0);
    ASSERT_EQ(dsp_write_at(0x220, 0x40), 0);
    // A direct output byte now reaches the card's output level.
    EXPECT_EQ(blaster_output_level(), 0x40);
}

TEST_F(RecordDirect, KeyPressKeepsWhatWasRecordedAndTheRestOfTheBlock)
{
    at(30000, press_key);
    EXPECT_EQ(record_direct(250, 4000, buffer.data()), 0);
    int recorded = 0;
    // The recorded part is the leading run of 128s; everything after it must still be 0x11.
    while (recorded < 250 && buffer[recorded] == 128)
        recorded++;
    EXPECT_GT(recorded, 0);
    EXPECT_LT(recorded, 250);
    for (int i = recorded; i < 300; i++)
        EXPECT_EQ(buffer[i], 0x11) << i;
    EXPECT_NE(keys_waiting(), 0);
    EXPECT_EQ(bioskey(1) >> 8, 0x1E);
}

TEST_F(RecordDirect, SamplesComeFromTheRecordingSource)
{
    std::string path = test_temp_prefix() + "sound_record_source.wav";
    // Each value encodes 200 - 128 above the midpoint, so every recorded byte should read 200.
    std::vector<int16_t> level(48000, int16_t((200 - 128) * 256));
    ASSERT_TRUE(wav_write_file(path.c_str(), level.data(), level.size(), 48000));
    MachineConfig cfg;
    cfg.audio_in = path;
    power_on(cfg);
    EXPECT_EQ(record_direct(100, 8000, buffer.data()), 0);
    for (int i = 0; i < 100; i++)
        EXPECT_EQ(buffer[i], 200) << i;
    EXPECT_EQ(buffer[100], 0x11);
    std::filesystem::remove(path);
}

TEST_F(RecordDirect, WithoutADspNothingIsRecorded)
{
    MachineConfig cfg;
    cfg.sb_present = false;
    power_on(cfg);
    // Fails without touching the buffer.
    EXPECT_EQ(record_direct(100, 8000, buffer.data()), -1);
    for (uint8_t b : buffer)
        EXPECT_EQ(b, 0x11);
}

}  // namespace
