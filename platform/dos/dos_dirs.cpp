// Drives and current directories, and how a DOS path becomes a Linux path.
// C: is the Linux file system; its current directory is the process's own,
// so a path without a drive means what a Linux user typing it expects. A:
// and B: exist when the machine has diskette drives and stand for the
// directories named by SONIVEX_DRIVE_A and SONIVEX_DRIVE_B (on a machine
// with one drive both letters are that drive); a diskette drive without a
// directory is "not ready". The current drive and the diskette drives'
// current directories are the program's own, kept here.
#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"
#include "platform/core/machine.h"
#include "platform/core/power_order.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int DRIVE_A = 0, DRIVE_C = 2;
constexpr int DRIVE_LETTERS = 3;   // A, B and C

int current_drive = DRIVE_C;
// Current directory of A: and B: below their root: "" or "DIR/SUB".
std::string diskette_dir[2];

// The directory a diskette drive stands for, or nullptr when not ready.
const char *diskette_root(int drive)
{
    const char *name = (drive == DRIVE_A || machine_config.floppies == 1) ? "SONIVEX_DRIVE_A"
                                                                           : "SONIVEX_DRIVE_B";
    const char *root = std::getenv(name);
    return root && *root ? root : nullptr;
}

// Splits "X:rest" into its drive number and the rest; no letter: the current drive.
const char *split_drive(const char *path, int *drive)
{
    if (std::isalpha(uint8_t(path[0])) && path[1] == ':') {
        *drive = std::toupper(uint8_t(path[0])) - 'A';
        return path + 2;
    }
    *drive = current_drive;
    return path;
}

// A diskette path made absolute against the drive's current directory and
// resolved lexically, so that ".." never leaves the drive.
std::string diskette_path(int drive, const char *rest)
{
    std::string whole = (*rest == '/' || *rest == '\\') ? std::string(rest)
                                                         : diskette_dir[drive] + "/" + rest;
    std::string out;
    size_t i = 0;
    while (i < whole.size()) {
        size_t end = whole.find_first_of("/\\", i);
        if (end == std::string::npos)
            end = whole.size();
        std::string part = whole.substr(i, end - i);
        i = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            size_t cut = out.rfind('/');
            out.erase(cut == std::string::npos ? 0 : cut);
            continue;
        }
        if (!out.empty())
            out += '/';
        out += part;
    }
    return out;
}

bool copy_out(const std::string &s, char *out, int out_size)
{
    if (s.size() >= size_t(out_size))
        return false;
    std::memcpy(out, s.c_str(), s.size() + 1);
    return true;
}

} // namespace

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
        host = *rest ? rest : ".";
        for (char &c : host)
            if (c == '\\')
                c = '/';
    } else {
        const char *root = diskette_root(d);
        if (!root)
            return -DOSERR_NOT_READY;
        host = std::string(root) + "/" + diskette_path(d, rest);
    }
    return copy_out(host, out, out_size) ? 0 : -DOSERR_PATH;
}

int dos_resolve_path(const char *path, char *out, int out_size, int *drive)
{
    int rc = dos_map_path(path, out, out_size, drive);
    if (rc != -DOSERR_NOT_READY)
        return rc;
    dos_critical_error(2, *drive, false);   // 2: drive not ready
    return -DOSERR_DRIVE;
}

bool dos_host_path(const char *path, char *out, int out_size)
{
    int drive;
    return dos_map_path(path, out, out_size, &drive) == 0;
}

bool dos_drive_exists(int drive)
{
    return drive == DRIVE_C || ((drive == 0 || drive == 1) && machine_config.floppies > 0);
}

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
        cur = cwd + 1;   // without the root's "/"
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
        return -DOSERR_PATH;   // "X:" alone names no directory
    if (d == DRIVE_C)
        return ::chdir(host) == 0 ? 0 : -DOSERR_PATH;
    struct stat st;
    if (stat(host, &st) != 0 || !S_ISDIR(st.st_mode))
        return -DOSERR_PATH;
    diskette_dir[d] = diskette_path(d, rest);
    return 0;
}
