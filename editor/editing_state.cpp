/*
 * Holds the editing globals and owns the sample buffer. allocate_sample_buffer takes the smaller
 * of the largest obtainable block and config.memory_limit, and keeps SAMPLE_RESERVE of it out of
 * buffer_capacity. free_sample_buffer clears the pointer, so a later allocation runs afresh.
 */
#include "editor/editing_state.h"

#include <cstdlib>

#include "editor/config/config_block.h"
#include "editor/files/file_errors.h"
#include "platform/dos/dos.h"

uint8_t *sample_buffer = nullptr;
int32_t buffer_capacity = 0;
int32_t sample_length = 0;
int32_t loaded_length = 0;
uint16_t sample_rate = 0;
uint16_t file_rate = 0;
int32_t block_start = 0;
int32_t block_end = 0;
int32_t view_start = 0;
int32_t view_length = 0;
uint16_t dma_active = 0;
uint16_t play_only = 0;
uint16_t mix_mode = 0;
int16_t mix_percent = 0;
volatile uint16_t quit_requested = 0;
char message_text[200] = "";

int allocate_sample_buffer()
{
    if (sample_buffer)
        return 0;
    int64_t size = dos_largest_block();
    if (config.memory_limit < size)
        size = config.memory_limit;
    // A patched record could ask for less than the reserve; that is no buffer.
    if (size > SAMPLE_RESERVE)
        sample_buffer = static_cast<uint8_t *>(std::malloc(size_t(size)));
    if (!sample_buffer) {
        buffer_capacity = 0;
        return ERR_MEMORY;
    }
    // With the default limit of 1048576, the capacity is 1048556.
    buffer_capacity = int32_t(size - SAMPLE_RESERVE);
    return 0;
}

void free_sample_buffer()
{
    std::free(sample_buffer);
    sample_buffer = nullptr;
}
