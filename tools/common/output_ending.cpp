// The end of a converting tool's output.
#include "tools/common/output_ending.h"

#include <cerrno>
#include <cstdio>

int finish_output(FileReplace *out, bool source_failed, const OutputEnding &texts)
{
    if (!replace_commit(out)) {
        // Data that never reached the disk is a write error; a name that
        // could not be given is the output's creation failing.
        if (errno == ENOSPC || errno == EDQUOT || errno == EIO || errno == EFBIG) {
            printf("%s", texts.write_error);
            return 8;
        }
        printf(texts.create_error, out->target.c_str());
        return 4;
    }
    if (source_failed) {
        printf("%s", texts.read_error);
        return 6;
    }
    return 0;
}
