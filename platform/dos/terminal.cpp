// The terminal (or a redirected standard input) as the keyboard. Bytes are
// read without waiting and kept here; one key at a time goes to the
// keyboard controller, and only while the BIOS keyboard buffer is empty, so
// that a paste or a piped script cannot overflow the 15-key buffer and keys
// stay in order. Escape sequences become the arrow, editing and function
// keys; a lone Esc is told from the start of a sequence by a short pause.
#include "platform/dos/terminal.h"
#include "platform/bios/bios.h"
#include "platform/chips/kbc.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr int PENDING = 256;
constexpr long ESC_PAUSE_MS = 30;  // terminals send a whole sequence at once

termios saved_mode;
termios raw_settings;
volatile sig_atomic_t raw_mode;          // read by terminal_restore in a signal handler
volatile sig_atomic_t raw_when_stopped;  // raw mode was left for a job-control stop
bool reading;                            // standard input still gives keys
uint8_t pending[PENDING];
int pending_len;
timespec last_byte;

// Keys behind CSI "ESC [ n ~" sequences, by n (0: none).
constexpr uint8_t tilde_keys[22] = {
    0,    0x47, 0x52, 0x53, 0x4F, 0x49, 0x51, 0x47, 0x4F, 0,    0,     // Home Ins Del End PgUp PgDn Home End
    0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0,    0x40, 0x41, 0x42, 0x43, 0x44,  // F1 to F10
};

// Keys behind "ESC [ x" and "ESC O x", by the final letter x.
uint8_t letter_key(uint8_t c)
{
    switch (c) {
    case 'A': return 0x48;  // Up
    case 'B': return 0x50;  // Down
    case 'C': return 0x4D;  // Right
    case 'D': return 0x4B;  // Left
    case 'H': return 0x47;  // Home
    case 'F': return 0x4F;  // End
    case 'P': return 0x3B;  // F1 to F4
    case 'Q': return 0x3C;
    case 'R': return 0x3D;
    case 'S': return 0x3E;
    default: return 0;
    }
}

// The grey keys come with the 0xE0 prefix, which also keeps them from
// turning into digits while Num Lock is on; function keys have none.
bool is_grey_key(uint8_t scan) { return scan >= 0x47 && scan <= 0x53; }

void press(uint8_t scan, int modifier)
{
    if (!scan)
        return;
    // xterm's modifier parameter is 1 + (Shift 1, Alt 2, Ctrl 4).
    int m = modifier > 1 ? modifier - 1 : 0;
    kbc_press(scan, m & 1, m & 4, is_grey_key(scan));
}

long ms_since(const timespec &t)
{
    timespec n;
    clock_gettime(CLOCK_MONOTONIC, &n);
    return (n.tv_sec - t.tv_sec) * 1000 + (n.tv_nsec - t.tv_nsec) / 1000000;
}

// Turns the escape sequence at the start of `pending` into a key. Returns
// the bytes it takes, or 0 when the sequence may still be incomplete.
int take_escape()
{
    if (pending_len < 2)
        return 0;
    uint8_t kind = pending[1];
    if (kind == 'O') {  // SS3: ESC O x
        if (pending_len < 3)
            return 0;
        press(letter_key(pending[2]), 0);
        return 3;
    }
    if (kind != '[')
        return -1;                                // not a sequence: a lone Esc
    if (pending_len >= 3 && pending[2] == '[') {  // Linux console F1 to F5: ESC [ [ A..E
        if (pending_len < 4)
            return 0;
        if (pending[3] >= 'A' && pending[3] <= 'E')
            press(uint8_t(0x3B + pending[3] - 'A'), 0);
        return 4;
    }
    int params[2] = {0, 0}, count = 0;
    for (int i = 2; i < pending_len; i++) {
        uint8_t c = pending[i];
        if (c >= '0' && c <= '9') {
            if (count < 2 && params[count] < 1000)
                params[count] = params[count] * 10 + (c - '0');
        } else if (c == ';') {
            count++;
        } else if (c >= 0x40 && c <= 0x7E) {  // the final byte
            if (c == '~')
                press(params[0] < 22 ? tilde_keys[params[0]] : 0, params[1]);
            else
                press(letter_key(c), params[1]);
            return i + 1;
        } else if (c < 0x20 || c > 0x3F) {
            return i;  // broken sequence: dropped
        }
    }
    return pending_len >= 16 ? pending_len : 0;
}

