#include "editor/undo.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "editor/editing_state.h"
#include "editor/screen/main_loop.h"
#include "editor/screen/prompts.h"
#include "editor/screen/status_fields.h"
#include "editor/screen/waveform.h"
#include "sound/device_select.h"

namespace {

constexpr size_t DEFAULT_LIMIT_MB = 256;

struct EditState {
    std::vector<uint8_t> samples;
    int32_t length = 0, loaded = 0, start = 0, end = 0, view = 0, view_samples = 0;
    uint16_t rate = 0;
    std::string file;   // the window title's file: a load changes it
};

std::deque<EditState> undo_steps, redo_steps;
EditState before;
// False when the sound before the command was too large for the allowance:
// it is then not copied at all, and the history ends with the command.
bool recordable;
int depth;

EditState capture()
{
    EditState s;
    s.samples.assign(sample_buffer, sample_buffer + sample_length);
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

size_t held_bytes()
{
    size_t n = 0;
    for (const auto *steps : {&undo_steps, &redo_steps})
        for (const EditState &s : *steps)
            n += s.samples.size();
    return n;
}

// The state back in the buffer and on the screen.
void restore(const EditState &s)
{
    stop_and_wait();
    std::memcpy(sample_buffer, s.samples.data(), s.samples.size());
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

// From one list to the other: the state now goes where it can come back from.
void move_step(std::deque<EditState> &from, std::deque<EditState> &to)
{
    if (from.empty()) {
        beep();
        return;
    }
    to.push_back(capture());
    restore(from.back());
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

void undo_begin()
{
    if (depth++ > 0 || !sample_buffer)
        return;
    recordable = size_t(sample_length) <= undo_memory_limit();
    if (recordable)
        before = capture();
}

void undo_end()
{
    if (--depth > 0 || !sample_buffer)
        return;
    if (!recordable) {
        undo_steps.clear();
        redo_steps.clear();
        return;
    }
    bool changed = before.length != sample_length ||
                   std::memcmp(before.samples.data(), sample_buffer, size_t(sample_length)) != 0;
    if (changed) {
        size_t limit = undo_memory_limit();
        redo_steps.clear();
        while (!undo_steps.empty() && held_bytes() + before.samples.size() > limit)
            undo_steps.pop_front();
        undo_steps.push_back(std::move(before));
    }
    before = EditState();
}

void undo_step() { move_step(undo_steps, redo_steps); }

void redo_step() { move_step(redo_steps, undo_steps); }

void undo_clear()
{
    undo_steps.clear();
    redo_steps.clear();
    before = EditState();
    depth = 0;
}
