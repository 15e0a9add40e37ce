// The editor in a real window under Xvfb: started on a sound file, keys
// sent to its window, F12 screenshots read back at the screen's own pixels,
// and the run ended by File > Exit > Yes with exit code 0.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "editor/files/sound_file_load.h"
#include "platform/screen/font8x8.h"
#include "platform/screen/graphics.h"
#include "tests/editor/sonivex_run.h"
#include "tests/platform/png_read.h"

namespace {

// Every pixel of the text's glyphs at (x, y) shows the EGA colour.
bool png_text(const PngImage &img, int x, int y, const char *text, int colour)
{
    for (int i = 0; text[i]; i++) {
        const uint8_t *glyph = font8x8_glyph(uint8_t(text[i]));
        for (int row = 0; row < 8; row++)
            for (int col = 0; col < 8; col++)
                if ((glyph[row] & (0x80 >> col)) && img.at(x + 8 * i + col, y + row) != ega_palette[colour])
                    return false;
    }
    return true;
}

// A Creative Voice File of 20000 samples at 11111 Hz, as tri.voc in dir.
void write_tri_voc(const std::string &dir)
{
    std::vector<uint8_t> voc(VOICE_SIGNATURE, VOICE_SIGNATURE + VOICE_SIGNATURE_SIZE);
    const uint32_t n = 20000;
    voc.insert(voc.end(), {0x1A, 0x00, 0x0A, 0x01, 0x29, 0x11, 0x01, uint8_t(n + 2), uint8_t((n + 2) >> 8),
                           uint8_t((n + 2) >> 16), 166, 0x00});  // 11111 Hz
    for (uint32_t i = 0; i < n; ++i)
        voc.push_back(uint8_t(128 + 100 * ((i / 50) % 2 ? 1 : -1) * (i % 50) / 50));
    voc.push_back(0);
    write_file(dir + "/tri.voc", voc);
}

bool xvfb_and_xdotool()
{
    return std::system("command -v xvfb-run >/dev/null 2>&1") == 0 &&
           std::system("command -v xdotool >/dev/null 2>&1") == 0;
}

// Shell functions: start starts the editor ($sonivex) on tri.voc and finds
// its window by the title, which names the file; k sends keys to it and
// waits a little so the editor has drawn before what follows.
const char START_AND_KEYS[] =
    "start() {\n"
    "  timeout -s KILL 50 \"$sonivex\" tri.voc >>out.txt 2>>err.txt & pid=$!\n"
    "  w=$(timeout 20 xdotool search --sync --name 'Sonivex .* tri[.]voc' | head -n1)\n"
    "  [ -n \"$w\" ] || { kill $pid; exit 3; }\n"
    "}\n"
    "k() { xdotool key --window \"$w\" \"$@\" 2>/dev/null; sleep 0.5; }\n";

TEST(EditorEndToEnd, MenusInTheWindowAndExitByYes)
{
    if (!xvfb_and_xdotool())
        GTEST_SKIP() << "xvfb-run and xdotool are needed";
    std::string dir = make_temp_dir();
    write_tri_voc(dir);

    std::string script = std::string("sonivex=\"$1\"\n") + START_AND_KEYS +
                         "start\n"
                         "k F12\n"                      // 0001: the start screen
                         "k f; k F12\n"                 // 0002: the File menu
                         "k Escape; k n; k F12\n"       // 0003: the Sound menu
                         "k Escape; k f; k x; k F12\n"  // 0004: the Exit question
                         "k y\n"
                         "wait $pid\n";
    write_file(dir + "/run.sh", std::vector<uint8_t>(script.begin(), script.end()));
    std::string cmd =
        "cd " + dir + " && ASAN_OPTIONS=detect_leaks=0 SDL_VIDEODRIVER=x11 SONIVEX_AUDIO_OUT=" + dir +
        "/sound.wav timeout -s KILL 60 xvfb-run -a -s '-screen 0 1024x768x24' sh run.sh " + sonivex_path();
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd << "\n" << shell_output("cat " + dir + "/err.txt");

    PngImage start, file, sound, exit_question;
    ASSERT_TRUE(png_read(dir + "/sonivex-0001.png", &start));
    ASSERT_TRUE(png_read(dir + "/sonivex-0002.png", &file));
    ASSERT_TRUE(png_read(dir + "/sonivex-0003.png", &sound));
    ASSERT_TRUE(png_read(dir + "/sonivex-0004.png", &exit_question));
    ASSERT_EQ(start.w, 640);
    ASSERT_EQ(start.h, 350);

    EXPECT_TRUE(png_text(start, 16, 18, "F", 15));
    EXPECT_TRUE(png_text(start, 24, 18, "ile", 3));
    EXPECT_EQ(start.at(20, 17), ega_palette[8 ^ 4]);  // the box around File
    EXPECT_TRUE(png_text(start, 288, 81, "00020000", 7));
    EXPECT_TRUE(png_text(start, 168, 81, "11111", 7));
    EXPECT_EQ(start.at(378 + 1, 91 + 40), ega_palette[12]);  // the graph's frame right of it

    EXPECT_TRUE(png_text(file, 16, 27, "S", 15));
    EXPECT_TRUE(png_text(file, 24, 27, "elect File", 2));
    EXPECT_TRUE(png_text(file, 24, 18, "ile", 3));
    EXPECT_TRUE(png_text(file, 16, 18, "F", 3));  // the bar's hot letters dimmed

    EXPECT_TRUE(png_text(sound, 64, 27, "PC Speaker ", 2));
    EXPECT_TRUE(png_text(sound, 152, 27, "A", 15));

    EXPECT_TRUE(png_text(exit_question, 16, 36, " Exit Sonivex ? ", 3));
    EXPECT_TRUE(png_text(exit_question, 48, 45, "Y", 15));
    std::filesystem::remove_all(dir);
}

// Closing the window after an edit asks File > Exit's question with the
// unsaved-changes line, and its first key answers it; three runs, since a
// lost key showed only now and then. Without an edit the close ends the
// run at once.
TEST(EditorEndToEnd, ClosingTheWindowAfterAnEditAsksFirst)
{
    std::string closer = std::string(SONIVEX_BIN_DIR) + "/x_close_window";
    if (!xvfb_and_xdotool() || !std::filesystem::exists(closer))
        GTEST_SKIP() << "xvfb-run, xdotool and x_close_window are needed";
    std::string dir = make_temp_dir();
    write_tri_voc(dir);
    std::string script = std::string("sonivex=\"$1\"; closer=\"$2\"\n") + START_AND_KEYS +
                         "for run in 1 2 3; do\n"
                         "  start\n"
                         "  k b; k r\n"  // Block > Reverse
                         "  \"$closer\" \"$w\"; sleep 0.5\n"
                         "  k F12\n"  // the question
                         "  k y\n"
                         "  wait $pid || exit $((10 + run))\n"
                         "done\n"
                         "start\n"
                         "\"$closer\" \"$w\"\n"
                         "wait $pid || exit 20\n";
    write_file(dir + "/run.sh", std::vector<uint8_t>(script.begin(), script.end()));
    std::string cmd = "cd " + dir +
                      " && ASAN_OPTIONS=detect_leaks=0 SDL_VIDEODRIVER=x11 SONIVEX_CLOCK=fast "
                      "timeout -s KILL 120 xvfb-run -a -s '-screen 0 1024x768x24' sh run.sh " +
                      sonivex_path() + " " + closer;
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd << "\n" << shell_output("cat " + dir + "/err.txt");

    for (const char *name : {"sonivex-0001.png", "sonivex-0002.png", "sonivex-0003.png"}) {
        SCOPED_TRACE(name);
        PngImage question;
        ASSERT_TRUE(png_read(dir + "/" + name, &question));
        EXPECT_TRUE(png_text(question, 16, 36, " Exit Sonivex ? ", 3));
        EXPECT_TRUE(png_text(question, 16, 54, " The sound has unsaved changes.", 12));
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
