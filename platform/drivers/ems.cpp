// The expanded-memory manager: LIM EMS 4.0 on INT 67h. A real board keeps
// its 16 KB logical pages in memory of its own and makes four of them
// visible in the 64 KB page frame at E000 by switching address decoders;
// mapping never copies. Here all logical pages live in one memory file and
// each 16 KB window of the frame is that file mapped over real memory at
// the page's offset, so a page shows the same bytes in any window it is
// mapped to. Programs find the manager as DOS drivers are found: the
// segment of the INT 67h vector holds a device header named "EMMXXXX0".
#include "platform/core/cpu.h"
#include "platform/core/machine.h"
#include "platform/core/power_order.h"
#include "platform/core/memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr uint16_t FRAME_SEG = 0xE000;
constexpr uint16_t DRIVER_SEG = 0xC800;  // the driver's header and entry
constexpr uint16_t ENTRY_OFF = 0x0020;
constexpr uint32_t EMS_PAGE_SIZE = 16384;
constexpr int WINDOWS = 4;
constexpr int HANDLES = 255;  // handle 0 is the system's, never given out
constexpr uint8_t VERSION = 0x40;

// Status codes in AH, as LIM 4.0 numbers them.
constexpr uint8_t OK = 0x00, SOFTWARE_FAULT = 0x80, BAD_HANDLE = 0x83, BAD_FUNCTION = 0x84, NO_HANDLES = 0x85,
                  MORE_THAN_TOTAL = 0x87, MORE_THAN_FREE = 0x88, ZERO_PAGES = 0x89, BAD_LOGICAL = 0x8A,
                  BAD_PHYSICAL = 0x8B;

int memfd = -1;
std::vector<bool> page_used;  // by page of the memory file
std::vector<uint16_t> handle_pages[HANDLES];
bool handle_open[HANDLES];
int free_pages;

uint8_t *window(int physical)
{
    return real_memory_base() + (uint32_t(FRAME_SEG) << 4) + uint32_t(physical) * EMS_PAGE_SIZE;
}

// Shows a page of the memory file in a window, or plain empty memory (-1).
bool show(int physical, int file_page)
{
    void *p = file_page < 0 ? mmap(window(physical), EMS_PAGE_SIZE, PROT_READ | PROT_WRITE,
                                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0)
                            : mmap(window(physical), EMS_PAGE_SIZE, PROT_READ | PROT_WRITE,
                                   MAP_SHARED | MAP_FIXED, memfd, off_t(file_page) * EMS_PAGE_SIZE);
    return p != MAP_FAILED;
}

// Which file page a window shows (-1 none), kept to unmap a freed handle's pages.
int shown[WINDOWS];

bool valid_handle(uint16_t h) { return h > 0 && h < HANDLES && handle_open[h]; }

uint8_t allocate(uint16_t count, uint16_t *handle)
{
    if (count == 0)
        return ZERO_PAGES;
    if (count > page_used.size())
        return MORE_THAN_TOTAL;
    if (count > free_pages)
        return MORE_THAN_FREE;
    int h = 1;
    while (h < HANDLES && handle_open[h])
        h++;
    if (h == HANDLES)
        return NO_HANDLES;
    handle_open[h] = true;
    handle_pages[h].clear();
    for (size_t p = 0; handle_pages[h].size() < count; p++) {
        if (!page_used[p]) {
            page_used[p] = true;
            handle_pages[h].push_back(uint16_t(p));
        }
    }
    free_pages -= count;
    *handle = uint16_t(h);
    return OK;
}

uint8_t map(uint8_t physical, uint16_t logical, uint16_t h)
{
    if (!valid_handle(h))
        return BAD_HANDLE;
    if (physical >= WINDOWS)
        return BAD_PHYSICAL;
    int file_page = -1;
    if (logical != 0xFFFF) {  // FFFFh unmaps the window
        if (logical >= handle_pages[h].size())
            return BAD_LOGICAL;
        file_page = handle_pages[h][logical];
    }
    if (!show(physical, file_page))
        return SOFTWARE_FAULT;
    shown[physical] = file_page;
    return OK;
}

uint8_t release(uint16_t h)
{
    if (!valid_handle(h))
        return BAD_HANDLE;
    for (uint16_t p : handle_pages[h]) {
        for (int w = 0; w < WINDOWS; w++)
            if (shown[w] == p && show(w, -1))
                shown[w] = -1;
        // Gives the memory back to the host; the page reads as zeros when reused.
        fallocate(memfd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(p) * EMS_PAGE_SIZE, EMS_PAGE_SIZE);
        page_used[p] = false;
    }
    free_pages += int(handle_pages[h].size());
    handle_pages[h].clear();
    handle_open[h] = false;
    return OK;
}

void int67(Regs &r)
{
    uint8_t status = OK;
    switch (r.ah()) {
    case 0x40:  // manager status
        break;
    case 0x41:  // page frame segment
        r.bx = FRAME_SEG;
        break;
    case 0x42:  // free and total pages
        r.bx = uint16_t(free_pages);
        r.dx = uint16_t(page_used.size());
        break;
    case 0x43:  // allocate BX pages: handle in DX
        status = allocate(r.bx, &r.dx);
        break;
    case 0x44:  // map logical page BX of handle DX into window AL
        status = map(r.al(), r.bx, r.dx);
        break;
    case 0x45:  // release handle DX
        status = release(r.dx);
        break;
    case 0x46:  // version
        r.set_al(VERSION);
        break;
    case 0x4C:  // pages of handle DX in BX
        if (valid_handle(r.dx))
            r.bx = uint16_t(handle_pages[r.dx].size());
        else
            status = BAD_HANDLE;
        break;
    default: status = BAD_FUNCTION; break;
    }
    r.set_ah(status);
}

void write_device_header()
{
    uint8_t *h = real_ptr(DRIVER_SEG, 0);
    static const uint8_t header[18] = {
        0xFF,      0xFF, 0xFF,
        0xFF,  // no next driver
        0x00,
        0xC0,  // character device with IOCTL
        ENTRY_OFF, 0,    ENTRY_OFF,
        0,  // strategy and interrupt entries
        'E',       'M',  'M',       'X', 'X', 'X', 'X', '0',
    };
    std::memcpy(h, header, sizeof header);
}

}  // namespace

void ems_power_on()
{
    ems_power_off();
    for (int h = 0; h < HANDLES; h++) {
        handle_open[h] = false;
        handle_pages[h].clear();
    }
    for (int &s : shown)
        s = -1;
    uint32_t pages = machine_config.ems_kb / (EMS_PAGE_SIZE / 1024);
    if (pages > 0xFFFF)
        pages = 0xFFFF;
#ifdef __EMSCRIPTEN__
    pages = 0;  // the browser cannot map memory into the page frame (the editor needs none)
#endif
    if (pages == 0)
        return;  // no manager: INT 67h stays at the BIOS's IRET
    memfd = memfd_create("sonivex-ems", MFD_CLOEXEC);
    if (memfd < 0 || ftruncate(memfd, off_t(pages) * EMS_PAGE_SIZE) != 0) {
        std::perror("expanded memory");
        ems_power_off();
        return;
    }
    page_used.assign(pages, false);
    free_pages = int(pages);
    write_device_header();
    setvect(0x67, isr_address_at(int67, make_far(DRIVER_SEG, ENTRY_OFF)));
}

void ems_power_off()
{
    for (int w = 0; w < WINDOWS; w++)
        if (shown[w] >= 0 && show(w, -1))
            shown[w] = -1;
    if (memfd >= 0)
        close(memfd);
    memfd = -1;
    page_used.clear();
}
