// The window: keys to PC scan codes, window points to screen pixels, and
// the whole path from SDL events to the BIOS keyboard buffer, the mouse
// driver, screenshots and break requests (SDL's dummy video driver, which
// unlike the offscreen one loads no GL libraries that leak under ASan).
#include "platform/bios/bios.h"
#include "platform/core/cpu.h"
#include "platform/dos/dos.h"
#include "platform/screen/graphics.h"
#include "platform/core/host.h"
#include "platform/core/machine.h"
#include "platform/screen/window_sdl.h"
#include "tests/platform/png_read.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(WindowKeys, KeysBecomePcKeyStrokes)
{
    struct Case {
        const char *what;
        SDL_Keycode key;
        uint16_t mods;
        uint8_t scan;
        bool shift, ctrl, extended;
    };
    const Case cases[] = {
        {"Enter", SDLK_RETURN, 0, 0x1C, false, false, false},
        {"keypad Enter", SDLK_KP_ENTER, 0, 0x1C, false, false, true},
        {"Esc", SDLK_ESCAPE, 0, 0x01, false, false, false},
        {"Backspace", SDLK_BACKSPACE, 0, 0x0E, false, false, false},
        {"Tab", SDLK_TAB, 0, 0x0F, false, false, false},
        {"Shift-Tab", SDLK_TAB, KMOD_LSHIFT, 0x0F, true, false, false},
        {"Up", SDLK_UP, 0, 0x48, false, false, true},
        {"Down", SDLK_DOWN, 0, 0x50, false, false, true},
        {"Left", SDLK_LEFT, 0, 0x4B, false, false, true},
        {"Right", SDLK_RIGHT, 0, 0x4D, false, false, true},
        {"Home", SDLK_HOME, 0, 0x47, false, false, true},
        {"End", SDLK_END, 0, 0x4F, false, false, true},
        {"Del", SDLK_DELETE, 0, 0x53, false, false, true},
        {"F1", SDLK_F1, 0, 0x3B, false, false, false},
        {"F2", SDLK_F2, 0, 0x3C, false, false, false},
        {"F3", SDLK_F3, 0, 0x3D, false, false, false},
        {"F4", SDLK_F4, 0, 0x3E, false, false, false},
        {"Ctrl-Left", SDLK_LEFT, KMOD_LCTRL, 0x4B, false, true, true},
        {"Ctrl-Right", SDLK_RIGHT, KMOD_RCTRL, 0x4D, false, true, true},
        {"Ctrl-Break", SDLK_PAUSE, KMOD_LCTRL, 0x46, false, true, true},
        {"Ctrl-A", SDLK_a, KMOD_LCTRL, 0x1E, false, true, false},
        {"keypad 8 without Num Lock", SDLK_KP_8, 0, 0x48, false, false, false},
    };
    for (const Case &c : cases) {
        KeyStroke k{};
        ASSERT_TRUE(window_key_for(c.key, c.mods, &k)) << c.what;
        EXPECT_EQ(k.scan, c.scan) << c.what;
        EXPECT_EQ(k.shift, c.shift) << c.what;
        EXPECT_EQ(k.ctrl, c.ctrl) << c.what;
        EXPECT_EQ(k.extended, c.extended) << c.what;
    }
    // Characters come as text events, so their key-downs send nothing.
    KeyStroke k;
    for (SDL_Keycode key : {SDLK_a, SDLK_8, SDLK_SLASH, SDLK_SPACE, SDLK_KP_MULTIPLY})
        EXPECT_FALSE(window_key_for(key, 0, &k)) << key;
    EXPECT_FALSE(window_key_for(SDLK_KP_8, KMOD_NUM, &k));
    EXPECT_FALSE(window_key_for(SDLK_PAUSE, 0, &k));
}

