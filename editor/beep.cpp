/*
 * Rings the bell through whichever timer device is current at the call.
 */
#include "editor/beep.h"
#include "editor/editing_state.h"
#include "sound/timer_devices.h"

void beep() { bell_with_device(current_device); }
