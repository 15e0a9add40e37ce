// The break hook. A break reaches the DMA transfers too, which watch only
// keys and the mouse, and a direct recording, whose loop takes no key from
// the BIOS.
#include "editor/break_request.h"
#include "editor/editing_state.h"
#include "sound/ct_voice.h"
#include "sound/output_module.h"
#include "sound/record_direct.h"

int on_ctrl_break()
{
    quit_requested = 1;
    // A recording's write position is no playback's read pointer: it ends
    // by its own flag.
    if (direct_recording_running())
        stop_direct_recording();
    else if (playback_state() != PLAY_IDLE)
        stop_playback();
    if (dma_active && ctv_status != 0)
        ctv_stop();
    return 1;
}
