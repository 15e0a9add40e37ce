// build.sh refuses words it does not know before it installs or builds
// anything. The package, build and test commands it would call are stand-ins
// here that only note being called.
#include "tests/editor/sonivex_run.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(BuildScript, RefusesUnknownWordsBeforeInstallingOrBuilding)
{
    std::string dir = make_temp_dir();
    for (const char *tool : {"dpkg", "apt-get", "sudo", "cmake", "ctest"}) {
        std::string stub = dir + "/" + tool;
        std::ofstream(stub) << "#!/bin/sh\necho " << tool << " >> " << dir << "/called\n";
        std::filesystem::permissions(stub, std::filesystem::perms::owner_all);
    }
    const std::vector<std::vector<std::string>> refused = {{"test", "extra"},  {"bench", "x"},
                                                           {"asan", "tsan"},   {"fuzz", "ten"},
                                                           {"fuzz", "1", "2"}, {"nonsense"}};
    for (const auto &words : refused) {
        std::vector<std::string> args{std::string(SONIVEX_SOURCE_DIR) + "/build.sh"};
        args.insert(args.end(), words.begin(), words.end());
        RunResult r = run_program("/bin/bash", args, {"PATH=" + dir + ":/usr/bin:/bin"}, dir, 60);
        EXPECT_EQ(r.exit_code, 2) << words[0];
        EXPECT_NE(r.err.find("usage: "), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir + "/called")) << words[0];
        std::filesystem::remove(dir + "/called");
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
