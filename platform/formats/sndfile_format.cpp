#include "platform/formats/sndfile_format.h"

#include <sndfile.h>

#include <cstring>

#include "platform/formats/pcm_frames.h"

namespace {

// libsndfile reads through the caller's file, so that its files come from
// wherever the caller's other files do.
sf_count_t file_length(void *user) { return static_cast<FormatFile *>(user)->size; }

sf_count_t file_seek(sf_count_t offset, int whence, void *user)
{
    int format_whence = whence == SEEK_CUR ? 1 : whence == SEEK_END ? 2 : 0;
    return format_seek(*static_cast<FormatFile *>(user), long(offset), format_whence);
}

sf_count_t file_read(void *ptr, sf_count_t count, void *user)
{
    long got = format_read(*static_cast<FormatFile *>(user), ptr, long(count));
    return got < 0 ? 0 : got;
}

sf_count_t file_write(const void *, sf_count_t, void *) { return 0; }

sf_count_t file_tell(void *user) { return format_tell(*static_cast<FormatFile *>(user)); }

SF_VIRTUAL_IO file_io = {file_length, file_seek, file_read, file_write, file_tell};

constexpr int FLOATS = 16384;
float decoded[FLOATS];
uint8_t frame_bytes[FLOATS * 4];

// An open file and what one sample of it takes.
struct Source {
    SNDFILE *file;
    PcmLayout layout;
    uint32_t rate;
};

// Format 0: only a file whose header names its format is taken; headerless
// data is left to the raw format.
bool open_source(FormatFile &f, Source &source)
{
    format_seek(f, 0);
    SF_INFO info{};
    source.file = sf_open_virtual(&file_io, SFM_READ, &info, &f);
    if (!source.file)
        return false;
    source.rate = info.samplerate > 0 ? uint32_t(info.samplerate) : 0;
    uint32_t channels = info.channels > 0 ? uint32_t(info.channels) : 0;
    source.layout = {channels, 4, true, pcm_rate_group(source.rate)};
    return true;
}

// Frames of the next read: as many whole ones as the buffer holds.
sf_count_t frames_per_read(const Source &source) { return FLOATS / sf_count_t(source.layout.channels); }

bool readable(const Source &source)
{
    uint32_t channels = source.layout.channels;
    return source.rate != 0 && channels != 0 && channels <= FLOATS;
}

bool sndfile_probe(FormatFile &f)
{
    Source source;
    if (!open_source(f, source))
        return false;
    sf_close(source.file);
    return true;
}

int sndfile_read(FormatFile &f, SampleSink &sink)
{
    int64_t samples = sndfile_samples(f, sink.space);
    if (samples == SNDFILE_UNKNOWN)
        return ERR_FORMAT;
    if (samples < 0)
        return int(-samples);
    // Even a file of no samples loads as one.
    if (sink.space < 1)
        return ERR_MEMORY;
    Source source;
    if (!open_source(f, source))
        return ERR_FORMAT;
    PcmSamples placing{source.layout, sink, 0};
    uint64_t frames_left = uint64_t(samples) * source.layout.group;
    while (frames_left > 0 && !sink_passing(sink)) {
        sf_count_t want = frames_per_read(source);
        if (uint64_t(want) > frames_left)
            want = sf_count_t(frames_left);
        sf_count_t got = sf_readf_float(source.file, decoded, want);
        if (got <= 0)
            break;
        // Little-endian float bytes, as a WAV file holds them.
        size_t values = size_t(got) * source.layout.channels;
        for (size_t i = 0; i < values; ++i) {
            uint32_t bits;
            std::memcpy(&bits, &decoded[i], sizeof bits);
            for (int b = 0; b < 4; ++b)
                frame_bytes[i * 4 + size_t(b)] = uint8_t(bits >> (8 * b));
        }
        add_pcm_frames(placing, frame_bytes, long(got));
        frames_left -= uint64_t(got);
    }
    sf_close(source.file);
    sink_done(sink, sink_passing(sink) ? int32_t(samples) : end_pcm_frames(placing), source.rate);
    return 0;
}

}  // namespace

int64_t sndfile_samples(FormatFile &f, int64_t limit)
{
    Source source;
    if (!open_source(f, source))
        return SNDFILE_UNKNOWN;
    int64_t frames = 0;
    int64_t frame_limit = (limit + 1) * source.layout.group;
    int64_t result = -ERR_FORMAT;
    if (readable(source)) {
        sf_count_t got;
        while ((got = sf_readf_float(source.file, decoded, frames_per_read(source))) > 0 &&
               frames < frame_limit)
            frames += got;
        // A decoder that stopped on damage says so; the end of the data is
        // no error.
        int64_t samples = frames / source.layout.group;
        if (samples > limit)
            result = -ERR_MEMORY;
        else if (sf_error(source.file) == SF_ERR_NO_ERROR)
            result = samples;
    }
    sf_close(source.file);
    return result;
}

const SoundFormat SNDFILE_FORMAT = {"libsndfile", sndfile_probe, sndfile_read, nullptr};
