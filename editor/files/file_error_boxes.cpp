#include "editor/files/file_error_boxes.h"

#include "editor/editing_state.h"
#include "editor/screen/menu.h"
#include "editor/screen/prompts.h"
#include "editor/files/file_errors.h"

namespace {

const char *load_error_text(int code)
{
    switch (code) {
    case ERR_OPEN: return " File open error.";
    case ERR_MEMORY: return " Memory error or sample too large!";
    case ERR_READ: return " Read error or file too small.";
    case ERR_FORMAT: return " File is corrupted or in a bad format.";
    case ERR_FLOPPY: return " Incorrect drive name for floppy.";
    default: return "";  // the beep and the wait only
    }
}

const char *write_error_text(int code)
{
    switch (code) {
    case ERR_OPEN: return " File cannot be opened. Press a key.";
    case ERR_WRITE: return " Write error or disk full. Press a key.";
    case ERR_FLOPPY: return " Incorrect drive name for floppy.";
    default: return "";  // the beep and the wait only
    }
}

}  // namespace

void show_load_error(int code)
{
    if (code <= 0)
        return;
    loaded_length = 0;
    // The buffer's size is set at start: a sound too large for it needs a
    // new start with a larger one.
    show_message(32, PROMPT_Y, load_error_text(code),
                 code == ERR_MEMORY ? " Start with /M<KB> for a larger buffer." : nullptr);
    clear_work_area();
}

void show_write_error(int code)
{
    move_highlight(-2);
    if (code != 0)
        show_message(80, 45, write_error_text(code));
    clear_work_area();
    move_highlight(-2);
}
