// The temporaries a killed writer left: a writer that got SIGKILL, lost
// its power or its machine cannot remove its own, so the next write into
// the same folder does.
#include "platform/file_replace/file_replace.h"
#include "platform/file_replace/replace_internal.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A writer in another process namespace sharing the folder has a pid we
// cannot see; while it writes its file keeps changing, so a file left
// alone this long is taken for abandoned.
constexpr time_t LEFTOVER_AGE_SECONDS = 5;

// The pid in ".sonivex-tmp-<pid>-<n>", or 0 when the name is not ours.
pid_t writer_of(const char *name)
{
    size_t prefix = sizeof REPLACE_TEMP_PREFIX - 1;
    if (strncmp(name, REPLACE_TEMP_PREFIX, prefix) != 0)
        return 0;
    char *end = nullptr;
    errno = 0;
    long pid = strtol(name + prefix, &end, 10);
    if (errno != 0 || end == name + prefix || *end != '-' || pid <= 0 || pid > 0x3FFFFFFF)
        return 0;
    return pid_t(pid);
}

bool process_gone(pid_t pid) { return pid != getpid() && kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

std::string replace_folder_prefix(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void replace_remove_leftovers(const std::string &folder_prefix)
{
    DIR *dir = opendir(folder_prefix.empty() ? "." : folder_prefix.c_str());
    if (!dir)
        return;
    int dir_fd = dirfd(dir);
    time_t now = time(nullptr);
    while (dirent *entry = readdir(dir)) {
        pid_t pid = writer_of(entry->d_name);
        if (pid == 0 || !process_gone(pid))
            continue;
        struct stat st;
        if (fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            now - st.st_mtime < LEFTOVER_AGE_SECONDS)
            continue;
        unlinkat(dir_fd, entry->d_name, 0);
    }
    closedir(dir);
}
