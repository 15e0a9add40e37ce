// WAV reading and writing. Every field is little-endian; the reader trusts
// no size in the file beyond what the file really holds.
#include "platform/audio/wav.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The RIFF size fields are 32-bit: the data may not grow past this.
constexpr uint64_t MAX_DATA_BYTES = 0xFFFFFFFFull - (WAV_HEADER_SIZE - 8);

void put16(uint8_t *p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void put32(uint8_t *p, uint32_t v) { put16(p, v & 0xFFFF); put16(p + 2, v >> 16); }
uint32_t get16(const uint8_t *p) { return p[0] | (uint32_t(p[1]) << 8); }
uint32_t get32(const uint8_t *p) { return get16(p) | (get16(p + 2) << 16); }

void write_failed(WavWriter &w, const char *path, const char *why)
{
    if (!w.failed)
        fprintf(stderr, "%s: cannot write %s: %s\n", program_invocation_short_name, path, why);
    w.failed = true;
}

}  // namespace

void wav_header(uint8_t *h, int rate, int channels, int bits, uint32_t data_bytes)
{
    uint32_t frame_bytes = uint32_t(channels * bits / 8);
    memcpy(h, "RIFF", 4);
    // An odd data chunk is followed by a pad byte, which the RIFF size counts.
    put32(h + 4, uint32_t(WAV_HEADER_SIZE - 8 + data_bytes + (data_bytes & 1)));
    memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);               // PCM
    put16(h + 22, uint32_t(channels));
    put32(h + 24, uint32_t(rate));
    put32(h + 28, uint32_t(rate) * frame_bytes);
    put16(h + 32, frame_bytes);
    put16(h + 34, uint32_t(bits));
    memcpy(h + 36, "data", 4);
    put32(h + 40, data_bytes);
}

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
        for (size_t i = 0; i < k; i++) {
            put16(buf + 2 * i, uint16_t(frames[i]));
            w.sounded |= frames[i] != 0;
        }
        if (fwrite(buf, 2, k, w.file) != k) {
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
    if (fread(riff, 1, 12, f) != 12 || memcmp(riff, "RIFF", 4) != 0 ||
        memcmp(riff + 8, "WAVE", 4) != 0)
        return fail("not a WAV file");

    uint64_t pos = 12;
    bool have_format = false;
    uint32_t block_align = 0;
    while (pos + 8 <= uint64_t(file_size)) {
        uint8_t ch[8];
        if (fseek(f, long(pos), SEEK_SET) != 0 || fread(ch, 1, 8, f) != 8)
            return fail("read error");
        uint32_t size = get32(ch + 4);
        pos += 8;
        uint64_t present = uint64_t(file_size) - pos;   // bytes really after the header
        if (memcmp(ch, "fmt ", 4) == 0) {
            uint8_t fmt[40] = {};
            if (size < 16 || present < 16)
                return fail("truncated format chunk");
            size_t want = size < sizeof fmt ? size : sizeof fmt;
            if (fread(fmt, 1, want, f) != want)
                return fail("truncated format chunk");
            uint32_t tag = get16(fmt);
            // WAVE_FORMAT_EXTENSIBLE names its real format in the sub-format GUID.
            if (tag == 0xFFFE && want >= 26)
                tag = get16(fmt + 24);
            out.channels = int(get16(fmt + 2));
            out.rate = int(get32(fmt + 4) & 0x7FFFFFFF);
            block_align = get16(fmt + 12);
            out.bits = int(get16(fmt + 14));
            if (tag != 1)
                return fail("not PCM (only 8- or 16-bit PCM is read)");
            if (out.bits != 8 && out.bits != 16)
                return fail("only 8- or 16-bit PCM is read");
            if (out.channels < 1 || out.channels > 64 || out.rate < 1)
                return fail("bad channel count or sample rate");
            if (block_align != uint32_t(out.channels * out.bits / 8))
                return fail("bad block alignment");
            have_format = true;
        } else if (memcmp(ch, "data", 4) == 0) {
            if (!have_format)
                return fail("sound data before its format");
            uint64_t bytes = size < present ? size : present;
            uint64_t frames = bytes / block_align;
            if (frames > max_samples / uint64_t(out.channels)) {
                frames = max_samples / uint64_t(out.channels);
                out.cut_short = true;
            }
            out.samples.resize(size_t(frames) * size_t(out.channels));
            int16_t *dst = out.samples.data();
            uint64_t left = frames * block_align;
            uint8_t buf[65536];
            while (left > 0) {
                size_t k = left < sizeof buf ? size_t(left) : sizeof buf;
                if (fread(buf, 1, k, f) != k)
                    return fail("read error");
                if (out.bits == 8)
                    for (size_t i = 0; i < k; i++)
                        *dst++ = int16_t((buf[i] - 128) * 256);
                else
                    for (size_t i = 0; i + 1 < k; i += 2)
                        *dst++ = int16_t(get16(buf + i));
                left -= k;
            }
            fclose(f);
            return true;
        }
        pos += uint64_t(size) + (size & 1);   // chunks are padded to even sizes
    }
    return fail(have_format ? "no sound data" : "not a WAV file (no format chunk)");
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
