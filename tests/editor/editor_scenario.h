// Driving the editor in-process as a user does: a test machine with the
// graphics screen, a small known sound in the editing state, and a
// timeline of key presses, mouse moves and clicks, and checks that the
// virtual clock delivers while the editor runs. Pixels are read back from
// display memory.
//
//     TEST_F(EditorScenario, ...) {
//         key('F');                       // opens the File menu
//         check([] { EXPECT_EQ(pixel(x, y), 4); });
//         key(KEY_ESC);
//         run_editor();                   // main_loop from its start, then File > Exit
//     }
//
// Events fire one gap apart (50 ms of virtual time by default) while the
// editor waits in its halt, so a check sees the screen between inputs.
// run_editor() runs main_loop once, from the start screen until the
// timeline is over, then ends it as a break would. open_editor() draws the
// start screen and returns; run_input() then feeds the timeline through
// wait_input_event alone (no playback), and run(body) feeds it while body
// runs (a dialogue called directly); both can be called again.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "editor/config/config_block.h"
#include "editor/playback/device_select.h"
#include "editor/editing_state.h"
#include "editor/screen/main_loop.h"
#include "editor/screen/menu.h"
#include "editor/screen/prompts.h"
#include "editor/screen/title_frame.h"
#include "editor/screen/mouse.h"
#include "editor/screen/status_fields.h"
#include "editor/screen/waveform.h"
#include "editor/files/unsaved_changes.h"
#include "platform/bios/bios.h"
#include "platform/chips/kbc.h"
#include "platform/core/cpu.h"
#include "platform/core/machine.h"
#include "platform/core/vtime.h"
#include "platform/drivers/mouse_driver.h"
#include "platform/screen/font8x8.h"
#include "platform/screen/graphics.h"
#include "sound/output_module.h"
#include "tests/editor/sonivex_run.h"
#include "tests/editor/waveform_fixture.h"

// Set-1 scan codes of keys without a character.
enum : uint8_t {
    KEY_ESC = 0x01,
    KEY_BACKSPACE = 0x0E,
    KEY_TAB = 0x0F,
    KEY_ENTER = 0x1C,
    KEY_SPACE = 0x39,
    KEY_F1 = 0x3B,
    KEY_F2 = 0x3C,
    KEY_F3 = 0x3D,
    KEY_F4 = 0x3E,
    KEY_HOME = 0x47,
    KEY_UP = 0x48,
    KEY_LEFT = 0x4B,
    KEY_RIGHT = 0x4D,
    KEY_END = 0x4F,
    KEY_DOWN = 0x50,
    KEY_DEL = 0x53,
};
enum : uint8_t { BUTTON_LEFT = 1, BUTTON_RIGHT = 2 };

constexpr vclock MS = PIT_HZ / 1000;

// The settings and menus as the program starts with them.
inline const ConfigBlock scenario_config_defaults = config;

struct ScenarioMenuMarks {
    menu_item *menu;
    std::vector<uint8_t> marks;
};
inline std::vector<ScenarioMenuMarks> scenario_menu_marks_at_start()
{
    std::vector<ScenarioMenuMarks> all;
    for (menu_item *m : {top_menu, file_menu, sound_menu, scope_menu, block_menu, options_menu, about_menu,
                         yes_no_menu, rate_menu}) {
        ScenarioMenuMarks s{m, {}};
        for (int i = 0; m[i].label; i++)
            s.marks.push_back(m[i].mark);
        all.push_back(s);
    }
    return all;
}
inline const std::vector<ScenarioMenuMarks> scenario_menu_marks = scenario_menu_marks_at_start();

// The timeline: actions at virtual times, fired by one timer slot.
struct ScenarioEvent {
    vclock at;
    std::function<void()> act;
};
inline std::vector<ScenarioEvent> scenario_events;
inline size_t scenario_next = 0;
inline int scenario_slot = -1;
inline bool scenario_quit = false;  // the timeline ended the run

inline void scenario_fire()
{
    while (scenario_next < scenario_events.size() && scenario_events[scenario_next].at <= vtime_now()) {
        // The action may add events (none do today); index, not iterator.
        std::function<void()> act = scenario_events[scenario_next++].act;
        act();
    }
    if (scenario_next < scenario_events.size())
        vtimer_set(scenario_slot, scenario_events[scenario_next].at);
}

// Reads the screen: the colour index at (x, y).
inline int pixel(int x, int y) { return graph_get_pixel(x, y); }

// True when every pixel of the text's glyphs drawn at (x, y) has the colour.
inline bool text_in_colour(int x, int y, const char *text, int colour)
{
    for (int i = 0; text[i]; i++) {
        const uint8_t *glyph = font8x8_glyph(uint8_t(text[i]));
        for (int row = 0; row < 8; row++)
            for (int col = 0; col < 8; col++)
                if ((glyph[row] & (0x80 >> col)) && pixel(x + 8 * i + col, y + row) != colour)
                    return false;
    }
    return true;
}

// How many pixels of the rectangle (inclusive) have the colour.
inline int count_colour(int left, int top, int right, int bottom, int colour)
{
    int n = 0;
    for (int y = top; y <= bottom; y++)
        for (int x = left; x <= right; x++)
            n += pixel(x, y) == colour;
    return n;
}

class EditorScenario : public ::testing::Test {
protected:
    void SetUp() override { power_on(MachineConfig{}); }

    void TearDown() override
    {
        stop_and_wait();
        if (current_device >= 0)
            close_device(current_device);
        free_sample_buffer();
        quit_requested = 0;
        scenario_events.clear();
    }

