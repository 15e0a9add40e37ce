// The DOS console: keys from the BIOS keyboard buffer, text to standard
// output, the break (INT 23h) and critical-error (INT 24h) hooks, and the
// program's end. SIGINT and SIGTERM are the console's Ctrl-Break: their
// handlers only note the request, which the program takes at its next
// console call or halt, so the end sequence always runs and restores the
// terminal, the window and the sound; SIGTERM is also noted as a request
// to terminate, which a break handler may read so as to ask nothing first.
// Only a program that stops reaching those points for three such signals
// in a row is ended from the handler, with the terminal put back first.
#include "platform/dos/dos.h"
#include "platform/bios/bios.h"
#include "platform/core/cpu.h"
#include "platform/dos/dos_internal.h"
#include "platform/core/host.h"
#include "platform/core/machine.h"
#include "platform/core/power_order.h"
#include "platform/dos/terminal.h"
#include "platform/file_replace/file_replace.h"

#include <unistd.h>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

// DOS reports a break abort as its own kind of termination; Linux shells
// know the same thing as the status of a program stopped by Ctrl-C.
constexpr int BREAK_EXIT_CODE = 130;
constexpr int CRITICAL_ABORT_EXIT_CODE = 1;
constexpr int SIGNALS_BEFORE_FORCED_END = 3;

dos_break_fn break_handler;
dos_crit_fn critical_handler;
bool in_break_handler;
bool ending;
int pending_scan = -1;  // the second code getch owes for an extended key

std::atomic<int> untaken_signals{0};
static_assert(std::atomic<int>::is_always_lock_free);

void on_signal(int signal)
{
    if (signal == SIGTERM)
        host_request_termination();
    else
        host_request_break();
    if (untaken_signals.fetch_add(1, std::memory_order_relaxed) + 1 >= SIGNALS_BEFORE_FORCED_END) {
        terminal_restore();
        replace_remove_temporaries();
        static const char msg[] = "\nNot responding; stopped.\n";
        ssize_t ignored = write(STDERR_FILENO, msg, sizeof msg - 1);
        (void)ignored;
        _exit(BREAK_EXIT_CODE);
    }
}

// DOS's INT 1Bh: the BIOS calls it for Ctrl-Break; the break is taken at
// the next console call.
void int1b(Regs &) { host_request_break(); }

// The word 0000 that Ctrl-Break leaves in the keyboard buffer is no key.
void drop_break_words()
{
    while (!bios_kbd_empty() && bioskey(1) == 0)
        bioskey(0);
}

// DOS enables interrupts inside its calls; the caller's flag comes back after.
struct InterruptsOn {
    bool was = interrupts_enabled();
    InterruptsOn() { enable(); }
    ~InterruptsOn()
    {
        if (!was)
            disable();
    }
};

void write_char(int c)
{
    if (c == 7) {
        std::fflush(stdout);
        bios_beep();
    } else {
        std::putchar(c);
    }
}

}  // namespace

void dos_console_power_on()
{
    setvect(0x1B, int1b);
    cpu_set_break_check(dos_check_break);
}

void dos_install_signals()
{
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

// The hooks belong to the program that ends here (a program may install
// them before it powers the machine on, so power-on leaves them alone).
void dos_console_power_off()
{
    break_handler = nullptr;
    critical_handler = nullptr;
    pending_scan = -1;
    host_clear_breaks();  // a break nobody took is over with the program
}

void dos_ctrlbrk(dos_break_fn fn) { break_handler = fn; }

void dos_harderr(dos_crit_fn fn) { critical_handler = fn; }

void dos_check_break()
{
    untaken_signals.store(0, std::memory_order_relaxed);
    if (ending || in_break_handler || !host_break_requested())
        return;
    if (break_handler) {
        in_break_handler = true;
        int go_on = break_handler();
        in_break_handler = false;
        if (go_on)
            return;
    }
    dos_exit(BREAK_EXIT_CODE);
}

int dos_critical_error(int errval, int drive, bool writing)
{
    int answer = DOS_CRIT_FAIL;  // nobody to ask: the call fails
    if (critical_handler) {
        // AH: a disk error in the data area, fail/retry/ignore allowed, bit 0 write.
        int ax = ((0x38 | 0x06 | (writing ? 1 : 0)) << 8) | (drive & 0xFF);
        answer = critical_handler(errval, ax, 0, 0);
    }
    if (answer == DOS_CRIT_ABORT)
        dos_exit(CRITICAL_ABORT_EXIT_CODE);
    return answer;
}

int dos_kbhit()
{
    if (pending_scan >= 0)
        return 1;
    const HostInput *in = host_input();
    if (in && in->poll)
        in->poll();
    InterruptsOn on;
    cpu_loop_round();  // the call takes a little time, and a waiting key its interrupt
    dos_check_break();
    drop_break_words();
    return !bios_kbd_empty();
}

int dos_getch()
{
    if (pending_scan >= 0) {
        int scan = pending_scan;
        pending_scan = -1;
        return scan;
    }
    InterruptsOn on;
    for (;;) {
        dos_check_break();
        drop_break_words();
        if (!bios_kbd_empty())
            break;
        cpu_halt();
    }
    int key = bioskey(0);
    int ascii = key & 0xFF, scan = (key >> 8) & 0xFF;
    if (ascii == 0 || (ascii == 0xE0 && scan != 0)) {  // an extended key: 0, then its scan code
        pending_scan = scan;
        return 0;
    }
    return ascii;
}

int dos_getche()
{
    int c = dos_getch();
    if (c != 0)
        dos_putch(c);
    return c;
}

void dos_putch(int c)
{
    dos_check_break();
    write_char(c & 0xFF);
    std::fflush(stdout);
}

void dos_puts(const char *s)
{
    dos_check_break();
    while (*s)
        write_char(uint8_t(*s++));
    std::fflush(stdout);
}

void dos_exit(int code)
{
    ending = true;
    std::fflush(stdout);
    machine_power_off();
    std::exit(code);
}
