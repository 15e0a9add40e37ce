// Test helper: takes over a port of the machine under test and records each
// write with its virtual time, so a test sees exactly what a device got.
#pragma once
#include <cstdint>
#include <vector>
#include "platform/core/ports.h"
#include "platform/core/vtime.h"

struct PortWrite {
    uint16_t port;
    uint8_t value;
    vclock when;
};

inline std::vector<PortWrite> captured_writes;
// Called after each captured write (may be null): lets a test act at a
// given sample, from inside the tick, as a device would.
inline void (*after_capture)(size_t count) = nullptr;

inline void capture_write(uint16_t port, uint8_t value)
{
    captured_writes.push_back({port, value, vtime_now()});
    if (after_capture)
        after_capture(captured_writes.size());
}

// Claims the ports (after power-on) so their writes land in captured_writes.
inline void capture_port(uint16_t first, uint16_t count = 1, port_read_fn rd = nullptr)
{
    captured_writes.clear();
    after_capture = nullptr;
    port_claim(first, count, rd, capture_write);
}

inline std::vector<uint8_t> captured_values(uint16_t port)
{
    std::vector<uint8_t> v;
    for (const PortWrite &w : captured_writes)
        if (w.port == port)
            v.push_back(w.value);
    return v;
}
