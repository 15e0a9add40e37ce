// The bridge where libsndfile is missing (the browser build): the formats
// only it reads are known by their signatures and refused with the format
// message, so that a FLAC or an Ogg file is not opened as raw noise.
#include <cstring>

#include "platform/formats/sndfile_format.h"

namespace {

struct Signature {
    long at;
    const char *bytes;
};
// FLAC, Ogg (Vorbis, Opus, FLAC), MP3 with its tag, AU/SND, AIFF and AIFC,
// Sony Wave64, Core Audio. Untagged MPEG frames are left to the raw format:
// a frame sync is too short to tell from 8-bit samples.
constexpr Signature SIGNATURES[] = {
    {0, "fLaC"}, {0, "OggS"}, {0, "ID3"}, {0, ".snd"}, {8, "AIFF"}, {8, "AIFC"}, {0, "riff"}, {0, "caff"},
};

bool known_signature(FormatFile &f)
{
    char head[12];
    format_seek(f, 0);
    long got = format_read(f, head, sizeof head);
    for (const Signature &s : SIGNATURES) {
        long n = long(std::strlen(s.bytes));
        if (got >= s.at + n && std::memcmp(head + s.at, s.bytes, size_t(n)) == 0)
            return s.at == 0 || std::memcmp(head, "FORM", 4) == 0;
    }
    return false;
}

int refuse(FormatFile &, SampleSink &) { return ERR_FORMAT; }

}  // namespace

const SoundFormat SNDFILE_FORMAT = {"libsndfile", known_signature, refuse, nullptr};

int64_t sndfile_samples(FormatFile &f, int64_t) { return known_signature(f) ? -ERR_FORMAT : SNDFILE_UNKNOWN; }
