// The window of the graphics mode. It shows the EGA picture (sharp whole
// multiples, or stretched to the 4:3 of a real monitor: F11 switches,
// SONIVEX_ASPECT=4:3 starts that way), turns keys into the scan codes of a
// PC keyboard and the pointing device into the mouse driver's state, and
// draws the driver's pointer over each presented frame. Frames are painted
// into the window's own surface and only the changed rectangles are sent
// on (window_paint.cpp), so a running oscilloscope costs little. F12 saves a
// screenshot; closing the window is a Ctrl-Break. Keys wait in the key
// queue (key_queue.h) and go to the keyboard one at a time.
#include "platform/screen/window_sdl.h"
#include "platform/core/quiet_stderr.h"
#include "platform/chips/ega.h"
#include "platform/screen/graphics.h"
#include "platform/screen/window_paint.h"
#include "platform/screen/key_queue.h"
#include "platform/core/host.h"
#include "platform/chips/kbc.h"
#include "platform/drivers/mouse_driver.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int FRAME_RATE = 60;
constexpr int MAX_RECTS = 32;

SDL_Window *window;
// Where frames are painted: the window surface itself when it has 8-bit
// channels in 32-bit pixels, else a surface of that size copied into it.
SDL_Surface *canvas, *own_canvas;
int canvas_w, canvas_h;
const HostInput *previous_input;
int x_fd = -1;  // the X display connection, or -1 with another video driver
bool monitor_aspect;
uint8_t buttons;

// What the last presented frame showed, to skip frames that change nothing.
uint32_t shown_ega = ~0u, shown_mouse = ~0u;
bool must_repaint;  // the whole window, not only what changed
uint64_t last_frame;
bool last_key_repeat;  // the key-down a text event comes with

ScreenRect current_layout()
{
    return canvas_w > 0 ? window_layout(canvas_w, canvas_h, monitor_aspect) : ScreenRect{0, 0, 1, 1};
}

bool direct_format(const SDL_PixelFormat *f)
{
    return f->BytesPerPixel == 4 && !f->Rloss && !f->Gloss && !f->Bloss;
}

// The surface to paint into, with the window's size (SDL makes the window
// surface anew when the window was resized); false when there is none. A
// new surface is painted whole.
bool get_canvas(SDL_Surface **surface)
{
    SDL_Surface *s = SDL_GetWindowSurface(window);
    if (!s)
        return false;
    *surface = s;
    SDL_Surface *c = s;
    if (!direct_format(s->format)) {
        if (!own_canvas || own_canvas->w != s->w || own_canvas->h != s->h) {
            SDL_FreeSurface(own_canvas);
            own_canvas = SDL_CreateRGBSurfaceWithFormat(0, s->w, s->h, 32, SDL_PIXELFORMAT_RGB888);
        }
        c = own_canvas;
    }
    if (c != canvas || !c || c->w != canvas_w || c->h != canvas_h)
        must_repaint = true;
    canvas = c;
    canvas_w = c ? c->w : 0;
    canvas_h = c ? c->h : 0;
    return c != nullptr;
}

void present()
{
    SDL_Surface *surface;
    if (!get_canvas(&surface))
        return;
    if (SDL_MUSTLOCK(canvas) && SDL_LockSurface(canvas) != 0)
        return;
    const SDL_PixelFormat *f = canvas->format;
    PaintTarget t{static_cast<uint32_t *>(canvas->pixels),
                  canvas->pitch / 4,
                  canvas->w,
                  canvas->h,
                  f->Rshift,
                  f->Gshift,
                  f->Bshift,
                  f->Amask};
    ScreenRect painted[MAX_RECTS];
    int n;
    if (must_repaint) {
        window_paint_all(t, monitor_aspect);
        painted[0] = {0, 0, canvas->w, canvas->h};
        n = 1;
        must_repaint = false;
    } else {
        n = window_paint_changes(t, monitor_aspect, painted, MAX_RECTS);
    }
    if (SDL_MUSTLOCK(canvas))
        SDL_UnlockSurface(canvas);
    SDL_Rect rects[MAX_RECTS];
    for (int i = 0; i < n; i++) {
        rects[i] = {painted[i].x, painted[i].y, painted[i].w, painted[i].h};
        if (canvas != surface)
            SDL_BlitSurface(canvas, &rects[i], surface, &rects[i]);
    }
    if (n && SDL_UpdateWindowSurfaceRects(window, rects, n) != 0)
        must_repaint = true;
}

