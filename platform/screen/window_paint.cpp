// Painting the window from the EGA shadow. Each window pixel takes the
// screen pixel nearest its centre (sharp), or blends the four round it as a
// linear-filtered texture does (the monitor look), from rows that have the
// pointer combined on colour indices, as the driver does on the planes.
// After a frame the bytes the EGA saw changed are painted again (the
// pointer's old and new places whole), and the changed tiles round them are
// what goes to the display. Blending, a changed screen pixel reaches the
// window pixels of the screen pixels next to it too, so there each area is
// painted one screen pixel wider all round.
#include "platform/screen/window_paint.h"
#include "platform/chips/ega.h"
#include "platform/drivers/mouse_driver.h"
#include "platform/screen/graphics.h"

#include <algorithm>
#include <bit>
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
        long centre = long(2 * d + 1) * in * 256 / (2L * out);  // in 1/256 screen pixels
        Tap t{};
        if (!blend) {
            t.first = t.second = uint16_t(centre >> 8);
        } else {
            long u = std::max(centre - 128, 0L);  // from the first pixel's centre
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
            v = 0;  // where the screen mask is 0 the pixel is cleared,
        if (p->cursor_mask[r] & bit)
            v ^= 0x0F;  // then a cursor mask bit inverts it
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

long area(const ScreenRect &r) { return long(r.w) * r.h; }

// One frame's painting: the target, where the picture lies in it, the
// scaling, the pointer and the colours in the target's pixels.
struct Painter {
    const PaintTarget *t;
    ScreenRect l;
    bool blend;
    const MousePointer *p;
    MousePointer pointer;
    uint32_t colours[16];
    uint16_t red[16], green[16], blue[16];
};

void start(Painter &pt, const PaintTarget &t, const ScreenRect &l, bool blend)
{
    pt.t = &t;
    pt.l = l;
    pt.blend = blend;
    pt.p = pointer_now(&pt.pointer);
    for (int i = 0; i < 16; i++) {
        pt.red[i] = uint16_t(channel(i, 16));
        pt.green[i] = uint16_t(channel(i, 8));
        pt.blue[i] = uint16_t(channel(i, 0));
        pt.colours[i] = pixel(t, pt.red[i], pt.green[i], pt.blue[i]);
    }
    prepare_taps(l, blend);
}

// The window pixels that show screen area `a`.
ScreenRect window_rect(const Painter &pt, const ScreenRect &a)
{
    const ScreenRect &l = pt.l;
    int grow = pt.blend ? 1 : 0;
    int sx0 = std::max(a.x - grow, 0), sy0 = std::max(a.y - grow, 0);
    int sx1 = std::min(a.x + a.w + grow, SCREEN_W), sy1 = std::min(a.y + a.h + grow, SCREEN_H);
    int x0 = std::max(l.x + int(long(sx0) * l.w / SCREEN_W), 0);
    int y0 = std::max(l.y + int(long(sy0) * l.h / SCREEN_H), 0);
    int x1 = std::min(l.x + int((long(sx1) * l.w + SCREEN_W - 1) / SCREEN_W), pt.t->w);
    int y1 = std::min(l.y + int((long(sy1) * l.h + SCREEN_H - 1) / SCREEN_H), pt.t->h);
    if (x0 >= x1 || y0 >= y1)
        return {0, 0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
}

// Paints the window pixels that show screen area `a`.
void paint(const Painter &pt, const ScreenRect &a)
{
    ScreenRect r = window_rect(pt, a);
    const PaintTarget &t = *pt.t;
    const ScreenRect &l = pt.l;
    const Tap *xt = x_taps.data();
    uint8_t scratch0[SCREEN_W], scratch1[SCREEN_W];
    for (int y = r.y; y < r.y + r.h; y++) {
        const Tap &yt = y_taps[size_t(y - l.y)];
        uint32_t *out = t.pixels + long(y) * t.pitch;
        if (!pt.blend && y > r.y && yt.first == y_taps[size_t(y - 1 - l.y)].first) {
            std::memcpy(out + r.x, out - t.pitch + r.x, size_t(r.w) * 4);  // the same screen row again
            continue;
        }
        const uint8_t *top = screen_row(pt.p, yt.first, scratch0);
        if (!pt.blend) {
            for (int x = r.x; x < r.x + r.w; x++)
                out[x] = pt.colours[top[xt[x - l.x].first]];
            continue;
        }
        const uint8_t *bottom = screen_row(pt.p, yt.second, scratch1);
        uint32_t wy = yt.share;
        for (int x = r.x; x < r.x + r.w; x++) {
            const Tap &tx = xt[x - l.x];
            uint32_t wx = tx.share;
            int a00 = top[tx.first], a01 = top[tx.second];
            int a10 = bottom[tx.first], a11 = bottom[tx.second];
            auto mix = [&](const uint16_t *c) {
                uint32_t upper = c[a00] * (256 - wx) + c[a01] * wx;
                uint32_t lower = c[a10] * (256 - wx) + c[a11] * wx;
                return (upper * (256 - wy) + lower * wy) >> 16;
            };
            out[x] = pixel(t, mix(pt.red), mix(pt.green), mix(pt.blue));
        }
    }
}

// Paints the changed bytes, a run of them in a row at a time, taking in
// the rows below whose same bytes all changed too, so that a large change
// is painted once and not a row at a time (blending, each area is painted
// a pixel wider all round). The bits are cleared as they are painted.
void paint_bytes(const Painter &pt, uint64_t *bytes)
{
    auto changed = [&](int off) { return bytes[off / 64] >> (off % 64) & 1; };
    auto clear = [&](int off) { bytes[off / 64] &= ~(uint64_t(1) << (off % 64)); };
    for (int w = 0; w < EGA_BYTE_WORDS; w++) {
        while (bytes[w]) {
            int off = w * 64 + std::countr_zero(bytes[w]);
            int x = off % EGA_ROW_BYTES, end = x;
            do {
                clear(off + end - x);
                end++;
            } while (end < EGA_ROW_BYTES && changed(off + end - x));
            int y = off / EGA_ROW_BYTES, rows = 1;
            for (; y + rows < SCREEN_H; rows++) {
                int below = off + rows * EGA_ROW_BYTES;
                int n = 0;
                while (n < end - x && changed(below + n))
                    n++;
                if (n < end - x)
                    break;
                for (int i = 0; i < n; i++)
                    clear(below + i);
            }
            paint(pt, {x * 8, y, (end - x) * 8, rows});
        }
    }
}

// The screen areas changed since the last paint: runs of changed tiles, a
// run continuing the one above it with the same columns growing it, and the
// pointer's old and new places when it moved or changed. With all `max`
// areas taken, a run joins the area it enlarges least.
int changed_areas(const uint8_t *tiles, const ScreenRect *pointer_was, const ScreenRect *pointer_now,
                  ScreenRect *out, int max)
{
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
    if (pointer_was->w > 0)
        add(*pointer_was);
    if (pointer_now->w > 0)
        add(*pointer_now);
    return n;
}

}  // namespace

void window_paint_all(const PaintTarget &t, bool monitor_aspect)
{
    EgaChanges changes;
    ega_take_changes(&changes);  // all painted now
    uint32_t black = pixel(t, 0, 0, 0);
    for (int y = 0; y < t.h; y++)
        std::fill_n(t.pixels + long(y) * t.pitch, t.w, black);
    Painter pt;
    start(pt, t, window_layout(t.w, t.h, monitor_aspect), monitor_aspect);
    paint(pt, {0, 0, SCREEN_W, SCREEN_H});
    painted_pointer = pointer_rect(pt.p);
    painted_mouse = mouse_generation();
}

int window_paint_changes(const PaintTarget &t, bool monitor_aspect, ScreenRect *out, int max)
{
    if (max < 1)
        return 0;
    EgaChanges changes;
    ega_take_changes(&changes);
    Painter pt;
    start(pt, t, window_layout(t.w, t.h, monitor_aspect), monitor_aspect);
    ScreenRect was{0, 0, 0, 0}, now{0, 0, 0, 0};
    if (mouse_generation() != painted_mouse) {
        was = painted_pointer;
        now = pointer_rect(pt.p);
        painted_pointer = now;
        painted_mouse = mouse_generation();
    }
    paint_bytes(pt, changes.bytes);
    if (was.w > 0)
        paint(pt, was);
    if (now.w > 0)
        paint(pt, now);
    int n = changed_areas(changes.tiles, &was, &now, out, max);
    int sent = 0;
    for (int i = 0; i < n; i++) {
        ScreenRect r = window_rect(pt, out[i]);
        if (r.w > 0)
            out[sent++] = r;
    }
    return sent;
}

void window_compose(uint32_t *frame)
{
    PaintTarget t{frame, SCREEN_W, SCREEN_W, SCREEN_H, 16, 8, 0, 0xFF000000u};
    Painter pt;
    start(pt, t, {0, 0, SCREEN_W, SCREEN_H}, false);
    paint(pt, {0, 0, SCREEN_W, SCREEN_H});
}
