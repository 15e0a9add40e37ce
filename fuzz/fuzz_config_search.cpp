// The settings-record search on any bytes, as a file and as one window;
// a record found is wholly inside the file and starts with its marker.
#include "fuzz/fuzz_input.h"
#include "tools/sonicfg/config_record.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    long window_hit = scan_marker_window(data, size);
    if (window_hit >= 0 && std::memcmp(data + window_hit, CONFIG_MARKER, CONFIG_MARKER_LENGTH) != 0)
        std::abort();
    int fd = input_file(data, size);
    if (fd < 0)
        return 0;
    long at = find_config_record(fd);
    close(fd);
    if (at >= 0 && (size_t(at) + CONFIG_MARKER_LENGTH > size ||
                    std::memcmp(data + at, CONFIG_MARKER, CONFIG_MARKER_LENGTH) != 0))
        std::abort();
    return 0;
}
