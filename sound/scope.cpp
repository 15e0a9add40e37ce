// The oscilloscope trace. Points are toggled in EGA memory with the graphics
// controller set to XOR the set/reset colour into all four planes, so a
// read-modify-write of a byte under a one-bit mask flips one pixel. Each
// column keeps the offset of the pixel it shows, so a new point erases the
// old one in the same two memory touches and the trace never blanks.
#include "sound/scope.h"
#include "platform/chips/ega.h"
#include "platform/core/memory.h"
#include "platform/core/ports.h"

ScopeState scope;

namespace {

void gc_write(uint8_t index, uint8_t value) { outport(EGA_GC_PORT, uint16_t(index | (value << 8))); }

void toggle(uint16_t off) { pokeb(EGA_SEG, off, peekb(EGA_SEG, off)); }

uint16_t point_offset(uint16_t column, int rows_up)
{
    return uint16_t(scope.bottom_offset + (scope.x_left + column) / 8 - rows_up * EGA_ROW_BYTES);
}

void select_column_bit(uint16_t column) { gc_write(8, uint8_t(0x80 >> ((scope.x_left + column) & 7))); }

// Erases the column's old point and draws the new one.
void plot(uint16_t column, int rows_up)
{
    select_column_bit(column);
    toggle(scope.trace_history[column]);
    uint16_t off = point_offset(column, rows_up);
    scope.trace_history[column] = off;
    toggle(off);
}

void xor_mode_on()
{
    gc_write(0, scope.xor_colour);
    gc_write(1, 0x0F);
    gc_write(3, 0x18);  // XOR, no rotation
}

void plain_mode()
{
    gc_write(0, 0);
    gc_write(1, 0);
    gc_write(3, 0);
    gc_write(8, 0xFF);
}

void next_point(uint8_t sample)
{
    if (--scope.scale_countdown > 0)
        return;
    scope.scale_countdown = int8_t(scope.x_scale);
    plot(scope.scope_column, sample >> scope.shift);
    if (++scope.scope_column > scope.width)
        scope.scope_column = 0;
}

}  // namespace

void scope_setup(int x_left, int x_right, int bottom_row, int shift, int x_scale, int trace_colour,
                 int background_colour)
{
    scope.x_left = uint16_t(x_left);
    scope.width = uint16_t(x_right - x_left);
    scope.bottom_offset = uint16_t(bottom_row * EGA_ROW_BYTES);
    scope.shift = uint8_t(shift);
    scope.x_scale = uint8_t(x_scale);
    scope.xor_colour = uint8_t((trace_colour ^ background_colour) & 0x0F);
    scope.scope_column = 0;
    scope_reset_trace(1);
}

void scope_reset_trace(int fresh)
{
    xor_mode_on();
    int rest = 255 >> (scope.shift + 1);
    for (uint16_t c = 0; c <= scope.width; c++) {
        if (fresh) {
            select_column_bit(c);
            uint16_t off = point_offset(c, rest);
            scope.trace_history[c] = off;
            toggle(off);
        } else {
            plot(c, rest);
        }
    }
    plain_mode();
    scope.scope_column = 0;
}

void scope_suspend()
{
    scope.enabled = 0;
    plain_mode();
}

void scope_resume()
{
    xor_mode_on();
    scope.enabled = 1;
}

void scope_plot(uint8_t sample) { next_point(sample); }

void oscilliscope_bk(uint16_t count, const uint8_t *samples)
{
    for (uint16_t i = 0; i < count; i++)
        next_point(samples[i]);
}
