#include "editor/files/sound_file_load.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <strings.h>

#include "editor/editing_state.h"
#include "platform/bios/bios.h"
#include "platform/core/memory.h"
#include "platform/dos/dos.h"
#include "platform/formats/sndfile_format.h"

namespace {

constexpr int MIX_RUN = 32;
// Up to here a sample's scaled value plus the destination fits 16 bits:
// 250 x 128 + 126 + 255 < 32768.
constexpr int32_t MIX_FAST_LIMIT = 25000;

// Set when a reader got to its end and placed loaded_length for this load;
// only then may the silence after the sound be written, since a stale
// loaded_length could point anywhere.
bool load_finished;

long handle_read(void *file, void *buf, long n) { return dos_read(*static_cast<int *>(file), buf, n); }

long handle_seek(void *file, long offset, int whence)
{
    return dos_lseek(*static_cast<int *>(file), offset, whence);
}

// An open DOS file as the formats read it.
FormatFile dos_format_file(int &handle, long size) { return {&handle, handle_read, handle_seek, size}; }

// A reader that got to its end: loaded_length (at least 1) and, for a rate
// of 1000 Hz or more, file_rate.
void finish_load(SampleSink &, int32_t loaded, uint32_t rate)
{
    loaded_length = loaded > 0 ? loaded : 1;
    if (rate >= 1000)
        file_rate = uint16_t(rate);
    load_finished = true;
}

// Voice and IFF files can be refused after their first samples. When mixing,
// the reader first goes over the whole file without them, so that a refused
// file mixes nothing; samples added cannot be taken back. So it does when
// check_first asks, for a file that may not fit.
int run_reader(const SoundFormat &format, FormatFile &f, SampleSink &sink, bool check_first = false)
{
    if (mix_mode || check_first) {
        SampleSink passing = sink;
        passing.dest = nullptr;
        int result = format.read(f, passing);
        if (result != 0)
            return result;
    }
    return format.read(f, sink);
}

// The format of a file whose first bytes were read, and its load: WAV, a
// voice file, 8SVX, what libsndfile knows, then raw; IFF forms other than
// 8SVX, which libsndfile does not take either, the IFF reader refuses.
int read_formats(FormatFile &f, SampleSink &sink, const uint8_t *head)
{
    // A WAV file's samples shrink to bytes, so its own reader tests the space.
    if (WAV_FORMAT.probe(f))
        return WAV_FORMAT.read(f, sink);
    // So do a voice file's, and its headers count for nothing: a sound saved
    // from a full buffer opens again. One larger than the space is gone over
    // first, so that a refusal changes nothing.
    if (VOICE_FORMAT.probe(f))
        return run_reader(VOICE_FORMAT, f, sink, f.size > sink.space);
    // What libsndfile decodes tests the space by the samples it gives.
    if (!IFF_FORMAT.probe(f) && SNDFILE_FORMAT.probe(f))
        return SNDFILE_FORMAT.read(f, sink);
    if (f.size > sink.space)
        return ERR_MEMORY;
    if (std::memcmp(head, "FORM", 4) == 0)
        return run_reader(IFF_FORMAT, f, sink);
    return RAW_FORMAT.read(f, sink);
}

}  // namespace

int open_sound_file(const char *path, long &size)
{
    file_rate = 0;
    if (check_floppy_drive(path))
        return -ERR_FLOPPY;
    if (is_device_name(path))
        return -ERR_OPEN;
    int handle = dos_open(path, DOS_READ);
    if (handle < 0)
        return -ERR_OPEN;
    size = dos_filelength(handle);
    if (size < 0) {
        dos_close(handle);
        return -ERR_READ;
    }
    return handle;
}

