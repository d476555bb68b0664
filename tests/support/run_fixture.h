// The one fixture of the tests that run korven's code in the test process:
// every piece of run state as a new process has it, and a scratch folder of
// the test's own as the current folder, so that no file the code writes (a
// fallback to a default name included) lands anywhere else.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "frame/run.h"

class RunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_run_state();
        // Where fsync costs nothing, when there is such a place.
        struct stat st;
        std::string base = stat("/dev/shm", &st) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = base + "/korven-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        home_ = here;
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }

    void TearDown() override
    {
        reset_run_state();
        (void)!chdir(home_.c_str());
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    // A file in the scratch folder.
    std::string path(const std::string &name) const { return dir + "/" + name; }

    std::string dir;

private:
    std::string home_;
};
