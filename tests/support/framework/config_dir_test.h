#pragma once

// A fixture whose host context points the configuration folder at a fresh
// temporary folder of its own (per process and test), removed afterwards.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "framework/context.h"

namespace orcev::testing {

class ConfigDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("orcev-config-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        THostContext c;
        c.ConfigDir = dir_.string();
        SetHostContext(c);
    }
    void TearDown() override {
        std::filesystem::remove_all(dir_);
        SetHostContext({});
    }
    std::filesystem::path dir_;
};

}  // namespace orcev::testing
