// Raw files: every byte one 8-bit unsigned sample, no header, no rate.
#include "platform/formats/sound_format.h"

namespace {

bool raw_probe(FormatFile &) { return true; }

int raw_read(FormatFile &f, SampleSink &sink)
{
    if (f.size > sink.space)
        return ERR_MEMORY;
    format_seek(f, 0);
    sink_bytes(f, sink, 0, int32_t(f.size), false);
    sink_done(sink, int32_t(f.size), 0);
    return 0;
}

bool raw_write(FormatWriter &w, const uint8_t *samples, int32_t count, uint16_t)
{
    return format_write(w, samples, count);
}

}  // namespace

const SoundFormat RAW_FORMAT = {"raw", raw_probe, raw_read, raw_write};
