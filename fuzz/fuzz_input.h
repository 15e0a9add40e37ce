// The fuzz input as an open file: the programs read through descriptors.
#pragma once
#include "tools/common/fd_io.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

inline int input_file(const uint8_t *data, size_t size)
{
    int fd = memfd_create("fuzz-input", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    if (!write_all(fd, data, size)) {
        close(fd);
        return -1;
    }
    lseek(fd, 0, SEEK_SET);
    return fd;
}
