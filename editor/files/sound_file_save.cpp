#include "editor/files/sound_file_save.h"

#include <cstdio>
#include <cstring>

#include "editor/editing_state.h"
#include "editor/files/sound_file_load.h"
#include "platform/audio/wav.h"
#include "platform/dos/dos.h"

namespace {

constexpr int32_t WRITE_PIECE = 60000;

bool write_all(int handle, const void *data, long n)
{
    return dos_write(handle, data, n) == n;
}

bool write_voice_header(int handle, int32_t count)
{
    uint8_t header[26];
    std::memcpy(header, VOICE_SIGNATURE, VOICE_SIGNATURE_SIZE);
    header[20] = 0x1A; header[21] = 0x00;   // offset of the first block
    header[22] = 0x0A; header[23] = 0x01;   // version 1.10
    header[24] = 0x29; header[25] = 0x11;   // check word: ~version + 0x1234
    uint32_t rate = sample_rate < 4000 ? 4000 : sample_rate;
    uint32_t length = uint32_t(count) + 2;
    uint8_t type = 1;
    uint8_t len[3] = {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16)};
    uint8_t time_constant = uint8_t(256 - 1000000 / rate);
    uint8_t packing = 0;
    return write_all(handle, header, sizeof header) && write_all(handle, &type, 1) &&
           write_all(handle, len, 3) && write_all(handle, &time_constant, 1) &&
           write_all(handle, &packing, 1);
}

bool write_wav_header(int handle, int32_t count)
{
    uint8_t header[WAV_HEADER_SIZE];
    wav_header(header, sample_rate, 1, 8, uint32_t(count));
    return write_all(handle, header, sizeof header);
}

}  // namespace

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

    bool whole = format == SAVE_VOICE ? write_voice_header(handle, count)
                 : format == SAVE_WAV ? write_wav_header(handle, count)
                                      : true;
    const uint8_t *p = sample_buffer + start;
    for (int32_t left = count; whole && left > 0;) {
        int32_t piece = left < WRITE_PIECE ? left : WRITE_PIECE;
        whole = write_all(handle, p, piece);
        p += piece;
        left -= piece;
    }
    // The terminator only after every sample got there.
    if (whole && format == SAVE_VOICE) {
        uint8_t terminator = 0;
        whole = write_all(handle, &terminator, 1);
    }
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
