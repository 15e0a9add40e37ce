// The editor program end to end: play-only runs of sox-made files on each
// device, captured as PCM and held against the tick arithmetic; stopping by
// a key, Ctrl-C or a break with the terminal left as it was; the graphics
// path's start and end.
#include <gtest/gtest.h>

#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "editor/files/sound_file_load.h"
#include "platform/audio/wav.h"
#include "tests/editor/sonivex_run.h"
#include "tests/sound_analysis.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr double PIT = 1193180.0;
constexpr double FRAME_RATE = 48000.0;

// Which sample each timer tick outputs under the step rule, from the first
// tick until the read position has passed the sound.
std::vector<int32_t> tick_samples(int32_t n, uint32_t rate, uint32_t base)
{
    std::vector<int32_t> at;
    int32_t index = 0;
    int32_t phase = int32_t(base);
    int32_t whole = int32_t(rate / base), frac = int32_t(rate % base);
    while (index < n) {
        at.push_back(index);
        index += whole;
        phase -= frac;
        if (phase <= 0) {
            phase += int32_t(base);
            ++index;
        }
    }
    return at;
}

struct Capture {
    std::vector<int16_t> pcm;
    size_t first = 0, last = 0;  // the sounding part: [first, last)
    double start = 0;            // where its first step lies, in frames
    double seconds() const { return double(last - first) / FRAME_RATE; }
};

// A DAC holds each level: the sound runs from its first step to its last
// (to the silence that follows the sound in memory, or the last sample's
// level, held until the run ends and dies away). The output is band-limited:
// a step is where the output changes steeply, and it lies where the output
// crosses half its height.
double step_position(const std::vector<int16_t> &s, size_t i)
{
    double half = (s[i - 8] + s[i + 8]) / 2.0;
    return first_crossing(s, half, i - 8);
}

Capture dac_capture(const std::string &path)
{
    Capture c;
    WavAudio wav;
    std::string error;
    EXPECT_TRUE(wav_read(path.c_str(), wav, error)) << error;
    EXPECT_EQ(wav.rate, 48000);
    c.pcm = wav.samples;
    auto steep = [&](size_t i) { return std::abs(c.pcm[i] - c.pcm[i - 1]) > 4096; };
    size_t first = 8, last = c.pcm.size() - 9;
    while (first < last && !steep(first))
        first++;
    while (last > first && !steep(last))
        last--;
    if (last <= first)
        return c;
    // The first frames at or after the steps.
    c.start = step_position(c.pcm, first);
    c.first = size_t(std::ceil(c.start));
    c.last = size_t(std::ceil(step_position(c.pcm, last)));
    return c;
}

// The speaker's output is band-limited and DC-free: the sound starts where
// the level stands clearly away from rest and ends with the last edge, where
// what is left of the pulse carrier stops (the cone's return to rest after
// it is not the sound).
Capture speaker_capture(const std::string &path)
{
    Capture c;
    WavAudio wav;
    std::string error;
    EXPECT_TRUE(wav_read(path.c_str(), wav, error)) << error;
    c.pcm = wav.samples;
    const int threshold = 1000;
    size_t i = 0;
    while (i < c.pcm.size() && std::abs(c.pcm[i]) < threshold)
        ++i;
    c.first = i;
    size_t j = c.pcm.size() - 1;
    while (j > c.first + 1 && std::abs(c.pcm[j] - 2 * c.pcm[j - 1] + c.pcm[j - 2]) < 100)
        --j;
    c.last = j + 1;
    return c;
}

// Correlation of the capture with what the ticks put out, held from the
// capture's first step on at the tick rate and band-limited.
double correlation(const Capture &c, const Bytes &source, const std::vector<int32_t> &ticks, double tick_rate)
{
    std::vector<HeldLevel> levels;
    double start = c.start * PIT / FRAME_RATE;
    for (size_t k = 0; k < ticks.size(); k++)
        levels.push_back(
            {uint64_t(std::llround(start + double(k) * PIT / tick_rate)), source[size_t(ticks[k])]});
    std::vector<int16_t> ideal = band_limited_dac(levels, c.last);
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    size_t n = 0;
    for (size_t i = c.first; i < c.last; ++i) {
        double x = c.pcm[i], y = ideal[i];
        sx += x;
        sy += y;
        sxx += x * x;
        syy += y * y;
        sxy += x * y;
        ++n;
    }
    double cov = sxy - sx * sy / double(n);
    double vx = sxx - sx * sx / double(n), vy = syy - sy * sy / double(n);
    return cov / std::sqrt(vx * vy);
}

