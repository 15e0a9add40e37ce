/*
 * Finds, reads and writes the per-user settings file, which holds one raw ConfigBlock.
 * read_user_settings accepts the file only when it is a regular file of exactly the record's size,
 * is read whole, begins with the caller's marker and passes in_ranges; only then is out written.
 * write_user_settings first creates any missing parent folders, then writes the record through a
 * FileReplace, committing it or discarding it when the write falls short.
 */
#include "editor/config/user_settings.h"
#include "platform/file_replace/file_replace.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// HOME wins when it is absolute; otherwise the password database's entry is used. The result is
// nullptr when neither gives an absolute path.
const char *home_folder()
{
    const char *home = std::getenv("HOME");
    if (home && *home == '/')
        return home;
    const passwd *pw = getpwuid(getuid());
    return pw && pw->pw_dir && *pw->pw_dir == '/' ? pw->pw_dir : nullptr;
}

// The values sonicfg lets a user choose, where another value could harm
// the run; the on/off words count any value but 0 as on.
bool in_ranges(const ConfigBlock &c)
{
    // For example, sb_port_digit runs from 1 to 6, that is ports 0x210 to 0x260, and memory_limit
    // runs from 64 KB to 1 MB.
    return c.base_rate >= 5000 && c.base_rate <= 24000 && c.memory_limit >= 64 * 1024 &&
           c.memory_limit <= 1024 * 1024 && c.graph_colour <= 15 && c.sb_port_digit >= 1 &&
           c.sb_port_digit <= 6 && c.output_device <= 5 && c.max_record_rate >= 4000 &&
           c.max_record_rate <= 65000;
}

// mkdir -p for the folders above the file; the configuration folders are
// the user's alone.
bool make_parents(const std::string &path)
{
    // The search starts at index 1, so the leading '/' yields no empty folder, and the last part
    // is never made because no slash follows it. For "/h/u/.config/sonivex/settings" the folders
    // made are /h, /h/u, /h/u/.config and /h/u/.config/sonivex; folders that already exist are
    // fine.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

}  // namespace

std::string user_settings_path()
{
    // A relative XDG_CONFIG_HOME is to be ignored.
    const char *config_home = std::getenv("XDG_CONFIG_HOME");
    if (config_home && *config_home == '/')
        return std::string(config_home) + "/sonivex/settings";
    const char *home = home_folder();
    return home ? std::string(home) + "/.config/sonivex/settings" : std::string();
}

SettingsRead read_user_settings(const std::string &path, const char *marker, ConfigBlock *out,
                                std::string *why)
{
    // O_NONBLOCK keeps a FIFO at this path from stalling the open; fstat then rejects it as not
    // regular.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT)
        return SETTINGS_ABSENT;
    if (fd < 0) {
        *why = std::strerror(errno);
        return SETTINGS_BAD;
    }
    struct stat st;
    ConfigBlock record;
    // A file of any size other than 44 bytes is rejected before anything is read.
    bool one_record = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == off_t(sizeof record);
    ssize_t got = one_record ? read(fd, &record, sizeof record) : -1;
    // errno is saved now because close may change it.
    int read_errno = errno;
    close(fd);
    if (!one_record) {
        *why = "not a settings record of " + std::to_string(sizeof record) + " bytes";
        return SETTINGS_BAD;
    }
    if (got != ssize_t(sizeof record)) {
        *why = got < 0 ? std::strerror(read_errno) : "cut short while read";
        return SETTINGS_BAD;
    }
    if (std::memcmp(record.marker, marker, sizeof record.marker) != 0) {
        *why = "no settings marker";
        return SETTINGS_BAD;
    }
    if (!in_ranges(record)) {
        *why = "a setting out of its range";
        return SETTINGS_BAD;
    }
    *out = record;
    return SETTINGS_OK;
}

bool write_user_settings(const std::string &path, const ConfigBlock &record)
{
    if (!make_parents(path))
        return false;
    FileReplace file;
    if (!replace_open(&file, path.c_str()))
        return false;
    if (write(file.fd, &record, sizeof record) != ssize_t(sizeof record)) {
        // errno is saved across the discard, so the caller sees the write's own error.
        int failure = errno;
        replace_discard(&file);
        errno = failure;
        return false;
    }
    return replace_commit(&file);
}