// Host tick: at most one frame per 1/60 s of real time, and only when the
// picture, the pointer or the window changed.
void tick()
{
    if (!window)
        return;
    uint64_t n = SDL_GetTicks64() * FRAME_RATE / 1000;
    if (n == last_frame)
        return;
    if (!must_repaint && shown_ega == ega_generation() && shown_mouse == mouse_generation())
        return;
    last_frame = n;
    shown_ega = ega_generation();
    shown_mouse = mouse_generation();
    present();
}

void screenshot()
{
    char name[32];
    for (int i = 1; i <= 9999; i++) {
        std::snprintf(name, sizeof name, "sonivex-%04d.png", i);
        if (access(name, F_OK) == 0)
            continue;
        if (graph_save_png(name))
            std::fprintf(stderr, "%s: screenshot saved as %s\n", program_invocation_short_name, name);
        else
            std::fprintf(stderr, "%s: cannot write the screenshot %s\n", program_invocation_short_name, name);
        return;
    }
    std::fprintf(stderr, "%s: no free screenshot name left\n", program_invocation_short_name);
}

void mouse_at(int wx, int wy)
{
    SDL_Surface *surface;
    get_canvas(&surface);  // a resized window's new size, before the next frame
    int ww, wh;
    SDL_GetWindowSize(window, &ww, &wh);
    ScreenRect r = current_layout();
    int ow = canvas_w > 0 ? canvas_w : ww, oh = canvas_w > 0 ? canvas_h : wh;
    if (ww > 0 && wh > 0) {
        wx = wx * ow / ww;
        wy = wy * oh / wh;
    }
    int x, y;
    window_point_to_screen(r, wx, wy, &x, &y);
    mouse_host_move(x, y);
}

uint8_t button_bit(uint8_t sdl_button)
{
    switch (sdl_button) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 4;
    default: return 0;
    }
}

void key_down(const SDL_KeyboardEvent &k)
{
    SDL_Keycode key = k.keysym.sym;
    uint16_t mods = k.keysym.mod;
    if (key == SDLK_F12) {
        if (!k.repeat)
            screenshot();
        return;
    }
    if (key == SDLK_F11) {
        if (!k.repeat) {
            monitor_aspect = !monitor_aspect;
            must_repaint = true;
        }
        return;
    }
    if (key == SDLK_c && (mods & KMOD_CTRL)) {
        host_request_break();
        return;
    }
    KeyStroke s;
    if (!window_key_for(key, mods, &s))
        return;
    if (key == SDLK_PAUSE)
        kbc_press(s.scan, s.shift, s.ctrl, s.extended);  // Ctrl-Break goes ahead of waiting keys
    else
        key_queue_key(s, k.repeat);
}

void handle(const SDL_Event &e)
{
    switch (e.type) {
    case SDL_QUIT: host_request_break(); break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE)
            host_request_break();
        else
            must_repaint = true;  // exposed, resized, moved: show it all again
        break;
    case SDL_KEYDOWN:
        key_down(e.key);
        last_key_repeat = e.key.repeat;
        break;
    case SDL_TEXTINPUT: key_queue_text(e.text.text, last_key_repeat); break;
    case SDL_MOUSEMOTION: mouse_at(e.motion.x, e.motion.y); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        mouse_at(e.button.x, e.button.y);
        if (e.type == SDL_MOUSEBUTTONDOWN)
            buttons |= button_bit(e.button.button);
        else
            buttons &= uint8_t(~button_bit(e.button.button));
        mouse_host_buttons(buttons);
        break;
    case SDL_DROPFILE:
        host_drop_path(e.drop.file);
        SDL_free(e.drop.file);
        break;
    case SDL_DROPTEXT:  // text dragged in is not a file: only freed
        SDL_free(e.drop.file);
        break;
    default: break;
    }
}

// The terminal's keys still count while the window is open: a headless run
// (SDL's offscreen driver) takes its keys from standard input.
void poll()
{
    SDL_Event e;
    while (SDL_PollEvent(&e))
        handle(e);
    key_queue_feed();
    if (previous_input && previous_input->poll)
        previous_input->poll();
}

