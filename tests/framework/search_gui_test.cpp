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

namespace orcev {
namespace {

class SearchGui : public ::testing::Test {
protected:
    void SetUp() override {
        main_ = std::make_unique<QMainWindow>();
        main_->setWindowTitle("orcev");
        mdi_ = new QMdiArea(main_.get());
        main_->setCentralWidget(mdi_);
        main_->resize(800, 560);
        main_->show();
        driver_ = std::make_unique<TQtDriver>(mdi_, main_.get());
        Application->SetDriver(driver_.get());

        cds_.AddField<TStringField>("CDVENDEDOR", 4)->SetDisplayLabel("Código");
        cds_.AddField<TStringField>("NMFANVEN", 50)->SetDisplayLabel("Nome");
        cds_.CreateDataSet();
        for (auto [cd, nm] : {std::pair{"0001", "Ana Souza"}, {"0002", "Bruno Dávila"}, {"0003", "Carla Lima"},
                              {"0004", "Daniel Souza"}}) {
            cds_.Append();
            cds_.FieldByName("CDVENDEDOR")->SetAsString(cd);
            cds_.FieldByName("NMFANVEN")->SetAsString(nm);
            cds_.Post();
        }
        cds_.MergeChangeLog();
        cds_.First();
        dts_.SetDataSet(&cds_);
        QApplication::processEvents();
    }
    void TearDown() override {
        Application->SetDriver(nullptr);
        driver_.reset();
        main_.reset();
        QApplication::processEvents();
    }

    void Shot(const std::string& name, QWidget* what) {
        const char* dir = std::getenv("ORCEV_TEST_ARTIFACTS");
        if (!dir) return;
        QDir().mkpath(QString(dir) + "/framework");
        what->grab().save(QString(dir) + "/framework/" + QString::fromStdString(name) + ".png");
    }

    // Runs `play` once the search dialog of that name shows.
    void WhenShown(const std::string& formName, std::function<void(TfrmPesquisa*, QWidget*)> play) {
        auto poll = std::make_shared<std::function<void()>>();
        *poll = [this, formName, play, poll] {
            auto* f = static_cast<TfrmPesquisa*>(Screen->FindForm(formName));
            QWidget* m = QApplication::activeModalWidget();
            if (f && m && m->isVisible() && driver_->WidgetFor(f->edtFiltro)) {
                play(f, m);
                return;
            }
            QTimer::singleShot(0, *poll);
        };
        QTimer::singleShot(0, *poll);
    }

    static void Settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }

    std::unique_ptr<QMainWindow> main_;
    QMdiArea* mdi_ = nullptr;
    std::unique_ptr<TQtDriver> driver_;
    TClientDataSet cds_;
    TDataSource dts_;
};

TEST_F(SearchGui, SinglePickFiltersAsTheUserTypesAndPicksWithEnter) {
    int listed = -1;
    WhenShown("frmPesquisa", [&](TfrmPesquisa* f, QWidget* dialog) {
        QWidget* edit = driver_->WidgetFor(f->edtFiltro);
        QTest::keyClicks(edit, "souza");
        Settle();
        listed = f->dbgPesquisa->RowCount();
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
        driver_->Deliver([&] { f->FocusControl(f->dbgPesquisa); });
        Settle();
        QTest::keyClick(grid, Qt::Key_Space);
        QTest::keyClick(grid, Qt::Key_Down);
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
        QTest::keyClick(driver_->WidgetFor(f->edtFiltro), Qt::Key_Escape);
    });
    EXPECT_FALSE(PesquisaLista(&dts_, "CDVENDEDOR", "Vendedor", false, list));
    EXPECT_EQ(list, "'0001','0003'");
}

}  // namespace
}  // namespace orcev

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
