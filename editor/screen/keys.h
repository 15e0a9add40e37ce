// The keys the editor reacts to, as the console reads them: a character,
// or CHAR_EXTENDED followed by the scan code of a key without one.
#pragma once

// Characters.
enum : int {
    CHAR_EXTENDED = 0,  // the next read is a scan code
    CHAR_BACKSPACE = 8,
    CHAR_TAB = 9,
    CHAR_ENTER = 13,
    CHAR_CTRL_Y = 25,
    CHAR_CTRL_Z = 26,
    CHAR_ESC = 27,
    CHAR_SPACE = 32,
};

// Scan codes that follow CHAR_EXTENDED.
enum : int {
    SCAN_SHIFT_TAB = 15,
    SCAN_F1 = 59,
    SCAN_F2 = 60,
    SCAN_F3 = 61,
    SCAN_F4 = 62,
    SCAN_HOME = 71,
    SCAN_UP = 72,
    SCAN_LEFT = 75,
    SCAN_RIGHT = 77,
    SCAN_END = 79,
    SCAN_DOWN = 80,
    SCAN_DEL = 83,
    SCAN_CTRL_LEFT = 115,
    SCAN_CTRL_RIGHT = 116,
};
