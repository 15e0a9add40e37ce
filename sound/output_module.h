// The sound output module: six output devices, the timer-interrupt playback
// of 8-bit unsigned samples (128 = silence) at the base rate, its stop and
// position, and the module state the tick handlers share with the
// foreground. The editor and emsplay link it.
#pragma once
#include <cstdint>
#include "platform/core/cpu.h"

enum : uint16_t {
    DEV_SPEAKER_A = 0,
    DEV_SPEAKER_B = 1,
    DEV_SB_DIRECT = 2,
    DEV_LPT1_DAC = 3,
    DEV_LPT2_DAC = 4,
    DEV_SB_DMA = 5,
};
constexpr int DEV_COUNT = 6;
constexpr int TIMER_DEV_COUNT = 5;  // devices driven by the timer interrupt

enum : uint16_t { PLAY_IDLE = 0, PLAY_RUNNING = 1, PLAY_KEY_STOP = 2 };

constexpr uint16_t INITIAL_BASE_RATE = 18000;
constexpr uint16_t INITIAL_SB_PORT = 0x220;
constexpr uint16_t INITIAL_LPT_PORT = 0x378;

// One instance, shared by the playback operations, the tick handlers, the
// scope and direct recording. Words a handler writes while the foreground
// reads them (or the reverse) are volatile.
struct SoundModule {
    uint8_t saved_master_mask;
    uint8_t saved_slave_mask;
    far_ptr saved_int08;
    far_ptr saved_int09;
    volatile uint16_t base_rate;
    volatile uint16_t step_frac;
    volatile uint16_t step_whole;
    uint8_t *volatile read_ptr;  // next sample; the write position when recording
    volatile int32_t position;   // samples advanced; samples_left in expanded playback
    uint8_t *volatile end_mark;  // block end rounded up to 16 bytes of address
    volatile uint16_t play_state;
    volatile int16_t phase;
    // Sound Blaster base port of the direct device and of recording.
    uint16_t sb_base;
    uint16_t lpt_port;  // printer data port of the DAC devices
    uint16_t device;    // 0..4
    // Expanded-memory playback: the handle's page count, the page frame
    // and the 16-bit read offset into it.
    uint16_t ems_pages;
    uint16_t ems_frame_seg;
    volatile uint16_t ems_offset;
};
extern SoundModule snd;

// The module as a program finds it at start: every program-wide word of
// the sound code (this state, the card's port and line, the scope's switch,
// the voice driver's status word) back to its first value. A machine that
// is powered on again for the next program calls it.
void sound_module_reset();

// Devices.
void set_base_rate(uint16_t rate);
void set_output_device(uint16_t device);
int speaker_enable();    // channel 2 in pulse mode, gate and data on; 0
void speaker_disable();  // channel 2 back to square waves, speaker off
int lpt1_dac_open();     // 0, or -1 when BIOS knows no LPT1
int lpt2_dac_open();     // 0, or -1 when BIOS knows no LPT2
// BIOS keyboard buffer head minus tail: nonzero while keys wait.
uint16_t keys_waiting();
// Sets the DOS time from the real-time clock (the tick count stood still
// while playback owned INT 08h).
void resync_dos_clock();

// Playback on the device of set_output_device. length >= 1 samples.
void play_background(int32_t length, uint16_t rate, uint8_t *start);
void play_foreground(int32_t length, uint16_t rate, uint8_t *start);
void play_expanded(int32_t length, uint16_t rate, uint16_t handle);
void stop_playback();
// Ends an expanded-memory playback as a key does: ten more samples at most.
void stop_expanded();
uint16_t playback_state();
int32_t play_position();
void change_play_rate(uint16_t rate);

// Shared by playback and recording: the whole/fraction step from a rate
// and the base rate, phase refilled; the timer channel 0 divisor.
void compute_step(uint16_t rate);
void program_timer0(uint16_t divisor);
