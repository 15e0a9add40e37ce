// The conversion loop of ulaw2snd and its output naming.
#include "tools/ulaw2snd/ulaw_convert.h"
#include "tools/ulaw2snd/ulaw_curve.h"
#include "tools/common/fd_io.h"
#include "tools/common/path_names.h"

static constexpr uint64_t PROGRESS_EVERY = 2048;

// Filled on each call below, so each of the 256 codes goes through the curve once, not once per
// byte.
static uint8_t sample_of_code[256];

ConvertStatus ulaw_convert(int in, int out, uint64_t source_size, uint8_t *codes, uint8_t *samples,
                           FILE *progress)
{
    for (int code = 0; code < 256; ++code)
        sample_of_code[code] = ulaw_to_sample(static_cast<uint8_t>(code));
    uint64_t converted = 0;
    for (;;) {
        long got = read_full(in, codes, ULAW_BLOCK);
        if (got < 0)
            return CONVERT_READ_FAILED;
        if (got == 0)
            return CONVERT_DONE;
        for (long i = 0; i < got; ++i)
            samples[i] = sample_of_code[codes[i]];
        if (progress) {
            uint64_t end = converted + static_cast<uint64_t>(got);
            // Marks are the multiples of 2048 passed by this block. From 0 with 65536 bytes read
            // they are 2048 to 65536: 32 lines, the last 100% when the source is 65536 bytes.
            for (uint64_t mark = (converted / PROGRESS_EVERY + 1) * PROGRESS_EVERY; mark <= end;
                 mark += PROGRESS_EVERY)
                fprintf(progress, "Working: %3d%%\r",
                        source_size ? static_cast<int>(mark * 100 / source_size) : 0);
        }
        // Counted before the write, so a failed write still leaves the progress shown for this
        // block.
        converted += static_cast<uint64_t>(got);
        if (!write_all(out, samples, static_cast<size_t>(got)))
            return CONVERT_WRITE_FAILED;
    }
}

std::string ulaw_output_name(const std::string &arg, const std::string &source)
{
    // A directory argument takes the source's name with ".snd" added.
    if (names_directory(arg))
        return as_directory(arg) + split_path(source).name + ".snd";
    PathParts parts = split_path(arg);
    // "voice" becomes "voice.snd"; a name with any extension, such as "voice.raw", is kept as
    // given.
    return parts.ext.empty() ? arg + ".snd" : arg;
}
