// A read error ends the loading like the end of the file: the sound is
// then played for the file's full length all the same.
#include "tools/emsplay/ems_loader.h"
#include "platform/dos/dos.h"
#include "platform/core/memory.h"

#include <cstdio>

namespace {

[[noreturn]] void fail(const char *message)
{
    std::printf("%s", message);
    dos_exit(1);
}

void flip_sign(uint8_t *p, uint32_t n)
{
    // XOR with 0x80 moves signed samples to unsigned ones: -128 (0x80) becomes 0x00, 0 becomes
    // 0x80, and 127 (0x7F) becomes 0xFF.
    for (uint32_t i = 0; i < n; i++)
        p[i] ^= 0x80;
}

}  // namespace

uint16_t load_into_ems(EmsStatus *ems, const char *name, int32_t *size)
{
    int file = dos_open(name, DOS_READ);
    if (file < 0)
        fail("File open error\n");
    long length = dos_filelength(file);
    if (length < 0) {
        dos_close(file);
        fail("File open error\n");
    }
    // Rounds up to whole pages: 40000 bytes are 2 full pages (32768) plus 7232 bytes, so 3 pages.
    unsigned long pages = (unsigned long)length / EMS_PAGE_SIZE + (length % EMS_PAGE_SIZE ? 1 : 0);
    std::printf("  Required 16K Pages: %lu\n", pages);
    // More pages than a handle can count is more than any manager has.
    uint16_t handle = 0;
    if (pages <= 0xFFFF)
        handle = ems_allocate(uint16_t(pages));
    // The || stops at the page count, so the status is read only when the allocation was actually
    // made.
    if (pages > 0xFFFF || ems->status != 0) {
        dos_close(file);
        fail("Required memory unavailable.\n");
    }
    *size = int32_t(length);

    uint8_t *page0 = real_ptr(ems->frame);
    ems_map(0, 0, handle);
    std::printf("Loading...\r");
    std::fflush(stdout);
    // Each read fills the window at physical page 0, and the next logical page is mapped in only
    // after it; with 3 pages, pages 1 and 2 are mapped after the first and second reads, and the
    // loop ends after the third. A short read ends it early.
    for (uint16_t filled = 1;; filled++) {
        long got = dos_read(file, page0, EMS_PAGE_SIZE);
        if (got != long(EMS_PAGE_SIZE) || filled >= pages)
            break;
        uint8_t status = ems_map(0, filled, handle);
        if (status != 0) {
            ems_free(handle);
            std::printf("Mapping error [%x]\n", status);
            dos_close(file);
            dos_exit(1);
        }
    }
    dos_close(file);
    return handle;
}

void amigafy_ems(EmsStatus *ems, uint16_t handle, int32_t size)
{
    uint8_t *page0 = real_ptr(ems->frame);
    uint16_t page = 0;
    // Full pages first; for 40000 bytes, pages 0 and 1 are flipped whole, then 6768 bytes of page
    // 2.
    for (; size >= int32_t(EMS_PAGE_SIZE); size -= int32_t(EMS_PAGE_SIZE), page++) {
        // A page that cannot be mapped stops the flipping and leaves the rest as it was loaded.
        if (ems_map(0, page, handle) != 0)
            return;
        flip_sign(page0, EMS_PAGE_SIZE);
    }
    if (size > 0 && ems_map(0, page, handle) == 0)
        flip_sign(page0, uint32_t(size));
}