class PlayOnly : public ::testing::Test {
protected:
    std::string dir;
    Bytes source;  // the square wave's samples, unsigned

    void SetUp() override
    {
        if (!have_sox())
            GTEST_SKIP() << "sox is not installed";
        dir = make_temp_dir();
        // A square wave: the level changes at once when the sound begins.
        const std::string synth = " synth 2 square 440 vol 0.9";
        ASSERT_TRUE(shell("cd " + dir + " && sox -D -n -r 11025 -c 1 -b 8 sq.voc" + synth +
                          " && sox -D -n -r 11025 -c 1 -b 8 sq.8svx" + synth +
                          " && sox -D -n -r 11025 -c 1 -b 8 -e unsigned -t raw sq.raw" + synth +
                          " && sox sq.voc -t u8 sq.u8"));
        source = read_file(dir + "/sq.u8");
        ASSERT_EQ(source.size(), 22050u);
        // The three files hold the same samples.
        ASSERT_EQ(read_file(dir + "/sq.raw"), source);
    }
    void TearDown() override
    {
        if (!dir.empty())
            std::filesystem::remove_all(dir);
    }
    RunResult play(const std::vector<std::string> &args, const std::string &wav,
                   const std::string &exe = sonivex_path())
    {
        RunResult r = run_program(
            exe, args, {"SONIVEX_CLOCK=fast", "SONIVEX_FILTER=off", "SONIVEX_AUDIO_OUT=" + dir + "/" + wav},
            dir, 60);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, "\n");
        return r;
    }
    // A DAC run: duration as the ticks give it, content as the source.
    void expect_dac_run(const std::string &wav, uint32_t rate, uint32_t base, double tolerance = 0.0005)
    {
        uint32_t divisor = uint32_t(PIT) / base;
        double tick_rate = PIT / divisor;
        std::vector<int32_t> ticks = tick_samples(int32_t(source.size()), rate, base);
        Capture c = dac_capture(dir + "/" + wav);
        double want = double(ticks.size()) / tick_rate;
        EXPECT_NEAR(c.seconds(), want, tolerance) << "natural length " << source.size() / double(rate);
        EXPECT_GT(correlation(c, source, ticks, tick_rate), 0.97);
    }
};

// The play-only base rate is the sound output's own 18000 Hz: divisor 66.
constexpr uint32_t PLAY_ONLY_BASE = 18000;

TEST_F(PlayOnly, VoiceSvxAndRawOnTheLptDac)
{
    play({"/P", "sq.voc", "/D3"}, "voc.wav");
    expect_dac_run("voc.wav", 10989, PLAY_ONLY_BASE);  // time constant 165
    play({"sq.8svx", "/D3", "/P"}, "svx.wav");
    expect_dac_run("svx.wav", 11025, PLAY_ONLY_BASE);
    play({"/P", "/D3", "sq.raw"}, "raw.wav");
    expect_dac_run("raw.wav", 11000, PLAY_ONLY_BASE);  // no rate in the file
    play({"/P", "/D4", "sq.raw", "/R22050"}, "raw2.wav");
    expect_dac_run("raw2.wav", 22050, PLAY_ONLY_BASE);
}

// A 16-bit stereo WAV of the same samples plays as the 8-bit original.
TEST_F(PlayOnly, WavFile)
{
    ASSERT_TRUE(shell("cd " + dir + " && sox -D -t u8 -r 11025 -c 1 sq.raw -b 16 -c 2 sq.wav"));
    play({"/P", "sq.wav", "/D3"}, "wav.wav");
    expect_dac_run("wav.wav", 11025, PLAY_ONLY_BASE);
}

