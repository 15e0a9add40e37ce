#include "editor/screen/close_request.h"

#include "editor/editing_state.h"
#include "editor/screen/prompts.h"
#include "editor/files/unsaved_changes.h"
#include "platform/core/host.h"
#include "sound/ct_voice.h"
#include "sound/output_module.h"
#include "sound/record_direct.h"

namespace {

// A break came that may still be answered with No.
bool close_pending;

}  // namespace

// A second break does the same as the first, so the device, clock and
// screen are always restored. A break reaches the DMA transfers too, which
// watch only keys and the mouse, and a direct recording, whose loop takes no
// key from the BIOS. Whether to ask is decided in the main
// loop, once the command that had the editor has given up: what it did to
// the sound counts then.
int on_ctrl_break()
{
    quit_requested = 1;
    close_pending = !play_only && !host_termination_requested();
    // A recording's write position is no playback's read pointer: it ends
    // by its own flag, as on a key.
    if (direct_recording_running())
        stop_direct_recording();
    else if (playback_state() != PLAY_IDLE)
        stop_playback();
    if (dma_active && ctv_status != 0)
        ctv_stop();
    return 1;
}

bool close_answered_no()
{
    // A break while the question is up asks it again; SIGTERM ends the run.
    while (quit_requested && close_pending) {
        close_pending = false;
        if (!unsaved_changes())
            return false;
        quit_requested = 0;
        stop_and_wait();
        ask_exit_question();
        if (yes_no_answer() == 'Y')
            quit_requested = 1;
    }
    return !quit_requested;
}
