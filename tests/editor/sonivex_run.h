// What the editor's tests share: scratch directories, whole files, sox,
// and running a program with its own environment, output and time limit.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::string make_temp_dir()
{
    char templ[] = "/tmp/sonivex_test_XXXXXX";
    const char *dir = mkdtemp(templ);
    return dir ? dir : "";
}

// The names in a directory, sorted: a test sees that nothing else was left.
inline std::vector<std::string> folder_listing(const std::string &dir)
{
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A file as if it had not been touched for a minute.
inline void make_old(const std::string &path)
{
    struct timespec long_ago[2] = {{time(nullptr) - 60, 0}, {time(nullptr) - 60, 0}};
    utimensat(AT_FDCWD, path.c_str(), long_ago, AT_SYMLINK_NOFOLLOW);
}

// The id of a process that has ended.
inline pid_t ended_process()
{
    pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

inline std::vector<uint8_t> read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

inline bool have_sox() { return std::system("command -v sox >/dev/null 2>&1") == 0; }

// Runs a shell command line (for sox); true on exit status 0.
inline bool shell(const std::string &command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Standard output of a shell command line.
inline std::string shell_output(const std::string &command)
{
    std::string out;
    if (FILE *p = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buf[256];
        while (size_t n = std::fread(buf, 1, sizeof buf, p))
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

inline std::string sonivex_path() { return std::string(SONIVEX_BIN_DIR) + "/sonivex"; }

struct RunResult {
    int exit_code = -1;  // -1: killed by a signal or by the time limit
    bool timed_out = false;
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs program with args in cwd, the given "NAME=value" settings added to
// the environment, standard input from /dev/null; killed after timeout_s.
// signal_after_ms >= 0 sends signal_to_send that long after the start.
inline RunResult run_program(const std::string &program, const std::vector<std::string> &args,
                             const std::vector<std::string> &env, const std::string &cwd, int timeout_s = 60,
                             int signal_after_ms = -1, int signal_to_send = SIGINT)
{
    RunResult r;
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0)
        return r;
    pid_t pid = fork();
    if (pid == 0) {
        if (!cwd.empty() && chdir(cwd.c_str()) != 0)
            _exit(127);
        for (const std::string &e : env)
            putenv(const_cast<char *>(e.c_str()));
        int null_in = open("/dev/null", O_RDONLY);
        dup2(null_in, 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        close(out_pipe[0]);
        close(err_pipe[0]);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(program.c_str()));
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    auto start = std::chrono::steady_clock::now();
    bool signalled = false;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    int open_fds = 2;
    while (open_fds > 0) {
        auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count();
        if (signal_after_ms >= 0 && !signalled && ms >= signal_after_ms) {
            kill(pid, signal_to_send);
            signalled = true;
        }
        if (ms > timeout_s * 1000) {
            kill(pid, SIGKILL);
            r.timed_out = true;
            break;
        }
        if (poll(fds, 2, 20) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buf[4096];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            } else {
                (i == 0 ? r.out : r.err).append(buf, size_t(n));
            }
        }
    }
    for (pollfd &f : fds)
        if (f.fd >= 0)
            close(f.fd);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status))
        r.exit_code = WEXITSTATUS(status);
    return r;
}

inline RunResult run_sonivex(const std::vector<std::string> &args, const std::string &cwd = "",
                             std::vector<std::string> env = {})
{
    env.push_back("SONIVEX_CLOCK=fast");
    return run_program(sonivex_path(), args, env, cwd);
}
