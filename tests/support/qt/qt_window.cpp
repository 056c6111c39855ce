/*
 * Gives a test a shown Qt window with the application's driver over it, plus helpers for capturing
 * a widget and draining events; a QApplication must exist before the window is built.
 */
#include "support/qt/qt_window.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QMdiArea>

#include <cstdlib>

#include "forms/application.h"
#include "qtui/qtdriver.h"

namespace orcev::testing {

TQtMainWindow::TQtMainWindow(QSize size)
    : window_(std::make_unique<QMainWindow>()), mdi_(new QMdiArea(window_.get())) {
    window_->setWindowTitle("orcev");
    window_->setCentralWidget(mdi_);
    window_->resize(size);
    window_->show();
    driver_ = std::make_unique<TQtDriver>(mdi_, window_.get());
    Application->SetDriver(driver_.get());
}

TQtMainWindow::~TQtMainWindow() {
    Application->SetDriver(nullptr);
    // The driver was built on raw pointers to the area and the window, so it goes before them.
    driver_.reset();
    window_.reset();
    QApplication::processEvents();
}

void SaveShot(QWidget* widget, const QString& folder, const QString& name) {
    const char* dir = std::getenv("ORCEV_TEST_ARTIFACTS");
    if (!dir || !widget)
        return;
    QDir().mkpath(QString(dir) + "/" + folder);
    widget->grab().save(QString(dir) + "/" + folder + "/" + name + ".png");
}

void Settle() {
    // Handling one batch of events can bring further ones, hence a fixed three passes.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

}  // namespace orcev::testing
