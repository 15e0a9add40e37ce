// Painting the window from the EGA shadow. Each window pixel takes the
// screen pixel nearest its centre (sharp), or blends the four round it as a
// linear-filtered texture does (the monitor look), from rows that have the
// pointer combined on colour indices, as the driver does on the planes.
// Changes are found in the EGA's changed tiles; a changed screen pixel
// reaches the window pixels of the screen pixels next to it too (blending),
// so each area is painted one screen pixel wider all round.
#include "platform/screen/window_paint.h"
#include "platform/chips/ega.h"
#include "platform/drivers/mouse_driver.h"
#include "platform/screen/graphics.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Where one window column (or row) takes its picture: the screen pixel, and
// when blending the next one with its share in 1/256.
struct Tap {
    uint16_t first, second, share;
};
std::vector<Tap> x_taps, y_taps;
int taps_w = -1, taps_h = -1;
bool taps_blend;

// Where the pointer was painted last (w 0: nowhere), and the mouse state then.
ScreenRect painted_pointer;
uint32_t painted_mouse;

void make_taps(std::vector<Tap> &taps, int out, int in, bool blend)
{
    taps.resize(size_t(out));
    for (int d = 0; d < out; d++) {
        long centre = long(2 * d + 1) * in * 256 / (2L * out);   // in 1/256 screen pixels
        Tap t{};
        if (!blend) {
            t.first = t.second = uint16_t(centre >> 8);
        } else {
            long u = std::max(centre - 128, 0L);   // from the first pixel's centre
            t.first = uint16_t(u >> 8);
            t.second = uint16_t(std::min(int(u >> 8) + 1, in - 1));
            t.share = uint16_t(u & 255);
        }
        taps[size_t(d)] = t;
    }
}

void prepare_taps(const ScreenRect &l, bool blend)
{
    if (l.w == taps_w && l.h == taps_h && blend == taps_blend)
        return;
    make_taps(x_taps, l.w, SCREEN_W, blend);
    make_taps(y_taps, l.h, SCREEN_H, blend);
    taps_w = l.w;
    taps_h = l.h;
    taps_blend = blend;
}

// Screen row y as presented: display memory with the pointer over it.
const uint8_t *screen_row(const MousePointer *p, int y, uint8_t *scratch)
{
    const uint8_t *row = ega_shadow() + y * SCREEN_W;
    int r = p ? y - (p->y - p->hot_y) : -1;
    if (r < 0 || r >= 16)
        return row;
    std::memcpy(scratch, row, SCREEN_W);
    for (int c = 0; c < 16; c++) {
        int x = p->x - p->hot_x + c;
        if (x < 0 || x >= SCREEN_W)
            continue;
        uint16_t bit = uint16_t(0x8000 >> c);
        uint8_t v = scratch[x];
        if (!(p->screen_mask[r] & bit))
            v = 0;   // where the screen mask is 0 the pixel is cleared,
        if (p->cursor_mask[r] & bit)
            v ^= 0x0F;   // then a cursor mask bit inverts it
        scratch[x] = v;
    }
    return scratch;
}

uint32_t pixel(const PaintTarget &t, uint32_t r, uint32_t g, uint32_t b)
{
    return t.opaque | r << t.r_shift | g << t.g_shift | b << t.b_shift;
}

uint32_t channel(int colour, int shift) { return (ega_palette[colour] >> shift) & 0xFF; }

const MousePointer *pointer_now(MousePointer *p) { return mouse_pointer(p) ? p : nullptr; }

