// Find-first / find-next over a Linux directory with DOS wildcards and
// attributes. A file without write permission is read-only, a name with a
// leading dot hidden, anything neither a file nor a directory (FIFO,
// socket, device node) a system entry, so that ordinary searches pass them
// by. The search record holds the directory, the name pattern and how many
// entries were read; one directory stays open for the latest search, and a
// record that is resumed later (or after another search) reopens and skips,
// so an abandoned search never keeps a descriptor.
#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"
#include "platform/core/power_order.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr uint8_t WANT_ATTRIBS = 0x3F;
constexpr uint8_t AT_ROOT = 0x80;  // in ff_want: the directory is a drive's root

struct OpenSearch {
    const ffblk *owner = nullptr;
    DIR *dir = nullptr;
    uintptr_t consumed = 0;
    char key[sizeof ffblk::ff_pattern];
};
OpenSearch open_search;

// DOS wildcards, without regard to case: "*" any run, "?" one character or
// none at the end of the name or before its dot, and a final "." or ".*"
// also matches a name without a dot ("*.*" matches every name).
bool wildcard_match(const char *pat, const char *name)
{
    size_t np = std::strlen(pat), nn = std::strlen(name);
    std::vector<char> m((np + 1) * (nn + 1), 0);
    auto at = [&](size_t i, size_t j) -> char & { return m[i * (nn + 1) + j]; };
    at(np, nn) = 1;
    for (size_t i = np; i-- > 0;) {
        bool dot_tail = pat[i] == '.' && std::strspn(pat + i + 1, "*") == np - i - 1;
        for (size_t j = nn + 1; j-- > 0;) {
            char c = pat[i];
            bool end = j == nn;
            if (c == '*')
                at(i, j) = at(i + 1, j) || (!end && at(i, j + 1));
            else if (c == '?')
                at(i, j) = (!end && at(i + 1, j + 1)) || ((end || name[j] == '.') && at(i + 1, j));
            else if (end)
                at(i, j) = dot_tail;
            else
                at(i, j) = std::tolower(uint8_t(c)) == std::tolower(uint8_t(name[j])) && at(i + 1, j + 1);
        }
    }
    return at(0, 0);
}

bool writable(int dirfd, const char *name, const struct stat &st)
{
    if (geteuid() == 0)
        return st.st_mode & 0222;
    return faccessat(dirfd, name, W_OK, AT_EACCESS) == 0;
}

void set_time(ffblk *f, time_t t)
{
    struct tm tm;
    localtime_r(&t, &tm);
    int year = tm.tm_year + 1900;
    if (year < 1980) {  // DOS dates start in 1980
        f->ff_fdate = (1 << 5) | 1;
        f->ff_ftime = 0;
        return;
    }
    if (year > 2107)
        year = 2107;
    f->ff_fdate = uint16_t(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    f->ff_ftime = uint16_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

// Whether the entry is one the search looks for; fills the record if so.
bool take_entry(ffblk *f, DIR *dir, const char *name, const char *pattern)
{
    bool dots = !std::strcmp(name, ".") || !std::strcmp(name, "..");
    if (dots && (f->ff_want & AT_ROOT))
        return false;  // a root directory has no "." and ".."
    if (!wildcard_match(pattern, name) || std::strlen(name) >= sizeof f->ff_name)
        return false;
    struct stat st;
    if (fstatat(dirfd(dir), name, &st, 0) != 0)
        return false;  // a dangling link
    uint8_t attrib;
    if (S_ISDIR(st.st_mode))
        attrib = FA_DIREC;
    else if (S_ISREG(st.st_mode))
        attrib = FA_ARCH | (writable(dirfd(dir), name, st) ? 0 : FA_RDONLY);
    else
        attrib = FA_SYSTEM;
    if (name[0] == '.' && !dots)
        attrib |= FA_HIDDEN;
    if (attrib & (FA_DIREC | FA_HIDDEN | FA_SYSTEM) & ~f->ff_want)
        return false;
    f->ff_attrib = attrib;
    f->ff_fsize = S_ISREG(st.st_mode) ? int32_t(st.st_size > INT32_MAX ? INT32_MAX : st.st_size) : 0;
    set_time(f, st.st_mtime);
    std::strcpy(f->ff_name, name);
    return true;
}

int next_match(ffblk *f)
{
    const char *host_dir = f->ff_pattern;
    const char *pattern = host_dir + std::strlen(host_dir) + 1;
    uintptr_t consumed = reinterpret_cast<uintptr_t>(f->ff_dir);
    bool resumable = open_search.dir && open_search.owner == f && open_search.consumed == consumed &&
                     !std::memcmp(open_search.key, f->ff_pattern, sizeof open_search.key);
    if (!resumable) {
        dos_find_drop_search();
        DIR *dir = opendir(host_dir);
        if (!dir) {
            if (errno == ENOENT || errno == ENOTDIR)
                return -DOSERR_PATH;
            int no_retries = INT_MAX;
            return dos_failure(errno, dos_getdisk(), false, &no_retries);
        }
        for (uintptr_t i = 0; i < consumed && readdir(dir); i++) {}
        open_search.owner = f;
        open_search.dir = dir;
        std::memcpy(open_search.key, f->ff_pattern, sizeof open_search.key);
    }
    while (dirent *e = readdir(open_search.dir)) {
        consumed++;
        if (take_entry(f, open_search.dir, e->d_name, pattern)) {
            open_search.consumed = consumed;
            f->ff_dir = reinterpret_cast<void *>(consumed);
            return 0;
        }
    }
    dos_find_drop_search();
    f->ff_dir = reinterpret_cast<void *>(consumed);
    return -DOSERR_NOT_FOUND;
}

bool same_file(const char *a, const char *b)
{
    struct stat sa, sb;
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

void dos_find_drop_search()
{
    if (open_search.dir)
        closedir(open_search.dir);
    open_search = OpenSearch{};
}

int dos_findfirst(const char *pattern, ffblk *f, int attrib)
{
    // The directory part keeps its last separator ("C:\DIR\", "C:", "").
    const char *name = pattern;
    for (const char *p = pattern; *p; p++)
        if (*p == '/' || *p == '\\' || (*p == ':' && p == pattern + 1))
            name = p + 1;
    if (!*name)
        return -DOSERR_NOT_FOUND;
    std::string dir_part(pattern, size_t(name - pattern));
    char host_dir[4096], root[4096];
    int drive;
    int rc = dos_resolve_path(dir_part.c_str(), host_dir, sizeof host_dir, &drive);
    if (rc < 0)
        return rc;
    const char root_path[] = {char('A' + drive), ':', '\\', 0};
    bool at_root = dos_map_path(root_path, root, sizeof root, &drive) == 0 && same_file(host_dir, root);
    size_t dir_len = std::strlen(host_dir), name_len = std::strlen(name);
    if (dir_len + name_len + 2 > sizeof f->ff_pattern)
        return -DOSERR_PATH;
    std::memset(f->ff_pattern, 0, sizeof f->ff_pattern);
    std::memcpy(f->ff_pattern, host_dir, dir_len);
    std::memcpy(f->ff_pattern + dir_len + 1, name, name_len);
    f->ff_want = uint8_t((attrib & WANT_ATTRIBS) | (at_root ? AT_ROOT : 0));
    f->ff_dir = nullptr;
    if (open_search.owner == f)
        dos_find_drop_search();
    return next_match(f);
}

int dos_findnext(ffblk *f) { return next_match(f); }
