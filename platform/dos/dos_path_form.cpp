// DOS-form paths to Linux paths, shared by the virtual PC and the plain tools.
#include "platform/dos/dos_path_form.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

// A lower-case letter counts as well, so "a:X.VOC" gives drive 0 and "X.VOC".
const char *dos_path_split_drive(const char *path, int current, int *drive)
{
    if (std::isalpha(uint8_t(path[0])) && path[1] == ':') {
        *drive = std::toupper(uint8_t(path[0])) - 'A';
        return path + 2;
    }
    *drive = current;
    return path;
}

bool dos_path_drive_exists(int drive, int floppies)
{
    // C: always exists, and A: and B: exist together as soon as there is one diskette drive; any
    // other letter does not.
    return drive == DOS_DRIVE_C || ((drive == DOS_DRIVE_A || drive == DOS_DRIVE_B) && floppies > 0);
}

const char *dos_path_diskette_root(int drive, int floppies)
{
    // With one diskette drive, B: reads A's variable too, so both letters reach the same
    // directory.
    const char *name = (drive == DOS_DRIVE_A || floppies == 1) ? "SONIVEX_DRIVE_A" : "SONIVEX_DRIVE_B";
    const char *root = std::getenv(name);
    // A set but empty variable counts as not ready.
    return root && *root ? root : nullptr;
}

std::string dos_path_on_c(const char *rest)
{
    // An empty rest becomes "." so that a bare "C:" names the current directory.
    std::string host = *rest ? rest : ".";
    for (char &c : host)
        if (c == '\\')
            c = '/';
    return host;
}

std::string dos_path_on_diskette(const std::string &cur, const char *rest)
{
    // A rest that starts with a separator ignores `cur`.
    std::string whole = (*rest == '/' || *rest == '\\') ? std::string(rest) : cur + "/" + rest;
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
            // At the top, ".." empties `out` and stays there: cur "DIR" with rest "..\..\X" gives
            // "DIR", then "", then "", then "X".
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

bool dos_path_to_host(const char *path, std::string *host)
{
    const char *floppies_text = std::getenv("SONIVEX_FLOPPIES");
    // With the variable unset or not a number there are no diskette drives.
    int floppies = floppies_text ? std::atoi(floppies_text) : 0;
    int drive;
    const char *rest = dos_path_split_drive(path, DOS_DRIVE_C, &drive);
    if (!dos_path_drive_exists(drive, floppies))
        return false;
    if (drive == DOS_DRIVE_C) {
        *host = dos_path_on_c(rest);
        return true;
    }
    const char *root = dos_path_diskette_root(drive, floppies);
    if (!root)
        return false;
    *host = std::string(root) + "/" + dos_path_on_diskette("", rest);
    return true;
}

std::string host_link_target(const std::string &path)
{
    std::string where = path;
    // As many links as the kernel itself follows before giving up.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        // A missing path ends the walk, so a link to nothing comes back as its target.
        if (lstat(where.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        char link[4096];
        ssize_t n = readlink(where.c_str(), link, sizeof link - 1);
        if (n <= 0)
            break;
        link[n] = '\0';
        size_t slash = where.rfind('/');
        // A relative target is taken from the link's own directory: "out/a.voc" pointing to
        // "x.voc" gives "out/x.voc".
        if (link[0] == '/' || slash == std::string::npos)
            where = link;
        else
            where = where.substr(0, slash + 1) + link;
    }
    return where;
}
