// unkombu: unpacks a KOMBU packed sound file into raw 8-bit samples.
//   unkombu packed-file [output-file]
#include "tools/common/fd_io.h"
#include "tools/common/key_input.h"
#include "tools/unkombu/kombu_unpack.h"
#include "tools/common/path_names.h"
#include "tools/common/output_ending.h"
#include "tools/common/usual_options.h"
#include "platform/dos/dos_path_form.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Without an extension the packed name gets ".sip"; files copied from DOS
// disks carry it in capitals, so ".SIP" is tried when ".sip" is missing.
static int open_packed(std::string arg, std::string *name)
{
    *name = arg;
    if (!split_path(arg).ext.empty())
        return open(arg.c_str(), O_RDONLY);
    *name = arg + ".sip";
    int fd = open(name->c_str(), O_RDONLY);
    if (fd < 0 && errno == ENOENT) {
        std::string upper = arg + ".SIP";
        int upper_fd = open(upper.c_str(), O_RDONLY);
        if (upper_fd >= 0) {
            *name = upper;
            return upper_fd;
        }
    }
    return fd;
}

// Bytes a terminal may take as a command: C0, DEL and C1 controls.
static bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0); }

// The stored name is meant for the current directory: only its last path
// component is used, so a packed file cannot place its output elsewhere.
// Control characters in it become '_' in the file name; the name as stored
// is shown with them escaped ("\x1b"), so that none reaches the terminal.
static std::string stored_name(const KombuHeader &header)
{
    std::string name = header.name;
    size_t slash = name.rfind('/');
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    std::string shown;
    bool changed = false;
    for (char &c : name) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (!is_control(byte)) {
            shown += c;
            continue;
        }
        char escaped[5];
        snprintf(escaped, sizeof escaped, "\\x%02x", byte);
        shown += escaped;
        c = '_';
        changed = true;
    }
    if (changed)
        printf("\nStored name %s holds control characters: each is written as _.\n", shown.c_str());
    return name;
}

// `out_arg`: the output the command line names, or null.
static std::string output_name(const char *out_arg, const KombuHeader &header)
{
    if (!out_arg)
        return stored_name(header);
    if (names_directory(out_arg))
        return as_directory(out_arg) + stored_name(header);
    return out_arg;
}

// Everything after the packed file is open; returns the exit code.
static int unpack_open_file(int in, const std::string &packed_name, const char *out_arg, char **argv,
                            uint8_t *packed, uint8_t *samples)
{
    uint8_t raw[KOMBU_HEADER_SIZE];
    if (read_full(in, raw, sizeof raw) != KOMBU_HEADER_SIZE) {
        printf("Read error on packed file\n");
        return 6;
    }
    KombuHeader header;
    if (!kombu_read_header(raw, &header)) {
        printf("File %s is not in KOMBU file format.\n", packed_name.c_str());
        return 11;
    }
    // A chunk larger than the packed buffer must never be read into it.
    if (!kombu_chunk_fits(header.mode)) {
        printf("Compression mode unknown.\n");
        return 12;
    }

    std::string out_name = output_name(out_arg, header);
    PathParts out_parts = split_path(out_name);
    if (out_parts.ext.empty() &&
        (out_parts.name.empty() || out_parts.name == "." || out_parts.name == "..")) {
        printf("File %s names no output file; give one after it: %s %s <output filename>\n",
               packed_name.c_str(), program_name(argv[0]).c_str(), argv[1]);
        return 4;
    }
    printf("\nUnpacking %s\n", out_name.c_str());
    struct stat st;
    if (stat(out_name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && !ask_overwrite(out_name.c_str()))
        return 7;
    FileReplace out;
    if (!replace_open(&out, out_name.c_str())) {
        printf("Cannot open output file %s.\n", out_name.c_str());
        return 4;
    }

    uint32_t produced = 0;
    UnpackStatus status = kombu_unpack(in, out.fd, &header, packed, samples, stdout, &produced);
    switch (status) {
    case UNPACK_NO_FIRST_SAMPLE:
        replace_discard(&out);
        printf("Read error on packed file\n");
        return 6;
    case UNPACK_WRITE_FAILED:
        replace_discard(&out);
        printf("\nWrite error on output file or disk full\n");
        return 8;
    case UNPACK_MODE_UNKNOWN:
        // The output has been created by then and stays, empty.
        replace_commit(&out);
        printf("Compression mode unknown.\n");
        return 12;
    case UNPACK_READ_FAILED:
    case UNPACK_DONE: break;
    }
    // After a read error the samples decoded so far stay written, but the
    // run is not reported as finished.
    static const OutputEnding ending = {"\nWrite error on output file or disk full\n",
                                        "Cannot open output file %s.\n", "\nRead error on packed file\n"};
    if (int code = finish_output(&out, status == UNPACK_READ_FAILED, ending))
        return code;
    printf("Finished.      Bytes: %7ld\n", long{produced});
    return 0;
}

int main(int argc, char **argv)
{
    printf("\nUNKOMBU  KOMBU packed sound unpacker  Version 1.00  (c) Sonivex developers\n");
    UsualOption asked = usual_option(argc, argv);
    if (asked == USUAL_VERSION)
        return 0;
    if (asked == USUAL_HELP || (argc != 2 && argc != 3)) {
        printf("Usage: %s <packed filename> [<output filename>]\n", program_name(argv[0]).c_str());
        return asked == USUAL_HELP ? 0 : 1;
    }
    uint8_t *packed = static_cast<uint8_t *>(malloc(KOMBU_PACKED_BUFFER + KOMBU_PACKED_PAD));
    uint8_t *samples = static_cast<uint8_t *>(malloc(UNPACK_BLOCK));
    int code;
    std::string packed_name = argv[1], out_arg;
    int in = -1;
    if (!packed || !samples) {
        printf("Memory error.\n");
        code = 2;
    } else if (!dos_path_to_host(argv[1], &packed_name) ||
               (in = open_packed(packed_name, &packed_name)) < 0) {
        printf("Cannot open packed file %s.\n", packed_name.c_str());
        code = 3;
    } else if (argc == 3 && !dos_path_to_host(argv[2], &out_arg)) {
        printf("Cannot open output file %s.\n", argv[2]);
        code = 4;
        close(in);
    } else {
        code =
            unpack_open_file(in, packed_name, argc == 3 ? out_arg.c_str() : nullptr, argv, packed, samples);
        close(in);
    }
    free(packed);
    free(samples);
    return code;
}
