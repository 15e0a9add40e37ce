// A signal that ends the program while a named temporary exists removes it.
// Handlers the program had before are kept and called instead: a program
// that takes a signal as a request to end (the virtual PC's Ctrl-Break)
// finishes or discards its writes itself, and one whose own handler ends
// it calls replace_remove_temporaries() there.
#include "platform/file_replace/file_replace.h"
#include "platform/file_replace/replace_internal.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

constexpr int PLACES = 4;  // files one process writes at once
constexpr int PATH_SPACE = 4096;
constexpr int SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
constexpr int SIGNAL_COUNT = int(sizeof SIGNALS / sizeof SIGNALS[0]);

char temporaries[PLACES][PATH_SPACE];
volatile sig_atomic_t in_use[PLACES];
struct sigaction before[SIGNAL_COUNT];
bool installed;

void on_signal(int sig, siginfo_t *info, void *context)
{
    for (int i = 0; i < SIGNAL_COUNT; ++i) {
        if (SIGNALS[i] != sig)
            continue;
        const struct sigaction &old = before[i];
        if (old.sa_flags & SA_SIGINFO) {
            old.sa_sigaction(sig, info, context);
            return;
        }
        if (old.sa_handler != SIG_DFL) {
            old.sa_handler(sig);
            return;
        }
    }
    replace_remove_temporaries();
    signal(sig, SIG_DFL);
    raise(sig);
}

void install_handlers()
{
    if (installed)
        return;
    installed = true;
    for (int i = 0; i < SIGNAL_COUNT; ++i) {
        sigaction(SIGNALS[i], nullptr, &before[i]);
        // Ignored from the start (nohup, a background job): it stays so.
        if (!(before[i].sa_flags & SA_SIGINFO) && before[i].sa_handler == SIG_IGN)
            continue;
        struct sigaction sa {};
        sa.sa_sigaction = on_signal;
        sa.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGNALS[i], &sa, nullptr);
    }
}

}  // namespace

void replace_remember_temporary(const char *path)
{
    install_handlers();
    if (strlen(path) >= PATH_SPACE)
        return;
    for (int i = 0; i < PLACES; ++i) {
        if (in_use[i])
            continue;
        strcpy(temporaries[i], path);
        in_use[i] = 1;
        return;
    }
}

void replace_forget_temporary(const char *path)
{
    for (int i = 0; i < PLACES; ++i)
        if (in_use[i] && strcmp(temporaries[i], path) == 0)
            in_use[i] = 0;
}

void replace_remove_temporaries()
{
    for (int i = 0; i < PLACES; ++i)
        if (in_use[i])
            unlink(temporaries[i]);
}