TEST(WindowLayout, PictureInTheWindow)
{
    struct Case {
        int w, h;
        bool monitor;
        ScreenRect r;
    };
    const Case cases[] = {
        {640, 350, false, {0, 0, 640, 350}},
        {1280, 700, false, {0, 0, 1280, 700}},
        {1300, 720, false, {10, 10, 1280, 700}},
        {1279, 1000, false, {319, 325, 640, 350}},  // whole multiples only
        {600, 300, false, {26, 0, 548, 299}},       // smaller than 1:1: fitted
        {1280, 960, true, {0, 0, 1280, 960}},
        {1600, 960, true, {160, 0, 1280, 960}},
        {640, 700, true, {0, 110, 640, 480}},
    };
    for (const Case &c : cases) {
        ScreenRect r = window_layout(c.w, c.h, c.monitor);
        EXPECT_EQ(r.x, c.r.x) << c.w << "x" << c.h;
        EXPECT_EQ(r.y, c.r.y) << c.w << "x" << c.h;
        EXPECT_EQ(r.w, c.r.w) << c.w << "x" << c.h;
        EXPECT_EQ(r.h, c.r.h) << c.w << "x" << c.h;
    }
}

TEST(WindowLayout, WindowPointsToScreenPixels)
{
    const ScreenRect doubled{10, 10, 1280, 700};
    const ScreenRect monitor{160, 0, 1280, 960};
    struct Case {
        const ScreenRect &r;
        int wx, wy, x, y;
    };
    const Case cases[] = {
        {doubled, 10, 10, 0, 0},        {doubled, 11, 11, 0, 0},
        {doubled, 12, 13, 1, 1},        {doubled, 650, 360, 320, 175},
        {doubled, 1289, 709, 639, 349}, {doubled, 0, 0, 0, 0},  // margins: the nearest pixel
        {doubled, 1299, 719, 639, 349}, {doubled, 3, 400, 0, 195},
        {doubled, 700, -5, 345, 0},     {monitor, 160, 0, 0, 0},
        {monitor, 1439, 959, 639, 349}, {monitor, 800, 480, 320, 175},
        {monitor, 20, 480, 0, 175},
    };
    for (const Case &c : cases) {
        int x, y;
        window_point_to_screen(c.r, c.wx, c.wy, &x, &y);
        EXPECT_EQ(x, c.x) << c.wx << "," << c.wy;
        EXPECT_EQ(y, c.y) << c.wx << "," << c.wy;
    }
}

// A window without a display, fed with events as a user's desktop would
// send them.
struct Window : ::testing::Test {
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        machine_power_on_for_test(MachineConfig{});
        char why[200];
        int code = window_open(why, sizeof why);
        if (code != GRAPH_OK)
            GTEST_SKIP() << "no SDL video: " << why;
        ASSERT_EQ(graph_open(), GRAPH_OK);
    }
    void TearDown() override
    {
        graph_close();
        window_close();
    }

    static void push(const SDL_Event &e)
    {
        SDL_Event copy = e;
        ASSERT_EQ(SDL_PushEvent(&copy), 1) << SDL_GetError();
    }
    static void key(SDL_Keycode k, uint16_t mods = 0)
    {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = k;
        e.key.keysym.mod = mods;
        push(e);
        e.type = SDL_KEYUP;
        e.key.state = SDL_RELEASED;
        push(e);
    }
    static void text(const char *t)
    {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::snprintf(e.text.text, sizeof e.text.text, "%s", t);
        push(e);
    }
    // The next key word from the BIOS, waiting as a program does; -1 if none comes.
    static int next_key()
    {
        host_input()->poll();
        for (int i = 0; i < 2000 && bios_kbd_empty(); i++)
            cpu_halt();
        return bios_kbd_empty() ? -1 : bioskey(0);
    }
};

TEST_F(Window, TypedKeysReachTheBiosInOrder)
{
    text("a");
    text("*");
    text("A");
    key(SDLK_F3);
    key(SDLK_TAB, KMOD_LSHIFT);
    key(SDLK_RETURN);
    key(SDLK_ESCAPE);
    key(SDLK_LEFT, KMOD_LCTRL);
    key(SDLK_DELETE);
    text("Sonivex 1.0!");
    const int expect[] = {0x1E61, 0x372A, 0x1E41, 0x3D00, 0x0F00, 0x1C0D, 0x011B, 0x7300, 0x5300};
    for (int word : expect)
        EXPECT_EQ(next_key(), word);
    std::string typed;
    for (int i = 0; i < 12; i++)
        typed += char(next_key() & 0xFF);
    EXPECT_EQ(typed, "Sonivex 1.0!");  // more than the BIOS buffer holds, none lost
    EXPECT_EQ(next_key(), -1);
}