TEST_F(PlayOnly, BaseRateOptionAndTheStoredBaseRate)
{
    play({"/P", "sq.voc", "/D3", "/B8000"}, "b8000.wav");
    expect_dac_run("b8000.wav", 10989, 8000);
    // A stored base rate is the editor screen's; play-only keeps 18000.
    std::string exe = dir + "/sonivex";
    std::filesystem::copy_file(sonivex_path(), exe);
    Bytes f = read_file(exe);
    const char marker[] = "Data.Config.Area";
    auto at = std::search(f.begin(), f.end(), marker, marker + 16);
    ASSERT_NE(at, f.end());
    at[20] = 0x40;  // base_rate 8000
    at[21] = 0x1F;
    at[40] = 3;  // output_device 3
    write_file(exe, f);
    std::filesystem::permissions(exe, std::filesystem::perms::owner_all);
    play({"/P", "sq.voc"}, "stored.wav", exe);
    expect_dac_run("stored.wav", 10989, PLAY_ONLY_BASE);
}

TEST_F(PlayOnly, SoundBlasterDirect)
{
    play({"/P", "sq.voc", "/D2"}, "sb.wav");
    expect_dac_run("sb.wav", 10989, PLAY_ONLY_BASE);
}

TEST_F(PlayOnly, SpeakerModesSoundTheTone)
{
    for (const char *device : {"/D0", "/D1"}) {
        SCOPED_TRACE(device);
        std::string wav = std::string("spk") + device[2] + ".wav";
        play({"/P", "sq.voc", device}, wav);
        Capture c = speaker_capture(dir + "/" + wav);
        double want = double(tick_samples(22050, 10989, PLAY_ONLY_BASE).size()) * 66 / PIT;
        EXPECT_NEAR(c.seconds(), want, 0.002);
        // 440 Hz at 11025, played at 10989 Hz and at ticks slightly faster than 18000 Hz.
        double played_hz = 440.0 * 10989 / 11025 * (PIT / 66) / PLAY_ONLY_BASE;
        double tone = tone_power(c.pcm, c.first, c.last, played_hz, FRAME_RATE);
        EXPECT_GT(tone, 20 * tone_power(c.pcm, c.first, c.last, 330, FRAME_RATE));
        EXPECT_GT(tone, 20 * tone_power(c.pcm, c.first, c.last, 600, FRAME_RATE));
    }
}

TEST_F(PlayOnly, SoundBlasterDma)
{
    RunResult r = play({"/P", "sq.voc", "/D5"}, "dma.wav");
    ASSERT_FALSE(r.timed_out);
    // The driver plays at the time constant's rate; the block's first six
    // samples carry its header and are not heard.
    Capture c = dac_capture(dir + "/dma.wav");
    EXPECT_NEAR(c.seconds(), (22050 - 6) / 10989.0, 0.001);
    std::vector<int32_t> ticks;
    for (int32_t i = 6; i < 22050; ++i)
        ticks.push_back(i);
    EXPECT_GT(correlation(c, source, ticks, 10989), 0.9);
}

// A two-minute sound is refused by the stored 1 MB limit and played whole
// when /M gives the run room for it.
TEST_F(PlayOnly, TwoMinuteSoundNeedsAndGetsMoreMemory)
{
    ASSERT_TRUE(shell("cd " + dir +
                      " && sox -D -n -r 22050 -c 1 -b 8 long.voc"
                      " synth 120 square 440 vol 0.9 && sox long.voc -t u8 long.u8"));
    source = read_file(dir + "/long.u8");
    ASSERT_EQ(source.size(), 22050u * 120);
    RunResult refused = run_sonivex({"/P", "long.voc", "/D3"}, dir);
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.out, " Memory error or sample too large! Available memory only 1048556 bytes.\n\n");
    play({"/P", "long.voc", "/M4096", "/D3"}, "long.wav");
    // At the time constant's rate; the rendered output keeps time with the
    // ticks to some 10 parts per million over the two minutes.
    expect_dac_run("long.wav", 1000000 / (256 - 211), PLAY_ONLY_BASE, 0.002);
}

TEST_F(PlayOnly, MissingDeviceFallsBackToTheSpeaker)
{
    RunResult r = run_program(
        sonivex_path(), {"/P", "sq.voc", "/D3"},
        {"SONIVEX_CLOCK=fast", "SONIVEX_LPT=0", "SONIVEX_AUDIO_OUT=" + dir + "/fallback.wav"}, dir, 60);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "\nDevice 3 not found. Using PC Speaker\n");
    Capture c = speaker_capture(dir + "/fallback.wav");
    EXPECT_GT(c.seconds(), 1.9);
}