// On X11 the wait is on the display connection itself. SDL's own wait
// would have every event that arrives meanwhile send the window a wake-up
// message over a second connection; one still on its way when the window
// is destroyed fails on the server, and the failure is only read (and
// ends the program) when SDL closes that connection.
void wait(int timeout_ms)
{
    SDL_Event e;
    if (x_fd < 0) {
        if (SDL_WaitEventTimeout(&e, timeout_ms))
            handle(e);
    } else if (SDL_PollEvent(&e)) {
        handle(e);  // the queue is read to the end before waiting on the socket
    } else {
        pollfd p{x_fd, POLLIN, 0};
        ::poll(&p, 1, timeout_ms);
    }
    poll();
}

const HostInput window_input = {poll, wait};

// Twice the EGA's size when the desktop has room for it.
int initial_scale()
{
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0)
        return 1;
    int h = monitor_aspect ? 480 : SCREEN_H;
    return usable.w >= 2 * SCREEN_W && usable.h >= 2 * h + 64 ? 2 : 1;
}

int fail(int code, char *why, int why_size)
{
    std::snprintf(why, size_t(why_size), "%s", SDL_GetError());
    window_close();
    return code;
}

}  // namespace

int window_open(char *why, int why_size)
{
    if (window)
        return GRAPH_OK;
    const char *aspect = std::getenv("SONIVEX_ASPECT");
    monitor_aspect = aspect && !strcasecmp(aspect, "4:3");
    // The host catches SIGINT and SIGTERM itself.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    int saved = quiet_stderr();
    int failed = SDL_InitSubSystem(SDL_INIT_VIDEO);
    restore_stderr(saved);
    if (failed) {
        std::snprintf(why, size_t(why_size), "%s", SDL_GetError());
        return GRAPH_ERR_NO_DISPLAY;
    }
    // SDL falls back to an invisible window when there is no display; that
    // is only wanted when asked for by name (headless tests).
    const char *driver = SDL_GetCurrentVideoDriver();
    const char *asked = std::getenv("SDL_VIDEODRIVER");
    if ((!strcasecmp(driver, "offscreen") || !strcasecmp(driver, "dummy")) &&
        !(asked && strcasestr(asked, driver))) {
        std::snprintf(why, size_t(why_size),
                      "no X11 or Wayland display; SDL_VIDEODRIVER=offscreen runs without one");
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return GRAPH_ERR_NO_DISPLAY;
    }
    // On X11 the window surface in X's shared memory, not in a texture: only
    // the changed rectangles go to the server, where a texture is uploaded
    // and drawn whole each frame (with a software GL, most of the program's
    // CPU while the oscilloscope runs). Other drivers (Wayland) have no
    // surface of their own and keep SDL's texture. SDL_FRAMEBUFFER_ACCELERATION=1
    // overrides.
    if (!strcasecmp(driver, "x11"))
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    int scale = initial_scale();
    // Created hidden and shown only once its surface exists: where SDL
    // backs the surface with a renderer that needs other window flags it
    // re-creates the window, and a window re-created after it was shown
    // loses the keys typed meanwhile.
    window =
        SDL_CreateWindow("Sonivex", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, SCREEN_W * scale,
                         (monitor_aspect ? 480 : SCREEN_H) * scale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (!window)
        return fail(GRAPH_ERR_WINDOW, why, why_size);
    SDL_Surface *surface;
    if (!get_canvas(&surface))
        return fail(GRAPH_ERR_WINDOW, why, why_size);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
        x_fd = ConnectionNumber(info.info.x11.display);
    SDL_SetWindowMinimumSize(window, SCREEN_W / 2, SCREEN_H / 2);
    must_repaint = true;
    SDL_ShowWindow(window);
    SDL_RaiseWindow(window);
    SDL_ShowCursor(SDL_DISABLE);  // the program's own pointer stands for it
    SDL_StartTextInput();
    buttons = 0;
    mouse_host_buttons(0);
    key_queue_clear();
    present();
    previous_input = host_input();
    host_set_input(&window_input);
    host_add_tick(tick);
    return GRAPH_OK;
}

void window_set_title(const char *title)
{
    if (!window)
        return;
    SDL_SetWindowTitle(window, title);
    // SDL gives X the title through the C library's locale: in the "C"
    // locale a title beyond ASCII never becomes the UTF-8 name the window
    // manager shows (_NET_WM_NAME), and the old name (WM_NAME) gets its
    // bytes misread as Latin-1. Both are set here as the UTF-8 they are.
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    Display *display = info.info.x11.display;
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const auto *bytes = reinterpret_cast<const unsigned char *>(title);
    int length = int(std::strlen(title));
    for (const char *name : {"_NET_WM_NAME", "WM_NAME", "_NET_WM_ICON_NAME", "WM_ICON_NAME"})
        XChangeProperty(display, info.info.x11.window, XInternAtom(display, name, False), utf8, 8,
                        PropModeReplace, bytes, length);
    XFlush(display);
}

void window_close()
{
    if (host_input() == &window_input)
        host_set_input(previous_input);
    previous_input = nullptr;
    x_fd = -1;
    SDL_FreeSurface(own_canvas);
    if (window)
        SDL_DestroyWindow(window);  // and its surface with it
    own_canvas = canvas = nullptr;
    canvas_w = canvas_h = 0;
    window = nullptr;
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool window_is_open() { return window != nullptr; }

bool window_key_for(int32_t keycode, uint16_t mods, KeyStroke *out)
{
    struct Entry {
        SDL_Keycode key;
        uint8_t scan;
        bool extended;
    };
    static const Entry keys[] = {
        {SDLK_ESCAPE, 0x01, false},
        {SDLK_BACKSPACE, 0x0E, false},
        {SDLK_TAB, 0x0F, false},
        {SDLK_RETURN, 0x1C, false},
        {SDLK_KP_ENTER, 0x1C, true},
        {SDLK_F1, 0x3B, false},
        {SDLK_F2, 0x3C, false},
        {SDLK_F3, 0x3D, false},
        {SDLK_F4, 0x3E, false},
        {SDLK_F5, 0x3F, false},
        {SDLK_F6, 0x40, false},
        {SDLK_F7, 0x41, false},
        {SDLK_F8, 0x42, false},
        {SDLK_F9, 0x43, false},
        {SDLK_F10, 0x44, false},
        {SDLK_HOME, 0x47, true},
        {SDLK_UP, 0x48, true},
        {SDLK_PAGEUP, 0x49, true},
        {SDLK_LEFT, 0x4B, true},
        {SDLK_RIGHT, 0x4D, true},
        {SDLK_END, 0x4F, true},
        {SDLK_DOWN, 0x50, true},
        {SDLK_PAGEDOWN, 0x51, true},
        {SDLK_INSERT, 0x52, true},
        {SDLK_DELETE, 0x53, true},
        // The keypad's own cursor keys, with Num Lock off (on, it types digits).
        {SDLK_KP_7, 0x47, false},
        {SDLK_KP_8, 0x48, false},
        {SDLK_KP_9, 0x49, false},
        {SDLK_KP_4, 0x4B, false},
        {SDLK_KP_6, 0x4D, false},
        {SDLK_KP_1, 0x4F, false},
        {SDLK_KP_2, 0x50, false},
        {SDLK_KP_3, 0x51, false},
        {SDLK_KP_0, 0x52, false},
        {SDLK_KP_PERIOD, 0x53, false},
    };
    bool shift = mods & KMOD_SHIFT, ctrl = mods & KMOD_CTRL;
    if (keycode == SDLK_PAUSE) {
        // Ctrl-Break: the grey Break key's E0 46 with Ctrl held.
        if (!ctrl)
            return false;
        *out = {0x46, false, true, true};
        return true;
    }
    for (const Entry &e : keys) {
        if (e.key != keycode)
            continue;
        if (keycode >= SDLK_KP_1 && keycode <= SDLK_KP_PERIOD && (mods & KMOD_NUM))
            return false;
        *out = {e.scan, shift, ctrl, e.extended};
        return true;
    }
    // With Ctrl, characters come as no text: the key itself is sent.
    if (ctrl && keycode >= 0x20 && keycode <= 0x7E) {
        bool needs_shift;
        uint8_t scan = kbc_scan_for_char(uint8_t(keycode), &needs_shift);
        if (!scan)
            return false;
        *out = {scan, shift || needs_shift, true, false};
        return true;
    }
    return false;
}
