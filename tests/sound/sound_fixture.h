// Test helper: a fresh machine with the output module on the LPT1 DAC,
// whose data port is captured, and a 16-byte aligned sample area.
#pragma once
#include <gtest/gtest.h>
#include <cstdint>
#include <vector>
#include "platform/core/machine.h"
#include "sound/output_module.h"
#include "sound/scope.h"
#include "port_capture.h"

constexpr uint16_t LPT1_DATA = 0x378;

class SoundMachine : public ::testing::Test {
protected:
    void SetUp() override { power_on(MachineConfig{}); }

    void power_on(const MachineConfig &cfg)
    {
        machine_power_on_for_test(cfg);
        sound_module_reset();
        set_base_rate(16000);
        if (cfg.printer_ports > 0) {
            ASSERT_EQ(lpt1_dac_open(), 0);
            set_output_device(DEV_LPT1_DAC);
            capture_port(LPT1_DATA);
        }
    }

    // n bytes at a 16-byte boundary of the address; sample i holds i & 0xFF.
    uint8_t *ramp(size_t n)
    {
        storage.assign(n + 32, 0);
        uint8_t *p =
            reinterpret_cast<uint8_t *>((reinterpret_cast<uintptr_t>(storage.data()) + 15) & ~uintptr_t(15));
        for (size_t i = 0; i < n + 16; i++)
            p[i] = uint8_t(i);
        return p;
    }

    void wait_idle()
    {
        while (playback_state() != PLAY_IDLE)
            cpu_halt();
    }

    std::vector<uint8_t> storage;
};
