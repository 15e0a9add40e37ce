// sonicfg: changes the editor's settings by rewriting the record stored in
// its executable: the one named, else `sonivex` in the current directory,
// else the `sonivex` installed beside sonicfg.
//   sonicfg [editor]
#include "tools/sonicfg/config_dialogue.h"
#include "tools/sonicfg/config_record.h"
#include "tools/common/fd_io.h"
#include "tools/common/path_names.h"
#include "tools/common/usual_options.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

static const char EDITOR_EXECUTABLE[] = "sonivex";
static const char TITLE[] = "SONIVEX Configuration Utility\n";

static bool write_record(int fd, long offset, const ConfigBlock &record)
{
    return lseek(fd, offset, SEEK_SET) == offset && write_all(fd, &record, sizeof record) &&
           fsync(fd) == 0;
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

static int open_editor(const char *named)
{
    if (named)
        return open(named, O_RDWR);
    int fd = open(EDITOR_EXECUTABLE, O_RDWR);
    if (fd < 0 && errno == ENOENT) {
        std::string beside = editor_beside_me();
        if (!beside.empty()) {
            fd = open(beside.c_str(), O_RDWR);
            if (fd < 0 && errno != ENOENT)
                return fd;
            errno = ENOENT;   // the message speaks of the usual place
        }
    }
    return fd;
}

static void usage(const char *argv0)
{
    printf("Usage: %s [<sonivex executable>]\n", program_name(argv0).c_str());
}

int main(int argc, char **argv)
{
    printf("%s", TITLE);
    UsualOption asked = usual_option(argc, argv);
    if (asked == USUAL_VERSION)
        return 0;
    if (asked == USUAL_HELP || argc > 2) {
        usage(argv[0]);
        return asked == USUAL_HELP ? 0 : 1;
    }
    const char *named = argc == 2 ? argv[1] : nullptr;
    int fd = open_editor(named);
    if (fd < 0) {
        if ((errno == ENOENT || errno == EISDIR) && named)
            printf("ERROR: SONIVEX executable %s not found.\n", named);
        else if (errno == ENOENT || errno == EISDIR)
            printf("ERROR: SONIVEX executable not found in current directory.\n");
        else  // there, but read-only, on a read-only disk, or running
            printf("ERROR: SONIVEX executable cannot be opened for writing (%s).\n", strerror(errno));
        return 1;
    }
    long offset = find_config_record(fd);
    ConfigBlock record;
    // A marker too near the file's end to be followed by a whole record is not the record.
    if (offset < 0 || lseek(fd, offset, SEEK_SET) != offset ||
        read_full(fd, &record, sizeof record) != static_cast<long>(sizeof record)) {
        printf("ERROR: SONIVEX executable changed!\n");
        close(fd);
        return 1;
    }

    printf("\n<Configuration description> [Valid values] (Current value)\n\n");
    ask_settings(&record);
    if (!ask_write_confirmation()) {
        printf("\nConfiguration unchanged !\n");
        close(fd);
        return 0;
    }
    if (!write_record(fd, offset, record) || close(fd) != 0) {
        printf("\nERROR: Configuration not written (%s).\n", strerror(errno));
        return 1;
    }
    printf("\nConfiguration updated.\n");
    return 0;
}
