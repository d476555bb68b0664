// The one fixture of the tests that run korven's code in the test process:
// the process-wide state as a new process has it, and a scratch folder of
// the test's own as the current folder, so that no file the code writes (a
// fallback to a default name included) lands anywhere else.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "frame/run.h"

class RunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        reset_run_state();
        // Where fsync costs nothing, when there is such a place.
        std::error_code e;
        fs::path base = fs::is_directory("/dev/shm", e) ? fs::path("/dev/shm")
                                                        : fs::temp_directory_path();
        std::random_device seed;
        for (int tries = 0; dir.empty() && tries < 100; tries++) {
            fs::path made = base / ("korven-test-" + std::to_string(seed()));
            if (fs::create_directory(made, e))
                dir = made.generic_string();
        }
        ASSERT_FALSE(dir.empty());
        home_ = fs::current_path();
        fs::current_path(dir);
    }

    void TearDown() override
    {
        reset_run_state();
        std::error_code ignored;
        std::filesystem::current_path(home_, ignored);
        std::filesystem::remove_all(dir, ignored);
    }

    // A run as korven makes it of settings: the tariff they name (or the
    // default) loaded, then the log read, scanned as how says.
    static int run_with(const run_settings &settings, const scan_choice &how = {})
    {
        tariff_table pay;
        opened_files files;
        if (open_pay_file(name_of(settings.npay_file), settings.do_check != 0, pay, files) != 0)
            return -1;
        return use_usage_file(settings, pay, files, how);
    }

    // A file in the scratch folder.
    std::string path(const std::string &name) const { return dir + "/" + name; }

    std::string dir;

private:
    std::filesystem::path home_;
};
