#include "editor/files/sound_file_save.h"

#include <cstdio>

#include "editor/editing_state.h"
#include "editor/files/iff_file_save.h"
#include "editor/files/sound_file_load.h"
#include "editor/files/voice_file_save.h"
#include "platform/audio/wav.h"
#include "platform/dos/dos.h"

namespace {

constexpr int32_t WRITE_PIECE = 60000;

bool write_all(int handle, const void *data, long n)
{
    return dos_write(handle, data, n) == n;
}

// A name in the target's directory that no file has yet.
bool temporary_name(const char *path, char *out, size_t out_size)
{
    size_t dir_len = 0;
    for (size_t i = 0; path[i]; ++i)
        if (path[i] == '\\' || path[i] == '/' || path[i] == ':')
            dir_len = i + 1;
    for (int n = 0; n < 100; ++n) {
        int len = std::snprintf(out, out_size, "%.*sSVX%02d.$$$", int(dir_len), path, n);
        if (len < 0 || size_t(len) >= out_size)
            return false;
        int handle = dos_open(out, DOS_READ);
        if (handle < 0)
            return true;
        dos_close(handle);
    }
    return false;
}

bool write_wav_header(int handle, int32_t count)
{
    uint8_t header[WAV_HEADER_SIZE];
    wav_header(header, sample_rate, 1, 8, uint32_t(count));
    return write_all(handle, header, sizeof header);
}

}  // namespace

bool write_bytes(int handle, const uint8_t *p, int32_t count)
{
    for (int32_t left = count; left > 0;) {
        int32_t piece = left < WRITE_PIECE ? left : WRITE_PIECE;
        if (!write_all(handle, p, piece))
            return false;
        p += piece;
        left -= piece;
    }
    return true;
}

int write_sound_file(const char *path, int32_t count, int32_t start, SoundFileFormat format)
{
    if (check_floppy_drive(path))
        return ERR_FLOPPY;
    if (is_device_name(path))
        return ERR_OPEN;
    // Through a symbolic link the file it names is replaced and the link kept.
    char target[300];
    if (dos_truename(path, target, sizeof target) < 0)
        return ERR_OPEN;
    path = target;
    // An existing file we may not replace is refused as creating it would be.
    int existing = dos_open(path, DOS_WRITE);
    if (existing >= 0)
        dos_close(existing);
    else if (existing != -DOSERR_NOT_FOUND)
        return ERR_OPEN;

    char temporary[300];
    if (!temporary_name(path, temporary, sizeof temporary))
        return ERR_OPEN;
    int handle = dos_creat(temporary);
    if (handle < 0)
        return ERR_OPEN;

    const uint8_t *p = sample_buffer + start;
    bool whole = format == SAVE_VOICE ? write_voice_file(handle, p, count, sample_rate)
                 : format == SAVE_WAV ? write_wav_header(handle, count) && write_bytes(handle, p, count)
                 : format == SAVE_8SVX ? write_iff_file(handle, p, count, sample_rate)
                                      : write_bytes(handle, p, count);
    // A WAV chunk of odd size is followed by a pad byte.
    if (whole && format == SAVE_WAV && (count & 1)) {
        uint8_t pad = 0;
        whole = write_all(handle, &pad, 1);
    }
    if (dos_close(handle) < 0)
        whole = false;
    if (!whole || dos_rename(temporary, path) < 0) {
        dos_unlink(temporary);
        return ERR_WRITE;
    }
    return 0;
}
