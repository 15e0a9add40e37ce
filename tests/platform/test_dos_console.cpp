// The DOS console through the virtual keyboard, the break handling, the
// programs' clock, INT 21h, and the terminal as the keyboard.
#include <gtest/gtest.h>

#include "platform/bios/bios.h"
#include "platform/core/cpu.h"
#include "platform/dos/dos.h"
#include "platform/core/host.h"
#include "platform/chips/kbc.h"
#include "platform/core/machine.h"
#include "platform/core/power_order.h"
#include "platform/dos/terminal.h"
#include "platform/core/vtime.h"

#include <unistd.h>
#include <csignal>
#include <cstring>
#include <string>

namespace {

// Each test starts from a default machine that has just been powered on.
struct DosConsole : ::testing::Test {
    void SetUp() override { machine_power_on_for_test(MachineConfig{}); }
};

TEST_F(DosConsole, GetchTakesKeysFromTheKeyboard)
{
    kbc_type_char('a');
    kbc_type_char('Z');
    // A typed newline reaches the program as '\r', the code of Enter.
    kbc_type_char('\n');
    EXPECT_EQ(dos_getch(), 'a');
    EXPECT_EQ(dos_getch(), 'Z');
    EXPECT_EQ(dos_getch(), '\r');
    kbc_press(0x48, false, false, true);  // Up, a grey key
    kbc_press(0x3B);                      // F1
    // A key with no character takes two reads: 0, then its scan code.
    EXPECT_EQ(dos_getch(), 0);
    EXPECT_EQ(dos_getch(), 0x48);
    EXPECT_EQ(dos_getch(), 0);
    EXPECT_EQ(dos_getch(), 0x3B);
}

TEST_F(DosConsole, GetchWaitsEvenWhenCalledWithInterruptsDisabled)
{
    kbc_type_char('q');
    // The key is already queued, but getch must still wait with interrupts off, then return with
    // them still off.
    disable();
    EXPECT_EQ(dos_getch(), 'q');
    EXPECT_FALSE(interrupts_enabled());
    enable();
}

TEST_F(DosConsole, KbhitDoesNotWaitButLetsTheKeyArrive)
{
    // kbhit returns at once. Polling it must let the queued key reach the buffer within 100000
    // calls.
    EXPECT_EQ(dos_kbhit(), 0);
    kbc_type_char('x');
    int calls = 0;
    while (!dos_kbhit() && calls < 100000)
        calls++;
    EXPECT_LT(calls, 100000);
    EXPECT_EQ(dos_kbhit(), 1);  // still there until taken
    EXPECT_EQ(dos_getch(), 'x');
    EXPECT_EQ(dos_kbhit(), 0);
}

int break_calls;
// A handler that returns nonzero keeps the program running.
int keep_running()
{
    break_calls++;
    return 1;
}

TEST_F(DosConsole, BreakRunsTheHandlerAtTheNextConsoleCall)
{
    break_calls = 0;
    dos_ctrlbrk(keep_running);
    // This only records the break. It is handled at the next DOS console call.
    host_request_break();
    EXPECT_EQ(break_calls, 0);  // nothing happens until the program reaches DOS
    dos_kbhit();
    EXPECT_EQ(break_calls, 1);
    dos_kbhit();
    EXPECT_EQ(break_calls, 1);  // one request, one call

    // Ctrl-Break on the keyboard: INT 1Bh, and its 0000h word is no key.
    kbc_press(0x46, false, true);
    // Ctrl-Break runs the handler a second time. getch skips its empty 0000h word and returns 'k'.
    kbc_type_char('k');
    EXPECT_EQ(dos_getch(), 'k');
    EXPECT_EQ(break_calls, 1 + 1);
}

// SIGINT is a break; SIGTERM is a break and a request to terminate, which
// a handler that would ask first reads. Power-off forgets both.
TEST_F(DosConsole, SigtermAlsoRequestsTermination)
{
    // The test puts SIGINT and SIGTERM back to their defaults at the end.
    dos_install_signals();
    break_calls = 0;
    dos_ctrlbrk(keep_running);
    std::raise(SIGINT);
    EXPECT_FALSE(host_termination_requested());
    dos_kbhit();
    EXPECT_EQ(break_calls, 1);
    std::raise(SIGTERM);
    EXPECT_TRUE(host_termination_requested());
    dos_kbhit();
    EXPECT_EQ(break_calls, 2);
    EXPECT_TRUE(host_termination_requested());  // for the rest of the run
    // Powering on again clears the pending termination request.
    machine_power_on_for_test(MachineConfig{});
    EXPECT_FALSE(host_termination_requested());
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

// Returning 0 ends the program.
int stop_program() { return 0; }

TEST_F(DosConsole, BreakEndsTheProgramWhenTheHandlerSaysSoOrWithoutOne)
{
    // EXPECT_EXIT runs its block in a child process. Ending on a break exits with 130, which is
    // 128 + SIGINT (2).
    EXPECT_EXIT(
        {
            dos_ctrlbrk(stop_program);
            host_request_break();
            dos_putch('.');
        },
        ::testing::ExitedWithCode(130), "");
    // With no handler installed, a break also ends the program, and cpu_halt is one of the points
    // where it is taken.
    EXPECT_EXIT(
        {
            host_request_break();
            cpu_halt();
        },
        ::testing::ExitedWithCode(130), "");
}

TEST_F(DosConsole, ExitPowersTheMachineOff)
{
    // The atexit hook prints only if the machine is already off, so matching its text shows that
    // power-off came before exit.
    EXPECT_EXIT(
        {
            std::atexit([] {
                if (!machine_is_on())
                    std::fputs("machine off", stderr);
            });
            dos_exit(7);
        },
        ::testing::ExitedWithCode(7), "machine off");
    // INT 21h function 4Ch exits with the code in AL, here 3.
    Regs r;
    r.ax = 0x4C03;
    EXPECT_EXIT(int86(0x21, r), ::testing::ExitedWithCode(3), "");
}

TEST_F(DosConsole, OutputGoesToStandardOutputAndTheBellToTheSpeaker)
{
    ::testing::internal::CaptureStdout();
    dos_putch('H');
    dos_puts("i there");
    vclock before = vtime_now();
    // Character 7 is not printed. It sounds the bell, which advances virtual time.
    dos_putch(7);
    vclock after = vtime_now();
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Hi there");
    EXPECT_GE(after - before, PIT_HZ / 10);  // the beep takes its time

    kbc_type_char('e');
    ::testing::internal::CaptureStdout();
    // getche echoes the character it returns to standard output.
    EXPECT_EQ(dos_getche(), 'e');
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "e");
}

TEST_F(DosConsole, ProgramClockKeepsAnOffsetAndInt21ReachesIt)
{
    dos_settime(3, 4, 5, 6);
    int h, m, s, c;
    dos_gettime(&h, &m, &s, &c);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(m, 4);
    // Allows up to one second of elapsed time between setting and reading: 5.06 s may read as at
    // most 6.06 s.
    EXPECT_LE(s * 100 + c, 5 * 100 + 6 + 100);

    // INT 21h 2Dh takes the hour and minute in CH:CL and the second and hundredths in DH:DL. AL is
    // 0 if the time is accepted and FFh if it is refused.
    Regs r;
    r.ax = 0x2D00;
    r.cx = (22 << 8) | 59;
    r.dx = (58 << 8) | 0;
    int86(0x21, r);
    EXPECT_EQ(r.al(), 0);
    // 22:59:58 may roll into the next minute before 2Ch reads it back.
    r.ax = 0x2C00;
    int86(0x21, r);
    EXPECT_EQ(r.ch(), 22);
    EXPECT_TRUE(r.cl() == 59 || r.cl() == 0);  // may have just turned the minute

    r.ax = 0x2D00;
    r.cx = (24 << 8) | 0;  // hour 24
    int86(0x21, r);
    EXPECT_EQ(r.al(), 0xFF);

    // 25h stores DS:DX as vector 60h. 35h returns the vector in ES:BX.
    r.ax = 0x2560;  // set vector 60h
    r.ds = 0x1234;
    r.dx = 0x5678;
    int86(0x21, r);
    EXPECT_EQ(getvect(0x60), make_far(0x1234, 0x5678));
    r = Regs{};
    r.ax = 0x3560;
    int86(0x21, r);
    EXPECT_EQ(r.es, 0x1234);
    EXPECT_EQ(r.bx, 0x5678);
}

// Standard input as the keyboard: bytes and escape sequences become keys,
// fed no faster than the program takes them.
struct TerminalInput : DosConsole {
    // Standard input is replaced by the pipe's read end. The original is kept so TearDown can
    // restore it.
    int saved_stdin = -1;
    int pipe_fds[2];
    void SetUp() override
    {
        DosConsole::SetUp();
        ASSERT_EQ(pipe(pipe_fds), 0);
        saved_stdin = dup(STDIN_FILENO);
        dup2(pipe_fds[0], STDIN_FILENO);
        close(pipe_fds[0]);
        // Started only after stdin is the pipe, so the terminal reads from the pipe.
        terminal_start();
    }
    void TearDown() override
    {
        // Detaches the terminal input before standard input is restored.
        host_set_input(nullptr);
        dup2(saved_stdin, STDIN_FILENO);
        close(saved_stdin);
        // send may already have closed the write end and set it to -1.
        if (pipe_fds[1] >= 0)
            close(pipe_fds[1]);
    }
    // By default send closes the write end afterwards, so the reader sees end of file.
    void send(const std::string &s, bool end = true)
    {
        ASSERT_EQ(write(pipe_fds[1], s.data(), s.size()), ssize_t(s.size()));
        if (end) {
            close(pipe_fds[1]);
            pipe_fds[1] = -1;
        }
    }
};

TEST_F(TerminalInput, EscapeSequencesBecomeKeys)
{
    send("a\x1b[A\x1b[3~\x1bOP\x1b[1;5D\x1b[Hb\x1b");
    // ESC[A is Up (48h), ESC[3~ is Delete (53h), ESC O P is F1 (3Bh), ESC[1;5D is Ctrl-Left (73h)
    // and ESC[H is Home (47h). The trailing ESC is a plain 27.
    const int expected[] = {'a', 0, 0x48, 0, 0x53, 0, 0x3B, 0, 0x73, 0, 0x47, 'b', 27};
    for (int e : expected)
        EXPECT_EQ(dos_getch(), e);
}

TEST_F(TerminalInput, ALongPasteArrivesWholeAndInOrder)
{
    std::string text;
    // 300 letters, a to z over and over. None may be lost or reordered.
    for (int i = 0; i < 300; i++)
        text += char('a' + i % 26);
    send(text);
    std::string got;
    for (size_t i = 0; i < text.size(); i++)
        got += char(dos_getch());
    EXPECT_EQ(got, text);
}

TEST_F(TerminalInput, ALoneEscIsToldFromASequenceByThePause)
{
    // The write end stays open, so the ESC is followed by silence rather than end of file.
    send("\x1b", false);
    EXPECT_EQ(dos_getch(), 27);
    send("x");
    EXPECT_EQ(dos_getch(), 'x');
}

}  // namespace
