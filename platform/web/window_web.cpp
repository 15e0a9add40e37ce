// The window of the graphics mode in the browser: the page's canvas. The
// picture is painted as the SDL window paints it (window_paint.cpp), into
// a 640x350 picture of which only the changed rectangles are put on the
// canvas; the page scales it to the 4:3 look. The page's key and pointer
// events wait in a queue on the page until the CPU thread takes them at
// its polls, and become the same scan codes and mouse state as the SDL
// window's. Waiting gives the browser the thread (Asyncify) until the time
// is up; a program that computes without waiting still gives it back now
// and then, so that the page keeps painting and taking input.
#include "platform/chips/ega.h"
#include "platform/chips/kbc.h"
#include "platform/core/host.h"
#include "platform/drivers/mouse_driver.h"
#include "platform/screen/graphics.h"
#include "platform/screen/key_queue.h"
#include "platform/screen/window.h"
#include "platform/screen/window_paint.h"
#include "platform/web/web_page.h"

#include <emscripten.h>

#include <cstring>

namespace {

constexpr double FRAME_MS = 1000.0 / 60;
constexpr double YIELD_MS = 50;     // the longest the page goes without the thread
constexpr double SETTLED_MS = 150;  // a first screen unchanged this long is shown

// The page's events, as web_next_event gives them.
enum PageEvent { EV_NONE, EV_KEY, EV_POINTER, EV_DROP };
// A key's modifier bits in fields[0].
constexpr int MOD_SHIFT = 1, MOD_CTRL = 2, MOD_NUM_LOCK = 16;

bool is_open;
const HostInput *previous_input;
uint32_t picture[SCREEN_W * SCREEN_H];
bool must_repaint;
uint32_t shown_ega = ~0u, shown_mouse = ~0u;
double last_frame_ms, last_yield_ms, last_change_ms;
bool announced;  // the page was told the first screen is up

// The PC keys a page key (KeyboardEvent.code) stands for; the keypad's
// with Num Lock off (on, they type digits).
struct PageKey {
    const char *code;
    uint8_t scan;
    bool extended, keypad;
};
// clang-format off
const PageKey page_keys[] = {
    {"Escape", 0x01, false, false},
    {"Backspace", 0x0E, false, false},
    {"Tab", 0x0F, false, false},
    {"Enter", 0x1C, false, false},
    {"NumpadEnter", 0x1C, true, false},
    {"F1", 0x3B, false, false},
    {"F2", 0x3C, false, false},
    {"F3", 0x3D, false, false},
    {"F4", 0x3E, false, false},
    {"F5", 0x3F, false, false},
    {"F6", 0x40, false, false},
    {"F7", 0x41, false, false},
    {"F8", 0x42, false, false},
    {"F9", 0x43, false, false},
    {"F10", 0x44, false, false},
    {"Home", 0x47, true, false},
    {"ArrowUp", 0x48, true, false},
    {"PageUp", 0x49, true, false},
    {"ArrowLeft", 0x4B, true, false},
    {"ArrowRight", 0x4D, true, false},
    {"End", 0x4F, true, false},
    {"ArrowDown", 0x50, true, false},
    {"PageDown", 0x51, true, false},
    {"Insert", 0x52, true, false},
    {"Delete", 0x53, true, false},
    {"Numpad7", 0x47, false, true},
    {"Numpad8", 0x48, false, true},
    {"Numpad9", 0x49, false, true},
    {"Numpad4", 0x4B, false, true},
    {"Numpad6", 0x4D, false, true},
    {"Numpad1", 0x4F, false, true},
    {"Numpad2", 0x50, false, true},
    {"Numpad3", 0x51, false, true},
    {"Numpad0", 0x52, false, true},
    {"NumpadDecimal", 0x53, false, true},
};
// clang-format on

void present()
{
    PaintTarget t{picture, SCREEN_W, SCREEN_W, SCREEN_H, 0, 8, 16, 0xFF000000u};
    ScreenRect rects[32];
    int n;
    if (must_repaint) {
        window_paint_all(t, false);
        rects[0] = {0, 0, SCREEN_W, SCREEN_H};
        n = 1;
        must_repaint = false;
    } else {
        n = window_paint_changes(t, false, rects, 32);
    }
    for (int i = 0; i < n; i++)
        web_screen_put(picture, rects[i].x, rects[i].y, rects[i].w, rects[i].h);
    if (n)
        web_screen_shown();
}

// Presents a frame when the picture or the pointer changed, at most one per
// 1/60 s, as the SDL window does.
void show()
{
    double now = web_now_ms();
    bool changed = must_repaint || shown_ega != ega_generation() || shown_mouse != mouse_generation();
    if (changed && now - last_frame_ms >= FRAME_MS) {
        if (shown_ega != ega_generation())
            last_change_ms = now;
        last_frame_ms = now;
        shown_ega = ega_generation();
        shown_mouse = mouse_generation();
        present();
    }
    if (!announced && now - last_change_ms >= SETTLED_MS && shown_ega == ega_generation()) {
        announced = true;
        web_screen_ready();
    }
}

void tick()
{
    if (is_open)
        show();
}

void key_down(const char *code, const char *key, int mods, bool repeat)
{
    bool shift = mods & MOD_SHIFT, ctrl = mods & MOD_CTRL;
    if (!std::strcmp(code, "Pause")) {
        if (ctrl)
            kbc_press(0x46, false, true, true);  // Ctrl-Break, ahead of waiting keys
        return;
    }
    for (const PageKey &k : page_keys) {
        if (std::strcmp(k.code, code))
            continue;
        if (k.keypad && (mods & MOD_NUM_LOCK))
            break;  // a digit: typed as text below
        key_queue_key({k.scan, shift, ctrl, k.extended}, repeat);
        return;
    }
    size_t length = std::strlen(key);
    bool one_character = length == 1 || (length > 1 && length <= 4 && (uint8_t(key[0]) & 0xC0) == 0xC0 &&
                                         (uint8_t(key[1]) & 0xC0) == 0x80);
    if (!one_character)
        return;  // Shift, Dead, Unidentified and the like
    if (!ctrl) {
        key_queue_text(key, repeat);
        return;
    }
    uint8_t c = uint8_t(key[0]);
    if (c == 'c' || c == 'C') {
        host_request_break();
        return;
    }
    // With Ctrl a character is the key itself.
    bool needs_shift;
    uint8_t scan = c >= 0x20 && c <= 0x7E ? kbc_scan_for_char(c, &needs_shift) : 0;
    if (scan)
        key_queue_key({scan, shift || needs_shift, true, false}, repeat);
}

void pointer(int x, int y, int w, int h, int buttons)
{
    if (w > 0 && h > 0) {
        int sx, sy;
        window_point_to_screen({0, 0, w, h}, x, y, &sx, &sy);
        mouse_host_move(sx, sy);
    }
    mouse_host_buttons(uint8_t(buttons & 7));  // the page's left, right and middle bits are the driver's
}

void take_events()
{
    int32_t f[8];
    char text[1024];
    for (;;) {
        int type = web_next_event(f, text, sizeof text);
        if (type == EV_NONE)
            return;
        if (type == EV_KEY)
            key_down(text, text + std::strlen(text) + 1, f[0], f[1] != 0);
        else if (type == EV_POINTER)
            pointer(f[0], f[1], f[2], f[3], f[4]);
        else if (type == EV_DROP)
            host_drop_path(text);
    }
}

void give_thread(int ms)
{
    show();
    emscripten_sleep(unsigned(ms));
    last_yield_ms = web_now_ms();
}

void poll()
{
    if (web_now_ms() - last_yield_ms >= YIELD_MS)
        give_thread(0);
    take_events();
    key_queue_feed();
}

void wait(int timeout_ms)
{
    give_thread(timeout_ms);
    poll();
}

const HostInput window_input = {poll, wait};

}  // namespace

int window_open(char *, int)
{
    if (is_open)
        return GRAPH_OK;
    is_open = true;
    must_repaint = true;
    announced = false;
    last_yield_ms = last_change_ms = web_now_ms();
    key_queue_clear();
    mouse_host_buttons(0);
    present();
    previous_input = host_input();
    host_set_input(&window_input);
    host_add_tick(tick);
    host_on_file_written(web_offer_download);
    return GRAPH_OK;
}

void window_close()
{
    if (host_input() == &window_input)
        host_set_input(previous_input);
    previous_input = nullptr;
    is_open = false;
}

bool window_is_open() { return is_open; }

void window_set_title(const char *title)
{
    if (is_open)
        web_screen_title(title);
}
