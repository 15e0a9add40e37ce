// emsplay end to end: the command line and its usage text, the expanded
// memory report and errors, the page count, and the sound itself as the
// machine renders it into a WAV file.
#include "tests/editor/sonivex_run.h"
#include "tests/sound_analysis.h"
#include "platform/audio/wav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

const char USAGE[] = "Usage: emsplay <filename> [<options>]\n"
                     "Options:\n"
                     "\t/R<samplerate> Sets sample rate, <samplerate> = 1000 to 65535\n"
                     "\t/B<baserate>   Sets base rate, <baserate> = 5000 to 24000\n"
                     "\t/P<port>       Sets Sound Blaster 2x0H I/O port, <port> = 1 to 6\n"
                     "\t/?             Shows this help message\n"
                     "\t/A             Amigafy, change data to unsigned\n"
                     "\t/D<device>     Sets device, <device> = 0 to 4\n"
                     "\t\t0 = PC Speaker mode A\n"
                     "\t\t1 = PC Speaker mode B\n"
                     "\t\t2 = Sound Blaster, direct\n"
                     "\t\t3 = LPT1, printer port 1\n"
                     "\t\t4 = LPT2, printer port 2\n";

class Emsplay : public ::testing::Test {
protected:
    void SetUp() override { dir = make_temp_dir(); }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // The sound as the tick model gives it: no analogue stage after the DACs.
    RunResult run(const std::vector<std::string> &args, std::vector<std::string> env = {})
    {
        env.push_back("SONIVEX_CLOCK=fast");
        env.push_back("SONIVEX_FILTER=off");
        return run_program(std::string(SONIVEX_BIN_DIR) + "/emsplay", args, env, dir, 60);
    }
    std::string path(const std::string &name) const { return dir + "/" + name; }
    void put_file(const std::string &name, const std::vector<uint8_t> &bytes) const
    {
        write_file(path(name), bytes);
    }

    // What the machine sounded.
    std::vector<int16_t> heard(const std::string &wav) const
    {
        WavAudio a;
        std::string error;
        EXPECT_TRUE(wav_read(path(wav).c_str(), a, error)) << error;
        return a.samples;
    }

    std::string dir;
};

// Random samples, no two neighbours alike and none at the silent level, so
// that every sample shows as a run of its own after the silence.
std::vector<uint8_t> distinct_samples(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> s;
    while (s.size() < n) {
        uint8_t v = uint8_t(rng());
        if (v != 128 && (s.empty() || s.back() != v))
            s.push_back(v);
    }
    return s;
}

// Ticks each sample is held for at a sample rate and a base rate: the
// step's whole part, then the phase taking one more sample whenever it
// falls to zero or below, until the length has been counted down.
constexpr double FRAMES_PER_CLOCK = 48000.0 / 1193180.0;

std::vector<int> held_ticks(int32_t length, uint16_t rate, uint16_t base)
{
    std::vector<int> held(size_t(length), 0);
    uint16_t whole = rate / base, frac = rate % base;
    int16_t phase = int16_t(base);
    int32_t left = length;
    size_t at = 0;
    for (;;) {
        held[at]++;
        left -= whole;
        if (left <= 0)
            break;
        at += whole;
        phase = int16_t(phase - frac);
        if (phase <= 0) {
            phase = int16_t(phase + base);
            if (--left <= 0)
                break;
            at++;
        }
    }
    return held;
}

// How far the DAC's output follows the samples held by the step rule: the
// playback's ticks at clock t0 + k * divisor, sample i held for held[i] of
// them, band-limited as the machine renders them. t0 is found near the
// sound's first step; the output must then match frame for frame (within
// rounding) up to the first frame where it departs.
struct Following {
    size_t frames = 0;      // frames from the start that follow the samples
    double last_start = 0;  // where the last sample's step lies, in frames
};

