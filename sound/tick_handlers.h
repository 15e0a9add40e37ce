// The interrupt handlers the playback operations and recording install:
// three tick families indexed by device (0..4), the keyboard handlers that
// stop a playback, an acknowledge-only tick and the recording tick.
#pragma once
#include "platform/core/cpu.h"
#include "sound/output_module.h"

extern const isr_fn background_handlers[TIMER_DEV_COUNT];
extern const isr_fn foreground_handlers[TIMER_DEV_COUNT];
extern const isr_fn expanded_handlers[TIMER_DEV_COUNT];

void foreground_keyboard_handler(Regs &r);
void expanded_keyboard_handler(Regs &r);
void ack_only_handler(Regs &r);
void recording_tick_handler(Regs &r);
