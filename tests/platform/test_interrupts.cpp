// Interrupt delivery through the controllers, the CPU's flag and the vector
// table, as programs see it at the ports.
#include <gtest/gtest.h>

#include <vector>

#include "platform/core/cpu.h"
#include "platform/core/machine.h"
#include "platform/core/memory.h"
#include "platform/chips/pic.h"
#include "platform/core/ports.h"
#include "platform/core/vtime.h"
#include "platform/chips/io_ports.h"

namespace {

int order[16];
int taken;
bool enable_inside;  // the IRQ 3 handler enables interrupts itself

void record(int what)
{
    if (taken < 16)
        order[taken] = what;
    taken++;
}

void on_irq0(Regs &)
{
    record(0);
    outportb(PIC1_COMMAND, PIC_EOI);
}
void on_irq3(Regs &)
{
    record(3);
    if (enable_inside) {
        enable();  // lets a higher-priority line in
        record(33);
    }
    outportb(PIC1_COMMAND, PIC_EOI);
}
void on_irq4(Regs &)
{
    record(4);
    outportb(PIC1_COMMAND, PIC_EOI);
}
void on_irq4_no_eoi(Regs &) { record(4); }
void on_irq10(Regs &)
{
    record(10);
    outportb(PIC2_COMMAND, PIC_EOI);
    outportb(PIC1_COMMAND, PIC_EOI);
}

struct Interrupts : ::testing::Test {
    void SetUp() override
    {
        machine_power_on_for_test(MachineConfig{});
        taken = 0;
        enable_inside = false;
        setvect(0x08, on_irq0);
        setvect(0x0B, on_irq3);
        setvect(0x0C, on_irq4);
        setvect(0x72, on_irq10);
        disable();
        outportb(PIC1_MASK, 0xFF);  // everything masked; tests unmask what they use
        outportb(PIC2_MASK, 0xFF);
        pic_lower(0);  // the BIOS timer may have ticked meanwhile
        enable();
    }
};

TEST_F(Interrupts, MaskedLineWaitsUntilUnmasked)
{
    pic_raise(3);
    inportb(0x80);
    EXPECT_EQ(taken, 0);
    outportb(PIC1_MASK, 0xF7);  // unmask IRQ 3: taken at this instruction
    ASSERT_EQ(taken, 1);
    EXPECT_EQ(order[0], 3);
}

TEST_F(Interrupts, DisabledInterruptsWaitForEnable)
{
    outportb(PIC1_MASK, 0xF7);
    disable();
    pic_raise(3);
    inportb(0x80);
    EXPECT_EQ(taken, 0);
    enable();
    EXPECT_EQ(taken, 1);
}

TEST_F(Interrupts, NoEndOfInterruptBlocksLowerPriorityUntilEoi)
{
    setvect(0x0C, on_irq4_no_eoi);
    outportb(PIC1_MASK, 0xE7);  // IRQ 3 and 4
    pic_raise(4);
    inportb(0x80);
    ASSERT_EQ(taken, 1);
    pic_raise(4);
    inportb(0x80);
    EXPECT_EQ(taken, 1) << "same line again while in service";
    pic_raise(3);  // higher priority still comes through
    inportb(0x80);
    EXPECT_EQ(taken, 2);
    outportb(PIC1_COMMAND, PIC_EOI);  // the EOI the IRQ 4 handler forgot
    EXPECT_EQ(taken, 3);
    EXPECT_EQ(order[2], 4);
}

TEST_F(Interrupts, HandlerThatEnablesLetsHigherPriorityNest)
{
    enable_inside = true;
    outportb(PIC1_MASK, 0xE6);  // IRQ 0, 3, 4
    disable();
    pic_raise(3);
    pic_raise(4);
    pic_raise(0);
    // IRQ 0 is highest and goes first; then IRQ 3, which enables interrupts;
    // IRQ 4 has lower priority than the IRQ 3 in service and waits its EOI.
    enable();
    ASSERT_EQ(taken, 4);
    EXPECT_EQ(order[0], 0);
    EXPECT_EQ(order[1], 3);
    EXPECT_EQ(order[2], 33);
    EXPECT_EQ(order[3], 4);

    taken = 0;
    disable();
    pic_raise(3);
    enable();      // IRQ 3 runs and enables inside
    pic_raise(0);  // not pending when it enabled: plain order
    inportb(0x80);
    EXPECT_EQ(order[0], 3);
    EXPECT_EQ(order[1], 33);
    EXPECT_EQ(order[2], 0);
}

TEST_F(Interrupts, SlaveLinesArriveThroughTheCascade)
{
    outportb(PIC2_MASK, 0xFB);  // IRQ 10
    pic_raise(10);
    inportb(0x80);
    EXPECT_EQ(taken, 0) << "master line 2 still masked";
    outportb(PIC1_MASK, 0xFB);
    ASSERT_EQ(taken, 1);
    EXPECT_EQ(order[0], 10);
}

// A program that initialises a controller again: ICW2 to ICW4 follow ICW1 on
// the data port and are no masks; the mask after them is the next byte.
TEST_F(Interrupts, InitialisationWordsAreNotTakenForTheMask)
{
    struct Case {
        uint8_t icw1;
        std::vector<uint8_t> words;
    };
    const Case cases[] = {
        {0x11, {0x08, 0x04, 0x01}},  // cascaded, with ICW4: the BIOS's own sequence
        {0x13, {0x08, 0x01}},        // alone: no ICW3
        {0x10, {0x08, 0x04}},        // cascaded, no ICW4
    };
    for (const Case &c : cases) {
        disable();
        outportb(PIC1_COMMAND, c.icw1);
        for (uint8_t w : c.words)
            outportb(PIC1_MASK, w);
        EXPECT_EQ(inportb(PIC1_MASK), 0x00) << int(c.icw1) << ": ICW1 leaves every line unmasked";
        outportb(PIC1_MASK, 0xFE);
        EXPECT_EQ(inportb(PIC1_MASK), 0xFE) << int(c.icw1);
        taken = 0;
        pic_raise(0);
        enable();
        inportb(0x80);
        ASSERT_EQ(taken, 1) << int(c.icw1);
        EXPECT_EQ(order[0], 0) << "the timer still on vector 08h";
    }
}

void on_moved_irq4(Regs &)
{
    record(54);
    outportb(PIC1_COMMAND, PIC_EOI);
}

// A request that comes while the controller is initialised again is taken
// at the vector base the new ICW2 sets, not the old one.
TEST_F(Interrupts, RequestDuringInitialisationTakesTheNewVectorBase)
{
    setvect(0x54, on_moved_irq4);
    disable();
    outportb(PIC1_COMMAND, 0x11);
    pic_raise(4);
    outportb(PIC1_MASK, 0x50);  // ICW2: IRQ 0 at 50h
    outportb(PIC1_MASK, 0x04);
    outportb(PIC1_MASK, 0x01);
    outportb(PIC1_MASK, 0xEF);  // only line 4
    enable();
    inportb(0x80);
    ASSERT_EQ(taken, 1);
    EXPECT_EQ(order[0], 54);
}

TEST(VectorTable, EntriesLiveInLowMemoryAndEmptyOnesPointAtIret)
{
    machine_power_on_for_test(MachineConfig{});
    far_ptr empty = getvect(0x60);
    EXPECT_EQ(peekb(far_seg(empty), far_off(empty)), 0xCF);
    EXPECT_EQ(isr_at(empty), nullptr);

    far_ptr mine = isr_address(on_irq0);
    EXPECT_EQ(isr_address(on_irq0), mine) << "one address per handler";
    EXPECT_NE(peekb(far_seg(mine), far_off(mine)), 0xCF);
    setvect(0x60, mine);
    EXPECT_EQ(peek(0, 0x60 * 4), far_off(mine));
    EXPECT_EQ(peek(0, 0x60 * 4 + 2), far_seg(mine));
    poke(0, 0x60 * 4, far_off(empty));  // restored by writing the table itself
    poke(0, 0x60 * 4 + 2, far_seg(empty));
    EXPECT_EQ(getvect(0x60), empty);
}

TEST(Ports, UnconnectedPortReadsFF)
{
    machine_power_on_for_test(MachineConfig{});
    EXPECT_EQ(inportb(0x2F7), 0xFF);
    EXPECT_EQ(inport(0x2F6), 0xFFFF);
}

int fired_slot;
void raise_irq5() { pic_raise(5); }
void on_irq5(Regs &)
{
    taken++;
    outportb(PIC1_COMMAND, PIC_EOI);
}

TEST(Halt, SleepsUntilTheNextInterruptAndNotLonger)
{
    machine_power_on_for_test(MachineConfig{});
    taken = 0;
    disable();
    outportb(PIC1_MASK, 0xDF);  // only IRQ 5: the BIOS timer stays out of it
    setvect(0x0D, on_irq5);
    enable();
    fired_slot = vtimer_new(raise_irq5);
    vclock start = vtime_now();
    vtimer_set(fired_slot, start + 50000);
    cpu_halt();
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(vtime_now(), start + 50000 + 1) << "woken at the event, plus the handler's EOI cycle";
}

// Timer slots fire in time order, each at its own clock, the lowest slot
// first among equals, however they were set, moved and cancelled, also
// when a firing timer sets another.
struct Fired {
    int slot;
    vclock when;
};
std::vector<Fired> fired;
int slot_a, slot_b, slot_c;
void fire_a()
{
    fired.push_back({slot_a, vtime_now()});
    vtimer_set(slot_b, vtime_now() + 50);
}
void fire_b() { fired.push_back({slot_b, vtime_now()}); }
void fire_c() { fired.push_back({slot_c, vtime_now()}); }

// A fresh machine with slots a, b and c, none set; returns the present.
vclock three_slots()
{
    machine_power_on_for_test(MachineConfig{});
    fired.clear();
    slot_a = vtimer_new(fire_a);
    slot_b = vtimer_new(fire_b);
    slot_c = vtimer_new(fire_c);
    return vtime_now();
}

TEST(Timers, FireInTimeOrderAtTheirOwnClocksHoweverSetMovedOrCancelled)
{
    vclock t0 = three_slots();
    vtimer_set(slot_a, t0 + 300);
    vtimer_set(slot_b, t0 + 100);
    vtimer_set(slot_c, t0 + 200);
    vtimer_set(slot_b, t0 + 400);  // the next one moved later
    vtimer_cancel(slot_c);         // and the next one after that cancelled
    EXPECT_FALSE(vtimer_active(slot_c));
    vtimer_set(slot_c, t0 + 300);  // level with a
    vtime_advance_to(t0 + 299);
    EXPECT_TRUE(fired.empty());
    vtime_advance_to(t0 + 1000);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[0].slot, slot_a);
    EXPECT_EQ(fired[0].when, t0 + 300);
    EXPECT_EQ(fired[1].slot, slot_c);
    EXPECT_EQ(fired[1].when, t0 + 300);
    EXPECT_EQ(fired[2].slot, slot_b) << "set again by a, earlier than its own setting";
    EXPECT_EQ(fired[2].when, t0 + 350);

