// KOMBU header fields and the per-mode code tables.
#include "tools/unkombu/kombu_format.h"

#include "platform/bytes/byte_order.h"

#include <cstring>

static const char KOMBU_MAGIC[8] = {'K', 'O', 'M', 'B', 'U', ' ', ' ', 0x1A};

// Magnitudes of the sign-and-magnitude modes 1 to 4, indexed by the code
// without its sign bit.
static const int16_t MAGNITUDE_MODE1[1] = {8};
static const int16_t MAGNITUDE_MODE2[2] = {2, 16};
static const int16_t MAGNITUDE_MODE3[4] = {1, 3, 9, 27};
static const int16_t MAGNITUDE_MODE4[8] = {0, 1, 2, 4, 8, 16, 32, 48};
static const int16_t *const MAGNITUDES[5] = {nullptr, MAGNITUDE_MODE1, MAGNITUDE_MODE2, MAGNITUDE_MODE3,
                                             MAGNITUDE_MODE4};

bool kombu_read_header(const uint8_t *raw, KombuHeader *header)
{
    if (memcmp(raw, KOMBU_MAGIC, sizeof KOMBU_MAGIC) != 0)
        return false;
    header->count = le32(raw + 12);
    header->mode = static_cast<int16_t>(le16(raw + 16));
    // A name without its NUL inside the field is taken as all 14 bytes.
    memcpy(header->name, raw + 18, KOMBU_NAME_SIZE);
    header->name[KOMBU_NAME_SIZE] = '\0';
    return true;
}

bool kombu_chunk_fits(int mode) { return mode >= 0 && KOMBU_CHUNK_UNIT * mode <= KOMBU_PACKED_BUFFER; }

bool kombu_mode_known(int mode) { return mode >= 1 && mode <= 7; }

int16_t decode_delta(unsigned code, int mode)
{
    unsigned sign = 1u << (mode - 1);
    unsigned low = code & ((1u << mode) - 1);
    if (mode <= 4) {
        int16_t magnitude = MAGNITUDES[mode][low & (sign - 1)];
        return (low & sign) ? static_cast<int16_t>(-magnitude) : magnitude;
    }
    int value = (low & sign) ? static_cast<int>(low) - (1 << mode) : static_cast<int>(low);
    return static_cast<int16_t>(mode == 7 ? value : 2 * value);
}
