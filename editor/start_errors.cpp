/*
 * Prints the start-up message for a file error code to standard output, adding the buffer capacity
 * for a memory error, and returns the code unchanged.
 */
#include <cstdio>

#include "editor/start_errors.h"
#include "editor/editing_state.h"
#include "editor/files/file_errors.h"

int report_start_error(int code)
{
    switch (code) {
    case ERR_OPEN: std::printf(" File open error."); break;
    case ERR_MEMORY:
        std::printf("%s Available memory only %ld bytes.\n", " Memory error or sample too large!",
                    long(buffer_capacity));
        break;
    case ERR_READ: std::printf(" Read error or file too small."); break;
    case ERR_FORMAT: std::printf(" File is corrupted or in a bad format."); break;
    case ERR_FLOPPY: std::printf(" Incorrect drive name for floppy."); break;
    }
    // An unknown code prints only this newline.
    std::printf("\n");
    return code;
}
