// The stretches decoded side by side against sample-by-sample limiting, on
// differences shaped to take each way of joining them: leads that meet the
// true samples (noise), stretches moved by the difference of their starts
// (quiet sounds), stretches redone until they meet their guesses (sounds
// that reach a limit now and then), at lengths around the stretch sizes.
#include "tools/unkombu/kombu_format.h"
#include "tools/unkombu/kombu_lanes.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

TEST(KombuLanes, MatchLimitingSampleBySample)
{
    if (!kombu_lanes_available())
        GTEST_SKIP() << "no AVX2";
    std::mt19937 rng(4711);
    auto uniform = [&rng](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
    struct Shape {
        const char *what;
        int (*next)(decltype(uniform) &, size_t);
    };
    // clang-format off
    const Shape shapes[] = {
        {"noise", [](decltype(uniform) &u, size_t) { return u(-64, 63); }},
        {"quiet swing", [](decltype(uniform) &u, size_t k) { return (k / 5 % 2 ? -1 : 1) * u(0, 6); }},
        {"drift into the limits", [](decltype(uniform) &u, size_t k) { return (k / 700 % 2 ? -1 : 1) * u(0, 2); }},
        {"rare bursts", [](decltype(uniform) &u, size_t k) { return k % 1300 < 6 ? u(-128, 127) : u(-3, 3); }},
        {"silence", [](decltype(uniform) &, size_t) { return 0; }},
    };
    // clang-format on
    const uint32_t lengths[] = {0, 1, 7, 9, 1023, 1024, 1031, 1056, 5000, 16000, 16031};
    for (const Shape &shape : shapes)
        for (uint32_t n : lengths)
            for (int start : {0, 100, 255}) {
                // The pads hold noise: it must never reach a sample.
                std::vector<int8_t> bytes(KOMBU_LANES_PAD + n + KOMBU_LANES_PAD);
                for (int8_t &b : bytes)
                    b = static_cast<int8_t>(uniform(-128, 127));
                int8_t *deltas = bytes.data() + KOMBU_LANES_PAD;
                std::vector<uint8_t> expected(n);
                int running = start;
                for (uint32_t k = 0; k < n; ++k) {
                    deltas[k] = static_cast<int8_t>(shape.next(uniform, k));
                    running = std::clamp(running + deltas[k], 0, 255);
                    expected[k] = static_cast<uint8_t>(running);
                }
                std::vector<uint8_t> out(n);
                int last = kombu_decode_lanes(deltas, n, start, out.data());
                EXPECT_TRUE(out == expected) << shape.what << ", " << n << " from " << start;
                EXPECT_EQ(last, running) << shape.what << ", " << n << " from " << start;
            }
}

}  // namespace
