/*
 * Writes a range of the sample buffer to a file in one of four forms. The SoundFileFormat value
 * picks a writer from SAVED_FORMATS, and that writer sends its bytes through write_to_handle to
 * write_bytes, which cuts them into pieces of at most WRITE_PIECE. The file is created as a
 * replacement and is committed only after a full write; otherwise it is discarded.
 */
#include "editor/files/sound_file_save.h"

#include <cstdio>

#include "editor/editing_state.h"
#include "editor/files/sound_file_load.h"
#include "platform/dos/dos.h"
#include "platform/formats/sound_format.h"

namespace {

constexpr int32_t WRITE_PIECE = 60000;

// A short count from dos_write counts as a failure, so a full disk stops the save.
bool write_all(int handle, const void *data, long n) { return dos_write(handle, data, n) == n; }

bool write_to_handle(void *file, const uint8_t *bytes, long n)
{
    return write_bytes(*static_cast<int *>(file), bytes, int32_t(n));
}

// The form each save writes, by SoundFileFormat.
const SoundFormat *const SAVED_FORMATS[] = {&RAW_FORMAT, &VOICE_FORMAT, &WAV_FORMAT, &IFF_FORMAT};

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

    FormatWriter out{&handle, write_to_handle};
    // The enum's order matches the table: SAVE_RAW, which is 0, picks RAW_FORMAT, and SAVE_8SVX,
    // which is 3, picks IFF_FORMAT.
    if (!SAVED_FORMATS[format]->write(out, sample_buffer + start, count, sample_rate)) {
        dos_replace_discard(handle);
        return ERR_WRITE;
    }
    return dos_replace_commit(handle) < 0 ? ERR_WRITE : 0;
}
