// WAV files: PCM of 8, 16, 24 or 32 bits and 32-bit float, any channel
// count, read as the editor's unsigned 8-bit mono at no more than 65535 Hz.
#include "editor/editing_state.h"
#include "editor/files/pcm_frames.h"
#include "editor/files/sound_file_load.h"
#include "platform/audio/wav_codec.h"
#include "platform/dos/dos.h"

namespace {

long read_at(void *file, uint64_t pos, uint8_t *buf, size_t n)
{
    int handle = *static_cast<int *>(file);
    dos_lseek(handle, long(pos), 0);
    return dos_read(handle, buf, long(n));
}

}  // namespace

int read_wav_file(int handle, long size, int32_t space, uint8_t *dest)
{
    // Every chunk is walked by its size before anything is written, so that
    // a refused file changes nothing.
    WavChunks chunks;
    if (!wav_walk_chunks(read_at, &handle, uint64_t(size), chunks))
        return ERR_READ;
    WavFormat format;
    if (chunks.overrun || !chunks.have_data || !wav_parse_format(chunks.fmt, chunks.fmt_size, format))
        return ERR_FORMAT;

    // A last incomplete group of frames is dropped.
    uint32_t rate = format.rate;
    PcmLayout layout{format.channels, format.sample_bytes, format.is_float, pcm_rate_group(rate)};
    uint64_t groups = chunks.data_size / format.frame_bytes / layout.group;
    if (groups > uint64_t(space))
        return ERR_MEMORY;
    dos_lseek(handle, long(chunks.data_at), 0);
    int32_t loaded = read_pcm_frames(handle, layout, groups * layout.group, dest);
    finish_load(loaded, rate);
    return 0;
}
