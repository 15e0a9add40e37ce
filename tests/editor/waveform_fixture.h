// Test helper: a fresh machine with the graphics screen open, the graph and
// oscilloscope at their start geometry, and a sound of the test's choosing
// loaded as the whole view and block.
#pragma once
#include <gtest/gtest.h>
#include <cstdint>
#include <vector>

#include "editor/config/config_block.h"
#include "editor/editing_state.h"
#include "editor/screen/menu.h"
#include "editor/screen/status_fields.h"
#include "editor/screen/waveform.h"
#include "platform/chips/ega.h"
#include "platform/core/cpu.h"
#include "platform/core/machine.h"
#include "platform/screen/graphics.h"
#include "sound/output_module.h"
#include "sound/scope.h"

constexpr int GREEN = 2;  // the configured graph colour

// The geometry, settings and check marks as the program starts with
// them; tests leave them so for the tests after them.
inline void display_at_start()
{
    graph_right = 378;
    graph_bottom = 346;
    graph_centre = 218;
    graph_shift = 0;
    scope_left = 380;
    scope_bottom = 218;
    scope_mode = 1;
    scope_x_scale = 1;
    scope_colour = 15;
    scope_background = 0;
    scope_on = 1;
    for (int i = 0; scope_menu[i].label; i++)
        scope_menu[i].mark = i == SCOPE_ITEM_HALF || i == SCOPE_ITEM_TOGGLE || i == SCOPE_ITEM_X1;
    background_mode = 1;
    play_bar_on = 1;
    repeat_on = 0;
    options_menu[OPTIONS_ITEM_BACKGROUND].mark = 1;
    options_menu[OPTIONS_ITEM_PLAY_BAR].mark = 1;
}

class GraphScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        machine_power_on_for_test(MachineConfig{});
        ASSERT_EQ(graph_open(), GRAPH_OK);
        sound_module_reset();
        config.graph_colour = GREEN;
        display_at_start();
        load(std::vector<uint8_t>(1000, 128));
    }

    void TearDown() override
    {
        // A pass left running would outlive this machine's timer handler.
        if (playback_state() != PLAY_IDLE)
            stop_playback();
        while (playback_state() != PLAY_IDLE)
            cpu_halt();
        display_at_start();
        graph_close();
        sample_buffer = nullptr;
    }

    // The sound as the whole view and block (reserve bytes after it as in
    // the editor's buffer).
    void load(const std::vector<uint8_t> &samples)
    {
        storage = samples;
        storage.resize(samples.size() + SAMPLE_RESERVE, 128);
        sample_buffer = storage.data();
        sample_length = int32_t(samples.size());
        view_start = block_start = 0;
        view_length = block_end = sample_length;
    }

    // The start screen of the graph and oscilloscope, as the main loop draws it.
    void draw_start_screen()
    {
        apply_scope_setup();
        draw_scope_frame();
        draw_waveform(view_start, view_start + view_length);
    }

    static std::vector<uint8_t> screen() { return {ega_shadow(), ega_shadow() + SCREEN_W * SCREEN_H}; }

    std::vector<uint8_t> storage;
};
