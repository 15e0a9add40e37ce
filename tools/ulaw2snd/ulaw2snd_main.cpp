// ulaw2snd: converts a headerless file of u-law codes into unsigned 8-bit
// samples (128 = silence).
//   ulaw2snd u-law-file output-file[.snd]
#include "tools/ulaw2snd/ulaw_convert.h"
#include "tools/common/fd_io.h"
#include "tools/common/key_input.h"
#include "tools/common/path_names.h"
#include "tools/common/output_ending.h"
#include "tools/common/usual_options.h"
#include "platform/dos/dos_path_form.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Everything after the source is open; returns the exit code.
static int convert_open_file(int in, const char *source, const char *out_arg, uint8_t *codes,
                             uint8_t *samples)
{
    std::string out_name = ulaw_output_name(out_arg, source);
    printf("Creating %s\n", out_name.c_str());
    struct stat st;
    // Only an existing file that is not a directory prompts. Exit 7 when overwriting is declined.
    if (stat(out_name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && !ask_overwrite(out_name.c_str()))
        return 7;
    // From here every failing path calls replace_discard or finish_output on `out` before
    // returning.
    FileReplace out;
    if (!replace_open(&out, out_name.c_str())) {
        printf("Cannot create output file %s.\n", out_name.c_str());
        return 4;
    }
    // The first byte only proves that the source is not empty; it is not converted.
    uint8_t first;
    if (read_full(in, &first, 1) != 1) {
        replace_discard(&out);
        printf("Source file read error.\n");
        return 6;
    }
    // A failed fstat gives size 0, which makes every progress line read 0% instead of dividing by
    // zero.
    uint64_t source_size = fstat(in, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    ConvertStatus status = ulaw_convert(in, out.fd, source_size, codes, samples, stdout);
    if (status == CONVERT_WRITE_FAILED) {
        replace_discard(&out);
        printf("\nWrite error or disk full\n");
        return 8;
    }
    // After a read error what was converted stays written, but the run is not
    // reported as finished.
    static const OutputEnding ending = {"\nWrite error or disk full\n", "Cannot create output file %s.\n",
                                        "\nSource file read error.\n"};
    // A nonzero result of finish_output becomes the exit code. Zero falls through to the finished
    // line.
    if (int code = finish_output(&out, status == CONVERT_READ_FAILED, ending))
        return code;
    // The six trailing spaces cover the 13-character "Working: nnn%" line that the carriage return
    // left on screen.
    printf("Finished.      \n");
    return 0;
}

int main(int argc, char **argv)
{
    // The banner is printed before options are read, so a version request shows it and exits 0.
    printf("\nULAW2SND  u-law to 8-bit sound converter  Version 1.00\n(c) Sonivex developers\n");
    UsualOption asked = usual_option(argc, argv);
    if (asked == USUAL_VERSION)
        return 0;
    // Help exits 0; any argument count but two exits 1.
    if (asked == USUAL_HELP || argc != 3) {
        printf("Usage: %s <ULAW filename> <output filename[.snd]>\n\n", program_name(argv[0]).c_str());
        return asked == USUAL_HELP ? 0 : 1;
    }
    // Both 64 KB buffers are allocated once for the whole run.
    uint8_t *codes = static_cast<uint8_t *>(malloc(ULAW_BLOCK));
    uint8_t *samples = static_cast<uint8_t *>(malloc(ULAW_BLOCK));
    int code;
    int in = -1;
    std::string source, output;
    if (!codes || !samples) {
        printf("Memory error.\n");
        code = 2;
    } else if (!dos_path_to_host(argv[1], &source) || (in = open(source.c_str(), O_RDONLY)) < 0) {
        printf("Cannot open source file %s.\n", argv[1]);
        code = 3;
    } else if (!dos_path_to_host(argv[2], &output)) {
        printf("Cannot create output file %s.\n", argv[2]);
        code = 4;
        // The source was opened in the branch before, so it is closed here.
        close(in);
    } else {
        code = convert_open_file(in, source.c_str(), output.c_str(), codes, samples);
        close(in);
    }
    // Reached on every branch; free accepts the null left by a failed malloc.
    free(codes);
    free(samples);
    return code;
}
