// Every call goes through INT 67h. The manager is looked for the way DOS
// drivers are found: the segment its vector points into holds a device
// header whose name field (offset 10) reads "EMMXXXX0".
#include "tools/emsplay/ems_interface.h"
#include "platform/core/memory.h"

namespace {

EmsStatus record = {0, 0, 0, 0, 0, {'E', 'M', 'M', 'X', 'X', 'X', 'X', '0'}};

Regs call(uint8_t function, uint16_t bx = 0, uint16_t dx = 0)
{
    Regs r;
    r.set_ah(function);
    r.bx = bx;
    r.dx = dx;
    int86(0x67, r);
    return r;
}

void refresh_free_pages() { record.free_pages = call(0x42).bx; }

}  // namespace

uint8_t ems_init(EmsStatus **out)
{
    uint16_t seg = far_seg(getvect(0x67));
    for (int i = 0; i < 8; i++) {
        if (peekb(seg, uint16_t(10 + i)) != uint8_t(record.driver_name[i])) {
            record.status = EMS_NO_DRIVER;
            return record.status;
        }
    }
    record.status = call(0x40).ah();
    if (record.status != 0)
        return record.status;
    record.version = call(0x46).al();
    record.frame = make_far(call(0x41).bx, 0);
    Regs pages = call(0x42);
    record.free_pages = pages.bx;
    record.total_pages = pages.dx;
    *out = &record;
    return 0;
}

uint16_t ems_allocate(uint16_t pages)
{
    Regs r = call(0x43, pages);
    refresh_free_pages();
    record.status = r.ah();
    return r.dx;
}

uint8_t ems_free(uint16_t handle)
{
    Regs r = call(0x45, 0, handle);
    refresh_free_pages();
    record.status = r.ah();
    return record.status;
}

uint8_t ems_map(uint8_t physical, uint16_t logical, uint16_t handle)
{
    Regs r;
    r.ax = uint16_t(0x4400 | physical);
    r.bx = logical;
    r.dx = handle;
    int86(0x67, r);
    return r.ah();
}
