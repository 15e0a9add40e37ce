// The screen demo in a real window under Xvfb: the screenshot it leaves
// shows the editor's frame and title as a user sees them.
#include <gtest/gtest.h>

#include "tests/test_temp.h"

#include "tests/platform/png_read.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

TEST(ScreenDemo, UnderXvfbShowsTheTitleFrame)
{
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xvfb-run is not installed";
    std::string png = test_temp_prefix() + "screen_demo.png";
    std::remove(png.c_str());
    // Under the sanitizers, leaks are not looked for in this run: the X11
    // and D-Bus libraries keep allocations past the program's end.
    std::string cmd = "ASAN_OPTIONS=detect_leaks=0 SDL_VIDEODRIVER=x11 SONIVEX_SCREENSHOT=" + png +
                      " timeout 60 xvfb-run -a -s '-screen 0 1024x768x24' " + SONIVEX_BIN_DIR +
                      "/screen_demo 0.5 </dev/null >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    PngImage img;
    ASSERT_TRUE(png_read(png, &img));
    ASSERT_EQ(img.w, 640);
    ASSERT_EQ(img.h, 350);
    EXPECT_EQ(img.at(220, 8), 0xFFFFFFu) << "white title at (220,4)";
    EXPECT_EQ(img.at(227, 9), 0x000000u) << "its black shadow one pixel down and right";
    EXPECT_EQ(img.at(0, 0), 0x5555FFu) << "light-blue border";
    EXPECT_EQ(img.at(639, 349), 0x5555FFu);
    EXPECT_EQ(img.at(320, 14), 0x5555FFu) << "title separator";
    EXPECT_EQ(img.at(320, 200), 0x555555u) << "dark grey";
    std::remove(png.c_str());
}

} // namespace
