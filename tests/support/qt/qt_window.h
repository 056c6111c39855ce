#pragma once

// The main window of the Qt tests: a window titled "orcev" whose central
// widget is a multiple-document area, shown, with the Qt driver over it
// installed as the application's driver for the window's life.

#include <QSize>
#include <QString>

#include <memory>

class QMainWindow;
class QMdiArea;
class QWidget;

namespace orcev {

class TQtDriver;

namespace testing {

class TQtMainWindow {
public:
    explicit TQtMainWindow(QSize size = {800, 560});
    // The driver is taken out of the application first, then the window
    // goes, then Qt's pending events run.
    ~TQtMainWindow();
    TQtMainWindow(const TQtMainWindow&) = delete;
    TQtMainWindow& operator=(const TQtMainWindow&) = delete;

    QMainWindow* Window() const { return window_.get(); }
    QMdiArea* Mdi() const { return mdi_; }
    TQtDriver* Driver() const { return driver_.get(); }

private:
    std::unique_ptr<QMainWindow> window_;
    QMdiArea* mdi_;  // owned by the window
    std::unique_ptr<TQtDriver> driver_;
};

// Saves what `widget` shows as FOLDER/NAME.png under the test artifacts'
// folder (ORCEV_TEST_ARTIFACTS); nothing without one.
void SaveShot(QWidget* widget, const QString& folder, const QString& name);

// Lets the window system catch up (an activation after a modal window
// closed), as it has by the time a person does the next thing.
void Settle();

}  // namespace testing
}  // namespace orcev
