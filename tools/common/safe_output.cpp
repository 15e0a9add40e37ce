// Temporary-file-and-rename output for the conversion tools.
#include "tools/common/safe_output.h"
#include "tools/common/path_names.h"
#include "tools/common/signal_cleanup.h"
#include "platform/dos/dos_path_form.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool safe_output_create(SafeOutput *out, const std::string &name)
{
    // Cleared first so that, after any failure below, discard finds no temporary to remove.
    out->temp.clear();
    if (name.empty()) {
        errno = ENOENT;
        return false;
    }
    // Through a symbolic link the file it names is replaced, the link stays.
    std::string target = host_link_target(name);
    // Kept for commit's rename and for the message finish prints when that rename fails.
    out->target = target;
    struct stat st;
    // A target that does not exist yet goes straight on to creating the temporary.
    if (stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            // Devices and pipes cannot be replaced by a rename, so they are truncated and written
            // in place; temp stays empty, and commit then only closes.
            out->fd = open(target.c_str(), O_WRONLY | O_TRUNC);
            return out->fd >= 0;
        }
        // Replacing by rename would get round a read-only file's protection.
        if (access(target.c_str(), W_OK) != 0)
            return false;
    }
    // The temporary sits in the target's directory so that the rename stays within one file
    // system; for process 4321 and "out/x.wav" the names tried are "out/.partial-4321-0", then
    // "-1", and so on.
    std::string base = split_path(target).dir + ".partial-" + std::to_string(getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = base + std::to_string(attempt);
        // The permissions are those a new file gets (0666 less the umask).
        out->fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (out->fd >= 0) {
            out->temp = temp;
            cleanup_remember_temp(temp.c_str());
            return true;
        }
        // Only a name that is already taken moves on to the next number; after 100 taken names the
        // result is false with errno EEXIST.
        if (errno != EEXIST)
            return false;
    }
    return false;
}

CommitResult safe_output_commit(SafeOutput *out)
{
    int closed = close(out->fd);
    out->fd = -1;
    if (out->temp.empty())
        return closed == 0 ? COMMIT_DONE : COMMIT_WRITE_FAILED;
    CommitResult result = COMMIT_DONE;
    if (closed != 0)
        result = COMMIT_WRITE_FAILED;
    else if (rename(out->temp.c_str(), out->target.c_str()) != 0)
        result = COMMIT_RENAME_FAILED;
    // After a failed close or rename the temporary is removed, so the target keeps its old
    // contents.
    if (result != COMMIT_DONE)
        unlink(out->temp.c_str());
    cleanup_remember_temp(nullptr);
    out->temp.clear();
    return result;
}

void safe_output_discard(SafeOutput *out)
{
    if (out->fd >= 0)
        close(out->fd);
    out->fd = -1;
    if (!out->temp.empty()) {
        unlink(out->temp.c_str());
        cleanup_remember_temp(nullptr);
        out->temp.clear();
    }
}

int safe_output_finish(SafeOutput *out, bool source_failed, const OutputEnding &texts)
{
    // Commit comes first, so output from a source that stopped early is still put in place before
    // code 6 is returned.
    switch (safe_output_commit(out)) {
    case COMMIT_WRITE_FAILED:
        printf("%s", texts.write_error);
        return 8;
    case COMMIT_RENAME_FAILED:
        printf(texts.create_error, out->target.c_str());
        return 4;
    case COMMIT_DONE:
        break;
    }
    if (source_failed) {
        printf("%s", texts.read_error);
        return 6;
    }
    return 0;
}
