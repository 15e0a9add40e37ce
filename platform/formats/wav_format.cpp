// WAV files: PCM of 8, 16, 24 or 32 bits and 32-bit float, any channel
// count, read as unsigned 8-bit mono at no more than 65535 Hz; written as
// 8-bit unsigned mono.
#include "platform/formats/pcm_frames.h"
#include "platform/formats/sound_format.h"
#include "platform/formats/wav_codec.h"

namespace {

long read_at(void *file, uint64_t pos, uint8_t *buf, size_t n)
{
    FormatFile &f = *static_cast<FormatFile *>(file);
    format_seek(f, long(pos));
    return format_read(f, buf, long(n));
}

bool wav_probe(FormatFile &f)
{
    uint8_t head[12];
    return format_head(f, head, sizeof head) && wav_riff_header(head);
}

int wav_read(FormatFile &f, SampleSink &sink)
{
    // Every chunk is walked by its size before anything is placed, so that
    // a refused file changes nothing.
    WavChunks chunks;
    if (!wav_walk_chunks(read_at, &f, uint64_t(f.size), chunks))
        return ERR_READ;
    WavFormat format;
    if (chunks.overrun || !chunks.have_data || !wav_parse_format(chunks.fmt, chunks.fmt_size, format))
        return ERR_FORMAT;

    // A last incomplete group of frames is dropped.
    uint32_t rate = format.rate;
    PcmLayout layout{format.channels, format.sample_bytes, format.is_float, pcm_rate_group(rate)};
    uint64_t groups = chunks.data_size / format.frame_bytes / layout.group;
    if (groups > uint64_t(sink.space))
        return ERR_MEMORY;
    int32_t loaded = int32_t(groups);
    if (!sink_passing(sink)) {
        format_seek(f, long(chunks.data_at));
        loaded = read_pcm_frames(f, layout, groups * layout.group, sink, 0);
    }
    sink_done(sink, loaded, rate);
    return 0;
}

bool wav_write(FormatWriter &w, const uint8_t *samples, int32_t count, uint16_t rate)
{
    uint8_t header[WAV_HEADER_SIZE];
    wav_header(header, rate, 1, 8, uint32_t(count));
    // A chunk of odd size is followed by a pad byte.
    uint8_t pad = 0;
    return format_write(w, header, sizeof header) && format_write(w, samples, count) &&
           (!(count & 1) || format_write(w, &pad, 1));
}

}  // namespace

const SoundFormat WAV_FORMAT = {"WAV", wav_probe, wav_read, wav_write};
