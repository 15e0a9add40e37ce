// WAV reading and writing. Every field is little-endian; the reader trusts
// no size in the file beyond what the file really holds.
#include "platform/audio/wav.h"

#include <bit>
#include <cerrno>
#include <climits>
#include <cstring>
#include <iterator>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/bytes/byte_order.h"
#include "platform/file_replace/file_replace.h"

namespace {

// The RIFF size fields are 32-bit: the data may not grow past this.
constexpr uint64_t MAX_DATA_BYTES = 0xFFFFFFFFull - (WAV_HEADER_SIZE - 8);

void write_failed(WavWriter &w, const char *path, const char *why)
{
    if (!w.failed)
        fprintf(stderr, "%s: cannot write %s: %s\n", program_invocation_short_name, path, why);
    w.failed = true;
}

}  // namespace

bool wav_writer_open(WavWriter &w, const char *path, int rate)
{
    w = WavWriter();
    w.rate = rate;
    if (!replace_open(&w.out, path)) {
        write_failed(w, path, strerror(errno));
        return false;
    }
    // The stream has a descriptor of its own: the new version's stays open
    // until it is put in place.
    int fd = dup(w.out.fd);
    w.file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    uint8_t h[WAV_HEADER_SIZE];
    wav_header(h, rate, 1, 16, 0);
    if (!w.file || fwrite(h, 1, sizeof h, w.file) != sizeof h) {
        write_failed(w, path, strerror(errno));
        if (w.file)
            fclose(w.file);
        else if (fd >= 0)
            close(fd);
        w.file = nullptr;
        replace_discard(&w.out);
        return false;
    }
    return true;
}

bool wav_writer_append(WavWriter &w, const int16_t *frames, size_t n)
{
    if (!w.file || w.failed)
        return false;
    if ((w.frames + n) * 2 > MAX_DATA_BYTES) {
        write_failed(w, w.out.target.c_str(), "the WAV format's 4 GB limit is reached");
        return false;
    }
    uint8_t buf[4096];
    while (n > 0) {
        size_t k = n < sizeof buf / 2 ? n : sizeof buf / 2;
        // Once anything has sounded, the frames need no more looking at.
        for (size_t i = 0; i < k && !w.sounded; i++)
            w.sounded = frames[i] != 0;
        // A little-endian host's frames are the file's bytes already.
        const void *bytes = frames;
        if constexpr (std::endian::native != std::endian::little) {
            for (size_t i = 0; i < k; i++)
                put_le16(buf + 2 * i, uint16_t(frames[i]));
            bytes = buf;
        }
        if (fwrite(bytes, 2, k, w.file) != k) {
            write_failed(w, w.out.target.c_str(), strerror(errno));
            return false;
        }
        w.frames += k;
        frames += k;
        n -= k;
    }
    return true;
}

bool wav_writer_close(WavWriter &w)
{
    if (!w.file)
        return false;
    bool ok = !w.failed;
    uint8_t h[WAV_HEADER_SIZE];
    wav_header(h, w.rate, 1, 16, uint32_t(w.frames * 2));
    errno = 0;
    if (fseek(w.file, 0, SEEK_SET) != 0 || fwrite(h, 1, sizeof h, w.file) != sizeof h)
        ok = false;
    if (fclose(w.file) != 0)
        ok = false;
    w.file = nullptr;
    const char *target = w.out.target.c_str();
    if (!ok)
        write_failed(w, target, errno ? strerror(errno) : "header not completed");
    // Silence leaves no file; a failed one never replaces the target. A
    // device or pipe written directly has had everything already.
    if (w.out.direct || (ok && w.sounded)) {
        if (!replace_commit(&w.out) && ok) {
            write_failed(w, target, strerror(errno));
            ok = false;
        }
    } else {
        replace_discard(&w.out);
    }
    return ok;
}

bool wav_write_file(const char *path, const int16_t *frames, size_t n, int rate)
{
    WavWriter w;
    if (!wav_writer_open(w, path, rate))
        return false;
    wav_writer_append(w, frames, n);
    return wav_writer_close(w);
}