TEST_F(PlayOnly, LoadErrorsEndWithExitCodeOne)
{
    write_file(dir + "/short.raw", Bytes(10, 128));
    Bytes bad;
    bad.reserve(32);  // built in place: GCC's array-bounds check misreads a copy-then-insert
    bad.insert(bad.end(), VOICE_SIGNATURE, VOICE_SIGNATURE + VOICE_SIGNATURE_SIZE);
    bad.insert(bad.end(), {26, 0, 0x0A, 0x01, 0x00, 0x00, 0});
    write_file(dir + "/bad.voc", bad);
    struct Case {
        const char *file;
        const char *out;
    } cases[] = {
        {"missing.voc", " File open error.\n"},
        {"short.raw", " Read error or file too small.\n"},
        {"bad.voc", " File is corrupted or in a bad format.\n"},
        {"CON", " File open error.\n"},
    };
    for (const Case &c : cases) {
        RunResult r = run_sonivex({"/P", c.file}, dir);
        EXPECT_EQ(r.exit_code, 1) << c.file;
        EXPECT_EQ(r.out, c.out) << c.file;
    }
    RunResult floppy =
        run_program(sonivex_path(), {"/P", "B:X.VOC"}, {"SONIVEX_CLOCK=fast", "SONIVEX_FLOPPIES=1"}, dir, 60);
    EXPECT_EQ(floppy.out, " Incorrect drive name for floppy.\n");
}

// Play-only runs heard as a listener hears them: a full-scale 1 kHz sine on
// the DACs and silence on the speaker, in the frequency domain. Every run
// also ends in silence: the output dies away before the file ends.
class PlayOnlySound : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override { dir = make_temp_dir(); }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::vector<int16_t> play(const Bytes &samples, const std::vector<std::string> &options)
    {
        write_file(dir + "/s.raw", samples);
        std::vector<std::string> args{"/P", "s.raw"};
        args.insert(args.end(), options.begin(), options.end());
        RunResult r = run_program(
            sonivex_path(), args,
            {"SONIVEX_CLOCK=fast", "SONIVEX_FILTER=off", "SONIVEX_AUDIO_OUT=" + dir + "/out.wav"}, dir, 60);
        EXPECT_EQ(r.exit_code, 0);
        WavAudio wav;
        std::string error;
        EXPECT_TRUE(wav_read((dir + "/out.wav").c_str(), wav, error)) << error;
        const std::vector<int16_t> &s = wav.samples;
        EXPECT_GT(s.size(), 48000u);
        // The end is below -80 dBFS: no click.
        for (size_t i = s.size() > 8 ? s.size() - 8 : 0; i < s.size(); i++)
            EXPECT_LT(std::abs(s[i]), 3.3) << "frame " << i << " of " << s.size();
        return wav.samples;
    }
};

// A 1 kHz tone at full 8-bit scale, `seconds` long at `rate`. 997 Hz,
// prime: at exactly 1000 Hz the samples repeat every 441 and their rounding
// errors gather into tones every 25 Hz, some right where aliases would be.
Bytes sine_1k(double rate, double seconds)
{
    Bytes b(size_t(rate * seconds));
    for (size_t i = 0; i < b.size(); i++)
        b[i] = uint8_t(std::lround(127.5 + 127.5 * std::sin(2 * M_PI * 997 * double(i) / rate)));
    return b;
}

constexpr size_t FFT_FRAMES = 32768;

// The middle FFT_FRAMES frames of where the output stands clearly away from rest.
Spectrum middle_spectrum(const std::vector<int16_t> &s)
{
    size_t first = 0, last = s.size();
    while (first < s.size() && std::abs(s[first]) < 1000)
        first++;
    while (last > first && std::abs(s[last - 1]) < 1000)
        last--;
    EXPECT_GE(last - first, FFT_FRAMES + 9600);
    size_t from = (first + last - FFT_FRAMES) / 2;
    return spectrum_of(&s[from], FFT_FRAMES, FRAME_RATE);
}

