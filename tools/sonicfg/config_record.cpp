// Finding the settings record in the editor's executable.
#include "tools/sonicfg/config_record.h"
#include "tools/common/fd_io.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

long scan_marker_window(const uint8_t *window, size_t length)
{
    // A window shorter than the 16-byte marker runs no step and gives -1; the first-byte test
    // spares memcmp at most positions.
    for (size_t i = 0; i + CONFIG_MARKER_LENGTH <= length; ++i)
        if (window[i] == CONFIG_MARKER[0] && memcmp(window + i, CONFIG_MARKER, CONFIG_MARKER_LENGTH) == 0)
            return static_cast<long>(i);
    return -1;
}

long find_config_record(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(CONFIG_MARKER_LENGTH))
        return -1;
    uint8_t window[SEARCH_WINDOW];
    // For a file under 1024 bytes this start is negative and the clamp below makes it 0, so a
    // 100-byte file is one window of 100 bytes.
    off_t start = st.st_size - static_cast<off_t>(SEARCH_WINDOW);
    for (;;) {
        start = std::max<off_t>(start, 0);
        size_t length = static_cast<size_t>(std::min<off_t>(SEARCH_WINDOW, st.st_size - start));
        if (lseek(fd, start, SEEK_SET) != start || read_full(fd, window, length) != static_cast<long>(length))
            return -1;
        long hit = scan_marker_window(window, length);
        if (hit >= 0)
            return static_cast<long>(start) + hit;
        // A window already at 0 ends the search. For 3000 bytes the starts are 1976, 968, then -40
        // clamped to 0.
        if (start == 0)
            return -1;
        start -= static_cast<off_t>(SEARCH_STEP);
    }
}