namespace {

long file_read_at(void *file, uint64_t pos, uint8_t *buf, size_t n)
{
    FILE *f = static_cast<FILE *>(file);
    if (pos > uint64_t(LONG_MAX) || fseek(f, long(pos), SEEK_SET) != 0)
        return -1;
    size_t got = fread(buf, 1, n, f);
    return ferror(f) ? -1 : long(got);
}

// Decoded samples rounded to 16 bits; 8- and 16-bit ones come back exactly.
void to_16_bits(const int32_t *s, size_t n, int16_t *to)
{
    for (size_t i = 0; i < n; i++) {
        int32_t v = (s[i] + 128) >> 8;
        to[i] = int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
    }
}

}  // namespace

bool wav_read(const char *path, WavAudio &out, std::string &error, size_t max_samples)
{
    out = WavAudio();
    // Only regular files: opening a pipe or a device could wait forever.
    struct stat st;
    if (stat(path, &st) != 0) {
        error = strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "not a regular file";
        return false;
    }
    FILE *f = fopen(path, "rb");
    if (!f) {
        error = strerror(errno);
        return false;
    }
    auto fail = [&](const char *why) {
        error = why;
        out = WavAudio();
        fclose(f);
        return false;
    };
    if (fseek(f, 0, SEEK_END) != 0)
        return fail("not a regular file");
    long file_size = ftell(f);
    if (file_size < 0 || fseek(f, 0, SEEK_SET) != 0)
        return fail("not a regular file");

    uint8_t riff[12];
    if (fread(riff, 1, 12, f) != 12 || !wav_riff_header(riff))
        return fail("not a WAV file");
    WavChunks chunks;
    if (!wav_walk_chunks(file_read_at, f, uint64_t(file_size), chunks))
        return fail("read error");
    if (!chunks.have_fmt)
        return fail("not a WAV file (no format chunk)");
    WavFormat format;
    if (!wav_parse_format(chunks.fmt, chunks.fmt_size, format))
        return fail("unsupported or malformed format (PCM of 8, 16, 24 or 32 bits or "
                    "32-bit float is read)");
    if (format.rate > uint32_t(INT32_MAX))
        return fail("bad sample rate");
    if (!chunks.have_data)
        return fail("no sound data");
    out.channels = int(format.channels);
    out.rate = int(format.rate);
    out.bits = int(format.sample_bytes * 8);

    // A data chunk cut short by the end of the file yields the frames present.
    uint64_t present = uint64_t(file_size) - chunks.data_at;
    uint64_t bytes = chunks.data_size < present ? chunks.data_size : present;
    uint64_t frames = bytes / format.frame_bytes;
    if (frames > max_samples / format.channels) {
        frames = max_samples / format.channels;
        out.cut_short = true;
    }
    out.samples.resize(size_t(frames) * format.channels);
    int16_t *dst = out.samples.data();
    // A frame is at most 65535 bytes: a block always holds one.
    std::vector<uint8_t> buf(65536);
    // Decoded a few thousand at a time, to stay in the nearest cache.
    int32_t decoded[2048];
    uint64_t per_block = buf.size() / format.frame_bytes;
    if (fseek(f, long(chunks.data_at), SEEK_SET) != 0)
        return fail("read error");
    while (frames > 0) {
        uint64_t k = frames < per_block ? frames : per_block;
        size_t n = size_t(k * format.channels);
        if (fread(buf.data(), format.frame_bytes, size_t(k), f) != k)
            return fail("read error");
        for (size_t i = 0; i < n; i += std::size(decoded)) {
            size_t m = n - i < std::size(decoded) ? n - i : std::size(decoded);
            wav_decode_samples(buf.data() + i * format.sample_bytes, m, format.sample_bytes, format.is_float,
                               decoded);
            to_16_bits(decoded, m, dst);
            dst += m;
        }
        frames -= k;
    }
    fclose(f);
    return true;
}

bool wav_read_u8(const char *path, std::vector<uint8_t> &samples, int &rate, int &channels,
                 std::string &error)
{
    WavAudio a;
    samples.clear();
    if (!wav_read(path, a, error))
        return false;
    rate = a.rate;
    channels = a.channels;
    samples.resize(a.samples.size());
    for (size_t i = 0; i < a.samples.size(); i++)
        samples[i] = wav_sample_u8(a.samples[i]);
    return true;
}
