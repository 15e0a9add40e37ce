// Replacing a file safely: the new contents are written beside the file
// and take its place only when complete, so that a reader, a crash, a full
// disk or a signal never sees half a file and a failure leaves the old one
// as it was. Every program of the suite writes its outputs this way.
//
// The new file is created unnamed where the file system allows (O_TMPFILE),
// else under a hidden name starting with REPLACE_TEMP_PREFIX in the target's
// folder. It takes the replaced file's mode, and its owner and group where
// the process may set them; a new file gets 0666 less the umask. Data and
// folder reach the disk before the commit reports success. Through a
// symbolic link the file it names is replaced and the link stays; a file
// with other hard links is replaced under the name given only (its other
// names keep the old contents). A target that exists but is not a regular
// file (a device, a pipe) is written directly.
#pragma once
#include <string>
#include <sys/types.h>

constexpr char REPLACE_TEMP_PREFIX[] = ".sonivex-tmp-";

struct FileReplace {
    int fd = -1;          // where the new contents are written
    std::string target;   // the file replaced, symbolic links followed
    std::string temp;     // the named temporary; empty when unnamed or direct
    bool direct = false;  // the target is written in place (not a regular file)
};

// Opens a new version of `path` for writing. False, with errno set and
// nothing created, when the folder cannot take a file, or when the target
// is a directory or a file the process may not write. Leftover temporaries
// of killed runs in that folder are removed first.
bool replace_open(FileReplace *r, const char *path);
// Puts the written file in the target's place. False (errno set) when the
// data could not be made durable or put in place: the target is then as it
// was and no temporary remains. Either way the file is closed.
bool replace_commit(FileReplace *r);
// Closes and forgets the new version; the target stays as it was.
void replace_discard(FileReplace *r);

// Removes every named temporary this process has open; async-signal-safe,
// for handlers that end the program.
void replace_remove_temporaries();

// False makes every new version a named temporary, as on a file system
// without unnamed files (for the tests of that path).
extern bool replace_try_unnamed;
