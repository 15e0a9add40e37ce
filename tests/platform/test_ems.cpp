// The expanded-memory manager as programs reach it: INT 67h and the page
// frame at E000.
#include <gtest/gtest.h>

#include "platform/core/cpu.h"
#include "platform/core/machine.h"
#include "platform/core/memory.h"

#include <cstring>

namespace {

constexpr uint16_t FRAME = 0xE000;
constexpr uint16_t PAGE = 0x4000;

struct Ems : ::testing::Test {
    void power_on(uint32_t kb)
    {
        MachineConfig cfg;
        cfg.ems_kb = kb;
        machine_power_on_for_test(cfg);
    }
    void SetUp() override { power_on(1024); }

    static Regs call(uint16_t ax, uint16_t bx = 0, uint16_t dx = 0)
    {
        Regs r;
        r.ax = ax;
        r.bx = bx;
        r.dx = dx;
        int86(0x67, r);
        return r;
    }
    static uint16_t allocate(uint16_t pages)
    {
        Regs r = call(0x4300, pages);
        EXPECT_EQ(r.ah(), 0);
        return r.dx;
    }
    static uint8_t map(int physical, uint16_t logical, uint16_t handle)
    {
        return call(uint16_t(0x4400 | physical), logical, handle).ah();
    }
};

TEST_F(Ems, FoundByNameAtTheVectorsSegmentAndReportsItself)
{
    uint16_t seg = far_seg(getvect(0x67));
    EXPECT_EQ(std::memcmp(real_ptr(seg, 10), "EMMXXXX0", 8), 0);
    EXPECT_EQ(call(0x4000).ah(), 0);
    Regs r = call(0x4600);
    EXPECT_EQ(r.ah(), 0);
    EXPECT_EQ(r.al(), 0x40);
    r = call(0x4100);
    EXPECT_EQ(r.ah(), 0);
    EXPECT_EQ(r.bx, FRAME);
    r = call(0x4200);
    EXPECT_EQ(r.bx, 64);
    EXPECT_EQ(r.dx, 64);
    EXPECT_EQ(call(0x5F00).ah(), 0x84);  // a function this manager lacks
}

TEST_F(Ems, NoManagerWithoutExpandedMemory)
{
    power_on(0);
    uint16_t seg = far_seg(getvect(0x67));
    EXPECT_NE(std::memcmp(real_ptr(seg, 10), "EMMXXXX0", 8), 0);
    EXPECT_EQ(getvect(0x67), getvect(0x66));  // the BIOS's bare IRET
    EXPECT_EQ(call(0x4000).ax, 0x4000);       // nobody answers
}

TEST_F(Ems, MappingAliasesPagesInsteadOfCopying)
{
    uint16_t h = allocate(4);
    EXPECT_EQ(call(0x4200).bx, 60);
    Regs r = call(0x4C00, 0, h);
    EXPECT_EQ(r.ah(), 0);
    EXPECT_EQ(r.bx, 4);

    ASSERT_EQ(map(0, 3, h), 0);
    for (int i = 0; i < PAGE; i++)
        pokeb(FRAME, uint16_t(i), uint8_t(i * 7));
    ASSERT_EQ(map(2, 3, h), 0);
    for (int i = 0; i < PAGE; i += 997)
        ASSERT_EQ(peekb(FRAME, uint16_t(2 * PAGE + i)), uint8_t(i * 7)) << i;
    // A write through one window shows in the other at once.
    pokeb(FRAME, uint16_t(2 * PAGE + 5), 0xA5);
    EXPECT_EQ(peekb(FRAME, 5), 0xA5);

    ASSERT_EQ(map(0, 0, h), 0);  // another page: its own bytes
    EXPECT_EQ(peekb(FRAME, 7), 0);
    ASSERT_EQ(map(0, 3, h), 0);  // and back: the contents were kept
    EXPECT_EQ(peekb(FRAME, 7), 49);
    EXPECT_EQ(peekb(FRAME, 5), 0xA5);

    EXPECT_EQ(map(2, 0xFFFF, h), 0);  // unmapping leaves the page alone
    pokeb(FRAME, uint16_t(2 * PAGE + 5), 0x11);
    EXPECT_EQ(peekb(FRAME, 5), 0xA5);
}

TEST_F(Ems, ManyPagesThroughOneWindow)
{
    uint16_t h = allocate(16);
    for (int page = 0; page < 16; page++) {
        ASSERT_EQ(map(0, uint16_t(page), h), 0);
        std::memset(real_ptr(FRAME, 0), page + 1, PAGE);
    }
    for (int page = 15; page >= 0; page--) {
        ASSERT_EQ(map(3, uint16_t(page), h), 0);
        uint8_t *p = real_ptr(FRAME, 3 * PAGE);
        EXPECT_EQ(p[0], page + 1);
        EXPECT_EQ(p[PAGE - 1], page + 1);
    }
}

TEST_F(Ems, ErrorsAsLimNumbersThem)
{
    uint16_t h = allocate(2);
    EXPECT_EQ(map(0, 0, uint16_t(h + 1)), 0x83);  // no such handle
    EXPECT_EQ(map(0, 0, 0), 0x83);
    EXPECT_EQ(map(0, 2, h), 0x8A);  // beyond the handle's pages
    EXPECT_EQ(map(4, 0, h), 0x8B);  // there are four windows
    EXPECT_EQ(call(0x4C00, 0, 77).ah(), 0x83);
    EXPECT_EQ(call(0x4500, 0, 77).ah(), 0x83);
    EXPECT_EQ(call(0x4300, 0).ah(), 0x89);   // zero pages
    EXPECT_EQ(call(0x4300, 65).ah(), 0x87);  // more than there are
    EXPECT_EQ(call(0x4300, 63).ah(), 0x88);  // more than are free
    EXPECT_EQ(call(0x4200).bx, 62);          // failures took nothing
}

TEST_F(Ems, FreeingGivesPagesBackAndInvalidatesTheHandle)
{
    uint16_t h = allocate(64);
    ASSERT_EQ(map(1, 63, h), 0);
    pokeb(FRAME, PAGE, 0x5A);
    EXPECT_EQ(call(0x4500, 0, h).ah(), 0);
    EXPECT_EQ(call(0x4200).bx, 64);
    EXPECT_EQ(map(1, 0, h), 0x83);
    EXPECT_EQ(call(0x4500, 0, h).ah(), 0x83);  // not twice
    uint16_t again = allocate(64);
    ASSERT_EQ(map(1, 63, again), 0);
    EXPECT_EQ(peekb(FRAME, PAGE), 0);  // no left-overs from the last owner
}

TEST_F(Ems, HandlesRunOut)
{
    int got = 0;
    while (call(0x4300, 1).ah() == 0)
        got++;
    EXPECT_EQ(got, 64);  // every page taken, one handle each
    power_on(254 * 16 + 16);
    got = 0;
    uint8_t status;
    while ((status = call(0x4300, 1).ah()) == 0)
        got++;
    EXPECT_EQ(got, 254);
    EXPECT_EQ(status, 0x85);
}

}  // namespace
