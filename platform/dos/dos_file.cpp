// DOS file handles on Linux files. Only regular files are ever opened:
// device names are refused before any Linux call, and every open goes
// through O_NONBLOCK and fstat so that a FIFO, a directory or a device node
// named by the user can neither hang the program nor be read as a sound.
#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"
#include "platform/dos/dos_path_form.h"
#include "platform/core/host.h"
#include "platform/core/power_order.h"
#include "platform/file_replace/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// Handles 0 to 4 are DOS's standard devices; files get the next ones.
constexpr int FIRST_HANDLE = 5;
constexpr int MAX_FILES = 20;
constexpr int HOST_PATH = 4096;

struct OpenFile {
    int fd = -1;
    int drive = 0;
    bool replacing = false;  // a new version of a file, put in place by dos_replace_commit
};
OpenFile files[MAX_FILES];
FileReplace replacements[MAX_FILES];

OpenFile *file_of(int h)
{
    if (h < FIRST_HANDLE || h >= FIRST_HANDLE + MAX_FILES || files[h - FIRST_HANDLE].fd < 0)
        return nullptr;
    return &files[h - FIRST_HANDLE];
}

int free_slot()
{
    for (int i = 0; i < MAX_FILES; i++)
        if (files[i].fd < 0)
            return i;
    return -1;
}

// Opens a regular file and nothing else; O_NONBLOCK keeps a FIFO from
// blocking the open, and is cleared again for plain file access.
int open_regular(const char *host, int drive, int flags, bool writing)
{
    struct stat st;
    if (stat(host, &st) == 0 && !S_ISREG(st.st_mode))
        return -DOSERR_ACCESS;
    int attempts = 0;
    int fd;
    while ((fd = ::open(host, flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666)) < 0) {
        if (errno == EINTR)
            continue;
        int rc = dos_failure(errno, drive, writing, &attempts);
        if (rc < 0)
            return rc;
    }
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -DOSERR_ACCESS;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// The Linux path of a file the programs name; device names never reach
// the disk.
int resolve_file(const char *path, char *host, int *drive)
{
    if (dos_is_device_name(path))
        return -DOSERR_ACCESS;
    return dos_resolve_path(path, host, HOST_PATH, drive);
}

int open_handle(const char *path, int flags, bool writing)
{
    char host[HOST_PATH];
    int drive;
    int rc = resolve_file(path, host, &drive);
    if (rc < 0)
        return rc;
    int slot = free_slot();
    if (slot < 0)
        return -DOSERR_TOO_MANY_FILES;
    int fd = open_regular(host, drive, flags, writing);
    if (fd < 0)
        return fd;
    files[slot].fd = fd;
    files[slot].drive = drive;
    return FIRST_HANDLE + slot;
}

// A name that cannot even be looked at: there is nothing worth retrying.
int lookup_failure(int err, int drive)
{
    int no_retries = INT_MAX;
    return dos_failure(err, drive, false, &no_retries);
}

// A program's files are closed when it ends.

}  // namespace

void dos_file_close_all()
{
    for (int h = FIRST_HANDLE; h < FIRST_HANDLE + MAX_FILES; h++)
        dos_close(h);
}

bool dos_is_device_name(const char *path)
{
    // Only the devices a Linux file could be mistaken for; COMn, LPTn and
    // CLOCK$ reach nothing here and stay ordinary file names.
    static const char *const devices[] = {"CON", "NUL", "PRN", "AUX"};
    const char *name = path;
    for (const char *p = path; *p; p++)
        if (*p == '/' || *p == '\\' || (*p == ':' && p == path + 1))
            name = p + 1;
    size_t len = std::strcspn(name, ".");
    for (const char *d : devices)
        if (len == std::strlen(d) && !strncasecmp(name, d, len))
            return true;
    return false;
}

int dos_failure(int err, int drive, bool writing, int *attempts)
{
    constexpr int MAX_RETRIES = 3;
    int errval = -1;  // the INT 24h error number for disk faults
    switch (err) {
    case EROFS: errval = 0; break;      // write-protected
    case ENOMEDIUM: errval = 2; break;  // drive not ready
    case ENOSPC:
    case EDQUOT:
    case EFBIG: errval = 0x0A; break;                 // write fault
    case EIO: errval = writing ? 0x0A : 0x0B; break;  // write / read fault
    }
    if (errval >= 0) {
        if (dos_critical_error(errval, drive, writing) == DOS_CRIT_RETRY && *attempts < MAX_RETRIES) {
            ++*attempts;
            return 0;
        }
        return err == ENOSPC || err == EDQUOT ? -DOSERR_DISK_FULL : -DOSERR_ACCESS;
    }
    switch (err) {
    case ENOENT: return -DOSERR_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return -DOSERR_PATH;
    case EMFILE:
    case ENFILE: return -DOSERR_TOO_MANY_FILES;
    default: return -DOSERR_ACCESS;
    }
}

int dos_open(const char *path, int access)
{
    static const int modes[] = {O_RDONLY, O_WRONLY, O_RDWR};
    if (access < DOS_READ || access > DOS_RDWR)
        return -DOSERR_ACCESS;
    return open_handle(path, modes[access], access != DOS_READ);
}

int dos_creat(const char *path) { return open_handle(path, O_WRONLY | O_CREAT | O_TRUNC, true); }

