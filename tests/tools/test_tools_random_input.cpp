// Bounded random-input runs of the KOMBU decoder and the settings-record
// search, checked against plain reference versions (and, in a sanitizer
// build, for every out-of-bounds access).
#include "kombu_fixture.h"
#include "record_search.h"
#include "tools/sonicfg/config_record.h"
#include "tools/unkombu/kombu_format.h"
#include "tools/unkombu/kombu_lanes.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>

namespace {

// Bit-by-bit decoding straight from the format's description.
Unpacked reference_unpack(int mode, uint32_t count, const std::string &data)
{
    // Without a first byte there is nothing to start from, and no sample is produced.
    if (data.empty())
        return {UNPACK_NO_FIRST_SAMPLE, "", 0};
    // The first data byte goes out unchanged and starts the running level. produced counts only
    // the decoded samples after it.
    Unpacked u{UNPACK_DONE, data.substr(0, 1), 0};
    int running = static_cast<uint8_t>(data[0]);
    const std::string codes = data.substr(1);
    // Codes are read in chunks of 2000 × mode bytes, which is 16000 whole codes per full chunk,
    // and each chunk starts at its own bit 0. Mode 0 gives a chunk of 0, so the loop never runs
    // and the result is DONE with only the first byte.
    const size_t chunk = 2000 * static_cast<size_t>(mode);
    for (size_t start = 0; chunk > 0 && start < codes.size(); start += chunk) {
        size_t n = std::min(chunk, codes.size() - start);
        // A code starts at every bit below 8 × n. In a short last chunk, bits past its end read as
        // 0. Example: with mode 3 and n = 1, codes start at bits 0, 3 and 6, and the third takes
        // bit 8 as 0.
        for (size_t k = 0; k * mode < 8 * n && u.produced < count; ++k) {
            // Mode 8 fails only once a code is about to be decoded. With no code bytes it still
            // ends as DONE.
            if (mode > 7)
                return {UNPACK_MODE_UNKNOWN, "", u.produced};
            unsigned code = 0;
            // Bit b of a code is the bit at k × mode + b, counted from the least significant bit
            // of each byte.
            for (int b = 0; b < mode; ++b) {
                size_t bit = k * mode + b;
                if (bit / 8 < n && (codes[start + bit / 8] >> (bit % 8) & 1))
                    code |= 1u << b;
            }
            // Each delta moves the running level, which is held within 0 to 255.
            running = std::clamp(running + decode_delta(code, mode), 0, 255);
            u.output += static_cast<char>(running);
            ++u.produced;
        }
    }
    return u;
}

// Random files of every mode, count and length.
void expect_random_files_match_the_reference()
{
    // A fixed seed makes a failing round repeat with the same number.
    std::mt19937 rng(20240601);
    for (int round = 0; round < 300; ++round) {
        // Modes 0 through 8 include both edge modes.
        int mode = static_cast<int>(rng() % 9);
        uint32_t count;
        // Counts are small, all ones (so decoding runs until the data ends), or up to 60000.
        switch (rng() % 4) {
        case 0: count = rng() % 64; break;
        case 1: count = 0xFFFFFFFFu; break;
        default: count = rng() % 60000; break;
        }
        // One length in four is under 40 bytes. The rest reach 45000, which is past several chunks
        // for the small modes.
        size_t length = rng() % 4 == 0 ? rng() % 40 : rng() % 45000;
        std::string data(length, '\0');
        for (char &c : data)
            c = static_cast<char>(rng());
        Unpacked got = unpack_in_memory(kombu_header(mode, count) + data);
        Unpacked want = reference_unpack(mode, count, data);
        ASSERT_EQ(got.status, want.status) << "round " << round;
        ASSERT_TRUE(got.output == want.output) << "round " << round << " mode " << mode;
        ASSERT_EQ(got.produced, want.produced) << "round " << round;
    }
}

TEST(ToolsRandomInput, KombuDecoderMatchesTheReference) { expect_random_files_match_the_reference(); }

// The same where the processor has no AVX2.
TEST(ToolsRandomInput, KombuDecoderWithoutStretchesMatchesTheReference)
{
    // This runs without the lane path. If an ASSERT fails, it returns only from the helper, so the
    // flag is still set back below for later tests.
    kombu_try_lanes = false;
    expect_random_files_match_the_reference();
    kombu_try_lanes = true;
}

TEST(ToolsRandomInput, KombuHeaderTakesAnyBytes)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 1000; ++round) {
        uint8_t raw[KOMBU_HEADER_SIZE];
        for (uint8_t &b : raw)
            b = static_cast<uint8_t>(rng());
        // Every second round gets the 8-byte signature, so the header read succeeds more often and
        // its checks are reached.
        if (round % 2)
            memcpy(raw, "KOMBU  \x1A", 8);
        KombuHeader h;
        if (kombu_read_header(raw, &h)) {
            // Whatever the bytes, the name read is at most 14 characters long.
            EXPECT_LE(strlen(h.name), 14u);
            // kombu_chunk_fits holds exactly for modes 0 to 8.
            EXPECT_EQ(kombu_chunk_fits(h.mode), h.mode >= 0 && h.mode <= 8);
        }
    }
}

TEST(ToolsRandomInput, RecordSearchFindsTheOneMarkerAnywhere)
{
    std::mt19937 rng(99);
    // Letters of the marker make partial matches frequent.
    const std::string alphabet = "Data.ConfigArex";  // near misses are frequent
    for (int round = 0; round < 400; ++round) {
        // Sizes reach 5000 in the first 300 rounds and 30000 after them. One size in eight is
        // under 20 bytes.
        size_t size = rng() % 8 == 0 ? rng() % 20 : rng() % (round < 300 ? 5000 : 30000);
        std::string file(size, '\0');
        for (char &c : file)
            c = alphabet[rng() % alphabet.size()];
        if (size >= CONFIG_MARKER_LENGTH && rng() % 4 != 0)
            file.replace(rng() % (size - CONFIG_MARKER_LENGTH + 1), CONFIG_MARKER_LENGTH, CONFIG_MARKER);
        if (rng() % 4 == 0)  // a marker cut off by the end of the file
            file += std::string(CONFIG_MARKER).substr(0, rng() % CONFIG_MARKER_LENGTH);
        std::vector<long> markers;
        // Searching again from at + 1 also catches markers that overlap.
        for (size_t at = file.find(CONFIG_MARKER); at != std::string::npos;
             at = file.find(CONFIG_MARKER, at + 1))
            markers.push_back(static_cast<long>(at));
        long found = search_bytes(file);
        // With several markers, which one is returned depends on the windows, so any of them is
        // accepted.
        if (markers.empty())
            EXPECT_EQ(found, -1) << "round " << round;
        else if (markers.size() == 1)
            EXPECT_EQ(found, markers[0]) << "round " << round;
        else
            EXPECT_NE(std::find(markers.begin(), markers.end(), found), markers.end()) << "round " << round;
    }
}

}  // namespace
