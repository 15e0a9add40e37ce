// What undo costs each editing command on a 16 MB and a 90 MB sound: the
// time of keeping the step (around the command, as the command calls it),
// the bytes the step holds, the peak of resident memory over the command
// above what the buffer already took, and the time of Ctrl+Z and Ctrl+Y.
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "editor/block/block_work.h"
#include "editor/editing_state.h"
#include "editor/files/file_selector.h"
#include "editor/undo.h"
#include "platform/core/machine.h"
#include "platform/screen/graphics.h"

#ifdef SONIVEX_HAVE_BENCHMARK
#include <benchmark/benchmark.h>
#endif

namespace {

constexpr int32_t MB = 1 << 20;
constexpr int32_t SIZES[] = {16 * MB, 90 * MB};
constexpr int32_t FILE_BYTES = MB;    // inserted, mixed and loaded
constexpr int32_t INSERTED = 999999;  // the most Insert takes

int32_t size;  // the sound of this round

// Room for the largest growth (Sample Rate 11025 to 16000), touched once
// whole, so that a sound growing into it adds nothing resident.
void set_sound()
{
    static int32_t made = 0;
    int32_t capacity = size / 2 * 3;
    if (made != size) {
        if (!made) {
            machine_power_on_for_test(MachineConfig{});
            graph_open();
        }
        std::free(sample_buffer);
        sample_buffer = static_cast<uint8_t *>(std::malloc(size_t(capacity) + SAMPLE_RESERVE));
        std::memset(sample_buffer, 128, size_t(capacity) + SAMPLE_RESERVE);
        buffer_capacity = capacity;
        made = size;
    }
    for (int32_t i = 0; i < size; ++i)
        sample_buffer[i] = uint8_t(64 + (i * 37 >> 3) % 128);
    std::memset(sample_buffer + size, 128, size_t(capacity - size));
    sample_length = view_length = block_end = size;
    block_start = view_start = 0;
    sample_rate = 11025;
}

const std::string &raw_file()
{
    static const std::string path = [] {
        std::string p = "/tmp/sonivex_bench_undo_" + std::to_string(getpid()) + ".raw";
        FILE *f = std::fopen(p.c_str(), "wb");
        for (int32_t i = 0; i < FILE_BYTES; ++i)
            std::fputc(100 + i % 50, f);
        std::fclose(f);
        std::atexit([] { std::remove(raw_file().c_str()); });
        return p;
    }();
    return path;
}

// Each command as its menu item runs it: the range named, the work, the end.
void whole(void (*work)())
{
    undo_begin(block_start, block_end - block_start);
    work();
    undo_end();
}

void volume()
{
    whole([] { scale_samples(size, 0, 50); });
}
void fade_out()
{
    whole([] { fade_out_samples(0, size, 100); });
}
void reverse()
{
    whole([] { reverse_samples(0, size); });
}
void amigafy()
{
    whole([] { amigafy_samples(0, size); });
}
void blank()
{
    whole([] { far_fill(0, 128, size); });
}
void rate_down()
{
    whole([] { convert_block_rate(11025, 8000, converted_length(11025, 8000, size)); });
}
void rate_up()
{
    whole([] { convert_block_rate(11025, 16000, converted_length(11025, 16000, size)); });
}
void delete_half()
{
    block_end = size / 2;
    whole(delete_block_samples);
}
void echo()
{
    // The echo lands from the delay on and grows the sound by it.
    undo_begin(11025, size - 11025);
    echo_block(11025, 60);
    undo_end();
}
void insert()
{
    undo_begin(0, 0);
    insert_silence(INSERTED);
    undo_end();
}
void insert_file()
{
    undo_begin(0, 0);
    insert_file_samples(raw_file().c_str());
    undo_end();
}
void mix_file() { mix_file_samples(raw_file().c_str(), 50); }  // keeps its own step
void load() { open_path(raw_file().c_str()); }                 // likewise

struct Command {
    const char *name;
    void (*fn)();
} const commands[] = {
    {"Volume", volume},      {"FadeOut", fade_out}, {"Reverse", reverse},     {"Amigafy", amigafy},
    {"Blank", blank},        {"Echo", echo},        {"RateDown", rate_down},  {"RateUp", rate_up},
    {"Delete", delete_half}, {"Insert", insert},    {"InsFile", insert_file}, {"MixFile", mix_file},
    {"Load", load},
};

double cpu_seconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A line of /proc/self/status in MB.
double status_mb(const char *field)
{
    FILE *f = std::fopen("/proc/self/status", "r");
    char line[256];
    double kb = 0;
    size_t n = std::strlen(field);
    while (f && std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0)
            kb = std::atof(line + n + 1);
    if (f)
        std::fclose(f);
    return kb / 1024;
}

// The peak of resident memory starts again from what is resident now.
void reset_peak()
{
    if (FILE *f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

struct Figures {
    double command_s, held_mb, peak_extra_mb, undo_s, redo_s;
};

// The command once without undo, for its own time; then with it.
Figures measure(void (*fn)())
{
    Figures r{};
    set_sound();
    setenv("SONIVEX_UNDO_MB", "0", 1);
    undo_clear();
    double start = cpu_seconds();
    fn();
    double bare = cpu_seconds() - start;
    unsetenv("SONIVEX_UNDO_MB");

    set_sound();
    undo_clear();
    malloc_trim(0);
    double resident = status_mb("VmRSS:");
    reset_peak();
    start = cpu_seconds();
    fn();
    r.command_s = cpu_seconds() - start - bare;
    r.peak_extra_mb = status_mb("VmHWM:") - resident;
    r.held_mb = double(undo_held_bytes()) / MB;
    start = cpu_seconds();
    undo_step();
    r.undo_s = cpu_seconds() - start;
    start = cpu_seconds();
    redo_step();
    r.redo_s = cpu_seconds() - start;
    undo_clear();
    return r;
}

}  // namespace

#ifdef SONIVEX_HAVE_BENCHMARK

// One round each: the figures are of one command on one sound. The time
// is what undo adds to the command.
void run(benchmark::State &state, void (*fn)(), int32_t sound)
{
    size = sound;
    Figures f{};
    for (auto _ : state) {
        f = measure(fn);
        state.SetIterationTime(f.command_s > 0 ? f.command_s : 0);
    }
    state.counters["held_MB"] = f.held_mb;
    state.counters["peak_extra_MB"] = f.peak_extra_mb;
    state.counters["undo_ms"] = f.undo_s * 1000;
    state.counters["redo_ms"] = f.redo_s * 1000;
}

static const int registered = [] {
    for (int32_t sound : SIZES)
        for (const Command &c : commands)
            benchmark::RegisterBenchmark(
                (std::string(c.name) + "/" + std::to_string(sound / MB) + "MB").c_str(), run, c.fn, sound)
                ->UseManualTime()
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
    return 0;
}();

#else

int main()
{
    std::printf("%-9s %6s %10s %9s %14s %9s %9s\n", "command", "sound", "added ms", "held MB",
                "peak extra MB", "undo ms", "redo ms");
    for (int32_t sound : SIZES) {
        size = sound;
        for (const Command &c : commands) {
            Figures f = measure(c.fn);
            std::printf("%-9s %4d MB %10.1f %9.1f %14.1f %9.1f %9.1f\n", c.name, sound / MB,
                        f.command_s * 1000, f.held_mb, f.peak_extra_mb, f.undo_s * 1000, f.redo_s * 1000);
        }
    }
    return 0;
}

#endif