    // A time already past means now.
    fired.clear();
    vtimer_set(slot_c, t0);
    vtime_advance_to(vtime_now() + 1);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].when, t0 + 1000);
}

// Port accesses move time a clock each without looking at the slots while
// nothing falls due; every setting, move and cancellation still stops them
// at the right clock.
TEST(Timers, PortAccessesClockByClockStopAtEachSetting)
{
    vclock t0 = three_slots();
    vtimer_set(slot_c, t0 + 40);
    vtimer_set(slot_c, t0 + 10);  // earlier
    vtimer_set(slot_a, t0 + 30);  // sets b for 50 clocks on
    vtimer_set(slot_b, t0 + 5);
    vtimer_cancel(slot_b);
    std::vector<size_t> seen;  // how many had fired after each access
    disable();                 // no tick handler's cycles in between
    for (int i = 0; i < 100; i++) {
        inportb(0x2F7);  // nothing there: one bus cycle
        seen.push_back(fired.size());
    }
    enable();
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[0].slot, slot_c);
    EXPECT_EQ(fired[0].when, t0 + 10);
    EXPECT_EQ(fired[1].slot, slot_a);
    EXPECT_EQ(fired[1].when, t0 + 30);
    EXPECT_EQ(fired[2].slot, slot_b);
    EXPECT_EQ(fired[2].when, t0 + 80);
    // Each fired within the access that reached its clock.
    EXPECT_EQ(seen[8], 0u);
    EXPECT_EQ(seen[9], 1u);
    EXPECT_EQ(seen[28], 1u);
    EXPECT_EQ(seen[29], 2u);
    EXPECT_EQ(seen[78], 2u);
    EXPECT_EQ(seen[79], 3u);
}

}  // namespace
