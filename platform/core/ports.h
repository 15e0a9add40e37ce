// The I/O port bus. Device models claim port ranges; a port nobody claims
// reads 0xFF and ignores writes, as on an ISA bus with nothing behind it.
// Every access costs one clock of virtual time (about an ISA bus cycle) and
// is an instruction boundary.
#pragma once
#include <cstdint>
#include "platform/core/bus_cycle.h"

using port_read_fn = uint8_t (*)(uint16_t port);
using port_write_fn = void (*)(uint16_t port, uint8_t value);

// The bus: a read and a write function per port (nullptr where nobody
// claims it), reached straight from every access.
extern port_read_fn port_readers[0x10000];
extern port_write_fn port_writers[0x10000];

inline uint8_t inportb(uint16_t port)
{
    port_read_fn rd = port_readers[port];
    uint8_t v = rd ? rd(port) : 0xFF;
    cpu_bus_cycle();
    return v;
}

inline void outportb(uint16_t port, uint8_t value)
{
    if (port_write_fn wr = port_writers[port])
        wr(port, value);
    cpu_bus_cycle();
}

// Word access: low byte at port, high byte at port + 1 (how the graphics
// controller takes an index and its value in one write).
uint16_t inport(uint16_t port);
void outport(uint16_t port, uint16_t value);

// Claims [first, first + count). Either function may be nullptr.
void port_claim(uint16_t first, uint16_t count, port_read_fn rd, port_write_fn wr);
// Releases every port so that a new machine starts with a bare bus.
void port_release_all();
