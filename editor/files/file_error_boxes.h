// The boxes that report a failed load or write on the graphics screen.
#pragma once

// Nothing for a code of 0 or below. Otherwise a beep, loaded_length = 0 (so
// that a caller going on adds nothing) and the code's text until a key or
// click; a code without a text gives the beep and the wait only.
void show_load_error(int code);
// Nothing but a cleared work area for 0; else the code's text until a key
// or click. The menu's highlight box is taken away meanwhile.
void show_write_error(int code);
