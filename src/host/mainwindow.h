#pragma once

#include "host/hostconfig.h"
#include "host/moduleloader.h"

#include "framework/netconnection.h"

#include <QMainWindow>

class QMdiArea;
class QLabel;

namespace orcev {

// The host's main window: the multiple-document area that screen modules
// open their windows in, the menu of screens and a status bar with the
// current branch and the server address.
class TDeskWindow : public QMainWindow {
    Q_OBJECT
public:
    TDeskWindow(const THostConfig& config, TModuleLoader& loader, QWidget* parent = nullptr);
    ~TDeskWindow() override;

    QMdiArea* MdiArea() const { return mdi_; }

    // Loads the screen's library and calls its entry; a failure is shown in
    // a message box and the host goes on.
    void OpenScreen(const QString& caption, const QString& library);

    // Shows the branch in the status bar again (after the framework looked
    // up its name, or a screen changed it).
    void SetBranch(const QString& code, const QString& name);

    // When the configuration names no branch name, reads it from the
    // look-up database into the status bar and the framework's context. A
    // database that cannot be read is said in the status bar, with its
    // reason. REQUIRES: the host context and the UI driver are set.
    void LookUpBranchName();

    // Shows in the status bar whether the server answers, as the screens'
    // connections last found it.
    void ShowServer(const TServerStatus& status);

protected:
    // Arquivo -> Sair and the desk's close box: each screen's window is
    // closed first, as its own close box closes it; one that stays open
    // (a row it could not save yet) keeps the desk open.
    void closeEvent(QCloseEvent* event) override;

private:
    const THostConfig& config_;
    TModuleLoader& loader_;
    QMdiArea* mdi_ = nullptr;
    QLabel* branch_ = nullptr;
    QLabel* server_ = nullptr;
    QLabel* database_ = nullptr;
};

}  // namespace orcev
