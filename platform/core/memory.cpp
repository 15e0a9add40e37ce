// Real-mode memory: one mmap'ed block for the first megabyte (so that the
// expanded-memory manager can map its page frame into it; a plain block in
// the browser), with 64 KB
// windows that a device (the EGA) may take over.
#include "platform/core/memory.h"
#include "platform/core/core_internal.h"

#include <sys/mman.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

uint8_t *ram;
mem_read_fn dev_read[0x11];
mem_write_fn dev_write[0x11];

uint32_t linear(uint16_t seg, uint16_t off) { return (uint32_t(seg) << 4) + off; }

}  // namespace

#ifdef __EMSCRIPTEN__
// The browser has one linear memory and no mappings (and no expanded
// memory): a plain block, cleared for a new machine.
uint8_t *real_memory_base()
{
    if (!ram)
        ram = static_cast<uint8_t *>(std::calloc(REAL_MEMORY_SIZE, 1));
    return ram;
}

namespace {
void fresh_memory() { std::memset(real_memory_base(), 0, REAL_MEMORY_SIZE); }
}  // namespace
#else
uint8_t *real_memory_base()
{
    if (!ram) {
        void *p = mmap(nullptr, REAL_MEMORY_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) {
            std::perror("real memory");
            std::abort();
        }
        ram = static_cast<uint8_t *>(p);
    }
    return ram;
}

namespace {
// Zeroed pages mapped anew, which also drops any page-frame mapping.
void fresh_memory()
{
    if (mmap(real_memory_base(), REAL_MEMORY_SIZE, PROT_READ | PROT_WRITE,
             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED) {
        std::perror("real memory");
        std::abort();
    }
}
}  // namespace
#endif

// Fresh zeroed memory for a new machine.
void memory_reset()
{
    fresh_memory();
    for (auto &f : dev_read)
        f = nullptr;
    for (auto &f : dev_write)
        f = nullptr;
}

void mem_map_device(uint16_t seg, mem_read_fn rd, mem_write_fn wr)
{
    dev_read[seg >> 12] = rd;
    dev_write[seg >> 12] = wr;
}

uint8_t peekb(uint16_t seg, uint16_t off)
{
    uint32_t a = linear(seg, off);
    if (mem_read_fn rd = dev_read[a >> 16])
        return rd(uint16_t(a & 0xFFFF));
    return real_memory_base()[a];
}

void pokeb(uint16_t seg, uint16_t off, uint8_t v)
{
    uint32_t a = linear(seg, off);
    if (mem_write_fn wr = dev_write[a >> 16]) {
        wr(uint16_t(a & 0xFFFF), v);
        return;
    }
    real_memory_base()[a] = v;
}

uint16_t peek(uint16_t seg, uint16_t off)
{
    return uint16_t(peekb(seg, off) | (peekb(seg, uint16_t(off + 1)) << 8));
}

void poke(uint16_t seg, uint16_t off, uint16_t v)
{
    pokeb(seg, off, uint8_t(v));
    pokeb(seg, uint16_t(off + 1), uint8_t(v >> 8));
}

uint8_t *real_ptr(uint16_t seg, uint16_t off) { return real_memory_base() + linear(seg, off); }
uint8_t *real_ptr(far_ptr p) { return real_ptr(far_seg(p), far_off(p)); }
