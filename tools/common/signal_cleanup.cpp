// Undoes the terminal mode and removes an unfinished output when a signal
// ends the program; everything the handler touches is async-signal-safe.
#include "tools/common/signal_cleanup.h"
#include "platform/file_replace/file_replace.h"

#include <csignal>
#include <cstring>
#include <initializer_list>
#include <unistd.h>

static termios saved_terminal;
static volatile sig_atomic_t terminal_saved;
static bool handlers_installed;

static void on_fatal_signal(int sig)
{
    if (terminal_saved)
        tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
    replace_remove_temporaries();
    signal(sig, SIG_DFL);
    raise(sig);
}

static void install_handlers()
{
    if (handlers_installed)
        return;
    handlers_installed = true;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
        struct sigaction old {};
        sigaction(sig, nullptr, &old);
        if (old.sa_handler == SIG_IGN)  // started with it ignored (nohup, background): keep it so
            continue;
        struct sigaction sa {};
        sa.sa_handler = on_fatal_signal;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
}

void cleanup_remember_terminal(const termios *saved)
{
    install_handlers();
    terminal_saved = 0;
    if (saved) {
        saved_terminal = *saved;
        terminal_saved = 1;
    }
}
