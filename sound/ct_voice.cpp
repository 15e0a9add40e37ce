// The CT-VOICE driver functions the editor uses, called with the driver's
// register convention.
#include "sound/ct_voice.h"
#include "sound/sb_dsp.h"
#include "platform/drivers/voice_driver.h"

volatile uint16_t ctv_status = 0;

// Sets AX from ax and passes the function number and the ES:DI pointer to ctvoice_call, returning
// its result.
static uint16_t ctv_call(uint16_t function, uint16_t ax = 0, void *es_di = nullptr)
{
    Regs r;
    r.ax = ax;
    return ctvoice_call(function, r, es_di);
}

uint16_t ctv_open()
{
    ctv_call(1, sb_port);
    ctv_call(2, sb_irq);
    ctv_call(3);
    // The results of functions 1 to 3 are dropped; the caller sees only the result of function 5.
    return ctv_call(5, 0, const_cast<uint16_t *>(&ctv_status));
}

void ctv_speaker(uint16_t on) { ctv_call(4, on); }

uint16_t ctv_output(uint8_t *data) { return ctv_call(6, 0, data); }

uint16_t ctv_input(uint8_t *buffer, uint32_t length, uint16_t rate)
{
    Regs r;
    r.ax = rate;
    // The length splits into CX (low word) and DX (high word): 70000 gives CX 4464 and DX 1.
    r.cx = uint16_t(length);
    r.dx = uint16_t(length >> 16);
    return ctvoice_call(7, r, buffer);
}

void ctv_stop() { ctv_call(8); }

void ctv_terminate() { ctv_call(9); }
