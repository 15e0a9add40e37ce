// Selecting the output device: what each one opens, the fallback to the PC
// speaker with a beep, the Sound menu's check marks, and closing.
#include <gtest/gtest.h>
#include <algorithm>
#include "sound/device_select.h"
#include "editor/config/config_block.h"
#include "editor/playback/device_select.h"
#include "editor/screen/menu.h"
#include "editor/editing_state.h"
#include "sound/output_module.h"
#include "platform/core/machine.h"
#include "platform/chips/pit.h"
#include "platform/core/ports.h"
#include "platform/chips/sound_blaster.h"
#include "platform/chips/speaker.h"
#include "platform/chips/io_ports.h"

namespace {

class DeviceSelect : public ::testing::Test {
protected:
    // Each test starts from a freshly powered-on machine with the default configuration.
    void SetUp() override { power_on(MachineConfig{}); }

    // Resets the state shared with the editor. The port digit 2 gives base 0x220, as the Sound
    // Blaster test expects. With current_device at -1 no device counts as selected, DMA is off,
    // and every menu mark is cleared.
    void power_on(const MachineConfig &cfg)
    {
        machine_power_on_for_test(cfg);
        config.sb_port_digit = 2;
        current_device = -1;
        dma_active = 0;
        for (int d = 0; d < DEV_COUNT; d++)
            sound_menu[d].mark = 0;
    }

    // Counts the menu entries whose mark is exactly 1. After any selection, successful or not, the
    // tests expect one.
    static int marks()
    {
        int n = 0;
        for (int d = 0; d < DEV_COUNT; d++)
            n += sound_menu[d].mark == 1;
        return n;
    }

    // True when channel 2's mode word equals 0x90 and bits 0 and 1 of PORT_B are both set.
    static bool speaker_in_sample_mode() { return pit_mode_word(2) == 0x90 && (inportb(PORT_B) & 3) == 3; }
};

TEST_F(DeviceSelect, EachDeviceOpensAndCarriesTheOnlyMark)
{
    // Devices are selected in order without closing between them. Each selection therefore also
    // leaves the previous one, and dma_active must follow only the DMA device.
    for (int16_t d = 0; d < DEV_COUNT; d++) {
        SCOPED_TRACE(d);
        EXPECT_EQ(select_device(d), 1);
        EXPECT_EQ(current_device, d);
        EXPECT_EQ(sound_menu[d].mark, 1);
        EXPECT_EQ(marks(), 1);
        EXPECT_EQ(snd.device, d);
        EXPECT_EQ(dma_active, d == DEV_SB_DMA);
    }
    // The loop ends on the DMA device, so this checks that leaving it clears dma_active and puts
    // the speaker back in sample mode.
    EXPECT_EQ(select_device(DEV_SPEAKER_B), 1);
    EXPECT_EQ(dma_active, 0);  // leaving the DMA device closes the driver
    EXPECT_TRUE(speaker_in_sample_mode());
}

TEST_F(DeviceSelect, PrinterDacsTakeThePortsTheBiosKnows)
{
    ASSERT_EQ(select_device(DEV_LPT2_DAC), 1);
    EXPECT_EQ(snd.lpt_port, 0x278);
    // LPT2 is selected first, so the LPT1 port must overwrite the earlier value.
    ASSERT_EQ(select_device(DEV_LPT1_DAC), 1);
    EXPECT_EQ(snd.lpt_port, 0x378);
}

TEST_F(DeviceSelect, SoundBlasterPortComesFromTheConfiguration)
{
    EXPECT_EQ(select_device(DEV_SB_DIRECT), 1);
    EXPECT_EQ(snd.sb_base, 0x220);
    config.sb_port_digit = 3;  // no card at 0x230
    // A failed open returns 0 and leaves speaker A selected, not the previous device.
    EXPECT_EQ(select_device(DEV_SB_DIRECT), 0);
    EXPECT_EQ(current_device, DEV_SPEAKER_A);
}

TEST_F(DeviceSelect, DeviceThatDoesNotAnswerFallsBackToSpeakerA)
{
    struct Case {
        const char *what;
        MachineConfig cfg;
        int16_t device;
    };
    MachineConfig no_printer, no_card, no_irq;
    no_printer.printer_ports = 0;
    no_card.sb_present = false;
    no_card.sb_fm = false;
    no_irq.sb_irq = 0;
    // The one-printer machine is built in place: it has a port for LPT1 only, so LPT2 cannot open.
    const Case cases[] = {{"no printer", no_printer, DEV_LPT1_DAC},
                          {"one printer",
                           [] {
                               MachineConfig c;
                               c.printer_ports = 1;
                               return c;
                           }(),
                           DEV_LPT2_DAC},
                          {"no card", no_card, DEV_SB_DIRECT},
                          {"no card", no_card, DEV_SB_DMA},
                          {"no interrupt", no_irq, DEV_SB_DMA}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << ", device " << c.device);
        power_on(c.cfg);
        // Speaker B is selected first, so landing on speaker A is a real move caused by the
        // fallback.
        ASSERT_EQ(select_device(DEV_SPEAKER_B), 1);
        EXPECT_EQ(select_device(c.device), 0);
        EXPECT_EQ(current_device, DEV_SPEAKER_A);
        EXPECT_EQ(sound_menu[DEV_SPEAKER_A].mark, 1);
        EXPECT_EQ(marks(), 1);
        EXPECT_EQ(snd.device, DEV_SPEAKER_A);
        EXPECT_EQ(dma_active, 0);
        EXPECT_TRUE(speaker_in_sample_mode());
    }
}

TEST_F(DeviceSelect, BeepSoundsWhileTheSpeakerIsHeldInSampleMode)
{
    ASSERT_EQ(select_device(DEV_SPEAKER_A), 1);
    vclock t0 = vtime_now();
    beep();
    SpeakerEdge e[64];
    int n = speaker_recent_edges(e, 64);
    // The beep must leave at least 20 speaker edges, all after the start time, and then hand the
    // speaker back in sample mode.
    ASSERT_GE(n, 20);
    EXPECT_GT(e[0].when, t0);
    EXPECT_TRUE(speaker_in_sample_mode());
}

TEST_F(DeviceSelect, ClosingTheDirectBlasterTurnsItsSpeakerOff)
{
    ASSERT_EQ(select_device(DEV_SB_DIRECT), 1);
    close_device(DEV_SB_DIRECT);
    // Closing the direct card leaves its output level at 128. Closing the DMA device clears
    // dma_active.
    EXPECT_EQ(blaster_output_level(), 128);
    ASSERT_EQ(select_device(DEV_SB_DMA), 1);
    close_device(DEV_SB_DMA);
    EXPECT_EQ(dma_active, 0);
}

}  // namespace
