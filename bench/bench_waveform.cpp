// The waveform graph costs one segment per column whatever the view: a
// 16 MB view against a 1 KB view through draw_waveform (full graph, marks
// and index fields), on the screen of a test machine.
#include <chrono>
#include <cstdio>
#include <vector>

#include "editor/config/config_block.h"
#include "editor/editing_state.h"
#include "editor/screen/waveform.h"
#include "platform/core/machine.h"
#include "platform/screen/graphics.h"

#ifdef SONIVEX_HAVE_BENCHMARK
#include <benchmark/benchmark.h>
#endif

namespace {

constexpr int32_t SMALL = 1 << 10;
constexpr int32_t LARGE = 1 << 24;

std::vector<uint8_t> &sound()
{
    static std::vector<uint8_t> s = [] {
        machine_power_on_for_test(MachineConfig{});
        graph_open();
        std::vector<uint8_t> v(LARGE + SAMPLE_RESERVE);
        // Noise: both views draw columns of the same character, so what
        // differs is only how far apart the drawn samples lie.
        uint64_t x = 88172645463325252u;
        for (uint8_t &b : v) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            b = uint8_t(x >> 32);
        }
        return v;
    }();
    return s;
}

void draw_view(int32_t length)
{
    sample_buffer = sound().data();
    sample_length = view_length = block_end = length;
    view_start = block_start = 0;
    draw_waveform(0, length);
}

}  // namespace

#ifdef SONIVEX_HAVE_BENCHMARK

template <int32_t LENGTH> void run(benchmark::State &state)
{
    for (auto _ : state)
        draw_view(LENGTH);
}
BENCHMARK(run<SMALL>)->Name("DrawWaveform_1KB_view");
BENCHMARK(run<LARGE>)->Name("DrawWaveform_16MB_view");

#else

int main()
{
    auto time = [](int32_t length) {
        const int rounds = 500;
        draw_view(length);
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < rounds; i++)
            draw_view(length);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
    };
    double small = time(SMALL), large = time(LARGE);
    std::printf("1 KB view  %8.1f us\n16 MB view %8.1f us\nratio      %8.2f\n", small * 1e6, large * 1e6,
                large / small);
    return 0;
}

#endif
