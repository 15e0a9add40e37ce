// The editing operations on a 16 MB block against a memmove of 16 MB: each
// reports its time and, as vs_memmove, how many memmoves it costs.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <ctime>

#include "editor/block/block_work.h"
#include "editor/editing_state.h"
#include "platform/core/machine.h"

#ifdef SONIVEX_HAVE_BENCHMARK
#include <benchmark/benchmark.h>
#endif

namespace {

constexpr int32_t BLOCK = 16 << 20;
constexpr int32_t CAPACITY = 3 * BLOCK;

// A sound of one 16 MB block of a soft waveform, at the start of a buffer
// with room for it to double; put back before every round.
void set_sound()
{
    static bool made = false;
    if (!made) {
        machine_power_on_for_test(MachineConfig{});
        sample_buffer = static_cast<uint8_t *>(std::malloc(size_t(CAPACITY) + SAMPLE_RESERVE));
        buffer_capacity = CAPACITY;
        made = true;
    }
    for (int32_t i = 0; i < BLOCK; ++i)
        sample_buffer[i] = uint8_t(64 + (i * 37 >> 3) % 128);
    sample_length = BLOCK;
    block_start = 0;
    block_end = BLOCK;
    view_start = 0;
    view_length = BLOCK;
}

// The 16 MB sound as a raw file for the file operations, written on first
// use and removed when the program ends, however many rounds ran.
struct RawFile {
    std::string path = "/tmp/sonivex_bench_ops_" + std::to_string(getpid()) + ".raw";
    RawFile()
    {
        FILE *f = std::fopen(path.c_str(), "wb");
        std::fwrite(sample_buffer, 1, size_t(BLOCK), f);
        std::fclose(f);
    }
    ~RawFile() { std::remove(path.c_str()); }
};

const char *raw_file()
{
    static RawFile file;
    return file.path.c_str();
}

void memmove_16mb() { std::memmove(sample_buffer + BLOCK, sample_buffer, size_t(BLOCK)); }
void volume() { scale_samples(BLOCK, 0, 50); }
void max_volume()
{
    int32_t position = 0;
    uint8_t peak = 0;
    uint16_t gain = 100;
    while (uint16_t g = next_peak_gain(position, BLOCK, peak))
        gain = g;
    scale_samples(BLOCK, 0, int16_t(gain));
}
void fade_out() { fade_out_samples(0, BLOCK, 100); }
void reverse() { reverse_samples(0, BLOCK); }
void amigafy() { amigafy_samples(0, BLOCK); }
void echo() { echo_block(11025, 60); }
void rate_down() { convert_block_rate(22050, 11025, converted_length(22050, 11025, BLOCK)); }
void rate_up() { convert_block_rate(11025, 16000, converted_length(11025, 16000, BLOCK)); }
void delete_half()
{
    sample_length = 2 * BLOCK;  // the block and 16 MB after it that close up
    delete_block_samples();
}
void blank() { far_fill(0, 128, BLOCK); }
void insert() { insert_silence(BLOCK); }
void insert_file() { insert_file_samples(raw_file()); }
void mix_file() { mix_file_samples(raw_file(), 50); }

// CPU time of the thread: the machine may be shared, and wall time would
// count the turns of other programs, more of them the longer an operation runs.
double cpu_seconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double seconds(void (*fn)())
{
    set_sound();
    double start = cpu_seconds();
    fn();
    return cpu_seconds() - start;
}

struct Operation {
    const char *name;
    void (*fn)();
} const operations[] = {
    {"Memmove_16MB", memmove_16mb},
    {"Volume", volume},
    {"MaxVolume", max_volume},
    {"FadeOut", fade_out},
    {"Reverse", reverse},
    {"Amigafy", amigafy},
    {"Echo", echo},
    {"RateDown", rate_down},
    {"RateUp", rate_up},
    {"Delete", delete_half},
    {"Blank", blank},
    {"Insert", insert},
    {"InsFile", insert_file},
    {"MixFile", mix_file},
};

}  // namespace

#ifdef SONIVEX_HAVE_BENCHMARK

// Each round times a memmove of 16 MB just before the operation, so that
// the two share the machine's load of the moment.
void run(benchmark::State &state, void (*fn)())
{
    double total = 0, moves = 0;
    for (auto _ : state) {
        moves += seconds(memmove_16mb);
        double s = seconds(fn);
        state.SetIterationTime(s);
        total += s;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * BLOCK);
    state.counters["vs_memmove"] = total / moves;
}

static const int registered = [] {
    for (const Operation &op : operations)
        benchmark::RegisterBenchmark(op.name, run, op.fn)->UseManualTime()->Unit(benchmark::kMillisecond);
    return 0;
}();

#else

int main()
{
    for (const Operation &op : operations) {
        double best = 1e9, moves = 1e9;
        for (int i = 0; i < 5; ++i) {
            double m = seconds(memmove_16mb), s = seconds(op.fn);
            moves = m < moves ? m : moves;
            best = s < best ? s : best;
        }
        std::printf("%-14s %8.2f ms  %6.1f x memmove\n", op.name, best * 1000, best / moves);
    }
    return 0;
}

#endif