Following follow(const std::vector<int16_t> &out, const std::vector<uint8_t> &samples,
                 const std::vector<int> &held, uint32_t divisor)
{
    std::vector<uint64_t> tick(samples.size());  // each sample's first tick
    uint64_t ticks = 0;
    for (size_t i = 0; i < samples.size(); i++) {
        tick[i] = ticks;
        ticks += uint64_t(held[i]);
    }
    size_t loud = 0;
    while (loud < samples.size() && (samples[loud] == 128 || held[loud] == 0))
        loud++;
    Following best;
    if (loud == samples.size())
        return best;
    double at = first_crossing(out, (samples[loud] - 128) * MIX_DAC_STEP / 2.0);
    if (at < 0)
        return best;
    int64_t guess = std::llround(at / FRAMES_PER_CLOCK) - int64_t(tick[loud] * divisor);
    for (int64_t t0 = guess - 3; t0 <= guess + 3; t0++) {
        std::vector<HeldLevel> levels;
        for (size_t i = 0; i < samples.size(); i++)
            if (held[i] > 0)
                levels.push_back({uint64_t(t0 + int64_t(tick[i] * divisor)), samples[i]});
        std::vector<int16_t> ideal = band_limited_dac(levels, out.size());
        size_t f = 0;
        while (f < out.size() && std::abs(out[f] - ideal[f]) <= 1)
            f++;
        if (f > best.frames)
            best = {f, double(levels.back().clock) * FRAMES_PER_CLOCK};
    }
    return best;
}

// The first and the last frame where the output changes steeply.
size_t first_steep(const std::vector<int16_t> &out)
{
    size_t i = 1;
    while (i < out.size() && std::abs(out[i] - out[i - 1]) <= 4096)
        i++;
    return i;
}

size_t last_steep(const std::vector<int16_t> &out)
{
    size_t i = out.size() - 1;
    while (i > 0 && std::abs(out[i] - out[i - 1]) <= 4096)
        i--;
    return i;
}

// For writes that wander by a few clocks from their tick (the DSP takes
// each byte only after its busy time, a key's interrupt holds up a tick):
// how closely the output follows the first `count` samples, one per tick,
// as its best correlation with them held and band-limited.
double likeness(const std::vector<int16_t> &out, const std::vector<uint8_t> &samples, uint32_t divisor,
                size_t count)
{
    double at = double(first_steep(out));
    int64_t guess = std::llround(at / FRAMES_PER_CLOCK);
    double best = -1;
    // The first steep step may be the first sample's or, when that one
    // lies close to the silence, one of the next.
    for (int64_t t0 = guess - 3 * int64_t(divisor); t0 <= guess + int64_t(divisor); t0 += 2) {
        std::vector<HeldLevel> levels;
        for (size_t i = 0; i < count; i++)
            levels.push_back({uint64_t(t0 + int64_t(i * divisor)), samples[i]});
        std::vector<int16_t> ideal = band_limited_dac(levels, out.size());
        size_t from = size_t(at), to = size_t(double(levels.back().clock) * FRAMES_PER_CLOCK);
        if (to > out.size())
            return 0;
        double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0, n = double(to - from);
        for (size_t i = from; i < to; i++) {
            double x = out[i], y = ideal[i];
            sx += x;
            sy += y;
            sxx += x * x;
            syy += y * y;
            sxy += x * y;
        }
        double r = (sxy - sx * sy / n) / std::sqrt((sxx - sx * sx / n) * (syy - sy * sy / n));
        best = std::max(best, r);
    }
    return best;
}

struct UsageCase {
    std::vector<std::string> args;
    std::string message;
};

TEST_F(Emsplay, CommandLineErrorsEndWithTheUsageTextAndCodeZero)
{
    const UsageCase cases[] = {
        {{}, "Missing filename."},
        {{"x.raw", "/R999"}, "Sample rate error."},
        {{"x.raw", "/R65536"}, "Sample rate error."},
        {{"x.raw", "/R4294978296"}, "Sample rate error."},  // no wrap into the range
        {{"x.raw", "/Rfast"}, "Sample rate error."},
        {{"/B4999", "x.raw"}, "Base rate error."},
        {{"x.raw", "-B24001"}, "Base rate error."},
        {{"x.raw", "/P0"}, "Port error."},
        {{"x.raw", "/p7"}, "Port error."},
        {{"x.raw", "/D5"}, "Device error."},
        {{"x.raw", "/D-1"}, "Device error."},
        {{"x.raw", "/x"}, "Unknown option \"x\""},
        {{"x.raw", "/?"}, "Refer to documentation for more help."},
        {{"/?", "/R1"}, "Refer to documentation for more help."},  // the first error ends it
        {{"a", "/D3", "b"}, "Filename: a\nUnknown parameter \"b\""},
    };
    for (const UsageCase &c : cases) {
        std::string shown;
        for (const std::string &a : c.args)
            shown += a + " ";
        RunResult r = run(c.args);
        EXPECT_EQ(r.exit_code, 0) << shown;
        size_t usage = r.out.find(USAGE);
        ASSERT_NE(usage, std::string::npos) << shown << r.out;
        EXPECT_EQ(r.out.substr(usage + sizeof USAGE - 1), "\n" + c.message + "\n\n") << shown;
        EXPECT_EQ(r.out.find("Expanded Memory"), std::string::npos) << shown;
    }
}

