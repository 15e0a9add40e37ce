// A loading fixture: a load area of SPACE usable bytes, the reserve and a
// guard after it, and a temporary directory for the files a test builds.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/editing_state.h"
#include "editor/files/sound_file_load.h"
#include "platform/core/machine.h"
#include "tests/editor/sonivex_run.h"

using Bytes = std::vector<uint8_t>;

constexpr uint8_t GUARD = 0x55;

class LoadFixture : public ::testing::Test {
protected:
    static constexpr int32_t SPACE = 4096;
    std::string dir;
    Bytes area;

    void SetUp() override
    {
        machine_power_on_for_test(MachineConfig{});
        dir = make_temp_dir();
        area.assign(SPACE + SAMPLE_RESERVE + 64, GUARD);
        mix_mode = 0;
        loaded_length = 0;
        file_rate = 0;
    }
    void TearDown() override
    {
        mix_mode = 0;
        std::filesystem::remove_all(dir);
    }
    std::string put(const char *name, const Bytes &bytes)
    {
        write_file(dir + "/" + name, bytes);
        return dir + "/" + name;
    }
    int load(const Bytes &bytes, int32_t space = SPACE, const char *name = "f")
    {
        return load_sound_file(put(name, bytes).c_str(), space, area.data());
    }
};
