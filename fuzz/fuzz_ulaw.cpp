// The u-law converter on any bytes.
#include "fuzz/fuzz_input.h"
#include "tools/ulaw2snd/ulaw_convert.h"

#include <fcntl.h>

#include <cstdio>
#include <vector>

// Feeds every input to ulaw_convert as a file descriptor, with the input's size as the length,
// writing to /dev/null. Its two block buffers, the progress stream and the output are set up once
// and reused.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::vector<uint8_t> codes(ULAW_BLOCK), samples(ULAW_BLOCK);
    static FILE *progress = std::fopen("/dev/null", "w");
    static int out = open("/dev/null", O_WRONLY);
    int in = input_file(data, size);
    if (in < 0)
        return 0;
    ulaw_convert(in, out, size, codes.data(), samples.data(), progress);
    close(in);
    return 0;
}