TEST_F(Emsplay, ReportsMemoryFileAndRatesBeforeLoading)
{
    put_file("Sound.RAW", std::vector<uint8_t>(100, 128));
    RunResult r = run({"/r22000", "/b5000", "Sound.RAW", "/D3"}, {"SONIVEX_EMS=4096"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("\n Total Expanded Memory:  4096K\n"
                         "  Free Expanded Memory:  4096K\n"
                         "  Memory Frame Address:  E000:0000\n\n"
                         "  File: Sound.RAW\n"
                         "  Rate: 22000Hz\n"
                         "  Base: 5000Hz\n"
                         "  Required 16K Pages: 1\n"
                         "Loading...\rPlaying...\n"),
              std::string::npos)
        << r.out;
}

TEST_F(Emsplay, ExpandedMemoryAndFileErrorsEndWithCodeOne)
{
    std::filesystem::create_directory(path("folder"));
    put_file("x.raw", std::vector<uint8_t>(16385, 128));
    put_file("empty.raw", {});
    // More 16 KB pages than a 16-bit count holds (a sparse file).
    put_file("huge.raw", {});
    std::filesystem::resize_file(path("huge.raw"), (uintmax_t(1) << 30) + 16384);
    struct Case {
        std::vector<std::string> args, env;
        std::string ending;
    } cases[] = {
        {{"x.raw"}, {"SONIVEX_EMS=0"}, "\nExpanded memory error [80H].\n"},
        {{"missing.raw"}, {}, "  File: missing.raw\n  Rate: 11000Hz\n  Base: 20000Hz\nFile open error\n"},
        {{"X.RAW"}, {}, "File open error\n"},  // names keep their case
        {{"folder"}, {}, "File open error\n"},
        {{"-"}, {}, "  File: -\n  Rate: 11000Hz\n  Base: 20000Hz\nFile open error\n"},
        {{"/"}, {}, "File open error\n"},
        {{"empty.raw"}, {}, "  Required 16K Pages: 0\nRequired memory unavailable.\n"},
        {{"x.raw"}, {"SONIVEX_EMS=16"}, "  Required 16K Pages: 2\nRequired memory unavailable.\n"},
        {{"huge.raw"}, {}, "  Required 16K Pages: 65537\nRequired memory unavailable.\n"},
    };
    for (const Case &c : cases) {
        RunResult r = run(c.args, c.env);
        EXPECT_EQ(r.exit_code, 1) << c.args[0];
        ASSERT_GE(r.out.size(), c.ending.size()) << r.out;
        EXPECT_EQ(r.out.substr(r.out.size() - c.ending.size()), c.ending) << r.out;
    }
}

TEST_F(Emsplay, PageCountIsTheSizeIn16KPagesRoundedUp)
{
    const std::pair<size_t, int> cases[] = {{1, 1}, {16384, 1}, {16385, 2}, {32768, 2}, {65537, 5}};
    for (auto [size, pages] : cases) {
        put_file("s.raw", std::vector<uint8_t>(size, 128));
        RunResult r = run({"s.raw", "/D3", "/R24000", "/B24000"});
        EXPECT_EQ(r.exit_code, 0) << size;
        EXPECT_NE(r.out.find("  Required 16K Pages: " + std::to_string(pages) + "\n"), std::string::npos)
            << size << r.out;
    }
}

// The default rates, 11000 Hz samples on a 20000 Hz tick: each sample is
// held for the ticks the step gives it, and the file plays to its end.
TEST_F(Emsplay, SamplesAreHeldByTheStepRule)
{
    std::vector<uint8_t> data = distinct_samples(32768, 1);
    std::filesystem::create_directories(path("Dir.Sub"));
    put_file("Dir.Sub/x.raw", data);
    RunResult r = run({"Dir.Sub/x.raw", "/D3"}, {"SONIVEX_AUDIO_OUT=" + path("out.wav")});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    // Every sample for its ticks, up to the last, which stays on the DAC
    // until the program ends.
    std::vector<int16_t> out = heard("out.wav");
    Following f = follow(out, data, held_ticks(int32_t(data.size()), 11000, 20000), 1193180 / 20000);
    EXPECT_GT(double(f.frames), f.last_start + BLEP_TAPS / 2 + 1);
    EXPECT_GT(f.last_start, 32768 / 11000.0 * 48000 - 10);
}

// More than the 64 KB frame: the page ring brings every page in, in order.
TEST_F(Emsplay, FileBiggerThanTheFramePlaysCompletely)
{
    std::vector<uint8_t> data = distinct_samples(150000, 2);
    put_file("big.raw", data);
    RunResult r = run({"big.raw", "/D3", "/R20000", "/B20000"}, {"SONIVEX_AUDIO_OUT=" + path("out.wav")});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("  Required 16K Pages: 10\n"), std::string::npos);
    std::vector<int16_t> out = heard("out.wav");
    Following f = follow(out, data, std::vector<int>(data.size(), 1), 1193180 / 20000);
    EXPECT_GT(double(f.frames), f.last_start + BLEP_TAPS / 2 + 1);
}