TEST_F(PlayOnlySound, SoundBlasterDmaSineHasTheEightBitNoiseFloorAndNoAliases)
{
    for (double rate : {11025.0, 22050.0}) {
        SCOPED_TRACE(rate);
        Spectrum sp = middle_spectrum(play(sine_1k(rate, 1.6), {"/D5", "/R" + std::to_string(int(rate))}));
        // The card plays at its time constant's rate: the tone tells which.
        double tone = sp.hz(sp.bin(1000));
        for (size_t k = sp.bin(900); k <= sp.bin(1100); k++)
            if (sp.power[k] > sp.power[sp.bin(tone)])
                tone = sp.hz(k);
        double played = rate * tone / 997;
        EXPECT_GE(band_snr_db(sp, 20, 0.49 * played), 48.0);
        // The staircase's images above 24 kHz would fold to 48 kHz less
        // them; anything there is an alias.
        double peak = power_near(sp, tone);
        for (int k = 1; k <= 8; k++)
            for (double image : {k * played - tone, k * played + tone}) {
                if (image < 24000)
                    continue;
                double alias = std::fabs(image - 48000 * std::round(image / 48000));
                if (alias < 50 || alias > 20000)
                    continue;
                EXPECT_LT(decibels(power_near(sp, alias) / peak), -70.0) << "alias at " << alias << " Hz";
            }
    }
}

TEST_F(PlayOnlySound, DacDevicesMatchTheTickSchemeBandLimited)
{
    constexpr uint32_t BASE = 18000, DIVISOR = 1193180 / BASE;
    const double tick_rate = PIT / DIVISOR;
    for (double rate : {11025.0, 22050.0}) {
        Bytes samples = sine_1k(rate, 1.6);
        // What the ticks play, held: in band its spectrum is the held
        // sequence's, shaped by the hold.
        std::vector<int32_t> ticks = tick_samples(int32_t(samples.size()), uint32_t(rate), BASE);
        const size_t n = 16384;
        ASSERT_GT(ticks.size(), n + 4000);
        std::vector<double> levels(n);
        for (size_t i = 0; i < n; i++)
            levels[i] = samples[size_t(ticks[i + 2000])];
        Spectrum ideal = spectrum_of(levels.data(), n, tick_rate, 128);
        for (size_t k = 1; k < ideal.power.size(); k++) {
            double x = M_PI * ideal.hz(k) / tick_rate;
            ideal.power[k] *= std::pow(std::sin(x) / x, 2);
        }
        double top = 0.49 * std::min(rate, tick_rate);
        double want = band_snr_db(ideal, 20, top);
        for (const char *device : {"/D2", "/D3", "/D4"}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz " << device);
            Spectrum sp = middle_spectrum(play(samples, {device, "/R" + std::to_string(int(rate))}));
            EXPECT_NEAR(band_snr_db(sp, 20, top), want, 0.5);
        }
    }
}

TEST_F(PlayOnlySound, SilenceOnTheSpeakerIsSilent)
{
    for (const char *base : {"/B16000", "/B24000"})
        for (const char *device : {"/D0", "/D1"}) {
            SCOPED_TRACE(testing::Message() << base << " " << device);
            std::vector<int16_t> s = play(Bytes(size_t(11000 * 2.2), 128), {device, base});
            // Away from the gate's switching at either end.
            ASSERT_GT(s.size(), 2 * 9600 + FFT_FRAMES);
            size_t from = (s.size() - FFT_FRAMES) / 2;
            Spectrum sp = spectrum_of(&s[from], FFT_FRAMES, FRAME_RATE);
            EXPECT_LT(band_peak_db(sp, 20, 12000), -80.0);
        }
}

// In a child: the editor on the terminal slave, in dir, its sound into the
// named WAV file there, on the real clock (the sound lasts long enough to
// stop).
[[noreturn]] void exec_on_terminal(int slave, const std::string &dir, const char *wav,
                                   const std::vector<std::string> &args)
{
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    if (chdir(dir.c_str()) != 0)
        _exit(127);
    setenv("SONIVEX_AUDIO_OUT", (dir + wav).c_str(), 1);
    unsetenv("SONIVEX_CLOCK");
    std::string exe = sonivex_path();
    std::vector<char *> argv{exe.data()};
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
}

// Runs the program on a terminal of its own; returns its exit code after
// `input` is typed at input_after_ms (or a signal is sent then), and
// whether the terminal settings came back as they were.
struct TerminalRun {
    int exit_code = -1;
    bool settings_kept = false;
    double seconds = 0;
};

