// sonicfg: changes the editor's settings by rewriting the record stored in
// its executable, `sonivex` in the current directory. Arguments are ignored.
#include "tools/sonicfg/config_dialogue.h"
#include "tools/sonicfg/config_record.h"
#include "tools/common/fd_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

static const char EDITOR_EXECUTABLE[] = "sonivex";

static bool write_record(int fd, long offset, const ConfigBlock& config)
{
    return lseek(fd, offset, SEEK_SET) == offset && write_all(fd, &config, sizeof config) &&
           fsync(fd) == 0;
}

int main()
{
    printf("SONIVEX Configuration Utility\n");
    int fd = open(EDITOR_EXECUTABLE, O_RDWR);
    if (fd < 0) {
        if (errno == ENOENT || errno == EISDIR)
            printf("ERROR: SONIVEX executable not found in current directory.\n");
        else  // there, but read-only, on a read-only disk, or running
            printf("ERROR: SONIVEX executable cannot be opened for writing (%s).\n", strerror(errno));
        return 1;
    }
    long offset = find_config_record(fd);
    ConfigBlock config;
    // A marker too near the file's end to be followed by a whole record is not the record.
    if (offset < 0 || lseek(fd, offset, SEEK_SET) != offset ||
        read_full(fd, &config, sizeof config) != static_cast<long>(sizeof config)) {
        printf("ERROR: SONIVEX executable changed!\n");
        close(fd);
        return 1;
    }

    printf("\n<Configuration description> [Valid values] (Current value)\n\n");
    ask_settings(&config);
    if (!ask_write_confirmation()) {
        printf("\nConfiguration unchanged !\n");
        close(fd);
        return 0;
    }
    if (!write_record(fd, offset, config) || close(fd) != 0) {
        printf("\nERROR: Configuration not written (%s).\n", strerror(errno));
        return 1;
    }
    printf("\nConfiguration updated.\n");
    return 0;
}
