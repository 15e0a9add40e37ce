// The host's input source, periodic host work and break requests.
#include "platform/core/host.h"

#include <atomic>

namespace {
const HostInput *active_input;
host_tick_fn ticks[8];
int tick_count;
// Set from signal handlers and the window: a lock-free atomic flag.
std::atomic<bool> break_requested{false};
std::atomic<bool> termination_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);
std::string dropped_path;
bool path_dropped;
host_file_fn file_written;
}  // namespace

void host_set_input(const HostInput *in) { active_input = in; }
const HostInput *host_input() { return active_input; }

void host_add_tick(host_tick_fn fn)
{
    for (int i = 0; i < tick_count; i++)
        if (ticks[i] == fn)
            return;
    if (tick_count < 8)
        ticks[tick_count++] = fn;
}

// Polls input and runs the periodic work; the clock calls this about once a
// millisecond of real time.
void host_service()
{
    if (active_input && active_input->poll)
        active_input->poll();
    for (int i = 0; i < tick_count; i++)
        ticks[i]();
}

void host_request_break() { break_requested.store(true, std::memory_order_relaxed); }

bool host_break_pending() { return break_requested.load(std::memory_order_relaxed); }

// Asked at every halt: a plain load first, the locked exchange only when
// there is a request to take.
bool host_break_requested()
{
    return break_requested.load(std::memory_order_relaxed) &&
           break_requested.exchange(false, std::memory_order_relaxed);
}

void host_request_termination()
{
    termination_requested.store(true, std::memory_order_relaxed);
    host_request_break();
}

bool host_termination_requested() { return termination_requested.load(std::memory_order_relaxed); }

void host_clear_breaks()
{
    termination_requested.store(false, std::memory_order_relaxed);
    break_requested.store(false, std::memory_order_relaxed);
}

void host_drop_path(const char *path)
{
    dropped_path = path;
    path_dropped = true;
}

bool host_take_dropped_path(std::string &path)
{
    if (!path_dropped)
        return false;
    path_dropped = false;
    path = std::move(dropped_path);
    dropped_path.clear();
    return true;
}

void host_on_file_written(host_file_fn fn) { file_written = fn; }

void host_file_written(const char *path)
{
    if (file_written)
        file_written(path);
}
