/*
 * Builds the desk's main window: menus, a multiple-document area for the screens and a status bar
 * with labels for branch, look-up database and server. Opening a screen goes from a menu action
 * through OpenScreen to the module loader, inside the forms' Dispatch. Closing the window goes the
 * other way: closeEvent asks the visible child forms to close first, and one that stays keeps the
 * window open. The branch shown starts from the configuration and may gain its name from the
 * database once the host context is set.
 */
#include "host/mainwindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>

#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <exception>

#include "data/field.h"
#include "forms/application.h"
#include "forms/forms.h"
#include "framework/adoibquery.h"
#include "framework/context.h"

namespace orcev {

// The labels are made before SetBranch and ShowServer, which write to them, and the status
// listener is registered last, so that a report finds a finished window.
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
    // Quitting takes the same road as the window's close button, so closeEvent can still refuse
    // it.
    connect(quit, &QAction::triggered, this, &QWidget::close);

    QMenu* screens = menuBar()->addMenu("&Telas");
    screens->setObjectName("mnuTelas");
    QAction* labour = screens->addAction("Manutenção da Mão de Obra");
    labour->setObjectName("mnuZQT10300");
    connect(labour, &QAction::triggered, this,
            [this, labour] { OpenScreen(labour->text(), "libPkg_zqt10300.so"); });

    QMenu* windows = menuBar()->addMenu("&Janelas");
    connect(windows->addAction("&Cascata"), &QAction::triggered, mdi_,
            &QMdiArea::cascadeSubWindows);
    connect(windows->addAction("&Lado a lado"), &QAction::triggered, mdi_,
            &QMdiArea::tileSubWindows);

    branch_ = new QLabel(this);
    branch_->setObjectName("lblFilial");
    server_ = new QLabel(this);
    server_->setObjectName("lblServidor");
    database_ = new QLabel(this);
    database_->setObjectName("lblBanco");
    // Stays hidden until LookUpBranchName fails to read the database; from then on it takes twice
    // the branch label's stretch.
    database_->hide();
    statusBar()->addWidget(branch_, 1);
    statusBar()->addWidget(database_, 2);
    statusBar()->addPermanentWidget(server_);
    SetBranch(QString::fromStdString(config_.BranchCode),
              QString::fromStdString(config_.BranchName));
    ShowServer({});
    // The screens' connections say when the server stops answering and when
    // it is back; they do so on this thread.
    SetServerStatusListener([this](const TServerStatus& status) { ShowServer(status); });
}

TDeskWindow::~TDeskWindow() {
    // The listener holds `this`, so it is removed before the labels it writes to are destroyed.
    SetServerStatusListener(nullptr);
}

// Both cases set text, tool tip and style, so that a server that is back leaves no red text or old
// reason behind.
void TDeskWindow::ShowServer(const TServerStatus& status) {
    const QString address = QString::fromStdString(config_.ServerAddress());
    if (status.State == TServerStatus::TState::Unreachable) {
        server_->setText("Servidor " + address + " inacessível");
        server_->setToolTip("O servidor de aplicação " + address +
                            " não responde: " + QString::fromStdString(status.Reason));
        server_->setStyleSheet("color: #b00000; font-weight: bold");
    } else {
        server_->setText("Servidor: " + address);
        server_->setToolTip(QString());
        server_->setStyleSheet(QString());
    }
}

void TDeskWindow::closeEvent(QCloseEvent* event) {
    auto screens = [] {
        std::vector<TForm*> open;
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (TForm* f = Screen->Forms(i);
                f->FormStyle() == TFormStyle::fsMDIChild && f->Visible())
                open.push_back(f);
        return open;
    };
    // Walks a snapshot, because closing a form can change the list. With A, B and C open, if
    // closing A also closes B, the fresh list lacks B, which is skipped, and C is closed next. The
    // pointer is only compared until it is found there, since its form may be gone.
    for (TForm* form : screens()) {
        const std::vector<TForm*> now = screens();
        // A close may have taken another window with it.
        if (std::find(now.begin(), now.end(), form) != now.end())
            Application->Dispatch([form] { form->Close(); });
    }
    // A form still visible has not accepted its closing, so the window stays; the forms already
    // closed are not reopened.
    if (!screens().empty()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

// Code "0001" without a name gives "Filial: 0001"; with a fixed branch it becomes "Filial: 0001
// (fixa)".
void TDeskWindow::SetBranch(const QString& code, const QString& name) {
    QString text = "Filial: " + code;
    if (!name.isEmpty())
        text += " - " + name;
    if (config_.FixedBranch)
        text += " (fixa)";
    branch_->setText(text);
}

// Call it after SetHostContext: it changes the name in the context already set. A configured name
// wins, and then no query is run.
void TDeskWindow::LookUpBranchName() {
    if (!config_.BranchName.empty())
        return;
    try {
        TADOIBQuery qry;
        qry.SQL = {"SELECT NMFILIAL FROM FILIAL WHERE CDFILIAL = :P_CDFILIAL"};
        qry.ParamByName("P_CDFILIAL")->SetAsString(config_.BranchCode);
        qry.Open();
        // An unknown branch is no error: the label keeps the bare code.
        if (qry.IsEmpty())
            return;
        // Starts from the present context, so that replacing it changes the name alone.
        THostContext named = HostContext();
        named.BranchName = qry.FieldByName("NMFILIAL")->AsString();
        SetHostContext(named);
        SetBranch(QString::fromStdString(named.BranchCode),
                  QString::fromStdString(named.BranchName));
    } catch (const std::exception& e) {
        // The screens read their look-ups from the same database: say it
        // where the user looks, not only in a log.
        const QString text =
            "Não foi possível ler o banco de dados de consulta: " + QString::fromUtf8(e.what());
        database_->setText(text);
        database_->setToolTip(text);  // the whole text, where the bar is too narrow for it
        database_->setStyleSheet("color: #b00000");
        database_->show();
        std::fprintf(stderr, "orcev-desk: the look-up database cannot be read: %s\n", e.what());
    }
}

void TDeskWindow::OpenScreen(const QString& caption, const QString& library) {
    // Stays empty when the entry ran, and also when Dispatch dealt with an exception, so the box
    // below does not report that a second time.
    QString error;
    bool loaded = false;
    // The entry runs as any other user action: a silent abort ends it, any
    // other exception is shown as an error by the forms' guarded entry.
    Application->Dispatch([&] {
        auto r = loader_.Run(library.toStdString(), "IniProc");
        if (!r.Ok) {
            error = QString::fromStdString(r.Error);
            loaded = r.Loaded;
        }
    });
    if (error.isEmpty())
        return;
    // The loader's own text is the system's, in English: it is quoted as it
    // came, after what it means said in the user's language.
    const QString file = QFileInfo(library).fileName();
    // `loaded` separates a library that opened but lacks the entry from one that could not be
    // opened.
    const QString meaning = loaded ? "A biblioteca " + file + " não tem a entrada IniProc."
                                   : "A biblioteca " + file + " não pôde ser carregada.";
    QMessageBox box(QMessageBox::Critical, "orcev",
                    "Não foi possível abrir a tela \"" + caption + "\".", QMessageBox::Ok, this);
    box.setObjectName("msgErroTela");
    box.setInformativeText(meaning + "\nMensagem do sistema: " + error);
    box.button(QMessageBox::Ok)->setText("OK");
    box.exec();
}

}  // namespace orcev
