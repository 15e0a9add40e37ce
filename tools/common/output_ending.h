#pragma once
// How a converting tool ends: its output, a new version of the file named
// (see file_replace.h), is put in place or not, and the tool says which.
#include "platform/file_replace/file_replace.h"

// The tool's messages for each way the end can go.
struct OutputEnding {
    const char *write_error;   // the last writes failed
    const char *create_error;  // a format with %s for the output's name
    const char *read_error;    // the source stopped early
};
// Commits out and prints what went wrong; returns the exit code: 8 when the
// last writes fail, 4 when the output cannot be put in place, 6 when the
// source stopped early (what was written stays), 0 when all is done (the
// caller says so in its own words).
int finish_output(FileReplace *out, bool source_failed, const OutputEnding &texts);
