// Temporary file names for tests. CTest runs the tests of one executable as
// parallel processes, so names carry the process id to stay apart.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

inline std::string test_temp_prefix()
{
    return ::testing::TempDir() + "sonivex" + std::to_string(getpid()) + "_";
}
