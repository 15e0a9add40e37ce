// An editor scenario whose current directory is a fresh temporary one,
// for the tests that read and write files by name.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/editor/editor_scenario.h"
#include "tests/editor/sonivex_run.h"

class DirScenario : public EditorScenario {
protected:
    std::string dir, old_cwd;

    void SetUp() override
    {
        EditorScenario::SetUp();
        old_cwd = std::filesystem::current_path();
        dir = make_temp_dir();
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override
    {
        if (!dir.empty()) {
            EXPECT_EQ(chdir(old_cwd.c_str()), 0);
            std::filesystem::remove_all(dir);
        }
        EditorScenario::TearDown();
    }
};