TEST_F(Emsplay, AmigafyFlipsTheSignOfEveryLoadedSample)
{
    std::mt19937 rng(3);
    std::vector<uint8_t> data{0x00, 0xFF, 0x00, 0x01, 0xFE};
    while (data.size() < 40000)  // two whole pages and part of a third
        data.push_back(uint8_t(rng()));
    std::vector<uint8_t> flipped = data;
    for (uint8_t &v : flipped)
        v ^= 0x80;
    ASSERT_EQ((std::vector<uint8_t>(flipped.begin(), flipped.begin() + 2)),
              (std::vector<uint8_t>{0x80, 0x7F}));
    put_file("signed.raw", data);
    RunResult r =
        run({"signed.raw", "/A", "/D3", "/R20000", "/B20000"}, {"SONIVEX_AUDIO_OUT=" + path("out.wav")});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    std::vector<int16_t> out = heard("out.wav");
    Following f = follow(out, flipped, std::vector<int>(flipped.size(), 1), 1193180 / 20000);
    EXPECT_GT(double(f.frames), f.last_start + BLEP_TAPS / 2 + 1);
    EXPECT_EQ(read_file(path("signed.raw")), data);
}

TEST_F(Emsplay, SoundBlasterDirectUsesThePortDigit)
{
    std::vector<uint8_t> data = distinct_samples(20000, 4);
    put_file("x.raw", data);
    RunResult r = run({"x.raw", "/D2", "/P4", "/R20000", "/B20000"},
                      {"SONIVEX_BLASTER=A240 I5", "SONIVEX_AUDIO_OUT=" + path("out.wav")});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("Device not found"), std::string::npos);
    // Every sample up to the last; closing the device turns the DSP's
    // speaker off: silence after the sound.
    std::vector<int16_t> out = heard("out.wav");
    EXPECT_GT(likeness(out, data, 1193180 / 20000, data.size()), 0.97);
    EXPECT_EQ(out.back(), 0);
}

TEST_F(Emsplay, DeviceThatDoesNotOpenFallsBackToTheSpeaker)
{
    std::vector<uint8_t> data = distinct_samples(20000, 5);
    put_file("x.raw", data);
    struct Case {
        std::vector<std::string> args, env;
    } cases[] = {
        {{"x.raw", "/D3"}, {"SONIVEX_LPT=0"}},
        {{"x.raw", "/D4"}, {"SONIVEX_LPT=1"}},
        {{"x.raw", "/D2", "/P3"}, {}},  // the card sits at 220
    };
    for (Case &c : cases) {
        c.env.push_back("SONIVEX_AUDIO_OUT=" + path("out.wav"));
        RunResult r = run(c.args, c.env);
        EXPECT_EQ(r.exit_code, 0) << c.args[1];
        EXPECT_NE(r.out.find("Loading...\r  Device not found. Using PC Speaker\nPlaying...\n"),
                  std::string::npos)
            << r.out;
        // The beep and then the samples as pulses on the speaker: the beep alone
        // would leave most of the run silent.
        std::vector<int16_t> out = heard("out.wav");
        size_t loud = 0;
        for (int16_t v : out)
            loud += std::abs(v) > 16 * 256;
        EXPECT_GT(loud, out.size() * 35 / 100) << c.args[1];
    }
}

