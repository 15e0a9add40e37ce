/* Starts a program and prints the milliseconds until it maps its first
 * window on the X display, then ends it.
 *   map_timer program [arguments...]
 * Exit 1 when no window is mapped within ten seconds. */
#include <X11/Xlib.h>
#include <signal.h>
#include <stdio.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s program [arguments...]\n", argv[0]);
        return 2;
    }
    /* A loaded Xvfb now and then refuses a connection. */
    Display *d = NULL;
    for (int attempt = 0; attempt < 20 && !(d = XOpenDisplay(NULL)); attempt++)
        usleep(50000);
    if (!d) {
        fprintf(stderr, "map_timer: no X display\n");
        return 2;
    }
    /* Without a window manager a top-level window's mapping shows on the
     * root window's substructure. */
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    XSync(d, False);
    double start = now_ms();
    pid_t pid = fork();
    if (pid == 0) {
        /* What the program says (no sound card, ...) is not measured. */
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    int fd = ConnectionNumber(d), mapped = 0;
    double end = start;
    while (!mapped && now_ms() - start < 10000) {
        while (!mapped && XPending(d)) {
            XEvent ev;
            XNextEvent(d, &ev);
            if (ev.type == MapNotify) {
                end = now_ms();
                mapped = 1;
            }
        }
        if (mapped)
            break;
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        struct timeval tv = {0, 100000};
        select(fd + 1, &set, NULL, NULL, &tv);
    }
    kill(pid, SIGKILL);
    waitpid(pid, NULL, 0);
    XCloseDisplay(d);
    if (!mapped) {
        fprintf(stderr, "map_timer: %s mapped no window\n", argv[1]);
        return 1;
    }
    printf("%.1f\n", end - start);
    return 0;
}
