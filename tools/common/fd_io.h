#pragma once
// Whole-block reads and writes on file descriptors: a pipe or a signal may
// split a transfer, which must not change where blocks begin.
#include <cstddef>

// Reads until `size` bytes are in or the input ends. Returns the bytes read,
// or -1 when an error comes before any byte.
long read_full(int fd, void *buf, size_t size);
// False when fewer than `size` bytes could be written.
bool write_all(int fd, const void *buf, size_t size);
