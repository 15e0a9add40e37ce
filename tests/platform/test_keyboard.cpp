// The keyboard path: bytes through the controller (one interrupt each, none
// lost), and what the BIOS makes of them in its buffer.
#include <gtest/gtest.h>

#include "platform/bios/bios.h"
#include "platform/core/cpu.h"
#include "platform/dos/dos.h"
#include "platform/core/host.h"
#include "platform/chips/kbc.h"
#include "platform/core/machine.h"
#include "platform/core/memory.h"
#include "platform/core/ports.h"
#include "platform/core/vtime.h"
#include "platform/chips/io_ports.h"

#include <vector>

namespace {

std::vector<int> seen;  // (first read << 8) | second read, per interrupt
int breaks;
far_ptr bios_keyboard;

void read_twice(Regs &)
{
    bool waiting = inportb(KBC_STATUS) & 1;
    uint8_t a = inportb(KBC_DATA);
    uint8_t b = inportb(KBC_DATA);
    seen.push_back(waiting ? a << 8 | b : -1);
    outportb(PIC1_COMMAND, PIC_EOI);
}

// As a playback's keyboard handler: look at the byte, then chain to the BIOS.
void look_then_chain(Regs &r)
{
    if (inportb(KBC_STATUS) & 1)
        seen.push_back(inportb(KBC_DATA));
    call_isr(bios_keyboard, r);
}

void on_break(Regs &) { breaks++; }

// A break handler that goes on, and types a key so that the wait ends.
int go_on_with_a_key()
{
    breaks++;
    kbc_type_char('z');
    return 1;
}

struct Keyboard : ::testing::Test {
    void SetUp() override
    {
        machine_power_on_for_test(MachineConfig{});
        seen.clear();
        breaks = 0;
        bios_keyboard = getvect(0x09);
    }
    // Lets 200 ms pass, taking interrupts: every queued byte (1 ms each) arrives.
    void settle()
    {
        vclock end = vtime_now() + PIT_HZ / 5;
        while (vtime_now() < end)
            cpu_halt();
    }
    std::vector<int> drain()
    {
        std::vector<int> keys;
        while (!bios_kbd_empty())
            keys.push_back(bioskey(0));
        return keys;
    }
};

TEST_F(Keyboard, EachByteRaisesOneInterruptAndStaysReadable)
{
    setvect(0x09, read_twice);
    kbc_send(0x1E);
    kbc_send(0x9E);
    kbc_send(0x30);
    settle();
    EXPECT_EQ(seen, (std::vector<int>{0x1E1E, 0x9E9E, 0x3030}));
    EXPECT_FALSE(inportb(KBC_STATUS) & 1);
}

TEST_F(Keyboard, ByteWaitsUntilReadWhileTheLineIsMasked)
{
    outportb(PIC1_MASK, uint8_t(inportb(PIC1_MASK) | 0x02));
    kbc_send(0x10);
    kbc_send(0x90);
    settle();
    ASSERT_TRUE(inportb(KBC_STATUS) & 1);
    EXPECT_EQ(inportb(KBC_DATA), 0x10);
    settle();
    ASSERT_TRUE(inportb(KBC_STATUS) & 1);
    EXPECT_EQ(inportb(KBC_DATA), 0x90);
    settle();
    EXPECT_FALSE(inportb(KBC_STATUS) & 1);
}

TEST_F(Keyboard, AKeyAfterAQuietSpellArrivesAtOnceTheNextAMomentLater)
{
    outportb(PIC1_MASK, uint8_t(inportb(PIC1_MASK) | 0x02));
    kbc_send(0x1E);
    ASSERT_TRUE(inportb(KBC_STATUS) & 1) << "no waiting for the first byte";
    EXPECT_EQ(inportb(KBC_DATA), 0x1E);
    kbc_send(0x9E);
    EXPECT_FALSE(inportb(KBC_STATUS) & 1) << "the next byte follows the read after a while";
    settle();
    ASSERT_TRUE(inportb(KBC_STATUS) & 1);
    EXPECT_EQ(inportb(KBC_DATA), 0x9E);
}

TEST_F(Keyboard, ChainedHandlerAndBiosSeeTheSameKey)
{
    setvect(0x09, look_then_chain);
    kbc_type_char('q');
    settle();
    EXPECT_EQ(seen, (std::vector<int>{0x10, 0x90}));
    EXPECT_EQ(drain(), (std::vector<int>{0x1071}));
}

TEST_F(Keyboard, TypedCharactersBecomeBiosWords)
{
    const char *typed = "aZ!1 ?\r\x1b\b\t\x03~";
    for (const char *p = typed; *p; p++)
        ASSERT_TRUE(kbc_type_char(uint8_t(*p))) << int(*p);
    kbc_type_char(0x7F);  // a terminal's Backspace
    kbc_type_char('\n');
    settle();
    EXPECT_EQ(drain(), (std::vector<int>{0x1E61, 0x2C5A, 0x0221, 0x0231, 0x3920, 0x353F, 0x1C0D, 0x011B,
                                         0x0E08, 0x0F09, 0x2E03, 0x297E, 0x0E08, 0x1C0D}));
    EXPECT_FALSE(kbc_type_char(0x1C));
}

// Alt held while digits are typed on the keypad makes the character of
// that decimal code, stored with scan code 0 when Alt goes up; bytes beyond
// ASCII (UTF-8 text from a terminal or the window) are typed that way.
TEST_F(Keyboard, AltAndKeypadDigitsTypeACode)
{
    kbc_send(0x38);                         // Alt down
    for (uint8_t key : {0x4F, 0x50, 0x4B})  // keypad 1, 2, 4
        kbc_press(key);
    kbc_send(0xB8);  // Alt up: code 124, "|"
    kbc_send(0x38);
    kbc_send(0xB8);  // Alt alone types nothing
    kbc_send(0x38);
    kbc_press(0x1E);  // Alt-A keeps its own word
    kbc_send(0xB8);
    for (uint8_t byte : {0xC3, 0xA9, 0x80})  // "é" in UTF-8, then code 128
        ASSERT_TRUE(kbc_type_char(byte));
    settle();
    EXPECT_EQ(drain(), (std::vector<int>{0x007C, 0x1E00, 0x00C3, 0x00A9, 0x0080}));
}

TEST_F(Keyboard, KeysWithoutCharacterGiveZeroThenScanCode)
{
    struct Key {
        uint8_t scan;
        bool shift, ctrl, extended;
        int word;
    } keys[] = {
        {0x48, false, false, true, 0x4800},   // Up
        {0x50, false, false, true, 0x5000},   // Down
        {0x4B, false, false, true, 0x4B00},   // Left
        {0x4D, false, true, true, 0x7400},    // Ctrl-Right
        {0x4B, false, true, true, 0x7300},    // Ctrl-Left
        {0x47, false, false, true, 0x4700},   // Home
        {0x4F, false, false, true, 0x4F00},   // End
        {0x53, false, false, true, 0x5300},   // Del
        {0x47, false, false, false, 0x4700},  // keypad Home, Num Lock off
        {0x3B, false, false, false, 0x3B00},  // F1
        {0x3E, false, false, false, 0x3E00},  // F4
        {0x3B, true, false, false, 0x5400},   // Shift-F1
        {0x0F, true, false, false, 0x0F00},   // Shift-Tab
        {0x1C, false, false, true, 0x1C0D},   // keypad Enter
        {0x03, false, true, false, 0x0300},   // Ctrl-2: NUL
    };
    for (const Key &k : keys)
        kbc_press(k.scan, k.shift, k.ctrl, k.extended);
    settle();
    std::vector<int> want;
    for (const Key &k : keys)
        want.push_back(k.word);
    EXPECT_EQ(drain(), want);
}

TEST_F(Keyboard, ShiftStateAndLocks)
{
    kbc_send(0x2A);  // left Shift held
    settle();
    EXPECT_EQ(bioskey(2) & 0x0F, 0x02);
    kbc_send(0xAA);
    kbc_press(0x3A);        // Caps Lock
    kbc_press(0x1E);        // a -> A
    kbc_press(0x1E, true);  // Shift-a -> a
    kbc_press(0x02);        // digits ignore Caps Lock
    kbc_press(0x45);        // Num Lock: the keypad gives digits
    kbc_press(0x48);
    kbc_press(0x48, false, false, true);  // the grey Up stays a cursor key
    settle();
    EXPECT_EQ(bioskey(2), 0x60);
    EXPECT_EQ(drain(), (std::vector<int>{0x1E41, 0x1E61, 0x0231, 0x4838, 0x4800}));
}

TEST_F(Keyboard, PeekLeavesTheKeyAndWaitingTakesIt)
{
    EXPECT_EQ(bioskey(1), 0);
    kbc_type_char('x');
    settle();
    EXPECT_EQ(bioskey(1), 0x2D78);
    EXPECT_EQ(bioskey(1), 0x2D78);
    EXPECT_EQ(bioskey(0), 0x2D78);
    EXPECT_EQ(bioskey(1), 0);
    // bioskey(0) with nothing there halts until a key comes.
    kbc_type_char('y');
    vclock before = vtime_now();
    EXPECT_EQ(bioskey(0), 0x1579);
    EXPECT_GT(vtime_now(), before);
}

TEST_F(Keyboard, BreakRequestIsTakenWhileWaitingForAKey)
{
    dos_ctrlbrk(go_on_with_a_key);
    host_request_break();
    EXPECT_EQ(bioskey(0), 0x2C7A);
    EXPECT_EQ(breaks, 1);
}

TEST_F(Keyboard, FullBufferDropsFurtherKeys)
{
    for (int i = 0; i < 20; i++)
        kbc_type_char(uint8_t('a' + i));
    settle();
    std::vector<int> keys = drain();
    ASSERT_EQ(keys.size(), 15u);
    EXPECT_EQ(keys.front(), 0x1E61);
    EXPECT_EQ(keys.back() & 0xFF, 'o');
}

TEST_F(Keyboard, CtrlBreakEmptiesBufferStoresZeroAndCallsInt1B)
{
    setvect(0x1B, on_break);
    kbc_type_char('a');
    kbc_type_char('b');
    kbc_press(0x46, false, true, true);
    settle();
    EXPECT_EQ(breaks, 1);
    EXPECT_EQ(peekb(BDA_SEG, 0x71) & 0x80, 0x80);
    EXPECT_EQ(drain(), (std::vector<int>{0x0000}));
}

TEST_F(Keyboard, ScanCodeForCharacter)
{
    struct {
        char c;
        uint8_t scan;
        bool shift;
    } cases[] = {{'a', 0x1E, false}, {'M', 0x32, true},  {'0', 0x0B, false},  {')', 0x0B, true},
                 {'[', 0x1A, false}, {'"', 0x28, true},  {'\\', 0x2B, false}, {'|', 0x2B, true},
                 {' ', 0x39, false}, {'*', 0x37, false}, {'+', 0x0D, true},   {'\r', 0x1C, false}};
    for (auto &k : cases) {
        bool shift = !k.shift;
        EXPECT_EQ(kbc_scan_for_char(uint8_t(k.c), &shift), k.scan) << k.c;
        EXPECT_EQ(shift, k.shift) << k.c;
    }
    bool shift;
    EXPECT_EQ(kbc_scan_for_char(0, &shift), 0);
    EXPECT_EQ(kbc_scan_for_char(0xE9, &shift), 0);
}

}  // namespace
