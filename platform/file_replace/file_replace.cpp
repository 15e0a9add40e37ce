// A new version of a file written beside it and linked or renamed into its
// place once complete and on disk.
#include "platform/file_replace/file_replace.h"
#include "platform/file_replace/replace_internal.h"
#include "platform/dos/dos_path_form.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool replace_try_unnamed = true;

namespace {

constexpr int NAME_ATTEMPTS = 100;

std::string temporary_name(const std::string &folder_prefix)
{
    static unsigned serial;  // names this process used before may still be taken
    return folder_prefix + REPLACE_TEMP_PREFIX + std::to_string(getpid()) + "-" + std::to_string(serial++);
}

// The unnamed file as /proc shows it, the one way to give it a name.
std::string unnamed_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

int open_unnamed(const std::string &folder_prefix, mode_t mode)
{
    if (!replace_try_unnamed || access("/proc/self/fd", X_OK) != 0)
        return -1;
    std::string folder = folder_prefix.empty() ? "." : folder_prefix;
    return open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
}

// Gives the new version a fresh hidden name in the folder: creates the file
// under it, or links the unnamed file `unnamed` (>= 0) there.
bool take_temporary_name(FileReplace *r, const std::string &folder_prefix, int unnamed, mode_t mode)
{
    std::string proc = unnamed >= 0 ? unnamed_path(unnamed) : "";
    for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
        std::string temp = temporary_name(folder_prefix);
        bool made;
        if (unnamed >= 0) {
            made = linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0;
        } else {
            r->fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            made = r->fd >= 0;
        }
        if (made) {
            r->temp = temp;
            replace_remember_temporary(temp.c_str());
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// The replaced file's owner, group and permissions, as far as this process
// may give them: without the right to give a file away the owner stays ours.
void take_attributes(int fd, const struct stat &old)
{
    if (fchown(fd, old.st_uid, old.st_gid) != 0 && fchown(fd, uid_t(-1), old.st_gid) != 0)
        errno = 0;  // neither is ours to give: the new file keeps our own
    fchmod(fd, old.st_mode & 07777);
}

void forget_temporary(FileReplace *r)
{
    if (r->temp.empty())
        return;
    replace_forget_temporary(r->temp.c_str());
    r->temp.clear();
}

// A name for the unnamed file: the target's own when it has none yet, else
// a temporary one that is then renamed over the target.
bool link_unnamed(FileReplace *r)
{
    std::string proc = unnamed_path(r->fd);
    if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, r->target.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    return errno == EEXIST && take_temporary_name(r, replace_folder_prefix(r->target), r->fd, 0);
}

// The data on disk; a file system that cannot sync has nothing to wait for.
bool synced(int fd) { return fsync(fd) == 0 || errno == EINVAL || errno == ENOSYS; }

// The new name reaches the disk too, not only the data.
void sync_folder(const std::string &target)
{
    std::string prefix = replace_folder_prefix(target);
    int dir = open(prefix.empty() ? "." : prefix.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    fsync(dir);
    close(dir);
}

}  // namespace

bool replace_open(FileReplace *r, const char *path)
{
    *r = FileReplace();
    if (!*path) {
        errno = ENOENT;
        return false;
    }
    r->target = host_link_target(path);
    struct stat old;
    bool existed = stat(r->target.c_str(), &old) == 0;
    if (existed) {
        if (S_ISDIR(old.st_mode)) {
            errno = EISDIR;
            return false;
        }
        if (!S_ISREG(old.st_mode)) {
            r->direct = true;
            r->fd = open(r->target.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
            return r->fd >= 0;
        }
        // Replacing by rename would get round a read-only file's protection.
        if (access(r->target.c_str(), W_OK) != 0)
            return false;
    }
    std::string prefix = replace_folder_prefix(r->target);
    replace_remove_leftovers(prefix);
    // Another user's file must not be readable by others while its new
    // version is written, so that starts as ours alone.
    mode_t mode = existed ? 0600 : 0666;
    r->fd = open_unnamed(prefix, mode);
    if (r->fd < 0 && !take_temporary_name(r, prefix, -1, mode))
        return false;
    if (existed)
        take_attributes(r->fd, old);
    return true;
}

bool replace_commit(FileReplace *r)
{
    if (r->fd < 0) {
        errno = EBADF;
        return false;
    }
    if (r->direct) {
        int closed = close(r->fd);
        r->fd = -1;
        return closed == 0;
    }
    bool named = !r->temp.empty();
    bool ok = synced(r->fd) && (named || link_unnamed(r));
    int err = errno;
    // Once an unnamed file is linked in its data is on disk already.
    if (close(r->fd) != 0 && ok && named) {
        ok = false;
        err = errno;
    }
    r->fd = -1;
    if (ok && !r->temp.empty() && rename(r->temp.c_str(), r->target.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok && !r->temp.empty())
        unlink(r->temp.c_str());
    forget_temporary(r);
    if (ok)
        sync_folder(r->target);
    errno = err;
    return ok;
}

void replace_discard(FileReplace *r)
{
    if (r->fd >= 0)
        close(r->fd);
    r->fd = -1;
    if (!r->temp.empty())
        unlink(r->temp.c_str());
    forget_temporary(r);
}
