// The waveform graph: the view as one polyline point per pixel column, the
// two dotted XOR block marks over it, the mapping between sample indexes and
// columns, the oscilloscope's frame beside it, and Zoom / Unzoom. Every
// drawing step is bracketed against the oscilloscope's interrupt-time
// points: suspended before, resumed after only while the scope is on.
#include "editor/screen/waveform.h"

#include <cstdio>

#include "editor/config/config_block.h"
#include "editor/editing_state.h"
#include "editor/screen/main_loop.h"
#include "editor/screen/status_fields.h"
#include "platform/screen/graphics.h"
#include "sound/scope.h"

int16_t graph_right = 378;
int16_t graph_bottom = GRAPH_TOP + 255;
int16_t graph_centre = GRAPH_TOP + 127;
int16_t graph_shift = 0;

int16_t scope_left = 380;
int16_t scope_bottom = SCOPE_TOP + (255 >> 1);
int16_t scope_mode = 1;
int16_t scope_x_scale = 1;
int16_t scope_colour = 15;
int16_t scope_background = 0;
uint16_t scope_on = 1;

namespace {

constexpr uint16_t START_PATTERN = 0x5555;
constexpr uint16_t END_PATTERN = 0xAAAA;
constexpr int MARK_COLOUR = 11;
constexpr int FRAME_COLOUR = 12;
constexpr int STRIP_COLOUR = 8;
constexpr int STRIP_BOTTOM = 348;
constexpr int START_FIELD_X = 24;
constexpr int END_FIELD_X = 288;

void print_index(int x, int32_t index)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08ld", long(index));
    print_field(x, STATUS_Y, 7, text);
}

// A dotted mark from graph top to graph bottom; XOR, so drawing it again
// takes it away.
void draw_mark(int16_t column, uint16_t pattern)
{
    graph_set_write_mode(GRAPH_XOR);
    graph_set_colour(MARK_COLOUR);
    graph_set_line_pattern(pattern);
    graph_line(column, GRAPH_TOP, column, graph_bottom);
    graph_set_line_pattern(0xFFFF);
    graph_set_write_mode(GRAPH_COPY);
}

// One point per column, the samples taken at evenly spread indexes: the
// step per column is precomputed and the remainder spread Bresenham-style,
// so the index never passes last before the right edge and a view shorter
// than the graph (step 0) holds each sample over several columns. No
// samples at all (last <= first) leave the flat centre line.
void draw_polyline(int32_t first, int32_t last)
{
    graph_set_colour(config.graph_colour);
    if (last <= first) {
        graph_line(GRAPH_LEFT, graph_centre, graph_right, graph_centre);
        return;
    }
    int32_t width = graph_right - GRAPH_LEFT + 1;
    int32_t span = last - first;
    int32_t step = span / width;
    int32_t rest = span % width;
    int32_t error = width;
    const uint8_t *p = sample_buffer + first;
    int pen_x = GRAPH_LEFT, pen_y = graph_centre;
    for (int x = GRAPH_LEFT; x <= graph_right && first <= last; x++) {
        int y = graph_centre - ((int(*p) - 128) >> graph_shift);
        graph_line(pen_x, pen_y, x, y);
        pen_x = x;
        pen_y = y;
        p += step;
        first += step;
        error -= rest;
        if (error < 0) {
            error += width;
            p++;
            first++;
        }
    }
}

}  // namespace

// 64-bit products: a long view times the graph width does not fit in 32
// bits; for every view that does, the result is the 32-bit one. An empty
// sound's view (length 0) puts everything on the left edge.
int16_t index_to_column(int32_t index)
{
    if (view_length <= 0)
        return GRAPH_LEFT;
    int64_t offset = int64_t(index - view_start) * (graph_right - GRAPH_LEFT) / view_length;
    return int16_t(GRAPH_LEFT + offset);
}

int32_t column_to_index(int16_t column)
{
    return int32_t(view_start + int64_t(column - GRAPH_LEFT) * view_length / (graph_right - GRAPH_LEFT));
}

void draw_waveform(int32_t first, int32_t last)
{
    scope_suspend();
    graph_set_write_mode(GRAPH_COPY);
    graph_set_line_pattern(0xFFFF);
    graph_set_fill_colour(STRIP_COLOUR);
    graph_bar(GRAPH_LEFT - 1, graph_bottom + 2, graph_right + 1, STRIP_BOTTOM);
    graph_set_colour(FRAME_COLOUR);
    if (scope_on)
        graph_line(scope_left - 1, SCOPE_TOP - 1, scope_left - 1, scope_bottom + 1);
    graph_rectangle(GRAPH_LEFT - 1, GRAPH_TOP - 1, graph_right + 1, graph_bottom + 1);
    graph_set_fill_colour(0);
    graph_bar(GRAPH_LEFT, GRAPH_TOP, graph_right, graph_bottom);

    draw_polyline(first, last);

    draw_mark(index_to_column(block_start), START_PATTERN);
    draw_mark(index_to_column(block_end), END_PATTERN);
    bar_hidden = 1;
    drawing_done();
    print_index(START_FIELD_X, block_start);  // a drawing step of its own
    print_index(END_FIELD_X, block_end);
}

// A start mark pushed to or past the end mark, or an end mark pushed to or
// before the start mark, stays where it was.
void set_block_mark(int32_t index, int which)
{
    int field_x;
    uint16_t pattern;
    int32_t old;
    if (which == MARK_START) {
        field_x = START_FIELD_X;
        pattern = START_PATTERN;
        old = block_start;
        if (index < view_start)
            index = view_start;
        if (index < block_end)
            block_start = index;
        else
            index = old;
    } else {
        field_x = END_FIELD_X;
        pattern = END_PATTERN;
        old = block_end;
        if (index > view_start + view_length)
            index = view_start + view_length;
        if (index > block_start)
            block_end = index;
        else
            index = old;
    }
    if (index == old)
        return;
    scope_suspend();
    draw_mark(index_to_column(old), pattern);
    draw_mark(index_to_column(index), pattern);
    drawing_done();
    print_index(field_x, index);
}

void draw_scope_frame()
{
    scope_suspend();
    graph_set_write_mode(GRAPH_COPY);
    graph_set_line_pattern(0xFFFF);
    graph_set_fill_colour(scope_background);
    graph_bar(scope_left, SCOPE_TOP, SCOPE_RIGHT, scope_bottom);
    graph_set_fill_colour(STRIP_COLOUR);
    graph_bar(scope_left - 1, scope_bottom + 1, SCOPE_RIGHT + 1, STRIP_BOTTOM);
    graph_set_colour(FRAME_COLOUR);
    graph_rectangle(scope_left - 1, SCOPE_TOP - 1, SCOPE_RIGHT + 1, scope_bottom + 1);
    graph_line(graph_right + 1, GRAPH_TOP - 1, graph_right + 1, graph_bottom + 1);
    scope_reset_trace(1);
    drawing_done();
}

void apply_scope_setup()
{
    scope_suspend();
    scope_setup(scope_left, SCOPE_RIGHT, scope_bottom, scope_mode, scope_x_scale, scope_colour,
                scope_background);
    drawing_done();
}

uint16_t zoom_to_block()
{
    view_length = block_end - block_start;
    view_start = block_start;
    draw_waveform(view_start, view_start + view_length);
    return 0;
}

uint16_t unzoom()
{
    view_length = sample_length;
    view_start = 0;
    draw_waveform(0, sample_length);
    return 0;
}
