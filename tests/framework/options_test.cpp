/*
 * Checks the named option list by itself and then its round trip to disk, one file per screen. The
 * disk tests share a fixture whose dir_ is the configuration folder, and each saves before it
 * loads, because the list read back is compared with the one written. The failure cases check both
 * the message shown and that the caller's list is left alone.
 */
#include "framework/options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "framework/context.h"
#include "rtl/exceptions.h"
#include "support/framework/config_dir_test.h"

namespace orcev {
namespace {

namespace fs = std::filesystem;

using OptionStore = testing::ConfigDirTest;

TEST(OptionList, ValuesByNameAndEmptyRemoves) {
    TOptionList o;
    o.SetValue("stCliente", "'0001','0002'");
    o.SetValue("stVendedor", "'V1'");
    // Setting a name again replaces its value in place, so stCliente stays ahead of stVendedor in
    // Lines().
    o.SetValue("stCliente", "'0003'");
    EXPECT_EQ(o.Lines(), (std::vector<std::string>{"stCliente='0003'", "stVendedor='V1'"}));
    EXPECT_EQ(o.Value("stCliente"), "'0003'");
    EXPECT_EQ(o.Value("stClient"), "");  // a prefix is not the name
    EXPECT_EQ(o.Value("stTipoEvento"), "");
    o.SetValue("stCliente", "");
    EXPECT_EQ(o.Lines(), (std::vector<std::string>{"stVendedor='V1'"}));
    o.SetValue("stNada", "");  // removing an absent name is harmless
    EXPECT_EQ(o.Count(), 1);
}

TEST_F(OptionStore, SavedOptionsComeBackPerScreen) {
    TOptionList saved;
    saved.SetValue("stCliente", "'0001','O''BRIEN'");
    saved.SetValue("stVendedor", "a\\b\nc");  // awkward characters survive
    SaveOptions("ZQT10301", saved);

    TOptionList other;
    other.SetValue("x", "1");
    SaveOptions("ZQT99999", other);

    TOptionList back;
    // This stale entry must be gone after the load, which replaces the whole list and does not
    // merge into it.
    back.SetValue("old", "gone");
    LoadOptions("ZQT10301", back);
    EXPECT_EQ(back.Lines(), saved.Lines());

    LoadOptions("ZQT99999", back);
    EXPECT_EQ(back.Lines(), other.Lines());

    // A screen with nothing saved is no error: the load empties the list.
    LoadOptions("NEVER_SAVED", back);
    EXPECT_EQ(back.Count(), 0);

    // The file sits under the configuration folder, per user and screen.
    fs::path file = OptionFilePath("ZQT10301");
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(file.parent_path().parent_path(), dir_ / "options");
}

TEST_F(OptionStore, ScreenNamesCannotLeaveTheFolder) {
    fs::path file = OptionFilePath("../../etc/passwd");
    // Two steps up from the file must land exactly on the options folder, so the dots and slashes
    // in the name may add no levels.
    EXPECT_EQ(file.parent_path().parent_path(), dir_ / "options");
    EXPECT_EQ(file.filename().string().find('/'), std::string::npos);
    EXPECT_EQ(fs::path(OptionFilePath("..")).parent_path().parent_path(), dir_ / "options");
}

TEST_F(OptionStore, UnwritableFolderThrows) {
    // The parent has to exist first, as ofstream creates files but not folders.
    fs::create_directories(dir_);
    std::ofstream(dir_ / "options") << "a file where the folder should be";
    TOptionList o;
    o.SetValue("a", "b");
    // Said in the user's words, naming the file in the folder's place.
    try {
        SaveOptions("ZQT10301", o);
        // ADD_FAILURE does not end the test, so the load below is still checked if the save
        // wrongly succeeds.
        ADD_FAILURE() << "saved";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Não foi possível salvar as opções: " + (dir_ / "options").string() +
                                   " é um arquivo, não uma pasta.");
    }
    try {
        LoadOptions("ZQT10301", o);
        ADD_FAILURE() << "restored";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Não foi possível restaurar as opções: " +
                                   (dir_ / "options").string() + " é um arquivo, não uma pasta.");
    }
    EXPECT_EQ(o.Lines(), std::vector<std::string>{"a=b"});  // as it was
}

}  // namespace
}  // namespace orcev
