// The editor's mouse module over the INT 33h driver. The driver is looked
// for once; without one (an empty vector or one on a bare IRET) every
// operation does nothing and reports -1, so the editor runs from the
// keyboard alone.
#include "editor/screen/mouse.h"

#include "platform/core/cpu.h"
#include "platform/core/memory.h"

uint8_t mouse_state = 0;

// A white ring with a black shadow on its lower right and a small X in the
// middle drawn by inverting the screen; hot spot (8,8).
const uint16_t pointer_shape[32] = {
    0xFFFF, 0xFC3F, 0xF007, 0xE003, 0xC3C1, 0xC7F1, 0x8FF8, 0x8FF8, 0x8FF8, 0x8FF8, 0xC7F1,
    0xC7E1, 0xE3C3, 0xE007, 0xF00F, 0xFC3F, 0x0000, 0x03C0, 0x0FF0, 0x1C38, 0x381C, 0x342C,
    0x6246, 0x6186, 0x6186, 0x6246, 0x342C, 0x381C, 0x1C38, 0x0FF0, 0x03C0, 0x0000,
};

namespace {

constexpr int MOUSE_INT = 0x33;
constexpr uint8_t MOUSE_UNTESTED = 0, MOUSE_PRESENT = 1, MOUSE_ABSENT = 0xFF;
constexpr uint8_t IRET = 0xCF;
// The driver reads the masks from conventional memory: a spare paragraph
// run above the BIOS data area serves as the program's copy.
constexpr uint16_t SHAPE_SEG = 0x0060;

bool driver_ready()
{
    if (mouse_state == MOUSE_UNTESTED) {
        mouse_state = MOUSE_ABSENT;
        far_ptr vector = getvect(MOUSE_INT);
        if (vector != 0 && *real_ptr(vector) != IRET) {
            Regs r;
            int86(MOUSE_INT, r);
            if (r.ax != 0)
                mouse_state = MOUSE_PRESENT;
        }
    }
    return mouse_state == MOUSE_PRESENT;
}

void call(uint16_t function)
{
    Regs r;
    r.ax = function;
    int86(MOUSE_INT, r);
}

}  // namespace

void mouse_reset()
{
    mouse_state = MOUSE_UNTESTED;
    driver_ready();  // the test itself resets the driver
}

void mouse_show()
{
    if (driver_ready())
        call(1);
}

void mouse_hide()
{
    if (driver_ready())
        call(2);
}

void mouse_get_state(int *x, int *y, int *buttons)
{
    if (!driver_ready())
        return;
    Regs r;
    r.ax = 3;
    int86(MOUSE_INT, r);
    *x = int16_t(r.cx);
    *y = int16_t(r.dx);
    *buttons = r.bl();
}

int16_t mouse_buttons()
{
    int x, y, buttons = -1;
    mouse_get_state(&x, &y, &buttons);
    return int16_t(buttons);
}

void mouse_set_pointer_shape(int hot_x, int hot_y, const uint16_t *masks)
{
    if (!driver_ready())
        return;
    for (int i = 0; i < 32; i++)
        poke(SHAPE_SEG, uint16_t(2 * i), masks[i]);
    Regs r;
    r.ax = 9;
    r.bx = uint16_t(hot_x);
    r.cx = uint16_t(hot_y);
    r.dx = 0;
    r.es = SHAPE_SEG;
    int86(MOUSE_INT, r);
}
