// sonicfg: changes the editor's settings by rewriting the record stored in
// its executable: the one named, else `sonivex` in the current directory,
// else the `sonivex` installed beside sonicfg. An installed editor the user
// cannot write (a packaged one) is left alone: the user's own settings file
// is edited instead, made from the installed editor's record the first time.
//   sonicfg [editor]
#include "tools/sonicfg/config_dialogue.h"
#include "tools/sonicfg/config_record.h"
#include "editor/config/user_settings.h"
#include "tools/common/fd_io.h"
#include "tools/common/path_names.h"
#include "platform/file_replace/file_replace.h"
#include "tools/common/usual_options.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

static const char EDITOR_EXECUTABLE[] = "sonivex";
static const char TITLE[] = "SONIVEX Configuration Utility\n";
static const char VERSION_LINE[] = "SONIVEX Configuration Utility  Version 1.0\n";

// The executable is replaced by a copy holding the new record, so that it
// is never seen half written and keeps its permissions (it stays
// executable) and owner.
static bool write_record(const std::string &path, int fd, long offset, const ConfigBlock &record)
{
    FileReplace copy;
    if (!replace_open(&copy, path.c_str()))
        return false;
    char block[65536];
    long got = 0;
    bool ok = lseek(fd, 0, SEEK_SET) == 0;
    while (ok && (got = read_full(fd, block, sizeof block)) > 0)
        ok = write_all(copy.fd, block, static_cast<size_t>(got));
    ok = ok && got == 0 &&
         pwrite(copy.fd, &record, sizeof record, offset) == static_cast<ssize_t>(sizeof record);
    if (!ok) {
        int err = errno;
        replace_discard(&copy);
        errno = err;
        return false;
    }
    return replace_commit(&copy);
}

// The editor beside this program, for an installed pair; empty when the
// program's own place is unknown.
static std::string editor_beside_me()
{
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "";
    std::string path(self, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    return path.substr(0, slash + 1) + EDITOR_EXECUTABLE;
}

// Whether the error says the file is there but may not be written by us.
static bool not_writable(int error)
{
    return error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY;
}

// The executable to rewrite, or -1 with errno set; `path` receives the name
// opened. It is opened for writing although a copy replaces it: a file that
// may not be written, or a running editor, is refused. *installed receives
// the path of the editor found beside this program when that one exists but
// cannot be written.
static int open_editor(const char *named, std::string *path, std::string *installed)
{
    *path = named ? named : EDITOR_EXECUTABLE;
    int fd = open(path->c_str(), O_RDWR);
    if (fd < 0 && errno == ENOENT && !named) {
        std::string beside = editor_beside_me();
        if (!beside.empty()) {
            fd = open(beside.c_str(), O_RDWR);
            if (fd < 0 && not_writable(errno) && access(beside.c_str(), R_OK) == 0)
                *installed = beside;
            if (fd >= 0 || errno != ENOENT) {
                *path = beside;
                return fd;
            }
            errno = ENOENT;  // the message speaks of the usual place
        }
    }
    return fd;
}

// The record in an editor's executable and its offset, or -1. A marker too
// near the file's end to be followed by a whole record is not the record.
static long read_editor_record(int fd, ConfigBlock *record)
{
    long offset = find_config_record(fd);
    if (offset < 0 || lseek(fd, offset, SEEK_SET) != offset ||
        read_full(fd, record, sizeof *record) != static_cast<long>(sizeof *record))
        return -1;
    return offset;
}

// Asks every setting, then whether to write; true for yes.
static bool settings_dialogue(ConfigBlock *record)
{
    printf("\n<Configuration description> [Valid values] (Current value)\n\n");
    ask_settings(record);
    if (ask_write_confirmation())
        return true;
    printf("\nConfiguration unchanged !\n");
    return false;
}

// The record the dialogue starts from when the user's file is edited: the
// file's own, else the installed editor's. False after saying why not.
static bool settings_file_record(const std::string &path, const std::string &editor, ConfigBlock *record)
{
    std::string why;
    switch (read_user_settings(path, CONFIG_MARKER, record, &why)) {
    case SETTINGS_OK: return true;
    case SETTINGS_BAD:
        printf("ERROR: %s is no settings file (%s).\n", path.c_str(), why.c_str());
        return false;
    case SETTINGS_ABSENT: break;
    }
    int fd = open(editor.c_str(), O_RDONLY);
    bool found = fd >= 0 && read_editor_record(fd, record) >= 0;
    if (fd >= 0)
        close(fd);
    if (!found)
        printf("ERROR: SONIVEX executable changed!\n");
    return found;
}

// The dialogue on the user's settings file; the installed editor is only read.
static int edit_settings_file(const std::string &editor)
{
    std::string path = user_settings_path();
    if (path.empty()) {
        printf("ERROR: no home folder for the settings file (set HOME or XDG_CONFIG_HOME).\n");
        return 1;
    }
    printf("%s cannot be written: editing your settings file %s\n", editor.c_str(), path.c_str());
    ConfigBlock record;
    if (!settings_file_record(path, editor, &record))
        return 1;
    if (!settings_dialogue(&record))
        return 0;
    if (!write_user_settings(path, record)) {
        printf("\nERROR: Configuration not written (%s).\n", strerror(errno));
        return 1;
    }
    printf("\nConfiguration updated.\n");
    return 0;
}

static void usage(const char *argv0)
{
    printf("Usage: %s [<sonivex executable>]\n", program_name(argv0).c_str());
}

int main(int argc, char **argv)
{
    UsualOption asked = usual_option(argc, argv);
    if (asked == USUAL_VERSION) {
        printf("%s", VERSION_LINE);
        return 0;
    }
    printf("%s", TITLE);
    if (asked == USUAL_HELP || argc > 2) {
        usage(argv[0]);
        return asked == USUAL_HELP ? 0 : 1;
    }
    const char *named = argc == 2 ? argv[1] : nullptr;
    std::string path, installed;
    int fd = open_editor(named, &path, &installed);
    if (fd < 0 && !installed.empty())
        return edit_settings_file(installed);
    if (fd < 0) {
        if ((errno == ENOENT || errno == EISDIR) && named)
            printf("ERROR: SONIVEX executable %s not found.\n", named);
        else if (errno == ENOENT || errno == EISDIR)
            printf("ERROR: SONIVEX executable not found in current directory.\n");
        else  // there, but read-only, on a read-only disk, or running
            printf("ERROR: SONIVEX executable cannot be opened for writing (%s).\n", strerror(errno));
        return 1;
    }
    ConfigBlock record;
    long offset = read_editor_record(fd, &record);
    if (offset < 0) {
        printf("ERROR: SONIVEX executable changed!\n");
        close(fd);
        return 1;
    }

    if (!settings_dialogue(&record)) {
        close(fd);
        return 0;
    }
    bool written = write_record(path, fd, offset, record);
    int err = errno;
    close(fd);
    if (!written) {
        printf("\nERROR: Configuration not written (%s).\n", strerror(err));
        return 1;
    }
    printf("\nConfiguration updated.\n");
    // The editor reads the user's file over its own record: say so, or the
    // change would seem to be lost.
    std::string settings = user_settings_path();
    if (!settings.empty() && access(settings.c_str(), F_OK) == 0)
        printf("Your settings file %s is read over these at start.\n", settings.c_str());
    return 0;
}
