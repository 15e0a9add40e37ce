#pragma once
// An output file written under a temporary name beside its target and
// renamed over it only when complete, so that a failure neither leaves half
// a file behind nor destroys the file it was to replace. A target that
// exists and is not a regular file (a device, a pipe) is written directly;
// through a symbolic link the file it names is the target.
#include <string>

struct SafeOutput {
    int fd = -1;
    std::string target;
    std::string temp;  // empty when writing the target directly
};

enum CommitResult { COMMIT_DONE, COMMIT_WRITE_FAILED, COMMIT_RENAME_FAILED };

// Opens the file to write. False (errno set) when it cannot be created, or
// when the target exists but may not be written.
bool safe_output_create(SafeOutput *out, const std::string &target);
// Closes the file and puts it in place of the target; on failure nothing is left.
CommitResult safe_output_commit(SafeOutput *out);
// Closes and removes the unfinished file; the target stays as it was.
void safe_output_discard(SafeOutput *out);

// How a converting tool ends: its messages for each way the end can go.
struct OutputEnding {
    const char *write_error;    // the last writes failed
    const char *create_error;   // a format with %s for the output's name
    const char *read_error;     // the source stopped early
};
// Commits out and prints what went wrong; returns the exit code: 8 when the
// last writes fail, 4 when the output cannot be put in place, 6 when the
// source stopped early (what was written stays), 0 when all is done (the
// caller says so in its own words).
int safe_output_finish(SafeOutput *out, bool source_failed, const OutputEnding &texts);
