// Splitting and classifying the file names the tools are given.
#include "tools/common/path_names.h"

#include <sys/stat.h>

PathParts split_path(const std::string &path)
{
    PathParts parts;
    size_t slash = path.rfind('/');
    // base is the index just after the last '/', or 0 without one; for "a/b.txt" slash is 1 and
    // base is 2, so dir is "a/" and the remaining component is "b.txt".
    size_t base = slash == std::string::npos ? 0 : slash + 1;
    parts.dir = path.substr(0, base);
    std::string file = path.substr(base);
    size_t dot = file.rfind('.');
    // dot == 0 covers "." and names with a leading dot such as ".profile"; ".." has its last dot
    // at 1, so it is matched by name.
    if (dot == std::string::npos || dot == 0 || file == "..") {
        parts.name = file;
    } else {
        parts.name = file.substr(0, dot);
        parts.ext = file.substr(dot);
    }
    return parts;
}

bool names_directory(const std::string &path)
{
    if (path.empty())
        return false;
    if (path.back() == '/')
        return true;
    PathParts parts = split_path(path);
    if (parts.ext.empty() && (parts.name == "." || parts.name == ".."))
        return true;
    struct stat st;
    // A path that does not exist, or cannot be examined, counts as no directory.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The '/' is added only when missing, so "a/" stays "a/" and "a" becomes "a/".
std::string as_directory(const std::string &path) { return path.back() == '/' ? path : path + "/"; }

// A null argv0 gives an empty name; "/usr/bin/emsplay.exe" gives "emsplay".
std::string program_name(const char *argv0) { return argv0 ? split_path(argv0).name : std::string(); }
