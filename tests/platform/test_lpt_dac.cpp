// The printer ports with their DACs, as programs see them at the ports.
#include <gtest/gtest.h>

#include "platform/core/machine.h"
#include "platform/core/ports.h"
#include "platform/chips/io_ports.h"

namespace {

// Each test powers the machine on from cfg, so a field set before machine_power_on_for_test takes
// effect at that power-on and not before.
struct LptDac : ::testing::Test {
    MachineConfig cfg;
};

TEST_F(LptDac, DataPortsLatchWhatWasWritten)
{
    machine_power_on_for_test(cfg);
    EXPECT_EQ(inportb(LPT1_PORT), 128) << "silence before the first write";
    outportb(LPT1_PORT, 0x12);
    outportb(LPT2_PORT, 0xE7);
    EXPECT_EQ(inportb(LPT1_PORT), 0x12);
    EXPECT_EQ(inportb(LPT2_PORT), 0xE7);
}

TEST_F(LptDac, StatusAndControlAnswerAsAnIdlePrinter)
{
    machine_power_on_for_test(cfg);
    // The loop checks both bases, with the status register at base + 1 and the control register at
    // base + 2.
    for (uint16_t base : {0x378, 0x278}) {
        uint8_t status = inportb(base + 1);
        EXPECT_EQ(status & 0x80, 0x80) << base << ": not busy";
        EXPECT_EQ(status & 0x08, 0x08) << base << ": no error";
        EXPECT_EQ(status & 0x20, 0x00) << base << ": paper in";
        outportb(base + 2, 0x05);
        // Only the low five control bits are compared, so whatever the upper three bits read back
        // does not affect the test.
        EXPECT_EQ(inportb(base + 2) & 0x1F, 0x05) << base;
    }
}

TEST_F(LptDac, OnlyTheConfiguredPortsAnswer)
{
    cfg.printer_ports = 1;
    machine_power_on_for_test(cfg);
    outportb(LPT2_PORT, 0x12);
    // With one port configured, the second port reads 0xFF and keeps nothing of the write.
    EXPECT_EQ(inportb(LPT2_PORT), 0xFF);
    EXPECT_EQ(inportb(LPT1_PORT), 128);

    // The same cfg is powered on again with no ports, so both the data port and the status port
    // 0x379 read 0xFF.
    cfg.printer_ports = 0;
    machine_power_on_for_test(cfg);
    outportb(LPT1_PORT, 0x12);
    EXPECT_EQ(inportb(LPT1_PORT), 0xFF);
    EXPECT_EQ(inportb(0x379), 0xFF);
}

}  // namespace
