// A build without libsndfile: no file is of a format only it knows, so the
// loader's own readers take every file.
#include "editor/files/sndfile_bridge.h"

int64_t sndfile_samples(int, int64_t) { return SNDFILE_UNKNOWN; }

int read_sndfile_file(int, int32_t, uint8_t *) { return SNDFILE_UNKNOWN; }