ScreenRect pointer_rect(const MousePointer *p)
{
    if (!p)
        return {0, 0, 0, 0};
    int x0 = std::max(p->x - p->hot_x, 0), y0 = std::max(p->y - p->hot_y, 0);
    int x1 = std::min(p->x - p->hot_x + 16, SCREEN_W), y1 = std::min(p->y - p->hot_y + 16, SCREEN_H);
    if (x0 >= x1 || y0 >= y1)
        return {0, 0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
}

ScreenRect unite(const ScreenRect &a, const ScreenRect &b)
{
    int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return {x0, y0, x1 - x0, y1 - y0};
}

// Paints the window pixels that show screen area `a` and returns them.
ScreenRect paint_area(const PaintTarget &t, const ScreenRect &l, bool blend, const MousePointer *p,
                      const ScreenRect &a)
{
    int sx0 = std::max(a.x - 1, 0), sy0 = std::max(a.y - 1, 0);
    int sx1 = std::min(a.x + a.w + 1, SCREEN_W), sy1 = std::min(a.y + a.h + 1, SCREEN_H);
    int x0 = std::max(l.x + int(long(sx0) * l.w / SCREEN_W), 0);
    int y0 = std::max(l.y + int(long(sy0) * l.h / SCREEN_H), 0);
    int x1 = std::min(l.x + int((long(sx1) * l.w + SCREEN_W - 1) / SCREEN_W), t.w);
    int y1 = std::min(l.y + int((long(sy1) * l.h + SCREEN_H - 1) / SCREEN_H), t.h);
    if (x0 >= x1 || y0 >= y1)
        return {0, 0, 0, 0};
    prepare_taps(l, blend);
    uint32_t colours[16];
    uint16_t red[16], green[16], blue[16];
    for (int i = 0; i < 16; i++) {
        red[i] = uint16_t(channel(i, 16));
        green[i] = uint16_t(channel(i, 8));
        blue[i] = uint16_t(channel(i, 0));
        colours[i] = pixel(t, red[i], green[i], blue[i]);
    }
    const Tap *xt = x_taps.data();
    uint8_t scratch0[SCREEN_W], scratch1[SCREEN_W];
    for (int y = y0; y < y1; y++) {
        const Tap &yt = y_taps[size_t(y - l.y)];
        uint32_t *out = t.pixels + long(y) * t.pitch;
        if (!blend && y > y0 && yt.first == y_taps[size_t(y - 1 - l.y)].first) {
            std::memcpy(out + x0, out - t.pitch + x0, size_t(x1 - x0) * 4);   // the same screen row again
            continue;
        }
        const uint8_t *top = screen_row(p, yt.first, scratch0);
        if (!blend) {
            for (int x = x0; x < x1; x++)
                out[x] = colours[top[xt[x - l.x].first]];
            continue;
        }
        const uint8_t *bottom = screen_row(p, yt.second, scratch1);
        uint32_t wy = yt.share;
        for (int x = x0; x < x1; x++) {
            const Tap &tx = xt[x - l.x];
            uint32_t wx = tx.share;
            int a00 = top[tx.first], a01 = top[tx.second];
            int a10 = bottom[tx.first], a11 = bottom[tx.second];
            auto mix = [&](const uint16_t *c) {
                uint32_t upper = c[a00] * (256 - wx) + c[a01] * wx;
                uint32_t lower = c[a10] * (256 - wx) + c[a11] * wx;
                return (upper * (256 - wy) + lower * wy) >> 16;
            };
            out[x] = pixel(t, mix(red), mix(green), mix(blue));
        }
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

long area(const ScreenRect &r) { return long(r.w) * r.h; }

// The screen areas changed since the last paint: runs of changed tiles, a
// run continuing the one above it with the same columns growing it. With
// all `max` areas taken, a run joins the area it enlarges least.
int changed_areas(ScreenRect *out, int max)
{
    uint8_t tiles[EGA_TILES];
    ega_take_changed_tiles(tiles);
    int n = 0;
    auto add = [&](const ScreenRect &r) {
        for (int i = 0; i < n; i++) {
            if (out[i].x == r.x && out[i].w == r.w && out[i].y + out[i].h == r.y) {
                out[i].h += r.h;
                return;
            }
        }
        if (n < max) {
            out[n++] = r;
            return;
        }
        int best = 0;
        for (int i = 1; i < n; i++)
            if (area(unite(out[i], r)) - area(out[i]) < area(unite(out[best], r)) - area(out[best]))
                best = i;
        out[best] = unite(out[best], r);
    };
    for (int ty = 0; ty < EGA_TILES_Y; ty++) {
        const uint8_t *row = tiles + ty * EGA_TILES_X;
        for (int tx = 0; tx < EGA_TILES_X;) {
            if (!row[tx]) {
                tx++;
                continue;
            }
            int start = tx;
            while (tx < EGA_TILES_X && row[tx])
                tx++;
            int y = ty * EGA_TILE_H;
            add({start * EGA_TILE_W, y, (tx - start) * EGA_TILE_W, std::min(EGA_TILE_H, SCREEN_H - y)});
        }
    }
    if (mouse_generation() != painted_mouse) {
        MousePointer p;
        ScreenRect now = pointer_rect(pointer_now(&p));
        if (painted_pointer.w > 0)
            add(painted_pointer);
        if (now.w > 0)
            add(now);
    }
    return n;
}

void note_pointer_painted()
{
    MousePointer p;
    painted_pointer = pointer_rect(pointer_now(&p));
    painted_mouse = mouse_generation();
}

} // namespace

void window_paint_all(const PaintTarget &t, bool monitor_aspect)
{
    uint8_t tiles[EGA_TILES];
    ega_take_changed_tiles(tiles);   // all painted now
    ScreenRect l = window_layout(t.w, t.h, monitor_aspect);
    uint32_t black = pixel(t, 0, 0, 0);
    for (int y = 0; y < t.h; y++)
        std::fill_n(t.pixels + long(y) * t.pitch, t.w, black);
    MousePointer p;
    paint_area(t, l, monitor_aspect, pointer_now(&p), {0, 0, SCREEN_W, SCREEN_H});
    note_pointer_painted();
}

int window_paint_changes(const PaintTarget &t, bool monitor_aspect, ScreenRect *out, int max)
{
    if (max < 1)
        return 0;
    ScreenRect l = window_layout(t.w, t.h, monitor_aspect);
    int n = changed_areas(out, max);
    MousePointer p;
    const MousePointer *pointer = pointer_now(&p);
    int painted = 0;
    for (int i = 0; i < n; i++) {
        ScreenRect r = paint_area(t, l, monitor_aspect, pointer, out[i]);
        if (r.w > 0)
            out[painted++] = r;
    }
    note_pointer_painted();
    return painted;
}

void window_compose(uint32_t *frame)
{
    PaintTarget t{frame, SCREEN_W, SCREEN_W, SCREEN_H, 16, 8, 0, 0xFF000000u};
    MousePointer p;
    paint_area(t, {0, 0, SCREEN_W, SCREEN_H}, false, pointer_now(&p), {0, 0, SCREEN_W, SCREEN_H});
}
