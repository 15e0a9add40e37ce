// What the host gives the virtual PC besides sound: input and a display.
// The CPU thread polls the host at instruction boundaries (at most once per
// millisecond of virtual time) and waits on it while halted.
#pragma once
#include <cstdint>
#include <string>

// A host input source: the terminal in text mode, the window (SDL's, or the
// page's canvas in the browser) in graphics mode. poll() handles what is
// there without waiting; wait() may sleep up to timeout_ms for input (and
// handles it), returning early when input came (the browser's waits run
// their time out: its events are only taken after).
struct HostInput {
    void (*poll)();
    void (*wait)(int timeout_ms);
};
// The active source (nullptr: none; waiting is then a plain sleep).
void host_set_input(const HostInput *in);
const HostInput *host_input();

// Periodic work on the CPU thread at real-time pace (presenting frames).
using host_tick_fn = void (*)();
void host_add_tick(host_tick_fn fn);

// Break requests from the host (SIGINT, SIGTERM, closing the window, the
// Ctrl+C key in the window) are taken at the next DOS or BIOS boundary.
void host_request_break();
bool host_break_requested();  // and clears the request
bool host_break_pending();    // without clearing it
// SIGTERM: a break that asks nothing. A program that would first ask the
// user about a break (unsaved work) ends at once when this is set; it
// stays set for the rest of the run.
void host_request_termination();
bool host_termination_requested();
// Forgets both (the program that was asked has ended).
void host_clear_breaks();

// A file dropped on the window, kept on the CPU thread until the program
// takes it; a later drop replaces one not yet taken.
void host_drop_path(const char *path);
// Takes the waiting dropped path into path; false when there is none.
bool host_take_dropped_path(std::string &path);

// A file the program has finished writing through DOS (a new version put in
// its place). Natively nothing more happens; the browser's host offers its
// bytes to the user as a download.
using host_file_fn = void (*)(const char *path);
void host_on_file_written(host_file_fn fn);
void host_file_written(const char *path);
