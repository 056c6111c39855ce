/*
 * Checks how TModuleLoader finds a library in its folders, runs a named entry and reports failure.
 * A missing library or entry comes back as a result with Ok false and an error text, whereas an
 * exception thrown by the entry passes through to the caller. The libraries stay loaded between
 * runs, which lets Calls read a counter from the copy already in memory.
 */
#include "host/moduleloader.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace orcev {
namespace {

const std::string kModules = ORCEV_TEST_MODULES;

int Calls(const std::string& lib) {
    // RTLD_NOLOAD gives a handle only if the library is already in the process, so this check
    // cannot load it by itself; -1 means it was not loaded. The handle adds a reference, which
    // dlclose gives back.
    void* h = dlopen((kModules + "/" + lib).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!h)
        return -1;
    int n = *static_cast<int*>(dlsym(h, "host_test_calls"));
    dlclose(h);
    return n;
}

TEST(ModuleLoader, FindsTheLibraryInItsFoldersAndKeepsItLoaded) {
    TModuleLoader loader({"/nonexistent-folder", kModules});
    auto r = loader.Run("libhost_test_module.so", "IniProc");
    ASSERT_TRUE(r.Ok) << r.Error;
    r = loader.Run("libhost_test_module.so", "IniProc");
    // The count lives in the loaded library, so the 2 expected next holds only if nothing ran this
    // entry earlier in the same process.
    ASSERT_TRUE(r.Ok) << r.Error;
    // Both calls reached the same copy of the library.
    EXPECT_EQ(Calls("libhost_test_module.so"), 2);
    // An exception from the entry reaches the caller.
    EXPECT_THROW(loader.Run("libhost_test_module.so", "IniProc"), std::runtime_error);
}

TEST(ModuleLoader, ReportsWhatIsMissing) {
    TModuleLoader loader({kModules});
    struct Case {
        const char* library;
        const char* entry;
        const char* errorContains;
    } cases[] = {
        {"libPkg_doesnotexist.so", "IniProc", "libPkg_doesnotexist.so"},
        {"libhost_test_noentry.so", "IniProc", "IniProc"},
        {"libhost_test_module.so", "NoSuchEntry", "NoSuchEntry"},
    };
    for (const auto& c : cases) {
        auto r = loader.Run(c.library, c.entry);
        EXPECT_FALSE(r.Ok) << c.library;
        EXPECT_NE(r.Error.find(c.errorContains), std::string::npos) << c.library << ": " << r.Error;
    }
}

TEST(ModuleLoader, ABrokenFileInAFolderIsTheErrorReported) {
    auto dir = std::filesystem::temp_directory_path() /
               ("orcev-host-loader-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        std::FILE* f = std::fopen((dir / "libPkg_broken.so").c_str(), "w");
        std::fputs("not a library", f);
        std::fclose(f);
    }
    TModuleLoader loader({dir.string()});
    auto r = loader.Run("libPkg_broken.so", "IniProc");
    EXPECT_FALSE(r.Ok);
    // The full path is required, which shows that the file was found and failed to load.
    EXPECT_NE(r.Error.find((dir / "libPkg_broken.so").string()), std::string::npos) << r.Error;
    std::filesystem::remove_all(dir);
}

TEST(ModuleLoader, ProgramFolderIsWhereTheTestRuns) {
    auto folder = TModuleLoader::ProgramFolder();
    // Relies on the test program being named host_tests.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder) / "host_tests")) << folder;
}

}  // namespace
}  // namespace orcev
