#include "editor/undo.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "editor/block/block_work.h"
#include "editor/editing_state.h"
#include "editor/screen/main_loop.h"
#include "editor/screen/prompts.h"
#include "editor/screen/status_fields.h"
#include "editor/screen/waveform.h"

namespace {

constexpr size_t DEFAULT_LIMIT_MB = 256;
constexpr uint8_t SILENCE = 128;

// The state a step brings back: the count samples from first on, and the
// editing state around them. The rest of the sound is the same on both
// sides of the step, only moved by the difference in length.
struct Step {
    int32_t first = 0, count = 0;
    bool silent = false;  // the range is all silence: no bytes kept
    std::vector<uint8_t> bytes;
    int32_t length = 0, loaded = 0, start = 0, end = 0, view = 0, view_samples = 0;
    uint16_t rate = 0;
    std::string file;  // the window title's file: a load changes it
};

std::deque<Step> undo_steps, redo_steps;
Step before;
bool begun;  // between undo_begin and undo_end
// False when the range before the command was too large for the allowance:
// it is then not copied at all, and the history ends with the command.
bool recordable;
size_t copied;

bool is_silence(const uint8_t *p, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (p[i] != SILENCE)
            return false;
    return true;
}

Step capture(int32_t first, int32_t count, bool with_samples)
{
    Step s;
    s.first = first;
    s.count = count;
    if (with_samples) {
        const uint8_t *p = sample_buffer + first;
        s.silent = is_silence(p, count);
        if (!s.silent) {
            s.bytes.assign(p, p + count);
            copied += size_t(count);
        }
    }
    s.length = sample_length;
    s.loaded = loaded_length;
    s.start = block_start;
    s.end = block_end;
    s.view = view_start;
    s.view_samples = view_length;
    s.rate = sample_rate;
    s.file = file_title_path();
    return s;
}

// The range's length in the sound as it is now.
int32_t range_now(const Step &s) { return s.count + sample_length - s.length; }

bool range_unchanged(const Step &s)
{
    const uint8_t *p = sample_buffer + s.first;
    return s.silent ? is_silence(p, s.count) : std::memcmp(p, s.bytes.data(), s.bytes.size()) == 0;
}

size_t held_bytes()
{
    size_t n = 0;
    for (const auto *steps : {&undo_steps, &redo_steps})
        for (const Step &s : *steps)
            n += s.bytes.size();
    return n;
}

// The step's state back in the buffer and on the screen.
void restore(const Step &s)
{
    int32_t now = range_now(s), old_length = sample_length;
    far_move(s.first + s.count, s.first + now, sample_length - s.first - now);
    if (s.silent)
        far_fill(s.first, SILENCE, s.count);
    else
        std::memcpy(sample_buffer + s.first, s.bytes.data(), s.bytes.size());
    far_fill(s.length, SILENCE, old_length - s.length);
    sample_length = s.length;
    loaded_length = s.loaded;
    block_start = s.start;
    block_end = s.end;
    view_start = s.view;
    view_length = s.view_samples;
    sample_rate = s.rate;
    show_file_title(s.file.c_str());
    show_sample_rate();
    show_free_memory();
    draw_waveform(view_start, view_start + view_length);
}

// From one list to the other: the range as it is now goes where it can
// come back from.
void move_step(std::deque<Step> &from, std::deque<Step> &to)
{
    if (from.empty()) {
        beep();
        return;
    }
    stop_and_wait();
    const Step &s = from.back();
    to.push_back(capture(s.first, range_now(s), true));
    restore(s);
    from.pop_back();
}

}  // namespace

size_t undo_memory_limit()
{
    const char *text = std::getenv("SONIVEX_UNDO_MB");
    char *end = nullptr;
    unsigned long mb = text ? std::strtoul(text, &end, 10) : DEFAULT_LIMIT_MB;
    if (text && (end == text || *end != 0 || mb > (SIZE_MAX >> 20)))
        mb = DEFAULT_LIMIT_MB;
    return size_t(mb) << 20;
}

void undo_begin(int32_t first, int32_t count)
{
    if (!sample_buffer)
        return;
    if (begun)
        undo_end();
    begun = true;
    recordable = size_t(count) <= undo_memory_limit();
    before = capture(first, count, recordable);
}

void undo_end()
{
    if (!begun)
        return;
    begun = false;
    far_fill(sample_length, SILENCE, before.length - sample_length);
    bool changed = !recordable || sample_length != before.length || !range_unchanged(before);
    if (changed) {
        redo_steps.clear();
        if (!recordable) {
            undo_steps.clear();
        } else {
            size_t limit = undo_memory_limit();
            while (!undo_steps.empty() && held_bytes() + before.bytes.size() > limit)
                undo_steps.pop_front();
            undo_steps.push_back(std::move(before));
        }
    }
    before = Step();
}

void undo_step() { move_step(undo_steps, redo_steps); }

void redo_step() { move_step(redo_steps, undo_steps); }

size_t undo_held_bytes() { return held_bytes(); }

size_t undo_copied_bytes() { return copied; }

void undo_clear()
{
    undo_steps.clear();
    redo_steps.clear();
    before = Step();
    begun = false;
}