    // A fresh machine and editor: default settings and menus, the graphics
    // screen open and cleared, the known sound loaded.
    void power_on(const MachineConfig &cfg)
    {
        machine_power_on_for_test(cfg);
        sound_module_reset();
        config = scenario_config_defaults;
        for (const ScenarioMenuMarks &s : scenario_menu_marks)
            for (size_t i = 0; i < s.marks.size(); i++)
                s.menu[i].mark = s.marks[i];
        current_menu = top_menu;
        menu_selection = 0;
        increment = 1000;
        bar_hidden = 1;
        bar_column = 0;
        mouse_state = 0;
        mouse_repeat_delay = 6;
        current_device = -1;
        dma_active = 0;
        quit_requested = 0;
        display_at_start();
        ASSERT_EQ(graph_open(), GRAPH_OK);
        draw_frame();
        free_sample_buffer();
        ASSERT_EQ(allocate_sample_buffer(), 0);
        load_sound(known_sound(2000));
        scenario_events.clear();
        scenario_next = 0;
        scenario_quit = false;
        scenario_slot = vtimer_new(scenario_fire);
        cursor = 0;
    }

    // A triangle wave between 0 and 255, 64 samples a period.
    static std::vector<uint8_t> known_sound(int32_t n)
    {
        std::vector<uint8_t> s(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; i++) {
            int32_t phase = i % 64;
            s[size_t(i)] = uint8_t(phase < 32 ? phase * 8 : 255 - (phase - 32) * 8);
        }
        return s;
    }

    // The sound in the buffer as the editor holds it after loading.
    void load_sound(const std::vector<uint8_t> &samples, uint16_t rate = 11000)
    {
        ASSERT_LE(int32_t(samples.size()), buffer_capacity);
        if (!samples.empty())
            std::memcpy(sample_buffer, samples.data(), samples.size());
        sample_length = loaded_length = view_length = block_end = int32_t(samples.size());
        block_start = view_start = 0;
        sample_rate = rate;
        note_sound_clean();
    }

    // Timeline, as offsets from the start of the next run. Each input goes
    // one gap after the previous event.
    void at_next(std::function<void()> act, vclock gap = GAP)
    {
        cursor += gap;
        scenario_events.push_back({cursor, std::move(act)});
    }
    void key(uint8_t scan, bool shift = false, bool ctrl = false, bool extended = false)
    {
        at_next([=] { kbc_press(scan, shift, ctrl, extended); });
    }
    // A grey key (arrows, Home, End, Del) as the BIOS gives it: 0, then its scan code.
    void key_extended(uint8_t scan) { key(scan, false, false, true); }
    // A character as typed (letters, digits, punctuation, Enter, Esc...).
    void type(const char *text)
    {
        for (const char *c = text; *c; c++) {
            char ch = *c;
            at_next([ch] { kbc_type_char(uint8_t(ch)); });
        }
    }
    void move(int x, int y)
    {
        at_next([=] { mouse_host_move(x, y); });
    }
    // Press and release at (x, y); held for `hold` of virtual time.
    void click(int x, int y, uint8_t buttons = BUTTON_LEFT, vclock hold = 5 * MS)
    {
        at_next([=] {
            mouse_host_move(x, y);
            mouse_host_buttons(buttons);
        });
        at_next([] { mouse_host_buttons(0); }, hold);
    }
    void wait(vclock time) { cursor += time; }
    // A check between inputs, while the editor waits.
    void check(std::function<void()> fn) { at_next(std::move(fn)); }

    // main_loop from its start screen until the timeline is over, when the
    // run ends as a break ends it. True when the editor ended by itself
    // first (File > Exit answered Yes).
    bool run_editor()
    {
        end_timeline();
        main_loop();
        return finish_timeline();
    }
    // The start screen alone.
    void open_editor()
    {
        quit_requested = 1;
        main_loop();
        quit_requested = 0;
    }
    // The timeline through wait_input_event (no playback) until it is over.
    void run_input()
    {
        end_timeline();
        while (!quit_requested)
            wait_input_event();
        finish_timeline();
    }
    // The timeline while body runs (a dialogue called directly), and on to
    // its end.
    void run(const std::function<void()> &body)
    {
        end_timeline();
        body();
        finish_timeline();
    }

    static constexpr vclock GAP = 50 * MS;
    static constexpr vclock START_DELAY = 300 * MS;
    vclock cursor = 0;

private:
    // Offsets become times from now on.
    void end_timeline()
    {
        vclock base = vtime_now() + START_DELAY;
        for (size_t i = scenario_next; i < scenario_events.size(); i++)
            scenario_events[i].at += base;
        scenario_events.push_back({base + cursor + GAP, [] {
                                       scenario_quit = true;
                                       quit_requested = 1;
                                   }});
        vtimer_set(scenario_slot, scenario_events[scenario_next].at);
    }
    bool finish_timeline()
    {
        bool ended_by_itself = !scenario_quit;
        while (!scenario_quit)
            cpu_halt();
        quit_requested = 0;
        scenario_quit = false;
        scenario_events.clear();
        scenario_next = 0;
        cursor = 0;
        return ended_by_itself;
    }
};

// A scenario whose current directory is a fresh folder, removed afterwards:
// the editor's file commands work there.
class EditorInFolder : public EditorScenario {
protected:
    std::string dir, old_cwd;

    void SetUp() override
    {
        EditorScenario::SetUp();
        old_cwd = std::filesystem::current_path();
        dir = make_temp_dir();
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override
    {
        EXPECT_EQ(chdir(old_cwd.c_str()), 0);
        std::filesystem::remove_all(dir);
        EditorScenario::TearDown();
    }
};
