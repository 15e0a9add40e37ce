#pragma once
// The settings-record search run over bytes made in memory.
#include "tools/sonicfg/config_record.h"

#include <cstdio>
#include <string>

inline long search_bytes(const std::string &file)
{
    FILE *f = tmpfile();
    fwrite(file.data(), 1, file.size(), f);
    fflush(f);
    long offset = find_config_record(fileno(f));
    fclose(f);
    return offset;
}
