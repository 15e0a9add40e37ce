// Keys from the window on their way to the keyboard. As with the terminal,
// keys wait here and go to the keyboard controller one at a time while the
// BIOS buffer is empty, so fast typing (or a test typing) loses none.
#pragma once
#include "platform/screen/window.h"

// Queues a key; a repeat of a held key is dropped while keys still wait.
void key_queue_key(const KeyStroke &k, bool repeat);
// Queues typed text (UTF-8). An ASCII character becomes the PC key that
// types it, with Shift when it needs it; any other is passed on as its
// UTF-8 bytes, each typed as a code with Alt and the keypad, all of a
// character or none of it.
void key_queue_text(const char *text, bool repeat);
// Hands the next waiting key to the keyboard when the BIOS buffer is empty.
void key_queue_feed();
void key_queue_clear();
