// The editor in a real window under Xvfb, driven by keys: a sound opened
// through Select File names itself in the window's title, and saved under a
// new name it comes back byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "editor/files/sound_file_load.h"
#include "tests/editor/sonivex_run.h"

namespace {

TEST(FilesEndToEnd, OpenedThroughSelectFileAndSavedUnderANewName)
{
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xvfb-run is not installed";
    std::string dir = make_temp_dir();
    std::vector<uint8_t> voc(VOICE_SIGNATURE, VOICE_SIGNATURE + VOICE_SIGNATURE_SIZE);
    const uint32_t n = 5000;
    voc.insert(voc.end(), {0x1A, 0x00, 0x0A, 0x01, 0x29, 0x11, 0x01, uint8_t(n + 2), uint8_t((n + 2) >> 8),
                           0x00, 166, 0x00});  // 11111 Hz
    for (uint32_t i = 0; i < n; ++i)
        voc.push_back(uint8_t(i * 3));
    voc.push_back(0);
    write_file(dir + "/in.voc", voc);

    // Keys reach the program through its standard input, which counts as
    // the keyboard beside the window: File, Select File, down to in.voc
    // (after ".."), Enter; File, Save As VOC, a name; File, Exit, Yes. With
    // xdotool the typing starts when the window is there, and the window's
    // title is looked at once the sound is loaded.
    bool xdotool = std::system("command -v xdotool >/dev/null 2>&1") == 0;
    std::string keys =
        "type() { for k in \"$@\"; do printf '%s' \"$k\"; sleep 0.3; done; }\n"
        "if command -v xdotool >/dev/null; then timeout 20 xdotool search --sync --name Sonivex >/dev/null\n"
        "else sleep 3; fi\n"
        "type f s \"$(printf '\\033[B')\" \"$(printf '\\r')\"\n"
        "if command -v xdotool >/dev/null; then timeout 10 xdotool search --sync --name 'in[.]voc' "
        ">title.txt; fi\n"
        "type f v n e w . v o c \"$(printf '\\r')\" f x y\n"
        "sleep 2\n";
    std::string script = "(\n" + keys + ") | timeout -s KILL 50 " + sonivex_path() + " >/dev/null 2>&1\n";
    std::vector<uint8_t> script_bytes(script.begin(), script.end());
    write_file(dir + "/run.sh", script_bytes);
    std::string cmd = "cd " + dir + " && ASAN_OPTIONS=detect_leaks=0 SDL_VIDEODRIVER=x11 " +
                      "timeout -s KILL 60 xvfb-run -a -s '-screen 0 1024x768x24' sh run.sh";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    if (xdotool) {
        EXPECT_FALSE(read_file(dir + "/title.txt").empty()) << "the window's title names in.voc";
    }
    EXPECT_EQ(read_file(dir + "/new.voc"), voc);
    std::filesystem::remove_all(dir);
}

}  // namespace