TerminalRun run_on_terminal(const std::string &dir, const std::vector<std::string> &args,
                            const std::string &input, int signal_to_send, int input_after_ms)
{
    TerminalRun result;
    int master, slave;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return result;
    termios before{};
    tcgetattr(slave, &before);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        close(master);
        exec_on_terminal(slave, dir, "/term.wav", args);
    }
    bool sent = false;
    int status = 0;
    for (;;) {
        char buf[256];
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 20) > 0 && read(master, buf, sizeof buf) <= 0)
            p.fd = -1;
        auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count();
        if (!sent && ms >= input_after_ms) {
            if (!input.empty() && write(master, input.data(), input.size()) < 0)
                break;
            if (signal_to_send)
                kill(pid, signal_to_send);
            sent = true;
        }
        if (waitpid(pid, &status, WNOHANG) == pid) {
            if (WIFEXITED(status))
                result.exit_code = WEXITSTATUS(status);
            break;
        }
        if (ms > 20000) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    termios after{};
    tcgetattr(slave, &after);
    result.settings_kept = before.c_lflag == after.c_lflag && before.c_iflag == after.c_iflag &&
                           before.c_oflag == after.c_oflag &&
                           std::memcmp(before.c_cc, after.c_cc, sizeof before.c_cc) == 0;
    close(master);
    close(slave);
    return result;
}

