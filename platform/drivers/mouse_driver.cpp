// The mouse driver behind INT 33h (Microsoft's interface), for the 640x350
// graphics mode: positions are screen pixels, buttons the driver's bits.
// It keeps a show/hide counter (the pointer shows while it is 0) and the
// pointer's screen and cursor masks with their hot spot; the window draws
// the pointer over the presented picture, never into display memory, so
// the program's drawing is unaffected. Without a mouse in the machine the
// vector stays on the BIOS's bare IRET and programs find no driver.
// A press and release that both come between two position reads (a quick
// click, host events arriving together) still shows the button down once.
#include "platform/drivers/mouse_driver.h"
#include "platform/core/cpu.h"
#include "platform/core/machine.h"
#include "platform/core/power_order.h"
#include "platform/core/memory.h"

#include <cstring>

namespace {

constexpr int MOUSE_VECTOR = 0x33;
constexpr uint16_t DRIVER_PRESENT = 0xFFFF;
constexpr uint16_t TWO_BUTTONS = 2;

// The driver's own arrow, used until the program sets a shape.
constexpr uint16_t ARROW_SCREEN[16] = {0x3FFF, 0x1FFF, 0x0FFF, 0x07FF, 0x03FF, 0x01FF, 0x00FF, 0x007F,
                                       0x003F, 0x001F, 0x01FF, 0x10FF, 0x30FF, 0xF87F, 0xF87F, 0xFC3F};
constexpr uint16_t ARROW_CURSOR[16] = {0x0000, 0x4000, 0x6000, 0x7000, 0x7800, 0x7C00, 0x7E00, 0x7F00,
                                       0x7F80, 0x7C00, 0x6C00, 0x4600, 0x0600, 0x0300, 0x0300, 0x0000};

struct Mouse {
    int x = 0, y = 0;
    uint8_t buttons = 0;
    uint8_t pressed = 0;  // buttons pressed since the last position read
    int show_count = -1;  // the pointer is visible at 0
    int hot_x = 0, hot_y = 0;
    uint16_t screen_mask[16];
    uint16_t cursor_mask[16];
};
Mouse mouse;
uint32_t generation;

void default_pointer()
{
    std::memcpy(mouse.screen_mask, ARROW_SCREEN, sizeof ARROW_SCREEN);
    std::memcpy(mouse.cursor_mask, ARROW_CURSOR, sizeof ARROW_CURSOR);
    mouse.hot_x = mouse.hot_y = 0;
    mouse.show_count = -1;
}

void int33(Regs &r)
{
    switch (r.ax) {
    case 0:  // reset: pointer hidden, default shape
        default_pointer();
        r.ax = DRIVER_PRESENT;
        r.bx = TWO_BUTTONS;
        break;
    case 1:  // show
        if (mouse.show_count < 0)
            mouse.show_count++;
        break;
    case 2:  // hide
        if (mouse.show_count > -32768)
            mouse.show_count--;
        break;
    case 3:  // position and buttons
        r.bx = mouse.buttons | mouse.pressed;
        mouse.pressed = 0;
        r.cx = uint16_t(mouse.x);
        r.dx = uint16_t(mouse.y);
        return;
    case 9:  // pointer shape: hot spot in BX, CX; 32 mask words at ES:DX
        mouse.hot_x = int16_t(r.bx);
        mouse.hot_y = int16_t(r.cx);
        for (int i = 0; i < 16; i++) {
            mouse.screen_mask[i] = peek(r.es, uint16_t(r.dx + 2 * i));
            mouse.cursor_mask[i] = peek(r.es, uint16_t(r.dx + 32 + 2 * i));
        }
        break;
    default: return;
    }
    generation++;
}

}  // namespace

void mouse_driver_power_on()
{
    mouse = Mouse{};
    default_pointer();
    generation++;
    if (machine_config.mouse)
        setvect(MOUSE_VECTOR, int33);
}

void mouse_host_move(int x, int y)
{
    if (x == mouse.x && y == mouse.y)
        return;
    mouse.x = x;
    mouse.y = y;
    generation++;
}

void mouse_host_buttons(uint8_t bits)
{
    mouse.buttons = bits & 7;
    mouse.pressed |= mouse.buttons;
}

bool mouse_pointer(MousePointer *out)
{
    if (!machine_config.mouse || mouse.show_count < 0)
        return false;
    out->x = mouse.x;
    out->y = mouse.y;
    out->hot_x = mouse.hot_x;
    out->hot_y = mouse.hot_y;
    std::memcpy(out->screen_mask, mouse.screen_mask, sizeof mouse.screen_mask);
    std::memcpy(out->cursor_mask, mouse.cursor_mask, sizeof mouse.cursor_mask);
    return true;
}

uint32_t mouse_generation() { return generation; }