int read_sound_file(int handle, long size, int32_t space, uint8_t *dest)
{
    // The format test reads into bytes of its own, so that a file refused
    // by its header leaves the destination as it was.
    uint8_t head[VOICE_SIGNATURE_SIZE];
    int result;
    load_finished = false;
    FormatFile f = dos_format_file(handle, size);
    SampleSink sink{space, dest, mix_mode ? mix_samples : nullptr, finish_load, nullptr};
    if (!format_head(f, head, sizeof head))
        result = ERR_READ;
    else
        result = read_formats(f, sink, head);
    // loaded_length <= space here, and the buffer keeps a reserve after
    // every space it hands out, so the silence stays inside it.
    if (load_finished && !mix_mode)
        std::memset(dest + loaded_length, 128, LOAD_SILENCE);
    return result;
}

int load_sound_file(const char *path, int32_t space, uint8_t *dest)
{
    long size;
    int handle = open_sound_file(path, size);
    if (handle < 0)
        return -handle;
    int result = read_sound_file(handle, size, space, dest);
    dos_close(handle);
    return result;
}

int32_t most_samples(int handle, long size, int32_t space)
{
    FormatFile f = dos_format_file(handle, size);
    uint8_t head[VOICE_SIGNATURE_SIZE];
    bool own_format = !format_head(f, head, sizeof head) || WAV_FORMAT.probe(f) || VOICE_FORMAT.probe(f) ||
                      IFF_FORMAT.probe(f);
    if (!own_format) {
        // A file of no samples loads as one, as any other reader's does.
        int64_t samples = sndfile_samples(f, space);
        if (samples >= 0)
            return int32_t(samples < 1 ? std::min(space, int32_t(1)) : samples);
    }
    return size < space ? int32_t(size) : space;
}

void mix_samples(const uint8_t *src, long n, uint8_t *dest)
{
    int32_t percent = mix_percent;
    long i = 0;
    // With percent = 100 a + b, x * percent / 100 = x * a + x * b / 100
    // (both terms truncate the same way); up to MIX_FAST_LIMIT every term and
    // the sum fit 16 bits, so the compiler adds many samples at once. Each
    // run is copied first: the compiler then knows it is not the destination.
    if (percent >= -MIX_FAST_LIMIT && percent <= MIX_FAST_LIMIT) {
        int16_t a = int16_t(percent / 100), b = int16_t(percent % 100);
        for (; i + MIX_RUN <= n; i += MIX_RUN) {
            uint8_t run[MIX_RUN];
            std::memcpy(run, src + i, MIX_RUN);
            uint8_t *d = dest + i;
            for (int j = 0; j < MIX_RUN; ++j) {
                int16_t x = int16_t(run[j] - 128);
                int16_t v = int16_t(d[j] + x * a + int16_t(x * b) / 100);
                d[j] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
    }
    for (; i < n; ++i) {
        int v = (src[i] - 128) * percent / 100 + dest[i];
        dest[i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    }
}

int is_device_name(const char *path)
{
    const char *name = path;
    for (const char *p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':')
            name = p + 1;
    if (std::strcspn(name, ".") != 3)
        return 0;
    static const char *const devices[] = {"CON", "NUL", "PRN", "AUX", "COM"};
    for (const char *device : devices)
        if (strncasecmp(name, device, 3) == 0)
            return 1;
    return 0;
}

int check_floppy_drive(const char *path)
{
    uint16_t equipment = bios_equipment();
    // No diskette drive at all, or two of them: every letter stands for itself.
    if (!(equipment & 1) || (equipment & 0xC0))
        return 0;
    // One drive, which DOS lets stand for A: or B:; this byte says which now.
    int floppy_letter = peekb(0, SINGLE_DRIVE_OFF);
    if (std::isalpha(uint8_t(path[0])) && path[1] == ':') {
        int drive = std::toupper(uint8_t(path[0])) - 'A';
        if (drive > 1)
            return 0;
        return drive != floppy_letter;
    }
    int current = dos_getdisk();
    if (current > 1)
        return 0;
    return current != floppy_letter;
}
