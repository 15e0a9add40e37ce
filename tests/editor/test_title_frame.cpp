// The editor's frame at exact pixels of EGA memory, in a screenshot, and in
// a real window under Xvfb as a user sees it.
#include "editor/screen/title_frame.h"
#include "platform/core/machine.h"
#include "platform/screen/graphics.h"
#include "tests/editor/sonivex_run.h"
#include "tests/platform/png_read.h"
#include "tests/test_temp.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct TitleFrame : ::testing::Test {
    void SetUp() override
    {
        machine_power_on_for_test(MachineConfig{});
        ASSERT_EQ(graph_open(), GRAPH_OK);
    }
    void TearDown() override { graph_close(); }
};

TEST_F(TitleFrame, WhiteTextOverBlackShadow)
{
    draw_frame();
    EXPECT_EQ(graph_get_pixel(0, 0), 9);
    EXPECT_EQ(graph_get_pixel(320, 14), 9);
    EXPECT_EQ(graph_get_pixel(639, 349), 9);
    EXPECT_EQ(graph_get_pixel(320, 200), 8);
    // The diamond: its widest row is row 4 of the glyph, columns 0-6.
    for (int c = 0; c < 7; c++)
        EXPECT_EQ(graph_get_pixel(220 + c, 4 + 4), 15) << c;
    // The shadow shows right of and below the white, where white is not.
    EXPECT_EQ(graph_get_pixel(220 + 7, 4 + 4 + 1), 0);
    EXPECT_EQ(graph_get_pixel(220 + 8, 4 + 4 + 1), 0);
    EXPECT_EQ(graph_get_pixel(222 + 3, 5 + 7), 0);  // below the diamond's point
    EXPECT_EQ(graph_get_pixel(220 + 3, 5 + 7), 8);
}

TEST_F(TitleFrame, ScreenshotHasOnePixelPerEgaPixel)
{
    draw_frame();
    graph_set_colour(12);
    graph_line(1, 100, 638, 300);
    std::string path = test_temp_prefix() + "screenshot.png";
    ASSERT_TRUE(graph_save_png(path.c_str()));
    PngImage img;
    ASSERT_TRUE(png_read(path, &img));
    ASSERT_EQ(img.w, 640);
    ASSERT_EQ(img.h, 350);
    for (int y = 0; y < 350; y++)
        for (int x = 0; x < 640; x++)
            ASSERT_EQ(img.at(x, y), ega_palette[graph_get_pixel(x, y)]) << x << "," << y;
    EXPECT_EQ(img.at(220, 8), 0xFFFFFFu);    // white title
    EXPECT_EQ(img.at(0, 0), 0x5555FFu);      // light blue border
    EXPECT_EQ(img.at(320, 250), 0x555555u);  // dark grey
    EXPECT_EQ(img.at(320, 200), 0xFF5555u);  // the light red line
    std::remove(path.c_str());

    EXPECT_FALSE(graph_save_png("/nonexistent-dir/x.png"));
}

TEST(EditorWindow, UnderXvfbShowsTheTitleFrame)
{
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xvfb-run is not installed";
    std::string dir = make_temp_dir();
    std::string png = dir + "/window.png";
    // Under the sanitizers, leaks are not looked for in this run: the X11
    // and D-Bus libraries keep allocations past the program's end.
    // The editor ends through its end sequence on the terminate signal.
    RunResult run =
        run_program("/usr/bin/env",
                    {"ASAN_OPTIONS=detect_leaks=0", "xvfb-run", "-a", "-s", "-screen 0 1024x768x24",
                     "timeout", "-s", "TERM", "2", sonivex_path()},
                    {"SDL_VIDEODRIVER=x11", "SONIVEX_CLOCK=fast", "SONIVEX_SCREENSHOT=" + png}, dir, 60);
    EXPECT_FALSE(run.timed_out);
    PngImage img;
    ASSERT_TRUE(png_read(png, &img)) << run.err;
    ASSERT_EQ(img.w, 640);
    ASSERT_EQ(img.h, 350);
    EXPECT_EQ(img.at(220, 8), 0xFFFFFFu) << "white title at (220,4)";
    EXPECT_EQ(img.at(227, 9), 0x000000u) << "its black shadow one pixel down and right";
    EXPECT_EQ(img.at(0, 0), 0x5555FFu) << "light-blue border";
    EXPECT_EQ(img.at(639, 349), 0x5555FFu);
    EXPECT_EQ(img.at(320, 14), 0x5555FFu) << "title separator";
    std::filesystem::remove_all(dir);
}

// The window's title names the file as a desktop shows it: UTF-8 in the
// window manager's name and in the old one, whatever the locale.
TEST(EditorWindow, TitleNamesTheFileInUtf8)
{
    if (std::system("command -v xvfb-run >/dev/null 2>&1 && command -v xprop >/dev/null 2>&1 && "
                    "command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xvfb-run, xprop and xdotool are needed";
    std::string dir = make_temp_dir();
    const std::string name = "\xC3\xA9 \xC3\xBC\xE5\x90\x8D.raw";  // "é ü名.raw"
    write_file(dir + "/" + name, std::vector<uint8_t>(3000, 0x90));
    std::string script = "\"$1\" \"$2\" >/dev/null 2>&1 & pid=$!\n"
                         "w=$(timeout 20 xdotool search --sync --class sonivex | head -n1)\n"
                         "sleep 1\n"
                         "LC_ALL=C.UTF-8 xprop -id \"$w\" _NET_WM_NAME WM_NAME >names.txt\n"
                         "kill $pid; wait $pid\n";
    write_file(dir + "/run.sh", std::vector<uint8_t>(script.begin(), script.end()));
    RunResult run = run_program("/usr/bin/env",
                                {"ASAN_OPTIONS=detect_leaks=0", "LC_ALL=C", "xvfb-run", "-a", "-s",
                                 "-screen 0 1024x768x24", "timeout", "-s", "KILL", "60", "sh", "run.sh",
                                 sonivex_path(), name},
                                {"SDL_VIDEODRIVER=x11", "SONIVEX_AUDIO_OUT=" + dir + "/sound.wav"}, dir, 90);
    std::vector<uint8_t> names = read_file(dir + "/names.txt");
    std::string text(names.begin(), names.end());
    const std::string title = "\"Sonivex \xE2\x80\x94 " + name + "\"";
    EXPECT_NE(text.find("_NET_WM_NAME(UTF8_STRING) = " + title), std::string::npos) << text << run.err;
    EXPECT_NE(text.find("WM_NAME(UTF8_STRING) = " + title), std::string::npos) << text;
    std::filesystem::remove_all(dir);
}

}  // namespace
