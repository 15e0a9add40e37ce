#pragma once
// An output file written under a temporary name beside its target and
// renamed over it only when complete, so that a failure neither leaves half
// a file behind nor destroys the file it was to replace. A target that
// exists and is not a regular file (a device, a pipe) is written directly.
#include <string>

struct SafeOutput {
    int fd = -1;
    std::string target;
    std::string temp;  // empty when writing the target directly
};

enum CommitResult { COMMIT_DONE, COMMIT_WRITE_FAILED, COMMIT_RENAME_FAILED };

// Opens the file to write. False (errno set) when it cannot be created, or
// when the target exists but may not be written.
bool safe_output_create(SafeOutput* out, const std::string& target);
// Closes the file and puts it in place of the target; on failure nothing is left.
CommitResult safe_output_commit(SafeOutput* out);
// Closes and removes the unfinished file; the target stays as it was.
void safe_output_discard(SafeOutput* out);