// Text beyond ASCII reaches the program as its UTF-8 bytes, each a key
// word with scan code 0 (typed with Alt and the keypad), in order.
TEST_F(Window, TextBeyondAsciiArrivesAsItsUtf8Bytes)
{
    text("\xC3\xA9\xE5\x90\x8D");  // "é名"
    text("a");
    for (int word : {0x00C3, 0x00A9, 0x00E5, 0x0090, 0x008D, 0x1E61})
        EXPECT_EQ(next_key(), word);
    EXPECT_EQ(next_key(), -1);
}

int breaks_taken;
int count_break()
{
    breaks_taken++;
    return 1;
}

TEST_F(Window, BreakRequests)
{
    ASSERT_FALSE(host_break_requested());
    key(SDLK_c, KMOD_LCTRL);
    host_input()->poll();
    EXPECT_TRUE(host_break_requested());

    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    push(e);
    host_input()->poll();
    EXPECT_TRUE(host_break_requested());

    // Ctrl+Pause is the keyboard's Ctrl-Break: the BIOS stores 0000h and
    // raises a break.
    breaks_taken = 0;
    dos_ctrlbrk(count_break);
    key(SDLK_PAUSE, KMOD_LCTRL);
    EXPECT_EQ(next_key(), 0x0000);
    dos_check_break();
    EXPECT_EQ(breaks_taken, 1);
}

// A dropped file waits as its path; dragged text is no file. Ctrl+Z and
// Ctrl+Y reach the program as their control characters.
TEST_F(Window, DroppedFilesAndControlLetters)
{
    SDL_Event e{};
    e.type = SDL_DROPTEXT;
    e.drop.file = SDL_strdup("some text");
    push(e);
    e.type = SDL_DROPFILE;
    e.drop.file = SDL_strdup("/tmp/first.wav");
    push(e);
    e.drop.file = SDL_strdup("/tmp/dir with blanks/second.wav");
    push(e);
    host_input()->poll();
    std::string path;
    ASSERT_TRUE(host_take_dropped_path(path));
    EXPECT_EQ(path, "/tmp/dir with blanks/second.wav");  // the later drop
    EXPECT_FALSE(host_take_dropped_path(path));

    key(SDLK_z, KMOD_LCTRL);
    key(SDLK_y, KMOD_LCTRL);
    EXPECT_EQ(next_key(), 0x2C1A);
    EXPECT_EQ(next_key(), 0x1519);
}

TEST_F(Window, MouseFollowsThePointerInScreenPixels)
{
    Regs r;
    r.ax = 0;
    int86(0x33, r);
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 100000;  // beyond the window: the nearest pixel
    e.motion.y = 100000;
    push(e);
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.x = -50;
    e.button.y = -50;
    push(e);
    host_input()->poll();
    r.ax = 3;
    int86(0x33, r);
    EXPECT_EQ(r.cx, 0);
    EXPECT_EQ(r.dx, 0);
    EXPECT_EQ(r.bx, 2);

    e.type = SDL_MOUSEBUTTONUP;
    e.button.x = 100000;
    e.button.y = 100000;
    push(e);
    host_input()->poll();
    r.ax = 3;
    int86(0x33, r);
    EXPECT_EQ(r.cx, 639);
    EXPECT_EQ(r.dx, 349);
    EXPECT_EQ(r.bx, 0);
}

TEST_F(Window, F12SavesTheScreenInTheCurrentDirectory)
{
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    std::string dir = ::testing::TempDir() + "screenshots" + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    graph_set_fill_colour(12);
    graph_bar(0, 0, 639, 349);
    key(SDLK_F12);
    host_input()->poll();
    key(SDLK_F12);
    host_input()->poll();
    PngImage img;
    EXPECT_TRUE(png_read("sonivex-0001.png", &img));
    EXPECT_EQ(img.at(320, 175), 0xFF5555u);
    EXPECT_EQ(access("sonivex-0002.png", F_OK), 0);
    std::remove("sonivex-0001.png");
    std::remove("sonivex-0002.png");
    EXPECT_EQ(chdir(saved), 0);
    rmdir(dir.c_str());
    EXPECT_EQ(bioskey(1), 0);  // F12 is not a key of the PC
}

TEST_F(Window, ClosingGivesTheInputBack)
{
    const HostInput *window_input = host_input();
    ASSERT_NE(window_input, nullptr);
    graph_close();
    window_close();
    EXPECT_FALSE(window_is_open());
    EXPECT_EQ(host_input(), nullptr);  // a test machine has no terminal input
}

}  // namespace