void drop(int n)
{
    std::memmove(pending, pending + n, size_t(pending_len - n));
    pending_len -= n;
}

// Hands the next key to the keyboard when the program has taken the last one.
void feed_one()
{
    while (pending_len > 0 && bios_kbd_empty()) {
        if (pending[0] != 0x1B) {
            bool known = kbc_type_char(pending[0]);
            drop(1);
            if (known)
                return;
            continue;  // a byte without a key (UTF-8 and the like)
        }
        int n = take_escape();
        if (n == 0 && reading && ms_since(last_byte) < ESC_PAUSE_MS)
            return;  // the rest of the sequence may be on its way
        if (n > 0) {
            drop(n);
            return;
        }
        kbc_type_char(0x1B);  // Esc on its own
        drop(1);
        return;
    }
}

void read_input()
{
    while (reading && pending_len < PENDING) {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0)
            return;
        if (p.revents & (POLLERR | POLLNVAL)) {
            reading = false;  // no usable standard input at all
            return;
        }
        ssize_t n = read(STDIN_FILENO, pending + pending_len, size_t(PENDING - pending_len));
        if (n <= 0) {
            reading = false;  // end of input (or a terminal hung up)
            return;
        }
        pending_len += int(n);
        clock_gettime(CLOCK_MONOTONIC, &last_byte);
    }
}

bool in_foreground() { return tcgetpgrp(STDIN_FILENO) == getpgrp(); }

void install(int sig, void (*handler)(int))
{
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, nullptr);
}

// Ctrl-Z: the shell gets its terminal back as it gave it, then the stop.
void on_stop(int sig)
{
    int saved_errno = errno;
    if (raw_mode) {
        terminal_restore();
        raw_when_stopped = 1;
    }
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);  // stops here until continued
    install(sig, on_stop);
    errno = saved_errno;
}

// Continued (fg): single keys again, once the terminal is ours.
void on_continue(int)
{
    int saved_errno = errno;
    if (raw_when_stopped && in_foreground() && tcsetattr(STDIN_FILENO, TCSANOW, &raw_settings) == 0) {
        raw_mode = 1;
        raw_when_stopped = 0;
    }
    errno = saved_errno;
}

// Ctrl-\ ends the program at once, but not with the terminal in raw mode.
void on_quit(int sig)
{
    terminal_restore();
    signal(sig, SIG_DFL);
    raise(sig);
}

void terminal_poll()
{
    read_input();
    feed_one();
}

void terminal_wait(int timeout_ms)
{
    // Wait on standard input only while there is room for what it brings;
    // a full buffer or a finished input waits out the time.
    if (reading && pending_len < PENDING) {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        poll(&p, 1, timeout_ms);
    } else {
        timespec ts{timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
        nanosleep(&ts, nullptr);
    }
    terminal_poll();
}

}  // namespace

void terminal_start()
{
    pending_len = 0;
    // A program started in the background must not touch the terminal: the
    // first read or mode change would stop it.
    bool tty = isatty(STDIN_FILENO);
    bool foreground = tty && in_foreground();
    reading = !tty || foreground;
    if (foreground && !raw_mode && tcgetattr(STDIN_FILENO, &saved_mode) == 0) {
        raw_settings = saved_mode;
        raw_settings.c_lflag &= tcflag_t(~(ICANON | ECHO));  // ISIG stays: Ctrl-C is SIGINT
        raw_settings.c_cc[VMIN] = 1;
        raw_settings.c_cc[VTIME] = 0;
        if (tcsetattr(STDIN_FILENO, TCSANOW, &raw_settings) == 0) {
            raw_mode = 1;
            install(SIGTSTP, on_stop);
            install(SIGCONT, on_continue);
            install(SIGQUIT, on_quit);
        }
    }
    static bool at_exit_registered;
    if (!at_exit_registered) {
        std::atexit(terminal_restore);
        at_exit_registered = true;
    }
    host_set_input(&terminal_input);
}

const HostInput terminal_input = {terminal_poll, terminal_wait};

void terminal_restore()
{
    if (raw_mode) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
        raw_mode = 0;
    }
}
