// Writing an IFF FORM 8SVX file, as Amiga trackers load it: one VHDR of an
// uncompressed one-shot sound at full volume, and the samples as a BODY of
// signed bytes.
#pragma once
#include <cstdint>

// count samples at rate Hz to an open file; false when a write fell short.
bool write_iff_file(int handle, const uint8_t *samples, int32_t count, uint16_t rate);
