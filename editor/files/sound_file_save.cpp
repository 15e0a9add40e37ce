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

bool write_all(int handle, const void *data, long n) { return dos_write(handle, data, n) == n; }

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
    // The old file stays as it was until the new one is complete.
    int handle = dos_create_replacement(path);
    if (handle < 0)
        return ERR_OPEN;

    const uint8_t *p = sample_buffer + start;
    bool whole = format == SAVE_VOICE  ? write_voice_file(handle, p, count, sample_rate)
                 : format == SAVE_WAV  ? write_wav_header(handle, count) && write_bytes(handle, p, count)
                 : format == SAVE_8SVX ? write_iff_file(handle, p, count, sample_rate)
                                       : write_bytes(handle, p, count);
    // A WAV chunk of odd size is followed by a pad byte.
    if (whole && format == SAVE_WAV && (count & 1)) {
        uint8_t pad = 0;
        whole = write_all(handle, &pad, 1);
    }
    if (!whole) {
        dos_replace_discard(handle);
        return ERR_WRITE;
    }
    return dos_replace_commit(handle) < 0 ? ERR_WRITE : 0;
}
