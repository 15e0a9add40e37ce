// The programs' own clock and the INT 21h functions that reach it. The time
// a program sets is kept as an offset from the host's local time, so
// setting it never touches the host's clock. INT 21h also offers the vector
// functions (25h, 35h) and program end (4Ch) for code written against the
// interrupt itself.
#include "platform/dos/dos.h"
#include "platform/core/cpu.h"
#include "platform/core/machine.h"
#include "platform/core/power_order.h"

#include <ctime>

namespace {

constexpr long DAY_HUNDREDTHS = 24L * 60 * 60 * 100;

long offset_hundredths;  // program time minus host time, within a day

long host_hundredths()
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tm;
    localtime_r(&ts.tv_sec, &tm);
    return ((tm.tm_hour * 60L + tm.tm_min) * 60 + tm.tm_sec) * 100 + ts.tv_nsec / 10000000;
}

void int21(Regs &r)
{
    switch (r.ah()) {
    case 0x25:  // set vector AL to DS:DX
        setvect(r.al(), make_far(r.ds, r.dx));
        break;
    case 0x35: {  // get vector AL in ES:BX
        far_ptr p = getvect(r.al());
        r.es = far_seg(p);
        r.bx = far_off(p);
        break;
    }
    case 0x2C: {  // get time: CH hour, CL minute, DH second, DL hundredths
        int h, m, s, c;
        dos_gettime(&h, &m, &s, &c);
        r.set_ch(uint8_t(h));
        r.set_cl(uint8_t(m));
        r.set_dh(uint8_t(s));
        r.set_dl(uint8_t(c));
        break;
    }
    case 0x2D:  // set time; AL 0 when taken, FFh when not a valid time
        if (r.ch() > 23 || r.cl() > 59 || r.dh() > 59 || r.dl() > 99) {
            r.set_al(0xFF);
        } else {
            dos_settime(r.ch(), r.cl(), r.dh(), r.dl());
            r.set_al(0);
        }
        break;
    case 0x4C:  // end the program with code AL
        dos_exit(r.al());
    default:  // not offered here
        r.ax = 1;
        r.set_carry(true);
        break;
    }
}

}  // namespace

void dos_clock_power_on()
{
    offset_hundredths = 0;
    setvect(0x21, int21);
}

void dos_settime(int hour, int min, int sec, int hund)
{
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || hund < 0 || hund > 99)
        return;
    long wanted = ((hour * 60L + min) * 60 + sec) * 100 + hund;
    offset_hundredths = ((wanted - host_hundredths()) % DAY_HUNDREDTHS + DAY_HUNDREDTHS) % DAY_HUNDREDTHS;
}

void dos_gettime(int *hour, int *min, int *sec, int *hund)
{
    long t = (host_hundredths() + offset_hundredths) % DAY_HUNDREDTHS;
    *hund = int(t % 100);
    t /= 100;
    *sec = int(t % 60);
    t /= 60;
    *min = int(t % 60);
    *hour = int(t / 60);
}