TEST(PlayOnlyTerminal, AKeyCtrlCOrABreakStopsTheSoundAndTheTerminalIsRestored)
{
    std::string dir = make_temp_dir();
    write_file(dir + "/long.raw", Bytes(11000 * 30, 200));  // 30 seconds
    struct Case {
        const char *what;
        const char *device;
        std::string input;
        int signal;
    } cases[] = {
        {"key", "/D3", "x", 0},      {"Ctrl-C", "/D3", "\x03", 0},      {"SIGTERM", "/D0", "", SIGTERM},
        {"key, DMA", "/D5", "x", 0}, {"Ctrl-C, DMA", "/D5", "\x03", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TerminalRun r = run_on_terminal(dir, {"/P", "long.raw", c.device}, c.input, c.signal, 700);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_LT(r.seconds, 8.0);
        EXPECT_TRUE(r.settings_kept);
    }
    std::filesystem::remove_all(dir);
}

// A play-only run as a shell's job on a terminal: a session leader (the
// shell) puts the program in its own foreground process group, so that
// job-control stops work as they do at a prompt.
struct TerminalJob {
    int master = -1, slave = -1;
    pid_t shell = -1;  // waits for the program; exits with its status (128 + signal)
    pid_t program = -1;
    termios before{};
};

TerminalJob start_job(const std::string &dir, const std::vector<std::string> &args)
{
    TerminalJob job;
    if (openpty(&job.master, &job.slave, nullptr, nullptr, nullptr) != 0)
        return job;
    tcgetattr(job.slave, &job.before);
    int report[2], go[2];
    if (pipe(report) != 0 || pipe(go) != 0)
        return job;
    job.shell = fork();
    if (job.shell == 0) {
        setsid();
        ioctl(job.slave, TIOCSCTTY, 0);
        pid_t p = fork();
        if (p == 0) {
            setpgid(0, 0);
            char c;
            if (read(go[0], &c, 1) != 1)
                _exit(127);
            exec_on_terminal(job.slave, dir, "/job.wav", args);
        }
        setpgid(p, p);
        tcsetpgrp(job.slave, p);
        if (write(report[1], &p, sizeof p) != sizeof p || write(go[1], "g", 1) != 1)
            _exit(127);
        int status = 0;
        waitpid(p, &status, 0);
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    if (read(report[0], &job.program, sizeof job.program) != sizeof job.program)
        job.program = -1;
    for (int fd : {report[0], report[1], go[0], go[1]})
        close(fd);
    return job;
}

// Reads away what the program shows and waits up to two seconds for `done`.
template <typename F> bool within_two_seconds(const TerminalJob &job, F done)
{
    for (int i = 0; i < 100; ++i) {
        char buf[256];
        pollfd p{job.master, POLLIN, 0};
        if (poll(&p, 1, 20) > 0 && read(job.master, buf, sizeof buf) < 0)
            return false;
        if (done())
            return true;
    }
    return false;
}

char process_state(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    size_t paren = line.rfind(')');
    return paren == std::string::npos || paren + 2 >= line.size() ? '?' : line[paren + 2];
}

bool raw_mode(const TerminalJob &job)
{
    termios t{};
    tcgetattr(job.slave, &t);
    return !(t.c_lflag & (ICANON | ECHO));
}

int shell_status(const TerminalJob &job)
{
    int status = 0;
    for (int i = 0; i < 250 && waitpid(job.shell, &status, WNOHANG) == 0; ++i)
        usleep(20000);
    if (waitpid(job.shell, &status, WNOHANG) == 0) {
        kill(job.program, SIGKILL);
        waitpid(job.shell, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool settings_as_before(const TerminalJob &job)
{
    termios after{};
    tcgetattr(job.slave, &after);
    return job.before.c_lflag == after.c_lflag && job.before.c_iflag == after.c_iflag &&
           std::memcmp(job.before.c_cc, after.c_cc, sizeof after.c_cc) == 0;
}

TEST(PlayOnlyTerminal, StopAndContinueLeaveAndRetakeRawModeAndQuitRestoresIt)
{
    std::string dir = make_temp_dir();
    write_file(dir + "/long.raw", Bytes(11000 * 30, 200));  // 30 seconds
    {
        TerminalJob job = start_job(dir, {"/P", "long.raw", "/D3"});
        ASSERT_GT(job.program, 0);
        EXPECT_TRUE(within_two_seconds(job, [&] { return raw_mode(job); }));
        kill(job.program, SIGTSTP);  // Ctrl-Z
        EXPECT_TRUE(within_two_seconds(job, [&] { return process_state(job.program) == 'T'; }));
        EXPECT_TRUE(settings_as_before(job));
        kill(job.program, SIGCONT);  // fg
        EXPECT_TRUE(within_two_seconds(job, [&] { return raw_mode(job); }));
        EXPECT_EQ(write(job.master, "x", 1), 1);  // a single key, no Enter
        EXPECT_EQ(shell_status(job), 0);
        EXPECT_TRUE(settings_as_before(job));
        close(job.master);
        close(job.slave);
    }
    {
        TerminalJob job = start_job(dir, {"/P", "long.raw", "/D3"});
        ASSERT_GT(job.program, 0);
        EXPECT_TRUE(within_two_seconds(job, [&] { return raw_mode(job); }));
        struct rlimit no_core {
            0, 0
        };
        prlimit(job.program, RLIMIT_CORE, &no_core, nullptr);
        kill(job.program, SIGQUIT);  // Ctrl-\ at the terminal
        EXPECT_EQ(shell_status(job), 128 + SIGQUIT);
        EXPECT_TRUE(settings_as_before(job));
        close(job.master);
        close(job.slave);
    }
    std::filesystem::remove_all(dir);
}

TEST(EditorScreen, OpensRunsUntilABreakAndEnds)
{
    std::string dir = make_temp_dir();
    std::vector<std::string> env{"SONIVEX_CLOCK=fast", "SDL_VIDEODRIVER=dummy"};
    RunResult run = run_program(sonivex_path(), {}, env, dir, 30, 1500, SIGTERM);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, "\n");

    // A file that cannot be loaded never shows the editor: its code is the exit code.
    RunResult missing = run_program(sonivex_path(), {"missing.voc"}, env, dir, 30);
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.out, " File open error.\n");
    write_file(dir + "/short.raw", Bytes(5, 1));
    RunResult short_file = run_program(sonivex_path(), {"short.raw"}, env, dir, 30);
    EXPECT_EQ(short_file.exit_code, 3);
    EXPECT_EQ(short_file.out, " Read error or file too small.\n");

    RunResult no_screen =
        run_program(sonivex_path(), {}, {"SONIVEX_CLOCK=fast", "SDL_VIDEODRIVER=none-such"}, dir, 30);
    EXPECT_EQ(no_screen.exit_code, 1);
    EXPECT_EQ(no_screen.out.rfind("Graphics: ", 0), 0u) << no_screen.out;
    std::filesystem::remove_all(dir);
}

}  // namespace
