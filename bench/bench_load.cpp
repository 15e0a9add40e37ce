// Loading a 1 MB sound against the floor of one read call of the same
// bytes: raw, Creative Voice, 8SVX (sign conversion) and WAV (16-bit stereo
// averaged; 24-bit at 96 kHz, halved; 8-bit mono as it is) through
// load_sound_file. A WAV load should cost at most twice the read call.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "editor/editing_state.h"
#include "editor/files/sound_file_load.h"
#include "platform/dos/dos.h"
#include "platform/core/machine.h"

#ifdef SONIVEX_HAVE_BENCHMARK
#include <benchmark/benchmark.h>
#endif

namespace {

// Size of the raw file, the most any WAV file here reaches, and the size passed to load_sound_file
// on every load.
constexpr int32_t SIZE = 1 << 20;

// Paths of the six test files and the one buffer every load writes into, built once by files().
struct Files {
    std::string raw, voc, svx, wav16, wav24, wav8;
    std::vector<uint8_t> buffer;
};

void write_bytes(const std::string &path, const std::vector<uint8_t> &bytes)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Declared ahead so that clean_up, defined first, reaches the same static Files.
Files &files();

// Run at exit through the atexit call in files(), it removes the six files.
void clean_up()
{
    Files &f = files();
    std::remove(f.raw.c_str());
    std::remove(f.voc.c_str());
    std::remove(f.svx.c_str());
    std::remove(f.wav16.c_str());
    std::remove(f.wav24.c_str());
    std::remove(f.wav8.c_str());
}

// A WAV file of 1 MB in all, its data the pattern below.
std::vector<uint8_t> wav_file(int channels, int bits, uint32_t rate)
{
    // Appends the low n bytes of v, least significant first, as WAV headers need.
    auto le = [](std::vector<uint8_t> &b, uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
    };
    uint32_t frame = uint32_t(channels * bits / 8);
    // Data rounded down to whole frames: 24-bit mono has a frame of 3, so (1048576 - 44) / 3 * 3 =
    // 1048530 bytes and the file is 1048574 in all.
    uint32_t data = (SIZE - 44) / frame * frame;
    std::vector<uint8_t> b{'R', 'I', 'F', 'F'};
    // The RIFF size counts from WAVE on: 4, plus 24 bytes of fmt chunk, plus 8 of data header,
    // makes 36.
    le(b, 36 + data, 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    le(b, 16, 4);
    // Format 1, PCM, then channels, rate, bytes per second, bytes per frame and bits per sample.
    le(b, 1, 2);
    le(b, uint32_t(channels), 2);
    le(b, rate, 4);
    le(b, rate * frame, 4);
    le(b, frame, 2);
    le(b, uint32_t(bits), 2);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    le(b, data, 4);
    for (uint32_t i = 0; i < data; ++i)
        b.push_back(uint8_t(i * 7 + (i >> 9)));
    return b;
}

Files &files()
{
    static Files f = [] {
        // The lambda runs once, on the first call, so the test machine is powered on before
        // anything is written or loaded.
        machine_power_on_for_test(MachineConfig{});
        Files f;
        // The process id keeps overlapping runs from sharing files.
        std::string base = "/tmp/sonivex_bench_" + std::to_string(getpid());
        f.raw = base + ".raw";
        f.voc = base + ".voc";
        f.svx = base + ".8svx";
        f.wav16 = base + "_16.wav";
        f.wav24 = base + "_24.wav";
        f.wav8 = base + "_8.wav";
        write_bytes(f.wav16, wav_file(2, 16, 44100));
        write_bytes(f.wav24, wav_file(1, 24, 96000));
        write_bytes(f.wav8, wav_file(1, 8, 22050));
        // Shared body of the voice and 8SVX files.
        std::vector<uint8_t> samples(SIZE - 64);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = uint8_t(i * 7);
        std::vector<uint8_t> raw(SIZE);
        for (size_t i = 0; i < raw.size(); ++i)
            raw[i] = uint8_t(i * 7);
        write_bytes(f.raw, raw);

        std::vector<uint8_t> voc(VOICE_SIGNATURE, VOICE_SIGNATURE + VOICE_SIGNATURE_SIZE);
        // The block's length counts the two bytes before the samples, 166 and 0, as well as the
        // samples; the 0 pushed after them ends the blocks.
        uint32_t length = uint32_t(samples.size()) + 2;
        voc.insert(voc.end(), {0x1A, 0x00, 0x0A, 0x01, 0x29, 0x11, 1, uint8_t(length), uint8_t(length >> 8),
                               uint8_t(length >> 16), 166, 0});
        voc.insert(voc.end(), samples.begin(), samples.end());
        voc.push_back(0);
        write_bytes(f.voc, voc);

        auto be32 = [](std::vector<uint8_t> &b, uint32_t v) {
            b.insert(b.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
        };
        std::vector<uint8_t> svx{'F', 'O', 'R', 'M'};
        // FORM size: 4 for 8SVX, 8 + 20 for the VHDR chunk, 8 for the BODY header, then the
        // samples.
        be32(svx, uint32_t(4 + 8 + 20 + 8 + samples.size()));
        svx.insert(svx.end(), {'8', 'S', 'V', 'X', 'V', 'H', 'D', 'R'});
        be32(svx, 20);
        std::vector<uint8_t> vhdr(20, 0);
        vhdr[12] = 0x2A;
        vhdr[13] = 0xF8;  // 11000 Hz
        svx.insert(svx.end(), vhdr.begin(), vhdr.end());
        svx.insert(svx.end(), {'B', 'O', 'D', 'Y'});
        be32(svx, uint32_t(samples.size()));
        svx.insert(svx.end(), samples.begin(), samples.end());
        write_bytes(f.svx, svx);

        // SIZE plus SAMPLE_RESERVE bytes, reused by every load and by one_read.
        f.buffer.resize(SIZE + SAMPLE_RESERVE);
        return f;
    }();
    static const int cleanup_registered = std::atexit(clean_up);  // after f: runs before its end
    (void)cleanup_registered;
    return f;
}

int load(const std::string &path)
{
    Files &f = files();
    // Returns load_sound_file's result; run and main treat anything but 0 as a failure.
    return load_sound_file(path.c_str(), SIZE, f.buffer.data());
}

// The floor: the whole file in one read call.
int one_read()
{
    Files &f = files();
    // A single read of SIZE bytes of the raw file through the same DOS layer.
    int h = dos_open(f.raw.c_str(), DOS_READ);
    long got = dos_read(h, f.buffer.data(), SIZE);
    dos_close(h);
    // Gives 1 on a short read, so it fails in run and main the way a load does.
    return got == SIZE ? 0 : 1;
}

int load_raw() { return load(files().raw); }
int load_voc() { return load(files().voc); }
int load_svx() { return load(files().svx); }
int load_wav16() { return load(files().wav16); }
int load_wav24() { return load(files().wav24); }
int load_wav8() { return load(files().wav8); }

}  // namespace

#ifdef SONIVEX_HAVE_BENCHMARK

// Any nonzero result marks the benchmark failed; the bytes set below let it report MB/s at SIZE
// per round.
template <int (*fn)()> void run(benchmark::State &state)
{
    for (auto _ : state)
        if (fn() != 0)
            state.SkipWithError("load failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * SIZE);
}
BENCHMARK(run<one_read>)->Name("OneReadCall_1MB");
BENCHMARK(run<load_raw>)->Name("LoadRaw_1MB");
BENCHMARK(run<load_voc>)->Name("LoadVoice_1MB");
BENCHMARK(run<load_svx>)->Name("LoadSvx_1MB");
BENCHMARK(run<load_wav16>)->Name("LoadWav16Stereo_1MB");
BENCHMARK(run<load_wav24>)->Name("LoadWav24At96k_1MB");
BENCHMARK(run<load_wav8>)->Name("LoadWav8Mono_1MB");

#else

int main()
{
    struct Case {
        const char *name;
        int (*fn)();
    } cases[] = {{"one read call", one_read},   {"raw", load_raw},
                 {"voice", load_voc},           {"8svx", load_svx},
                 {"wav 16 stereo", load_wav16}, {"wav 24 96k", load_wav24},
                 {"wav 8 mono", load_wav8}};
    for (const Case &c : cases) {
        // Wall time of 200 rounds of SIZE bytes each: 200 rounds in 0.5 s print 2.5 ms per 1 MB
        // and 400 MB/s.
        const int rounds = 200;
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < rounds; ++i)
            if (c.fn() != 0) {
                std::printf("%s: load failed\n", c.name);
                return 1;
            }
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%-14s %8.3f ms per 1 MB  %8.1f MB/s\n", c.name, s / rounds * 1000, rounds / s);
    }
    return 0;
}

#endif
