#pragma once
// File names as a Linux user types them: '/' separates directories, case is
// kept, and the extension starts at the last '.' of the last component.
#include <string>

struct PathParts {
    std::string dir;   // up to and including the last '/', or empty
    std::string name;  // the last component without its extension
    std::string ext;   // from the last '.' on ("." and ".." and a leading dot have none)
};

PathParts split_path(const std::string &path);
// True for a path that can only mean a directory: a trailing '/', a last
// component "." or "..", or an existing directory.
bool names_directory(const std::string &path);
// `path`, known to name a directory, ending with exactly one added '/'.
std::string as_directory(const std::string &path);
// The program's name for messages: argv[0] without directory and extension.
std::string program_name(const char *argv0);
