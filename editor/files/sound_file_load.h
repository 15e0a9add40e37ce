// Reading sound files into the sample buffer: Creative Voice File, IFF 8SVX,
// WAV told apart by their first bytes, then what libsndfile knows by its
// header (FLAC, Ogg, AIFF, ...), and raw 8-bit unsigned for anything else.
#pragma once
#include <cstdint>
#include "editor/files/file_errors.h"

// Bytes of 128 a load writes after the samples it placed.
constexpr int LOAD_SILENCE = 16;

// The first 20 bytes of a Creative Voice File.
inline constexpr char VOICE_SIGNATURE[] = "Creative Voice File\x1A";
constexpr int VOICE_SIGNATURE_SIZE = 20;

// Loads path into dest, which has room for space samples. Sets
// loaded_length and file_rate. In mix_mode the samples are added to dest at
// mix_percent volume, and a failed load leaves dest untouched. Otherwise a
// failed load never writes outside dest .. dest+space, and a file refused by
// its header leaves dest untouched.
int load_sound_file(const char *path, int32_t space, uint8_t *dest);
// load_sound_file in two steps, for a caller that makes room by the file's
// length first. The open, after the drive and device-name checks: a handle
// and size (the file's length), or an error code negated.
int open_sound_file(const char *path, long &size);
// The load from the open file, from its start; may be repeated. The caller
// closes the file.
int read_sound_file(int handle, long size, int32_t space, uint8_t *dest);

// The most samples the open file can place in space: its length in bytes,
// or for a compressed file the samples it decodes to.
int32_t most_samples(int handle, long size, int32_t space);

// The readers behind it, for an open file handle.
int read_voice_file(int handle, int32_t space, uint8_t *dest);
int read_iff_file(int handle, int32_t space, uint8_t *dest);
// size: the file's length in bytes.
int read_wav_file(int handle, long size, int32_t space, uint8_t *dest);
// A reader that got to its end: sets loaded_length (at least 1) and, for a
// rate of 1000 Hz or more, file_rate.
void finish_load(int32_t loaded, uint32_t rate);
// count bytes from the file's position to dest; signed: top bit inverted.
void read_samples(int handle, int32_t count, uint8_t *dest, bool is_signed);
// Adds n unsigned samples to dest at mix_percent volume, clipped.
void mix_samples(const uint8_t *src, long n, uint8_t *dest);
// Signed 8-bit samples to unsigned and back: the top bit of each inverted.
void flip_sign_bits(uint8_t *p, long n);

// 1 when the file-name part, without extension, is CON, NUL, PRN, AUX or COM.
int is_device_name(const char *path);
// 0 when the path may be used, 1 when it names the diskette drive letter a
// one-drive machine does not currently stand for.
int check_floppy_drive(const char *path);
