// Running part of a test as an ordinary user. The suite may run as root,
// who reads and writes every file whatever its mode; what a user may not
// do only shows for a user. The body runs in a child process that has
// dropped to "nobody" (when the test runs as root; else as it is) and
// reports through its exit status.
#pragma once
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

constexpr uid_t ORDINARY_UID = 65534;  // nobody
constexpr gid_t ORDINARY_GID = 65534;  // nogroup

// The body's result (0 to 255), or -1 when the child could not run it.
inline int as_ordinary_user(const std::function<int()> &body)
{
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(ORDINARY_GID) != 0 || setuid(ORDINARY_UID) != 0))
            _exit(255);
        _exit(body() & 0xFF);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}
