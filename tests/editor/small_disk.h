// A disk with room for a given number of bytes, while the object lives: a
// write that would make a file larger fails as on a full disk, with no
// signal, and the limit before is put back afterwards.
#pragma once
#include <signal.h>
#include <sys/resource.h>

class SmallDisk {
public:
    explicit SmallDisk(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old_limit);
        struct rlimit small = old_limit;
        small.rlim_cur = bytes;
        old_handler = signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~SmallDisk()
    {
        setrlimit(RLIMIT_FSIZE, &old_limit);
        signal(SIGXFSZ, old_handler);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

private:
    struct rlimit old_limit;
    void (*old_handler)(int);
};
