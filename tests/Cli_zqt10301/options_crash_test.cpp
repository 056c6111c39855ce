// The filter dialog's saved options survive the program dying in the middle
// of a save: a child process saves lists far larger than the file size it
// may write, and the kernel kills it (SIGXFSZ) with the new file cut short.
// The options saved before come back whole.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "Cli_zqt10301/frmfiltromanuorca.h"
#include "forms/application.h"
#include "support/forms/scripted_driver.h"
#include "support/framework/config_dir_test.h"

namespace orcev {
namespace {

namespace fs = std::filesystem;
namespace unit = Cli_zqt10301;

// No server and no threads: the death test forks this process as it is.
class OptionsCrash : public testing::ConfigDirTest {
protected:
    void SetUp() override {
        ConfigDirTest::SetUp();
        d = Application->CreateForm<unit::TfrmFiltroManuOrca>(nullptr);
    }
    void TearDown() override {
        delete d;
        unit::Finalization();
        ConfigDirTest::TearDown();
    }
    TScriptedDriver ui_;
    unit::TfrmFiltroManuOrca* d = nullptr;
};

TEST_F(OptionsCrash, ASaveCutShortLeavesTheOldOptionsWhole) {
    GTEST_FLAG_SET(death_test_style, "fast");
    unit::stCliente = "'100001','100002'";
    unit::stTipoEvento = "'003'";
    unit::stVendedor = "'0002'";
    ASSERT_TRUE(ui_.Do([&] { d->btfSaveOpcClick(d->btfSaveOpc); }));
    const fs::path file = OptionFilePath("ZQT10301");
    const auto savedSize = fs::file_size(file);

    // In the child: no core file, at most 4 KiB per file, then a save of
    // some 180 KiB.
    auto saveTooMuch = [&] {
        rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);
        rlimit small{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &small);
        std::string many;
        for (int i = 0; i < 20000; ++i) many += (i ? ",'" : "'") + std::to_string(100000 + i) + "'";
        unit::stCliente = many;
        d->btfSaveOpcClick(d->btfSaveOpc);
        _exit(0);  // not reached: the write past the limit kills the process
    };
    EXPECT_EXIT(saveTooMuch(), ::testing::KilledBySignal(SIGXFSZ), "");

    // The cut-short file is there beside the options, never in their place.
    int partial = 0;
    for (const auto& e : fs::directory_iterator(file.parent_path()))
        if (e.path() != file) {
            ++partial;
            EXPECT_EQ(e.file_size(), 4096u) << e.path();
        }
    EXPECT_EQ(partial, 1);
    EXPECT_EQ(fs::file_size(file), savedSize);

    unit::stCliente.clear();
    unit::stTipoEvento.clear();
    unit::stVendedor.clear();
    ASSERT_TRUE(ui_.Do([&] { d->btfLoadOpcClick(d->btfLoadOpc); }));
    EXPECT_EQ(unit::stCliente, "'100001','100002'");
    EXPECT_EQ(unit::stTipoEvento, "'003'");
    EXPECT_EQ(unit::stVendedor, "'0002'");
}

}  // namespace
}  // namespace orcev
