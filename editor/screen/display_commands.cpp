// The Scope and Options menu commands: they reshape the oscilloscope and the
// graph beside it, or switch how playback shows and runs. Each keeps its
// menu item's check mark in step (a cleared mark disappears when the menu is
// next drawn) and returns 1, which closes the menu.
#include "editor/editing_state.h"
#include "editor/screen/menu.h"
#include "editor/screen/prompts.h"
#include "editor/screen/status_fields.h"
#include "editor/screen/waveform.h"
#include "sound/scope.h"

namespace {

void redraw_graph() { draw_waveform(view_start, view_start + view_length); }

// The new geometry and settings to the oscilloscope, a fresh frame; a scope
// that was off comes on with them.
void reshape_scope()
{
    scope_bottom = int16_t(SCOPE_TOP + (255 >> scope_mode));
    apply_scope_setup();
    if (scope_on)
        draw_scope_frame();
    else
        toggle_scope();
}

}  // namespace

// Off, the oscilloscope stays silent and gives its rectangle to the graph.
uint16_t toggle_scope()
{
    scope_on = uint16_t(1 - scope_on);
    scope_menu[SCOPE_ITEM_TOGGLE].mark = uint8_t(scope_on);
    if (scope_on) {
        graph_right = int16_t(scope_left - 2);
        draw_scope_frame();
    } else {
        scope_suspend();
        graph_right = SCOPE_RIGHT;
    }
    redraw_graph();
    return 1;
}

// Full, Half or Quarter Mode: the invoking item's index is the mode.
uint16_t set_scope_mode()
{
    scope_menu[SCOPE_ITEM_FULL + scope_mode].mark = 0;
    scope_mode = int16_t(menu_selection - SCOPE_ITEM_FULL);
    scope_menu[menu_selection].mark = 1;
    reshape_scope();
    return 1;
}

// 1:1, 2:1 or 3:1 X scale.
uint16_t set_scope_x_scale()
{
    scope_menu[SCOPE_ITEM_X1 - 1 + scope_x_scale].mark = 0;
    scope_x_scale = int16_t(menu_selection - SCOPE_ITEM_X1 + 1);
    scope_menu[menu_selection].mark = 1;
    reshape_scope();
    return 1;
}

// Narrow or wide oscilloscope; with the scope off it changes nothing.
uint16_t toggle_scope_size()
{
    if (!scope_on)
        return 1;
    scope_left = scope_left == 380 ? 508 : 380;
    graph_right = int16_t(scope_left - 2);
    apply_scope_setup();
    draw_scope_frame();
    redraw_graph();
    return 1;
}

uint16_t toggle_graph_size()
{
    graph_shift = int16_t(1 - graph_shift);
    graph_centre = int16_t(GRAPH_TOP + (127 >> graph_shift));
    graph_bottom = int16_t(GRAPH_TOP + (255 >> graph_shift));
    redraw_graph();
    return 1;
}

// Foreground playback cannot run on by itself: switching background off
// ends a pass that plays and switches Repeat off.
uint16_t toggle_background()
{
    if (background_mode) {
        stop_and_wait();
        if (repeat_on)
            toggle_repeat();
    }
    background_mode = uint16_t(1 - background_mode);
    options_menu[OPTIONS_ITEM_BACKGROUND].mark = uint8_t(background_mode);
    return 1;
}

// A bar on the screen is taken away by the main loop's tracking.
uint16_t toggle_play_bar()
{
    play_bar_on = uint16_t(1 - play_bar_on);
    options_menu[OPTIONS_ITEM_PLAY_BAR].mark = uint8_t(play_bar_on);
    return 1;
}
