// read/write loops that retry partial transfers and interrupted calls.
#include "tools/common/fd_io.h"

#include <cerrno>
#include <unistd.h>

// Loops because a pipe may hand over fewer bytes than asked: asking for 10 and getting 4 then 6
// gives 10. An error after some bytes returns those bytes and drops the error, and 0 from read
// ends the input early.
long read_full(int fd, void *buf, size_t size)
{
    char *p = static_cast<char *>(buf);
    size_t done = 0;
    while (done < size) {
        ssize_t n = read(fd, p + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return done ? static_cast<long>(done) : -1;
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<long>(done);
}

bool write_all(int fd, const void *buf, size_t size)
{
    const char *p = static_cast<const char *>(buf);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as failure, so the loop cannot spin forever.
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}