long dos_read(int h, void *buf, long n)
{
    OpenFile *f = file_of(h);
    if (!f)
        return -DOSERR_HANDLE;
    long done = 0;
    int attempts = 0;
    while (done < n) {
        ssize_t got = ::read(f->fd, static_cast<char *>(buf) + done, size_t(n - done));
        if (got > 0) {
            done += got;
            continue;
        }
        if (got == 0)
            break;  // end of file
        if (errno == EINTR)
            continue;
        int rc = dos_failure(errno, f->drive, false, &attempts);
        if (rc < 0)
            return done > 0 ? done : rc;
    }
    return done;
}

long dos_write(int h, const void *buf, long n)
{
    OpenFile *f = file_of(h);
    if (!f)
        return -DOSERR_HANDLE;
    long done = 0;
    int attempts = 0;
    while (done < n) {
        ssize_t put = ::write(f->fd, static_cast<const char *>(buf) + done, size_t(n - done));
        if (put > 0) {
            done += put;
            continue;
        }
        if (put < 0 && errno == EINTR)
            continue;
        // A full disk is no critical error for DOS: the count comes out short.
        if (put == 0 || errno == ENOSPC || errno == EDQUOT || errno == EFBIG)
            break;
        int rc = dos_failure(errno, f->drive, true, &attempts);
        if (rc < 0)
            return done > 0 ? done : rc;
    }
    return done;
}

long dos_lseek(int h, long off, int whence)
{
    static const int whences[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    OpenFile *f = file_of(h);
    if (!f)
        return -DOSERR_HANDLE;
    if (whence < 0 || whence > 2)
        return -DOSERR_ACCESS;
    off_t pos = ::lseek(f->fd, off, whences[whence]);
    return pos < 0 ? -DOSERR_ACCESS : long(pos);
}

long dos_filelength(int h)
{
    OpenFile *f = file_of(h);
    if (!f)
        return -DOSERR_HANDLE;
    struct stat st;
    if (fstat(f->fd, &st) != 0)
        return -DOSERR_ACCESS;
    return long(st.st_size);
}

int dos_close(int h)
{
    OpenFile *f = file_of(h);
    if (!f)
        return -DOSERR_HANDLE;
    if (f->replacing) {
        dos_replace_discard(h);
        return 0;
    }
    int rc = ::close(f->fd);
    f->fd = -1;
    // A delayed write error shows only here; the data did not reach the disk.
    return rc == 0 || errno == EINTR ? 0 : -DOSERR_ACCESS;
}

int dos_rename(const char *from, const char *to)
{
    char host_from[HOST_PATH], host_to[HOST_PATH];
    int drive_from, drive_to;
    int rc = resolve_file(from, host_from, &drive_from);
    if (rc == 0)
        rc = resolve_file(to, host_to, &drive_to);
    if (rc < 0)
        return rc;
    struct stat st;
    if (stat(host_from, &st) != 0)
        return lookup_failure(errno, drive_from);
    if (!S_ISREG(st.st_mode) || (stat(host_to, &st) == 0 && !S_ISREG(st.st_mode)))
        return -DOSERR_ACCESS;
    int attempts = 0;
    while (::rename(host_from, host_to) != 0) {
        rc = dos_failure(errno, drive_to, true, &attempts);
        if (rc < 0)
            return rc;
    }
    return 0;
}

int dos_unlink(const char *path)
{
    char host[HOST_PATH];
    int drive;
    int rc = resolve_file(path, host, &drive);
    if (rc < 0)
        return rc;
    struct stat st;
    if (lstat(host, &st) != 0)
        return lookup_failure(errno, drive);
    if (S_ISDIR(st.st_mode))
        return -DOSERR_ACCESS;
    int attempts = 0;
    while (::unlink(host) != 0) {
        rc = dos_failure(errno, drive, true, &attempts);
        if (rc < 0)
            return rc;
    }
    return 0;
}

int dos_create_replacement(const char *path)
{
    char host[HOST_PATH];
    int drive;
    int rc = resolve_file(path, host, &drive);
    if (rc < 0)
        return rc;
    struct stat st;
    if (stat(host, &st) == 0 && !S_ISREG(st.st_mode))
        return -DOSERR_ACCESS;
    int slot = free_slot();
    if (slot < 0)
        return -DOSERR_TOO_MANY_FILES;
    int attempts = 0;
    while (!replace_open(&replacements[slot], host)) {
        rc = dos_failure(errno, drive, true, &attempts);
        if (rc < 0)
            return rc;
    }
    files[slot].fd = replacements[slot].fd;
    files[slot].drive = drive;
    files[slot].replacing = true;
    return FIRST_HANDLE + slot;
}

int dos_replace_commit(int h)
{
    OpenFile *f = file_of(h);
    if (!f || !f->replacing)
        return -DOSERR_HANDLE;
    int slot = int(f - files);
    bool placed = replace_commit(&replacements[slot]);
    int err = errno;
    if (placed)
        host_file_written(replacements[slot].target.c_str());
    f->fd = -1;
    f->replacing = false;
    int no_retries = INT_MAX;  // the new version is gone: nothing to try again
    return placed ? 0 : dos_failure(err, f->drive, true, &no_retries);
}

void dos_replace_discard(int h)
{
    OpenFile *f = file_of(h);
    if (!f || !f->replacing)
        return;
    replace_discard(&replacements[f - files]);
    f->fd = -1;
    f->replacing = false;
}
