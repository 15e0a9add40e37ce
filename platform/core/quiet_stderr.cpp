/*
 * Points descriptor 2 at /dev/null and keeps a duplicate of the old one, which restore_stderr puts
 * back and closes.
 */
#include "platform/core/quiet_stderr.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

int quiet_stderr()
{
    std::fflush(stderr);
    int saved = dup(2);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, 2);
        close(null);
    }
    return saved;
}

void restore_stderr(int saved)
{
    if (saved < 0)
        return;
    dup2(saved, 2);
    close(saved);
}
