#include "host/mainwindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>

#include <exception>

#include "forms/application.h"

namespace orcev {

TDeskWindow::TDeskWindow(const THostConfig& config, TModuleLoader& loader, QWidget* parent)
    : QMainWindow(parent), config_(config), loader_(loader) {
    setWindowTitle("orcev");
    setObjectName("frmPrincipal");
    mdi_ = new QMdiArea(this);
    mdi_->setObjectName("mdiPrincipal");
    mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdi_);

    QMenu* file = menuBar()->addMenu("&Arquivo");
    QAction* quit = file->addAction("Sai&r");
    quit->setShortcut(QKeySequence::Quit);
    connect(quit, &QAction::triggered, this, &QWidget::close);

    QMenu* screens = menuBar()->addMenu("&Telas");
    screens->setObjectName("mnuTelas");
    QAction* labour = screens->addAction("Manutenção da Mão de Obra");
    labour->setObjectName("mnuZQT10300");
    connect(labour, &QAction::triggered, this,
            [this, labour] { OpenScreen(labour->text(), "libPkg_zqt10300.so"); });

    QMenu* windows = menuBar()->addMenu("&Janelas");
    connect(windows->addAction("&Cascata"), &QAction::triggered, mdi_, &QMdiArea::cascadeSubWindows);
    connect(windows->addAction("&Lado a lado"), &QAction::triggered, mdi_, &QMdiArea::tileSubWindows);

    branch_ = new QLabel(this);
    branch_->setObjectName("lblFilial");
    server_ = new QLabel(this);
    server_->setObjectName("lblServidor");
    statusBar()->addWidget(branch_, 1);
    statusBar()->addPermanentWidget(server_);
    SetBranch(QString::fromStdString(config_.BranchCode), QString::fromStdString(config_.BranchName));
    server_->setText("Servidor: " + QString::fromStdString(config_.ServerAddress()));
}

void TDeskWindow::SetBranch(const QString& code, const QString& name) {
    QString text = "Filial: " + code;
    if (!name.isEmpty()) text += " - " + name;
    if (config_.FixedBranch) text += " (fixa)";
    branch_->setText(text);
}

void TDeskWindow::OpenScreen(const QString& caption, const QString& library) {
    QString error;
    // The entry runs as any other user action: a silent abort ends it, any
    // other exception is shown as an error by the forms' guarded entry.
    Application->Dispatch([&] {
        auto r = loader_.Run(library.toStdString(), "IniProc");
        if (!r.Ok) error = QString::fromStdString(r.Error);
    });
    if (error.isEmpty()) return;
    QMessageBox box(QMessageBox::Critical, "orcev",
                    "Não foi possível abrir a tela \"" + caption + "\".", QMessageBox::Ok, this);
    box.setObjectName("msgErroTela");
    box.setInformativeText(error);
    box.button(QMessageBox::Ok)->setText("OK");
    box.exec();
}

}  // namespace orcev