// Reads a running program's standard output into out until `marker` shows
// (an empty marker: until the output ends); false when `seconds` pass first
// or the output ends before the marker.
bool read_output(int fd, std::string &out, const std::string &marker, int seconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (marker.empty() || out.find(marker) == std::string::npos) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0)
            continue;
        char buf[512];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            return marker.empty();
        out.append(buf, size_t(n));
    }
    return true;
}

// emsplay started in the background on x.raw at 20000 Hz on LPT1, with
// `in` as its standard input and its WAV in out.wav. The run is on the wall
// clock so that the sound lasts long enough to be stopped. Returns its
// process id; *output reads what it shows.
pid_t start_playing(const std::string &dir, int in, int *output)
{
    std::string program = std::string(SONIVEX_BIN_DIR) + "/emsplay";
    std::string wav = dir + "/out.wav";
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        // The pipes' other ends are closed by the exec.
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        dup2(in, 0);
        dup2(out[1], 1);
        setenv("SONIVEX_AUDIO_OUT", wav.c_str(), 1);
        setenv("SONIVEX_FILTER", "off", 1);
        unsetenv("SONIVEX_CLOCK");
        execl(program.c_str(), "emsplay", "x.raw", "/D3", "/R20000", "/B20000", (char *)nullptr);
        _exit(127);
    }
    close(out[1]);
    *output = out[0];
    return pid;
}

// The samples from the first on, in order, until the run was stopped well
// before the end of `data`: then no more.
void expect_stopped_early(const std::vector<int16_t> &pcm, const std::vector<uint8_t> &data,
                          const std::string &shown)
{
    size_t first = first_steep(pcm), last = last_steep(pcm);
    ASSERT_LT(first, last) << shown;
    size_t count = size_t(double(last - first) / (1193180 / 20000 * FRAMES_PER_CLOCK)) + 2;
    EXPECT_LT(count, data.size() / 2) << shown;
    EXPECT_GT(likeness(pcm, data, 1193180 / 20000, count), 0.97);
}

// A key typed while the sound plays ends it early: typed once "Playing..."
// shows, it comes near the start of the 4 seconds of sound; the key is the
// program's and the run ends normally.
TEST_F(Emsplay, KeyStopsThePlayback)
{
    std::vector<uint8_t> data = distinct_samples(80000, 6);
    put_file("x.raw", data);
    int in[2], out = -1;
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    pid_t pid = start_playing(dir, in[0], &out);
    close(in[0]);
    ASSERT_GT(pid, 0);
    std::string shown;
    bool playing = read_output(out, shown, "Playing...\n", 20);
    EXPECT_TRUE(playing) << shown;
    EXPECT_EQ(::write(in[1], " ", 1), 1);
    close(in[1]);
    bool ended = read_output(out, shown, "", 20);
    close(out);
    if (!ended)
        kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(playing && ended);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    expect_stopped_early(heard("out.wav"), data, shown);
}

// SIGINT and SIGTERM (Ctrl-C, a kill) with standard input not a terminal:
// the sound stops as for a key and the run ends normally at once, its WAV
// complete.
TEST_F(Emsplay, SignalsStopThePlaybackAndTheRunEndsNormally)
{
    std::vector<uint8_t> data = distinct_samples(80000, 6);
    put_file("x.raw", data);
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        std::string wav = path("out.wav");
        std::filesystem::remove(wav);
        int null_in = open("/dev/null", O_RDONLY | O_CLOEXEC), out = -1;
        pid_t pid = start_playing(dir, null_in, &out);
        close(null_in);
        ASSERT_GT(pid, 0);
        std::string shown;
        bool playing = read_output(out, shown, "Playing...\n", 20);
        EXPECT_TRUE(playing) << shown;
        kill(pid, sig);
        auto signalled = std::chrono::steady_clock::now();
        bool ended = read_output(out, shown, "", 20);
        int status = 0;
        if (!ended)
            kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        auto took = std::chrono::steady_clock::now() - signalled;
        close(out);
        ASSERT_TRUE(playing && ended);
        // Well within a second even on a loaded machine; the sound had 4 s left.
        EXPECT_LT(took, std::chrono::seconds(1));
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        std::vector<uint8_t> file = read_file(wav);
        ASSERT_GT(file.size(), 44u);
        uint32_t stated = file[40] | file[41] << 8 | file[42] << 16 | uint32_t(file[43]) << 24;
        EXPECT_EQ(stated, file.size() - 44);  // the header agrees with the data
        expect_stopped_early(heard("out.wav"), data, shown);
    }
}

}  // namespace
