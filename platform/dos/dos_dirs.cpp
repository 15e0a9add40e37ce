// Drives and current directories. C: is the Linux file system; its current
// directory is the process's own, so a path without a drive means what a
// Linux user typing it expects. A: and B: exist when the machine has
// diskette drives (dos_path_form.h says what they stand for); a diskette
// drive without a directory is "not ready". The current drive and the
// diskette drives' current directories are the program's own, kept here.
#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"
#include "platform/dos/dos_path_form.h"
#include "platform/core/machine.h"
#include "platform/core/power_order.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int DRIVE_C = DOS_DRIVE_C;
constexpr int DRIVE_LETTERS = 3;  // A, B and C

int current_drive = DRIVE_C;
// Current directory of A: and B: below their root: "" or "DIR/SUB".
std::string diskette_dir[2];

const char *split_drive(const char *path, int *drive)
{
    return dos_path_split_drive(path, current_drive, drive);
}

bool copy_out(const std::string &s, char *out, int out_size)
{
    if (s.size() >= size_t(out_size))
        return false;
    std::memcpy(out, s.c_str(), s.size() + 1);
    return true;
}

}  // namespace

// The next program starts on C: with the diskettes at their roots.
void dos_dirs_power_off()
{
    current_drive = DRIVE_C;
    diskette_dir[0].clear();
    diskette_dir[1].clear();
}

int dos_map_path(const char *path, char *out, int out_size, int *drive)
{
    int d;
    const char *rest = split_drive(path, &d);
    *drive = d;
    if (!dos_drive_exists(d))
        return -DOSERR_DRIVE;
    std::string host;
    if (d == DRIVE_C) {
        host = dos_path_on_c(rest);
    } else {
        const char *root = dos_path_diskette_root(d, machine_config.floppies);
        if (!root)
            return -DOSERR_NOT_READY;
        host = std::string(root) + "/" + dos_path_on_diskette(diskette_dir[d], rest);
    }
    return copy_out(host, out, out_size) ? 0 : -DOSERR_PATH;
}

int dos_resolve_path(const char *path, char *out, int out_size, int *drive)
{
    int rc = dos_map_path(path, out, out_size, drive);
    if (rc != -DOSERR_NOT_READY)
        return rc;
    dos_critical_error(2, *drive, false);  // 2: drive not ready
    return -DOSERR_DRIVE;
}

bool dos_host_path(const char *path, char *out, int out_size)
{
    int drive;
    return dos_map_path(path, out, out_size, &drive) == 0;
}

bool dos_drive_exists(int drive) { return dos_path_drive_exists(drive, machine_config.floppies); }

int dos_getdisk() { return current_drive; }

int dos_setdisk(int drive)
{
    if (dos_drive_exists(drive))
        current_drive = drive;
    return DRIVE_LETTERS;
}

int dos_getcurdir(int drive, char *dir, int size)
{
    int d = drive == 0 ? current_drive : drive - 1;
    if (!dos_drive_exists(d))
        return -DOSERR_DRIVE;
    std::string cur;
    if (d == DRIVE_C) {
        char *cwd = getcwd(nullptr, 0);
        if (!cwd)
            return -DOSERR_PATH;
        cur = cwd + 1;  // without the root's "/"
        std::free(cwd);
    } else {
        cur = diskette_dir[d];
    }
    for (char &c : cur)
        if (c == '/')
            c = '\\';
    return copy_out(cur, dir, size) ? 0 : -DOSERR_PATH;
}

int dos_chdir(const char *path)
{
    char host[4096];
    int d;
    int rc = dos_resolve_path(path, host, sizeof host, &d);
    if (rc < 0)
        return rc;
    const char *rest = split_drive(path, &d);
    if (!*rest)
        return -DOSERR_PATH;  // "X:" alone names no directory
    if (d == DRIVE_C)
        return ::chdir(host) == 0 ? 0 : -DOSERR_PATH;
    struct stat st;
    if (stat(host, &st) != 0 || !S_ISDIR(st.st_mode))
        return -DOSERR_PATH;
    diskette_dir[d] = dos_path_on_diskette(diskette_dir[d], rest);
    return 0;
}
