// Two 8259A programmable interrupt controllers, master and slave, cascaded
// through the master's line 2 as in every AT. Each has a request register
// (edges seen), a mask register and an in-service register; a request is
// taken when it is unmasked and no line of equal or higher priority is in
// service. Only the operations DOS programs use are modelled: the masks,
// non-specific and specific end-of-interrupt, and reading IRR/ISR via OCW3.
#include "platform/chips/pic.h"
#include "platform/core/power_order.h"
#include "platform/core/ports.h"
#include "platform/chips/io_ports.h"

namespace {

struct Pic {
    uint8_t irr = 0, imr = 0, isr = 0;
    uint8_t vector_base = 0;
    bool read_isr = false;  // OCW3 selects what the command port reads
    // After ICW1 the data port takes ICW2 (the vector base), ICW3 unless the
    // controller is alone, and ICW4 when ICW1 asks for it; only then masks.
    bool want_icw2 = false, want_icw3 = false, want_icw4 = false;
};

Pic master, slave;

// Highest-priority line of p that may be taken, or -1. Line 0 is highest.
int takeable_line(const Pic &p, uint8_t requests)
{
    // The first line either in service or requesting: if it is in service,
    // it blocks every request of its own and lower priority.
    unsigned seen = unsigned(p.isr) | (unsigned(requests) & ~unsigned(p.imr));
    if (seen == 0)
        return -1;
    int line = __builtin_ctz(seen);
    return unsigned(p.isr) & (1u << line) ? -1 : line;
}

// The slave's requests appear on master line 2.
uint8_t master_requests()
{
    uint8_t r = master.irr;
    if (slave.irr && takeable_line(slave, slave.irr) >= 0)
        r |= 0x04;
    return r;
}

// Every change of a request, mask or in-service bit works out anew which
// vector the CPU would take, so that the CPU asks at every instruction
// boundary without a call.
void refresh()
{
    pic_ready = -1;
    if (!((master.irr & ~master.imr) | (slave.irr & ~slave.imr)))
        return;
    int line = takeable_line(master, master_requests());
    if (line < 0)
        return;
    if (line == 2 && !(master.irr & 0x04))
        pic_ready = slave.vector_base + takeable_line(slave, slave.irr);
    else
        pic_ready = master.vector_base + line;
}

void end_of_interrupt(Pic &p, uint8_t command)
{
    if ((command & 0xE0) == 0x20) {  // non-specific: highest in service, the lowest bit
        p.isr &= uint8_t(p.isr - 1);
    } else if ((command & 0xE0) == 0x60) {  // specific
        p.isr &= uint8_t(~(1u << (command & 7)));
    }
    refresh();
}

void command_write(Pic &p, uint8_t v)
{
    if (v & 0x10) {  // ICW1: re-initialisation clears the state
        p.isr = p.irr = 0;
        p.imr = 0;
        p.read_isr = false;
        p.want_icw2 = true;
        p.want_icw3 = !(v & 0x02);
        p.want_icw4 = v & 0x01;
        refresh();
        return;
    }
    if (v & 0x08) {  // OCW3
        if (v & 0x02)
            p.read_isr = v & 0x01;
        return;
    }
    end_of_interrupt(p, v);  // OCW2
}

void data_write(Pic &p, uint8_t v)
{
    if (p.want_icw2) {
        p.want_icw2 = false;
        p.vector_base = v & 0xF8;
    } else if (p.want_icw3) {
        p.want_icw3 = false;  // the cascade wiring is fixed
    } else if (p.want_icw4) {
        p.want_icw4 = false;  // 8086 mode, normal end of interrupt
    } else {
        p.imr = v;  // OCW1
    }
    refresh();  // a new vector base changes the answer too
}

uint8_t port_read(uint16_t port)
{
    Pic &p = port < 0xA0 ? master : slave;
    if (port & 1)
        return p.imr;
    return p.read_isr ? p.isr : p.irr;
}

void port_write(uint16_t port, uint8_t v)
{
    Pic &p = port < 0xA0 ? master : slave;
    if (port & 1)
        data_write(p, v);
    else
        command_write(p, v);
}

}  // namespace

int pic_ready = -1;

void pic_power_on()
{
    pic_reset();
    port_claim(PIC1_COMMAND, 2, port_read, port_write);
    port_claim(PIC2_COMMAND, 2, port_read, port_write);
}

void pic_reset()
{
    master = Pic{};
    slave = Pic{};
    master.vector_base = 0x08;
    slave.vector_base = 0x70;
    // As an AT BIOS leaves them: timer, keyboard and the cascade enabled.
    master.imr = 0xB8;
    slave.imr = 0x9D;
    refresh();
}

void pic_raise(int irq)
{
    if (irq < 8)
        master.irr |= uint8_t(1u << irq);
    else if (irq < 16)
        slave.irr |= uint8_t(1u << (irq - 8));
    refresh();
}

void pic_lower(int irq)
{
    if (irq < 8)
        master.irr &= uint8_t(~(1u << irq));
    else if (irq < 16)
        slave.irr &= uint8_t(~(1u << (irq - 8)));
    refresh();
}

int pic_pending_vector() { return pic_ready; }

void pic_acknowledge(int vector)
{
    // The vector the controllers offer was the highest-priority request
    // not blocked; once in service it blocks every request below it, and
    // none above it was takeable: nothing is, until something changes.
    // (Both controllers on one vector base leave it unclear which offered.)
    bool offered = vector == pic_ready && master.vector_base != slave.vector_base;
    if (vector >= slave.vector_base && vector < slave.vector_base + 8) {
        uint8_t bit = uint8_t(1u << (vector - slave.vector_base));
        slave.irr &= uint8_t(~bit);
        slave.isr |= bit;
        master.isr |= 0x04;
    } else {
        uint8_t bit = uint8_t(1u << (vector - master.vector_base));
        master.irr &= uint8_t(~bit);
        master.isr |= bit;
    }
    if (offered)
        pic_ready = -1;
    else
        refresh();
}
