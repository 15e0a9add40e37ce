// Yes/no keys. A terminal is put into non-canonical mode for one keypress
// and restored at once (and by signal_cleanup if a signal comes first).
#include "tools/common/key_input.h"
#include "tools/common/signal_cleanup.h"

#include <cctype>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

// Line mode for pipes and files returns the first character and drops the rest of the line, so
// "yes\n" gives y and the next call starts on the next line.
static int read_line_first_char()
{
    int c = getchar();
    if (c == EOF)
        return -1;
    for (int rest = c; rest != '\n' && rest != EOF;)
        rest = getchar();
    return c;
}

int read_key()
{
    // The prompt must be on screen before the read blocks.
    fflush(stdout);
    termios saved;
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved) != 0)
        return read_line_first_char();
    termios raw = saved;
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
    // With ICANON off, VMIN 1 and VTIME 0 make each read wait for at least one byte, with no
    // timeout.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // Registered before the mode changes and cleared only after it is restored, so a signal during
    // the wait still restores the terminal.
    cleanup_remember_terminal(&saved);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    int c = getchar();
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    cleanup_remember_terminal(nullptr);
    return c == EOF ? -1 : c;
}

int read_key_echoed_upper()
{
    int c = read_key();
    if (c < 0)
        return -1;
    if (isprint(c))
        putchar(c);
    return toupper(c);
}

bool ask_overwrite(const char *name)
{
    printf("\nFile %s already exists, overwrite ? ", name);
    for (;;) {
        fputs("[y/n]: ", stdout);
        int key = read_key_echoed_upper();
        putchar('\n');
        if (key == 'Y')
            return true;
        // Any other key asks again, and end of input counts as no.
        if (key == 'N' || key < 0)
            return false;
    }
}
