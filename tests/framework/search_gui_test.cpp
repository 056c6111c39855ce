// The search dialogs shown by the Qt presentation and played with real key
// events on the offscreen platform; screenshots go to the test artefacts.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QMdiArea>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include "data/dataset.h"
#include "data/datasource.h"
#include "data/field.h"
#include "forms/application.h"
#include "forms/dbgrids.h"
#include "framework/search.h"
#include "qtui/qtdriver.h"
#include "support/qt/qt_window.h"

namespace orcev {
namespace {

// Gives each test a real main window with its driver and a list of four sellers, two of them named
// Souza. The dialog calls block until the dialog closes, so a test first registers its key strokes
// with WhenShown and then makes the call.
class SearchGui : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = std::make_unique<testing::TQtMainWindow>();
        driver_ = window_->Driver();

        cds_.AddField<TStringField>("CDVENDEDOR", 4)->SetDisplayLabel("Código");
        cds_.AddField<TStringField>("NMFANVEN", 50)->SetDisplayLabel("Nome");
        cds_.CreateDataSet();
        for (auto [cd, nm] : {std::pair{"0001", "Ana Souza"},
                              {"0002", "Bruno Dávila"},
                              {"0003", "Carla Lima"},
                              {"0004", "Daniel Souza"}}) {
            cds_.Append();
            cds_.FieldByName("CDVENDEDOR")->SetAsString(cd);
            cds_.FieldByName("NMFANVEN")->SetAsString(nm);
            cds_.Post();
        }
        // The appended rows become the list's base data instead of pending changes.
        cds_.MergeChangeLog();
        // Appending leaves the last row current; the tests count their Down keys from the first.
        cds_.First();
        dts_.SetDataSet(&cds_);
        QApplication::processEvents();
    }
    // Left to the destructor, the window would go last, after dts_ and cds_, since members are
    // destroyed in reverse order of declaration. Here it goes while both still exist.
    void TearDown() override { window_.reset(); }

    void Shot(const std::string& name, QWidget* what) {
        testing::SaveShot(what, "framework", QString::fromStdString(name));
    }

    // Runs `play` once the search dialog of that name shows.
    void WhenShown(const std::string& formName, std::function<void(TfrmPesquisa*, QWidget*)> play) {
        // Held by a shared pointer so that the function can post itself again and still exist
        // after WhenShown has returned.
        auto poll = std::make_shared<std::function<void()>>();
        *poll = [this, formName, play, poll] {
            // The cast is unchecked: formName must be the name of a search dialog.
            auto* f = static_cast<TfrmPesquisa*>(Screen->FindForm(formName));
            QWidget* m = QApplication::activeModalWidget();
            // The form object can exist before its window does, so the keys wait until a modal
            // window is visible and the filter box has its widget.
            if (f && m && m->isVisible() && driver_->WidgetFor(f->edtFiltro)) {
                play(f, m);
                return;
            }
            // Not ready yet: try again on the next turn of the event loop, which lets Qt go on
            // building the dialog.
            QTimer::singleShot(0, *poll);
        };
        // The timer fires inside the event loop of the modal dialog, while the test itself is
        // still waiting in the dialog call.
        QTimer::singleShot(0, *poll);
    }

    static void Settle() { testing::Settle(); }

    std::unique_ptr<testing::TQtMainWindow> window_;
    // Borrowed from window_, so it is valid only until TearDown.
    TQtDriver* driver_ = nullptr;
    TClientDataSet cds_;
    TDataSource dts_;
};

TEST_F(SearchGui, SinglePickFiltersAsTheUserTypesAndPicksWithEnter) {
    // Stays -1 if the script never ran, which tells that case from an empty list.
    int listed = -1;
    WhenShown("frmPesquisa", [&](TfrmPesquisa* f, QWidget* dialog) {
        QWidget* edit = driver_->WidgetFor(f->edtFiltro);
        QTest::keyClicks(edit, "souza");
        Settle();
        // Read here because the form is only certain to exist while the dialog is open.
        listed = f->dbgPesquisa->RowCount();
        // The filter leaves Ana and Daniel, with Ana still current; Down, typed in the filter box,
        // moves the list to Daniel.
        QTest::keyClick(edit, Qt::Key_Down);
        Settle();
        Shot("Pesquisar", dialog);
        QTest::keyClick(edit, Qt::Key_Return);
    });
    EXPECT_TRUE(Pesquisar(&dts_, "Vendedor|Não há vendedor cadastrado.", false, true));
    EXPECT_EQ(listed, 2);
    EXPECT_EQ(cds_.FieldByName("NMFANVEN")->AsString(), "Daniel Souza");
}

TEST_F(SearchGui, MultiplePickMarksWithSpaceAndEscapeCancels) {
    WhenShown("frmPesquisaLista", [&](TfrmPesquisa* f, QWidget* dialog) {
        QWidget* grid = driver_->WidgetFor(f->dbgPesquisa);
        // Space in the filter box would be typed text, so the list takes the focus first, and
        // Settle lets Qt follow before the keys are sent.
        driver_->Deliver([&] { f->FocusControl(f->dbgPesquisa); });
        Settle();
        QTest::keyClick(grid, Qt::Key_Space);
        QTest::keyClick(grid, Qt::Key_Down);
        // From row 0001, two steps down pass 0002 and reach 0003, which the next Space marks.
        QTest::keyClick(grid, Qt::Key_Down);
        QTest::keyClick(grid, Qt::Key_Space);
        Settle();
        Shot("PesquisaLista", dialog);
        QTest::keyClick(grid, Qt::Key_Return);
    });
    std::string list;
    EXPECT_TRUE(PesquisaLista(&dts_, "CDVENDEDOR", "Vendedor", false, list));
    EXPECT_EQ(list, "'0001','0003'");

    WhenShown("frmPesquisaLista", [&](TfrmPesquisa* f, QWidget*) {
        // Escape answers false, and the list from the first call has to stay as it was.
        QTest::keyClick(driver_->WidgetFor(f->edtFiltro), Qt::Key_Escape);
    });
    EXPECT_FALSE(PesquisaLista(&dts_, "CDVENDEDOR", "Vendedor", false, list));
    EXPECT_EQ(list, "'0001','0003'");
}

}  // namespace
}  // namespace orcev
