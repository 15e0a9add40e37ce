// The I/O port bus: a table of read and write functions per port.
#include "platform/core/ports.h"

port_read_fn port_readers[0x10000];
port_write_fn port_writers[0x10000];

void port_claim(uint16_t first, uint16_t count, port_read_fn rd, port_write_fn wr)
{
    // Stops at the last port, so first 0xFFF0 with count 0x20 claims only 0xFFF0 to 0xFFFF; a
    // later claim overwrites an earlier one.
    for (uint32_t p = first; p < uint32_t(first) + count && p < 0x10000; p++) {
        port_readers[p] = rd;
        port_writers[p] = wr;
    }
}

void port_release_all()
{
    for (uint32_t p = 0; p < 0x10000; p++) {
        port_readers[p] = nullptr;
        port_writers[p] = nullptr;
    }
}

uint16_t inport(uint16_t port)
{
    // The low byte is read first; at port 0xFFFF the high byte wraps to port 0.
    uint8_t lo = inportb(port);
    uint8_t hi = inportb(uint16_t(port + 1));
    return uint16_t(lo | (hi << 8));
}

void outport(uint16_t port, uint16_t value)
{
    outportb(port, uint8_t(value));
    outportb(uint16_t(port + 1), uint8_t(value >> 8));
}
