// Reading sound files into the sample buffer: the formats known by their
// first bytes (WAV, Creative Voice File, IFF 8SVX), then what libsndfile
// knows by its header (FLAC, Ogg, AIFF, ...), and raw 8-bit unsigned for
// anything else. The formats themselves are in platform/formats; this is
// the editor's side: names, drives, the space, storing or mixing.
#pragma once
#include <cstdint>

#include "editor/files/file_errors.h"
#include "platform/formats/sound_format.h"

// Bytes of 128 a load writes after the samples it placed.
constexpr int LOAD_SILENCE = 16;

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

// Adds n unsigned samples to dest at mix_percent volume, clipped.
void mix_samples(const uint8_t *src, long n, uint8_t *dest);

// 1 when the file-name part, without extension, is CON, NUL, PRN, AUX or COM.
int is_device_name(const char *path);
// 0 when the path may be used, 1 when it names the diskette drive letter a
// one-drive machine does not currently stand for.
int check_floppy_drive(const char *path);
