// Window states the user sets with the window's own buttons reach the model.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <memory>
#include <string>

#include "forms/application.h"
#include "forms/forms.h"
#include "forms/stdctrls.h"
#include "qtui/qtdriver.h"
#include "support/qt/qt_window.h"

namespace orcev {
namespace {

TEST(QtWindowState, AWindowTheUserBringsBackFromMinimisedRunsItsActivation) {
    testing::TQtMainWindow window(QSize(700, 500));
    TQtDriver& driver = *window.Driver();
    std::string log;
    auto* form = new TForm(nullptr);
    form->SetName("frmManutencaoObra");
    form->SetFormStyle(TFormStyle::fsMDIChild);
    form->SetClientWidth(300);
    form->SetClientHeight(200);
    NewControl<TEdit>(form, form, "medCdFilial");
    // The handler appends instead of setting a flag, so the log counts activations: a second
    // "activate " can only come from a second run.
    form->OnActivate = [&](TObject*) { log += "activate "; };
    Application->Dispatch([&] { form->Show(); });
    QApplication::processEvents();
    EXPECT_EQ(log, "activate ");
    // The next steps call through sub, so the ASSERT ends the test here if the form's window is no
    // MDI sub window.
    auto* sub = qobject_cast<QMdiSubWindow*>(driver.WindowFor(form));
    ASSERT_NE(sub, nullptr);

    // The state changes on the Qt window and not through the form, so the model can only learn of
    // it from Qt. Each processEvents lets pending events arrive before the form is asked.
    sub->showMinimized();
    QApplication::processEvents();
    EXPECT_EQ(form->WindowState(), TWindowState::wsMinimized);
    sub->showNormal();
    QApplication::processEvents();
    EXPECT_EQ(form->WindowState(), TWindowState::wsNormal);
    EXPECT_EQ(log, "activate activate ");
    // Maximised and back is no new activation.
    sub->showMaximized();
    QApplication::processEvents();
    sub->showNormal();
    QApplication::processEvents();
    EXPECT_EQ(log, "activate activate ");

    delete form;
}

}  // namespace
}  // namespace orcev
