// The Qt driver on Qt's offscreen platform: a small form shown through real
// widgets, driven with QTest as a user would, and the model read back.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFontInfo>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOption>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

#include "data/dataset.h"
#include "data/datasource.h"
#include "data/field.h"
#include "data/packet.h"
#include "forms/application.h"
#include "forms/dbctrls.h"
#include "forms/dbgrids.h"
#include "forms/forms.h"
#include "forms/menus.h"
#include "forms/stdctrls.h"
#include "framework/frmpadraogrid.h"
#include "qtui/gridview_p.h"
#include "qtui/qtdriver.h"
#include "qtui/widgets_p.h"
#include "support/qt/qt_window.h"

namespace orcev {
namespace {

// A small maintenance-like window: a panel with a code (masked) and a name,
// two more edits, buttons and a menu with Ctrl+L.
class TfrmTeste : public TForm {
public:
    TPanel* panFiltro;
    TLabel* lblFilial;
    TMaskEdit* medCdFilial;
    TEdit* edtNmFilial;
    TEdit* edtDesabilitado;
    TEdit* edtObs;
    TButton* btnConfirma;
    TButton* btnPergunta;
    TSpeedButton* sbtFiltrar;
    TDBGrid* dbgMaoObra;
    TClientDataSet cdsMaoObra;
    TDataSource dtsMaoObra;
    TMainMenu* mnuMenu;
    TMenuItem* mnuManutencao;
    TMenuItem* mnuFiltrar;
    std::vector<std::string> log;

    TfrmTeste() : TForm(nullptr) {
        SetName("frmTeste");
        SetCaption("Manutenção de Teste");
        SetFormStyle(TFormStyle::fsMDIChild);
        SetLeft(20);
        SetTop(10);
        SetClientWidth(420);
        SetClientHeight(330);

        panFiltro = Make<TPanel>("panFiltro", this, 0, 0, 420, 37);
        panFiltro->SetAlign(TAlign::alTop);
        panFiltro->SetBevelInner(TBevelCut::bvRaised);
        panFiltro->SetBevelOuter(TBevelCut::bvLowered);
        lblFilial = Make<TLabel>("lblFilial", panFiltro, 8, 11, 27, 13);
        lblFilial->SetCaption("Filial");
        lblFilial->SetFontBold(true);
        medCdFilial = Make<TMaskEdit>("medCdFilial", panFiltro, 41, 8, 42, 21);
        medCdFilial->SetEditMask(">aaaa;0; ");
        medCdFilial->SetMaxLength(4);
        medCdFilial->SetColor(clInfoBk);
        medCdFilial->SetTabStop(true);
        edtNmFilial = Make<TEdit>("edtNmFilial", panFiltro, 112, 8, 290, 21);
        edtNmFilial->SetTabStop(true);
        edtDesabilitado = Make<TEdit>("edtDesabilitado", this, 8, 50, 120, 21);
        edtDesabilitado->SetTabStop(true);
        edtDesabilitado->SetEnabled(false);
        edtObs = Make<TEdit>("edtObs", this, 8, 80, 300, 21);
        edtObs->SetTabStop(true);
        btnConfirma = Make<TButton>("btnConfirma", this, 8, 120, 90, 25);
        btnConfirma->SetCaption("Confirmar");
        btnConfirma->OnClick = [this](TObject*) { log.push_back("confirma"); };
        btnPergunta = Make<TButton>("btnPergunta", this, 104, 120, 90, 25);
        btnPergunta->SetCaption("Perguntar");
        sbtFiltrar = Make<TSpeedButton>("sbtFiltrar", this, 200, 120, 25, 25);
        sbtFiltrar->SetCaption("F");
        sbtFiltrar->SetHint("Filtrar");
        sbtFiltrar->SetShowHint(true);
        sbtFiltrar->SetFlat(true);
        sbtFiltrar->OnClick = [this](TObject*) { log.push_back("filtrar"); };

        // Labour rows: shift, description, quantity.
        cdsMaoObra.AddField<TStringField>("NRTURNO", 2)->SetDisplayLabel("Turno");
        cdsMaoObra.AddField<TStringField>("DSTURNO", 20)->SetDisplayLabel("Descrição do Turno");
        auto* qt = cdsMaoObra.AddField<TFloatField>("QTPRODMOBRA");
        qt->SetDisplayLabel("Quantidade");
        qt->SetDisplayFormat("#,##0.00");
        cdsMaoObra.CreateDataSet();
        const char* shifts[][2] = {{"01", "Manhã"}, {"02", "Tarde"}, {"03", "Noite"}};
        for (int i = 0; i < 3; ++i) {
            cdsMaoObra.Append();
            cdsMaoObra.FieldByName("NRTURNO")->SetAsString(shifts[i][0]);
            cdsMaoObra.FieldByName("DSTURNO")->SetAsString(shifts[i][1]);
            cdsMaoObra.FieldByName("QTPRODMOBRA")->SetAsFloat(1.5 * (i + 1));
            cdsMaoObra.Post();
        }
        cdsMaoObra.First();
        dtsMaoObra.SetDataSet(&cdsMaoObra);
        dbgMaoObra = Make<TDBGrid>("dbgMaoObra", this, 8, 160, 404, 160);
        dbgMaoObra->SetTabStop(true);
        dbgMaoObra->SetDataSource(&dtsMaoObra);
        dbgMaoObra->OnEditButtonClick = [this](TObject*) {
            log.push_back("botao " + dbgMaoObra->SelectedField()->FieldName());
        };

        mnuMenu = new TMainMenu(this);
        mnuMenu->SetName("mnuMenu");
        mnuManutencao = new TMenuItem(this);
        mnuManutencao->SetName("mnuManutencao");
        mnuManutencao->SetCaption("&Manutenção");
        mnuMenu->Items()->Add(mnuManutencao);
        mnuFiltrar = new TMenuItem(this);
        mnuFiltrar->SetName("mnuFiltrar");
        mnuFiltrar->SetCaption("Fi&ltrar");
        mnuFiltrar->SetShortCut(16460);
        mnuFiltrar->OnClick = [this](TObject*) { log.push_back("menu filtrar"); };
        mnuManutencao->Add(mnuFiltrar);
        SetMenu(mnuMenu);
        SetActiveControl(medCdFilial);
    }

    template <class T>
    T* Make(const char* name, TWinControl* parent, int l, int t, int w, int h) {
        T* c = new T(this);
        c->SetName(name);
        c->SetParent(parent);
        c->SetBounds(l, t, w, h);
        return c;
    }
};

// A modal dialog with an edit and OK / Cancel buttons.
class TdlgTeste : public TForm {
public:
    TEdit* edtValor;
    TButton* btnOk;
    TButton* btnCancelar;

    TdlgTeste() : TForm(nullptr) {
        SetName("dlgTeste");
        SetCaption("Filtro de Teste");
        SetBorderStyle(TFormBorderStyle::bsDialog);
        SetPosition(TPosition::poMainFormCenter);
        SetClientWidth(260);
        SetClientHeight(90);
        edtValor = new TEdit(this);
        edtValor->SetName("edtValor");
        edtValor->SetParent(this);
        edtValor->SetBounds(8, 8, 240, 21);
        edtValor->SetTabStop(true);
        btnOk = new TButton(this);
        btnOk->SetName("btnOk");
        btnOk->SetParent(this);
        btnOk->SetBounds(90, 50, 75, 25);
        btnOk->SetCaption("OK");
        btnOk->SetModalResult(mrOk);
        btnCancelar = new TButton(this);
        btnCancelar->SetName("btnCancelar");
        btnCancelar->SetParent(this);
        btnCancelar->SetBounds(172, 50, 75, 25);
        btnCancelar->SetCaption("Cancelar");
        btnCancelar->SetModalResult(mrCancel);
        SetActiveControl(edtValor);
    }
};

class QtDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = std::make_unique<testing::TQtMainWindow>();
        main_ = window_->Window();
        mdi_ = window_->Mdi();
        driver_ = window_->Driver();
        form_ = Application->CreateForm<TfrmTeste>();
        form_->Show();
        // In a real X session the window system activates the window once
        // it is mapped; the user starts then.
        if (std::getenv("ORCEV_TEST_DESKTOP")) {
            EXPECT_TRUE(QTest::qWaitForWindowActive(main_));
        }
        QApplication::processEvents();
        Settle();
    }
    void TearDown() override {
        Shot(::testing::UnitTest::GetInstance()->current_test_info()->name());
        delete form_;
        window_.reset();
    }

    // What the user sees: the main window with its children, saved as a
    // test artefact.
    void Shot(const std::string& name, QWidget* what = nullptr) {
        testing::SaveShot(what ? what : main_, "qtui", QString::fromStdString(name));
    }

    template <class W = QWidget>
    W* Widget(TComponent* c) {
        return qobject_cast<W*>(driver_->WidgetFor(c));
    }
    // Types text a key at a time, accented letters included (QTest's own
    // key clicks take ASCII only).
    static void Type(QWidget* w, const QString& text) {
        for (QChar ch : text) {
            int key = ch.toUpper().unicode();
            if (ch.unicode() > 127)
                key = Qt::Key_unknown;
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(w, &press);
            QApplication::sendEvent(w, &release);
        }
    }
    static void Settle() { testing::Settle(); }
    std::string FocusName() {
        QWidget* f = QApplication::focusWidget();
        return f ? f->objectName().toStdString() : "(none)";
    }
    // Runs `answer` once the next modal window (message box or dialog)
    // shows, as a person reading it would.
    void WhenModal(std::function<void(QWidget*)> answer) {
        auto pending = std::make_shared<std::function<void(QWidget*)>>(std::move(answer));
        auto poll = std::make_shared<std::function<void()>>();
        *poll = [pending, poll] {
            QWidget* m = QApplication::activeModalWidget();
            if (m && m->isVisible() && QApplication::activeWindow() == m) {
                (*pending)(m);
                return;
            }
            QTimer::singleShot(0, *poll);
        };
        QTimer::singleShot(0, *poll);
    }

    std::unique_ptr<testing::TQtMainWindow> window_;
    QMainWindow* main_ = nullptr;
    QMdiArea* mdi_ = nullptr;
    TQtDriver* driver_ = nullptr;
    TfrmTeste* form_ = nullptr;
};

TEST_F(QtDriverTest, FormIsAChildWindowWithEveryControlAtItsPlace) {
    auto* sub = qobject_cast<QMdiSubWindow*>(driver_->WindowFor(form_));
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->mdiArea(), mdi_);
    EXPECT_TRUE(sub->isVisible());
    EXPECT_EQ(sub->windowTitle().toStdString(), "Manutenção de Teste");
    const double s = driver_->Scale();
    // Laid out at 96 dpi and scaled by the screen's logical dpi (the same
    // test runs again on a screen of 144 dpi).
    // Qt's own high-dpi scaling may take part of it (device pixel ratio);
    // together they make the screen's factor.
    if (const char* dpi = std::getenv("ORCEV_TEST_SCREEN_DPI")) {
        EXPECT_DOUBLE_EQ(s * sub->devicePixelRatioF(), std::atof(dpi) / 96.0);
    }
    // What the model fixes holds exactly on any set of fonts; a label that
    // sizes itself is as wide as the model says, or wider when the face
    // shown here needs more room for its text.
    struct Case {
        TControl* control;
        bool sizesItself;
    } cases[] = {{form_->panFiltro, false},   {form_->medCdFilial, false},
                 {form_->edtNmFilial, false}, {form_->btnConfirma, false},
                 {form_->sbtFiltrar, false},  {form_->lblFilial, true}};
    for (auto [c, sizesItself] : cases) {
        QWidget* w = driver_->WidgetFor(c);
        ASSERT_NE(w, nullptr) << c->Name();
        const QRect model(qRound(c->Left() * s), qRound(c->Top() * s), qRound(c->Width() * s),
                          qRound(c->Height() * s));
        if (!sizesItself) {
            EXPECT_EQ(w->geometry(), model) << c->Name();
            continue;
        }
        EXPECT_EQ(w->geometry().topLeft(), model.topLeft()) << c->Name();
        EXPECT_EQ(w->height(), model.height()) << c->Name();
        EXPECT_GE(w->width(), model.width()) << c->Name();
        auto* label = qobject_cast<QLabel*>(w);
        ASSERT_NE(label, nullptr) << c->Name();
        EXPECT_GE(w->width(), label->fontMetrics().horizontalAdvance(label->text())) << c->Name();
        // The run on a restricted set of fonts shows that it really drew
        // with the face it was left with.
        if (const char* family = std::getenv("ORCEV_TEST_FONT_FAMILY")) {
            EXPECT_EQ(QFontInfo(label->font()).family().toStdString(), family) << c->Name();
        }
    }
    EXPECT_EQ(Widget<QLabel>(form_->lblFilial)->text().toStdString(), "Filial");
    EXPECT_TRUE(Widget<QLabel>(form_->lblFilial)->font().bold());
    EXPECT_EQ(Widget<QPushButton>(form_->btnConfirma)->text().toStdString(), "Confirmar");
    EXPECT_FALSE(Widget(form_->edtDesabilitado)->isEnabled());
    EXPECT_EQ(Widget(form_->sbtFiltrar)->toolTip().toStdString(), "Filtrar");
    EXPECT_EQ(Widget(form_->medCdFilial)->palette().color(QPalette::Base),
              QColor(0xFF, 0xFF, 0xE1));
    // The client area has the model's client size.
    EXPECT_EQ(driver_->WidgetFor(form_)->size(), QSize(qRound(420 * s), qRound(330 * s)));
    Shot(std::string("EveryControlAtItsPlace_scale_") + std::to_string(int(s * 100)));
    // The form's menu, with the shortcut shown.
    auto* bar = sub->findChild<QMenuBar*>("mnuMenu");
    ASSERT_NE(bar, nullptr);
    auto* item = sub->findChild<QAction*>("mnuFiltrar");
    ASSERT_NE(item, nullptr);
    // The shortcut is the action's own: a screen reader reads the item's
    // name and its key apart.
    EXPECT_EQ(item->text().toStdString(), "Fi&ltrar");
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
    auto* menu = sub->findChild<QMenu*>("mnuManutencao");
    ASSERT_NE(menu, nullptr);
    QAccessibleInterface* menuReader = QAccessible::queryAccessibleInterface(menu);
    ASSERT_NE(menuReader, nullptr);
    ASSERT_GE(menuReader->childCount(), 1);
    EXPECT_EQ(menuReader->child(0)->text(QAccessible::Name).toStdString(), "Filtrar");
    EXPECT_EQ(menuReader->child(0)->text(QAccessible::Accelerator).toStdString(), "Ctrl+L");
    // The focus starts on the form's active control.
    EXPECT_EQ(FocusName(), "medCdFilial");
}

TEST_F(QtDriverTest, TypingReachesTheModelAndTheModelReachesTheWidgets) {
    auto* code = Widget<QLineEdit>(form_->medCdFilial);
    ASSERT_EQ(FocusName(), "medCdFilial");
    // What the model makes of the keys (its mask, its length of four) is
    // what the widget shows, caret included.
    QTest::keyClicks(code, "a1b9z");
    EXPECT_EQ(form_->medCdFilial->Text().size(), 4u);
    EXPECT_EQ(code->text().toStdString(), form_->medCdFilial->Text());
    QTest::keyClick(code, Qt::Key_Backspace);
    EXPECT_EQ(form_->medCdFilial->Text().size(), 3u);
    EXPECT_EQ(code->text().toStdString(), form_->medCdFilial->Text());
    EXPECT_EQ(code->cursorPosition(), 3);
    QTest::keyClick(code, Qt::Key_Home);
    EXPECT_EQ(form_->medCdFilial->SelStart(), 0);
    EXPECT_EQ(code->cursorPosition(), 0);
    // Ctrl+A selects the whole code, shown so, and the code typed then
    // takes its place.
    form_->medCdFilial->SetText("0001");
    QTest::keyClick(code, Qt::Key_End);
    QTest::keyClick(code, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(form_->medCdFilial->SelLength(), 4);
    EXPECT_EQ(code->selectedText().size(), 4);
    QTest::keyClicks(code, "0002");
    EXPECT_EQ(form_->medCdFilial->Text(), "0002");
    EXPECT_EQ(code->text().toStdString(), "0002");

    // A click gives the name edit the focus; typing goes there, accents too.
    auto* name = Widget<QLineEdit>(form_->edtNmFilial);
    QTest::mouseClick(name, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(form_->ActiveControl(), form_->edtNmFilial);
    EXPECT_EQ(FocusName(), "edtNmFilial");
    Type(name, "São João");
    EXPECT_EQ(form_->edtNmFilial->Text(), "São João");

    // Model changes show at once.
    form_->edtNmFilial->SetText("Filial Centro");
    EXPECT_EQ(name->text().toStdString(), "Filial Centro");
    form_->edtObs->SetEnabled(false);
    EXPECT_FALSE(Widget(form_->edtObs)->isEnabled());
    form_->btnConfirma->SetVisible(false);
    EXPECT_FALSE(Widget(form_->btnConfirma)->isVisible());
    form_->btnConfirma->SetVisible(true);
    form_->lblFilial->SetCaption("Loja");
    EXPECT_EQ(Widget<QLabel>(form_->lblFilial)->text().toStdString(), "Loja");
    form_->edtObs->SetColor(clRed);
    EXPECT_EQ(Widget(form_->edtObs)->palette().color(QPalette::Base), QColor(255, 0, 0));
    form_->SetCaption("Outro título");
    EXPECT_EQ(driver_->WindowFor(form_)->windowTitle().toStdString(), "Outro título");
    form_->panFiltro->SetEnabled(false);
    EXPECT_FALSE(Widget(form_->edtNmFilial)->isEnabled());
    form_->panFiltro->SetEnabled(true);

    // Buttons: the click goes to the model.
    QTest::mouseClick(Widget(form_->btnConfirma), Qt::LeftButton);
    QTest::mouseClick(Widget(form_->sbtFiltrar), Qt::LeftButton);
    EXPECT_EQ(form_->log, (std::vector<std::string>{"confirma", "filtrar"}));
    // A button takes no focus.
    EXPECT_EQ(FocusName(), "edtNmFilial");
}

TEST_F(QtDriverTest, TabFollowsTheTabOrderAndSkipsDisabledControls) {
    std::vector<std::string> seen;
    form_->dbgMaoObra->SetOption(dgTabs, false);
    for (int i = 0; i < 4; ++i) {
        seen.push_back(FocusName() + "/" + form_->ActiveControl()->Name());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"medCdFilial/medCdFilial", "edtNmFilial/edtNmFilial",
                                              "edtObs/edtObs", "dbgMaoObra/dbgMaoObra"}));
    // Round to the first again; back twice: round to the grid, then the edit before it.
    EXPECT_EQ(FocusName(), "medCdFilial");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(form_->ActiveControl(), form_->dbgMaoObra);
    EXPECT_EQ(FocusName(), "dbgMaoObra");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(form_->ActiveControl(), form_->edtObs);
    EXPECT_EQ(FocusName(), "edtObs");
}

TEST_F(QtDriverTest, ARefusedFocusMoveKeepsTheFocusAndShowsTheError) {
    form_->medCdFilial->OnExit = [](TObject*) { throw Exception("Filial deve ser informada."); };
    std::string shown;
    WhenModal([&](QWidget* m) {
        auto* box = qobject_cast<QMessageBox*>(m);
        ASSERT_NE(box, nullptr);
        shown = box->text().toStdString();
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        Shot("ARefusedFocusMove_message", box);
        box->buttons().front()->click();
    });
    QTest::mouseClick(Widget(form_->edtNmFilial), Qt::LeftButton, {}, QPoint(5, 5));
    Settle();
    EXPECT_EQ(shown, "Filial deve ser informada.");
    EXPECT_EQ(form_->ActiveControl(), form_->medCdFilial);
    EXPECT_EQ(FocusName(), "medCdFilial");
    // Tab is refused just the same.
    WhenModal([](QWidget* m) { qobject_cast<QMessageBox*>(m)->buttons().front()->click(); });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    Settle();
    EXPECT_EQ(FocusName(), "medCdFilial");
}

TEST_F(QtDriverTest, MenuItemAndItsShortcutRunTheItem) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(form_->log, (std::vector<std::string>{"menu filtrar"}));
    // The typed character of the shortcut does not reach the edit.
    EXPECT_EQ(form_->medCdFilial->Text(), "");
    auto* item = driver_->WindowFor(form_)->findChild<QAction*>("mnuFiltrar");
    item->trigger();
    EXPECT_EQ(form_->log, (std::vector<std::string>{"menu filtrar", "menu filtrar"}));
    // Alt and the access key opens the menu.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_M, Qt::AltModifier);
    auto* bar = driver_->WindowFor(form_)->findChild<QMenuBar*>("mnuMenu");
    ASSERT_NE(bar->activeAction(), nullptr);
    ASSERT_NE(bar->activeAction()->menu(), nullptr);
    EXPECT_EQ(bar->activeAction()->menu()->objectName().toStdString(), "mnuManutencao");
    Shot("Menu_open", driver_->WindowFor(form_));
    while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    Settle();
    form_->mnuFiltrar->SetEnabled(false);
    EXPECT_FALSE(item->isEnabled());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(form_->log.size(), 2u);
}

TEST_F(QtDriverTest, TheFormsMenuChoosesByArrowsLettersEnterAndClicks) {
    auto* incluir = new TMenuItem(form_);
    incluir->SetName("mnuIncluir");
    incluir->SetCaption("&Incluir");
    incluir->OnClick = [this](TObject*) { form_->log.push_back("menu incluir"); };
    form_->mnuManutencao->Insert(0, incluir);
    QWidget* window = driver_->WindowFor(form_);
    auto* bar = window->findChild<QMenuBar*>("mnuMenu");
    ASSERT_NE(bar, nullptr);
    // (The main window's own focus: Qt's offscreen platform leaves a closed
    // menu its active window, as no window system would.)
    auto open = [&] {
        QTest::keyClick(main_->focusWidget(), Qt::Key_M, Qt::AltModifier);
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        EXPECT_NE(popup, nullptr);
        return popup;
    };
    // The mouse: the bar's title opens the menu, a click on an item chooses it.
    const QPoint title = bar->actionGeometry(bar->actions().front()).center();
    QTest::mouseClick(bar, Qt::LeftButton, {}, title);
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    QAction* filtrar = window->findChild<QAction*>("mnuFiltrar");
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(filtrar).center());
    EXPECT_EQ(form_->log, (std::vector<std::string>{"menu filtrar"}));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // The arrows and Enter.
    popup = open();
    ASSERT_NE(popup, nullptr);
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_EQ(form_->log, (std::vector<std::string>{"menu filtrar", "menu filtrar"}));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // An item's letter.
    popup = open();
    ASSERT_NE(popup, nullptr);
    QTest::keyClick(popup, Qt::Key_I);
    EXPECT_EQ(form_->log,
              (std::vector<std::string>{"menu filtrar", "menu filtrar", "menu incluir"}));
    // Escape closes the menu and chooses nothing; the keys are the form's again.
    popup = open();
    ASSERT_NE(popup, nullptr);
    QTest::keyClick(popup, Qt::Key_Escape);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    Settle();
    EXPECT_EQ(main_->focusWidget(), Widget(form_->medCdFilial));
    EXPECT_FALSE(bar->hasFocus());
    QTest::keyClicks(main_->focusWidget(), "AB");
    EXPECT_EQ(form_->medCdFilial->Text(), "AB");
    EXPECT_EQ(form_->log.size(), 3u);
}

TEST_F(QtDriverTest, TheMainWindowsShortcutsWorkFromAForm) {
    int quits = 0;
    QMenu* file = main_->menuBar()->addMenu("&Arquivo");
    QAction* quit = file->addAction("Sai&r");
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    QObject::connect(quit, &QAction::triggered, [&] { ++quits; });
    Settle();
    ASSERT_EQ(FocusName(), "medCdFilial");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(form_->medCdFilial->Text(), "");
    // The form's own shortcut stays the form's, also when the main window
    // has the same key.
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(form_->log, (std::vector<std::string>{"menu filtrar"}));
    // Keys the main window does not take still reach the form.
    QTest::keyClicks(QApplication::focusWidget(), "q1");
    EXPECT_EQ(form_->medCdFilial->Text(), "Q1");
}

TEST_F(QtDriverTest, AChildWindowMovesResizesAndMaximisesAndTheFormFollows) {
    auto* sub = qobject_cast<QMdiSubWindow*>(driver_->WindowFor(form_));
    ASSERT_NE(sub, nullptr);
    const QSize room = mdi_->viewport()->size();
    const double s = driver_->Scale();
    QWidget* panel = Widget(form_->panFiltro);
    // The user moves the window and makes it larger: it stays where it was
    // put, and the form and its aligned panel take the room.
    sub->move(60, 30);
    sub->resize(sub->width() + 120, sub->height() + 40);
    Settle();
    EXPECT_EQ(sub->pos(), QPoint(60, 30));
    const int clientWidth = qRound(sub->contentsRect().width() / s);
    EXPECT_EQ(form_->ClientWidth(), clientWidth);
    EXPECT_EQ(driver_->WidgetFor(form_)->width(), sub->contentsRect().width());
    EXPECT_EQ(panel->width(), qRound(clientWidth * s));
    const QRect normal = sub->geometry();
    // Maximised it fills the area and stays so; the form follows.
    sub->showMaximized();
    Settle();
    EXPECT_TRUE(sub->isMaximized());
    EXPECT_EQ(sub->size(), room);
    EXPECT_EQ(form_->WindowState(), TWindowState::wsMaximized);
    EXPECT_EQ(form_->ClientWidth(), qRound(sub->contentsRect().width() / s));
    EXPECT_EQ(panel->width(), driver_->WidgetFor(form_)->width());
    Shot("ChildWindow_maximised");
    // Restored: where and as large as it was.
    sub->showNormal();
    Settle();
    // The window's own maximise button works as well.
    QStyleOptionTitleBar bar;
    bar.initFrom(sub);
    bar.subControls = QStyle::SC_All;
    bar.titleBarFlags = sub->windowFlags();
    bar.titleBarState = sub->windowState();
    bar.rect =
        QRect(0, 0, sub->width(), sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, &bar, sub));
    const QPoint maximise =
        sub->style()
            ->subControlRect(QStyle::CC_TitleBar, &bar, QStyle::SC_TitleBarMaxButton, sub)
            .center();
    QTest::mouseMove(sub, maximise);
    QTest::qWait(100);  // a real pointer moves over the button before it presses
    QTest::mouseClick(sub, Qt::LeftButton, {}, maximise);
    Settle();
    EXPECT_TRUE(sub->isMaximized()) << "the title bar's maximise button";
    EXPECT_EQ(form_->WindowState(), TWindowState::wsMaximized);
    sub->showNormal();
    Settle();
    EXPECT_FALSE(sub->isMaximized());
    EXPECT_EQ(sub->geometry(), normal);
    EXPECT_EQ(form_->ClientWidth(), clientWidth);
    // A place the model gives that would run past the area is moved in.
    Application->Dispatch([this] { form_->SetTop(2000); });
    Settle();
    EXPECT_EQ(sub->geometry().bottom() + 1, room.height());
    EXPECT_EQ(sub->x(), qRound(form_->Left() * s));
}

TEST_F(QtDriverTest, MessageBoxAnsweredByTheUser) {
    TModalResult answer = mrNone;
    form_->btnPergunta->OnClick = [&](TObject*) {
        answer = Application->MessageBox("Deseja cancelar a operação?", "",
                                         TMsgDlgType::mtConfirmation, mbYesNo);
    };
    std::vector<std::string> buttons;
    std::string title;
    WhenModal([&](QWidget* m) {
        auto* box = qobject_cast<QMessageBox*>(m);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->icon(), QMessageBox::Question);
        title = box->windowTitle().toStdString();
        for (QAbstractButton* b : box->buttons()) buttons.push_back(b->text().toStdString());
        Shot("MessageBox_open", box);
        for (QAbstractButton* b : box->buttons())
            if (b->text() == "Não")
                b->click();
    });
    QTest::mouseClick(Widget(form_->btnPergunta), Qt::LeftButton);
    EXPECT_EQ(answer, mrNo);
    EXPECT_EQ(title, "Confirmação");
    std::sort(buttons.begin(), buttons.end());
    EXPECT_EQ(buttons, (std::vector<std::string>{"Não", "Sim"}));

    // Escape answers No when there is no Cancel.
    WhenModal([](QWidget* m) { QTest::keyClick(m, Qt::Key_Escape); });
    QTest::mouseClick(Widget(form_->btnPergunta), Qt::LeftButton);
    EXPECT_EQ(answer, mrNo);
}

TEST_F(QtDriverTest, AMessageOverADialogTakesItsKeysAndTheDialogGetsNoneOfThem) {
    TModalResult answer = mrNone;
    std::string typed = "?";
    form_->btnPergunta->OnClick = [&](TObject*) {
        TdlgTeste* dlg = Application->CreateForm<TdlgTeste>();
        auto* ask = new TButton(dlg);
        ask->SetName("btnPerguntar");
        ask->SetParent(dlg);
        ask->SetBounds(8, 50, 75, 25);
        ask->SetCaption("Perguntar");
        ask->OnClick = [&](TObject*) {
            answer = Application->MessageBox("Deseja cancelar a operação?", "",
                                             TMsgDlgType::mtConfirmation, mbYesNo);
        };
        dlg->ShowModal();
        typed = dlg->edtValor->Text();
        dlg->Release();
    };
    WhenModal([&](QWidget* dialog) {
        // A click raises the message; what the user types then is the
        // message's: Escape answers it, other keys go nowhere.
        WhenModal([&](QWidget* box) {
            ASSERT_NE(qobject_cast<QMessageBox*>(box), nullptr);
            QWidget* keys = QApplication::focusWidget();
            ASSERT_NE(keys, nullptr);
            EXPECT_EQ(keys->window(), box);
            QTest::keyClicks(keys, "12");
            QTest::keyClick(keys, Qt::Key_Escape);
            // (Were the keys the dialog's, the message would still be up.)
            QTimer::singleShot(50, box, [box] {
                if (box->isVisible())
                    qobject_cast<QMessageBox*>(box)->buttons().front()->click();
            });
        });
        QTest::mouseClick(dialog->findChild<QPushButton*>("btnPerguntar"), Qt::LeftButton);
        EXPECT_EQ(answer, mrNo);
        EXPECT_TRUE(dialog->isVisible()) << "Escape was the message's, not the dialog's";
        QTest::mouseClick(dialog->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
    });
    QTest::mouseClick(Widget(form_->btnPergunta), Qt::LeftButton);
    EXPECT_EQ(typed, "");
}

TEST_F(QtDriverTest, AtTheKeyboardTheFocusShowsItsMarkAlsoAfterAMessage) {
    auto* radio = new TRadioButton(form_);
    radio->SetName("rbtTodos");
    radio->SetParent(form_);
    radio->SetBounds(320, 50, 80, 17);
    radio->SetCaption("Todos");
    radio->SetTabStop(true);
    radio->OnClick = [](TObject*) {
        Application->MessageBox("Vendedor deve ser informado.", "", TMsgDlgType::mtError, mbOK);
    };
    Settle();
    auto* button = Widget<QAbstractButton>(radio);
    ASSERT_NE(button, nullptr);
    // What the style is told when it draws the radio button.
    auto marked = [&] {
        QStyleOptionButton option;
        option.initFrom(button);
        return (option.state & QStyle::State_HasFocus) &&
               (option.state & QStyle::State_KeyboardFocusChange);
    };
    // Shift+Tab from the first control goes round to the radio button, the last.
    ASSERT_EQ(form_->ActiveControl(), form_->medCdFilial);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(form_->ActiveControl(), radio);
    EXPECT_TRUE(marked()) << "Shift+Tab onto a radio button shows its mark";
    // Space checks it, and the message it raises is answered with Enter:
    // the focus comes back to the radio button with its mark.
    WhenModal([](QWidget*) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    Settle();
    EXPECT_EQ(QApplication::focusWidget(), button);
    EXPECT_TRUE(marked()) << "after the message";
}

TEST_F(QtDriverTest, ModalDialogAnsweredByTheUser) {
    TModalResult result = mrNone;
    std::string typed;
    form_->btnPergunta->OnClick = [&](TObject*) {
        TdlgTeste* dlg = Application->CreateForm<TdlgTeste>();
        result = dlg->ShowModal();
        typed = dlg->edtValor->Text();
        dlg->Release();
    };
    WhenModal([&](QWidget* m) {
        auto* dialog = qobject_cast<QDialog*>(m);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle().toStdString(), "Filtro de Teste");
        auto* edit = dialog->findChild<QLineEdit*>("edtValor");
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(QApplication::focusWidget(), edit);
        QTest::keyClicks(edit, "12345");
        Shot("ModalDialog_open", dialog);
        QTest::mouseClick(dialog->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
    });
    QTest::mouseClick(Widget(form_->btnPergunta), Qt::LeftButton);
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(typed, "12345");
    // Released once control came back to the loop; the main form has the
    // focus again.
    Settle();
    EXPECT_EQ(Screen->FindForm("dlgTeste"), nullptr);
    EXPECT_EQ(FocusName(), "medCdFilial");
}

TEST_F(QtDriverTest, BlockingCallAnimatesAndHoldsInputUntilItReturns) {
    std::atomic<bool> release{false};
    int stepsSeen = 0;
    bool workerThread = false;
    const auto caller = std::this_thread::get_id();
    Application->ShowBusy(nullptr, TBusyKind::bkCaptioned, "Verificando registros no servidor.");
    QWidget* busy = driver_->BusyWidget();
    ASSERT_NE(busy, nullptr);
    EXPECT_EQ(busy->geometry(), main_->rect());
    // While the call runs, the cover is on the screen and the user types;
    // the keys wait.
    bool shown = false;
    QTimer::singleShot(50, [&] {
        shown = busy->isVisible();
        QTest::keyClicks(QApplication::focusWidget(), "ab");
        Shot("BlockingCall_busy");
    });
    QTimer::singleShot(400, [&] { release = true; });
    Application->RunBlocking([&] {
        workerThread = std::this_thread::get_id() != caller;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    stepsSeen = busy->property("ticks").toInt();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(workerThread);
    // 400 ms at a step every 80 ms.
    EXPECT_GE(stepsSeen, 3);
    // Nothing reached the model during the call.
    EXPECT_EQ(form_->medCdFilial->Text(), "");
    EXPECT_EQ(busy->property("text").toString().toStdString(),
              "Verificando registros no servidor.");
    Application->HideBusy();
    EXPECT_EQ(driver_->BusyWidget(), nullptr);
    // Kind 1 turns without a text.
    Application->ShowBusy(nullptr, TBusyKind::bkPlain, "");
    ASSERT_NE(driver_->BusyWidget(), nullptr);
    EXPECT_EQ(driver_->BusyWidget()->property("kind").toInt(), 1);
    EXPECT_EQ(driver_->BusyWidget()->property("text").toString(), "");
    Application->RunBlocking([] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
    Shot("BlockingCall_kind1");
    Application->HideBusy();

    // Work that ends before the event loop turns never puts the cover on
    // the screen (nor uncovers the window, to be painted again).
    QApplication::processEvents();
    struct TShows : QObject {
        int shows = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            shows += e->type() == QEvent::Show ? 1 : 0;
            return false;
        }
    } shows;
    busy->installEventFilter(&shows);
    for (int i = 0; i < 3; ++i) {
        Application->ShowBusy(nullptr, TBusyKind::bkCaptioned,
                              "Verificando registros no servidor.");
        ASSERT_EQ(driver_->BusyWidget(), busy);
        Application->RunBlocking([] {});
        Application->HideBusy();
    }
    QApplication::processEvents();
    EXPECT_EQ(shows.shows, 0);
    EXPECT_FALSE(busy->isVisible());

    // The worker's exception is the caller's.
    EXPECT_THROW(Application->RunBlocking([] { throw EServerError(-32001, "conflito"); }),
                 EServerError);
}

// A call that answers at once returns without a turn of the event loop
// (no repaint of the window for it); calls run one after another on one
// worker thread, and a call made from a running call's loop gets its own.
TEST_F(QtDriverTest, QuickBlockingCallsLeaveTheEventLoopAlone) {
    int untouched = 0;
    for (int attempt = 0; attempt < 5 && untouched == 0; ++attempt) {
        bool ran = false;
        QTimer::singleShot(0, [&] { ran = true; });
        Application->RunBlocking([] {});
        if (!ran)
            ++untouched;
        QApplication::processEvents();
        EXPECT_TRUE(ran);
    }
    EXPECT_EQ(untouched, 1);

    std::thread::id first, second, nested;
    Application->RunBlocking([&] { first = std::this_thread::get_id(); });
    Application->RunBlocking([&] { second = std::this_thread::get_id(); });
    EXPECT_EQ(first, second);
    EXPECT_NE(first, std::this_thread::get_id());
    QTimer::singleShot(
        30, [&] { Application->RunBlocking([&] { nested = std::this_thread::get_id(); }); });
    Application->RunBlocking([] { std::this_thread::sleep_for(std::chrono::milliseconds(150)); });
    EXPECT_NE(nested, std::thread::id());
    EXPECT_NE(nested, first);
}

TEST_F(QtDriverTest, ScreenCursor) {
    Screen->SetCursor(TCursor::crHourGlass);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    Screen->SetCursor(TCursor::crDefault);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(QtDriverTest, GridShowsTheDataSetAndFollowsItsChanges) {
    auto* table = Widget<QTableView>(form_->dbgMaoObra);
    ASSERT_NE(table, nullptr);
    QAbstractItemModel* m = table->model();
    ASSERT_EQ(m->rowCount(), 3);
    ASSERT_EQ(m->columnCount(), 3);
    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString().toStdString(), "Descrição do Turno");
    EXPECT_EQ(m->data(m->index(1, 1)).toString().toStdString(), "Tarde");
    EXPECT_EQ(m->data(m->index(2, 2)).toString().toStdString(), "4,50");
    EXPECT_EQ(m->headerData(0, Qt::Vertical).toString().toStdString(), "▶");
    // A change of the data set in code shows in the grid.
    form_->cdsMaoObra.Edit();
    form_->cdsMaoObra.FieldByName("DSTURNO")->SetAsString("Madrugada");
    form_->cdsMaoObra.Post();
    EXPECT_EQ(m->data(m->index(0, 1)).toString().toStdString(), "Madrugada");
    form_->cdsMaoObra.Last();
    EXPECT_EQ(table->currentIndex().row(), 2);
    EXPECT_EQ(m->headerData(2, Qt::Vertical).toString().toStdString(), "▶");
}

TEST_F(QtDriverTest, GridCellMovesInPlaceTypingAndTheEllipsisButton) {
    auto* table = Widget<QTableView>(form_->dbgMaoObra);
    QAbstractItemModel* m = table->model();
    // A click on a cell: focus, row and column move there.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualRect(m->index(1, 2)).center());
    EXPECT_EQ(form_->ActiveControl(), form_->dbgMaoObra);
    EXPECT_EQ(form_->dbgMaoObra->CurrentRow(), 1);
    EXPECT_EQ(form_->dbgMaoObra->SelectedIndex(), 2);
    EXPECT_EQ(table->currentIndex(), m->index(1, 2));
    EXPECT_EQ(FocusName(), "dbgMaoObra");
    // Typing opens the in-place editor over the cell with the typed text.
    QTest::keyClicks(QApplication::focusWidget(), "7,5");
    EXPECT_EQ(form_->cdsMaoObra.State(), TDataSetState::dsEdit);
    auto* editor = table->findChild<QLineEdit*>("dbgMaoObra_editor");
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->text().toStdString(), "7,5");
    EXPECT_EQ(editor->geometry(), table->visualRect(m->index(1, 2)));
    // Typed where the column shows its values: a quantity to the right.
    EXPECT_EQ(editor->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(FocusName(), "dbgMaoObra_editor");
    Shot("GridCellMoves_editing");
    // Up: the text is written, the row posted, the cursor one row up.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(form_->cdsMaoObra.State(), TDataSetState::dsBrowse);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(m->data(m->index(1, 2)).toString().toStdString(), "7,50");
    EXPECT_EQ(table->currentIndex(), m->index(0, 2));
    // Left: the column moves, the column events run.
    std::vector<std::string> events;
    form_->dbgMaoObra->OnColExit = [&](TObject*) { events.push_back("exit"); };
    form_->dbgMaoObra->OnColEnter = [&](TObject*) { events.push_back("enter"); };
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_EQ(events, (std::vector<std::string>{"exit", "enter"}));
    EXPECT_EQ(table->currentIndex(), m->index(0, 1));
    // A column with an ellipsis button shows it on the current cell; a click
    // on it runs the grid's button event.
    form_->dbgMaoObra->AddColumn("NRTURNO")->SetButtonStyle(TColumnButtonStyle::cbsEllipsis);
    form_->dbgMaoObra->AddColumn("DSTURNO");
    form_->dbgMaoObra->SetSelectedIndex(0);
    QApplication::processEvents();
    EXPECT_EQ(m->columnCount(), 2);
    auto* button = table->findChild<QToolButton*>("dbgMaoObra_button");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    Shot("GridCellMoves_button");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(form_->log, (std::vector<std::string>{"botao NRTURNO"}));
}

// A grid form over many rows, on its own.
class TfrmLista : public TForm {
public:
    TClientDataSet cds;
    TDataSource dts;
    TDBGrid* dbgLista;
    long reads = 0;

    explicit TfrmLista(int rows) : TForm(nullptr) {
        SetName("frmLista");
        SetCaption("Lista");
        SetFormStyle(TFormStyle::fsMDIChild);
        SetClientWidth(500);
        SetClientHeight(300);
        cds.AddField<TStringField>("NRORCAEVENTO", 10)->SetDisplayLabel("Nº  Orçamento");
        auto* cliente = cds.AddField<TStringField>("CLIENTE", 50);
        cliente->SetDisplayLabel("Cliente");
        cliente->SetDisplayWidth(30);
        // Every text the grid asks for passes here.
        cliente->OnGetText = [this](TField* f, std::string& text, bool) {
            ++reads;
            text = f->AsString();
        };
        // The rows come as the server sends them: one packet.
        auto packet = std::make_shared<TDataPacket>(std::vector<TPacketField>{
            {"NRORCAEVENTO", TFieldType::String, 10}, {"CLIENTE", TFieldType::String, 50}});
        packet->Reserve(rows);
        for (int i = 0; i < rows; ++i)
            packet->AppendRow(
                {Variant(std::to_string(1000000 + i)), Variant("Cliente " + std::to_string(i))});
        cds.LoadPacket(packet);
        dts.SetDataSet(&cds);
        dbgLista = new TDBGrid(this);
        dbgLista->SetName("dbgLista");
        dbgLista->SetParent(this);
        dbgLista->SetAlign(TAlign::alClient);
        dbgLista->SetTabStop(true);
        dbgLista->SetDataSource(&dts);
        SetActiveControl(dbgLista);
    }
};

TEST_F(QtDriverTest, GridOverManyRowsReadsOnlyTheRowsOnTheScreen) {
    constexpr int kRows = 20000;
    auto* lista = Application->CreateForm<TfrmLista>(kRows);
    lista->Show();
    QApplication::processEvents();
    auto* table = Widget<QTableView>(lista->dbgLista);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->model()->rowCount(), kRows);
    table->viewport()->repaint();
    const int onScreen = lista->dbgLista->VisibleRowCount();
    EXPECT_GT(onScreen, 5);
    EXPECT_LT(lista->reads, 20L * onScreen) << "reads for one screen";
    // Scrolling to the end reads the last screen, not the rows between.
    lista->reads = 0;
    table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
    table->viewport()->repaint();
    EXPECT_LT(lista->reads, 20L * onScreen);
    EXPECT_GE(lista->dbgLista->TopRow(), kRows - onScreen - 1);
    Shot("GridOverManyRows_end");
    // Ctrl+End moves the cursor to the last row and the view follows.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(table->verticalScrollBar()->value(), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(lista->cds.RecNo(), kRows);
    EXPECT_EQ(table->currentIndex().row(), kRows - 1);
    // The grid scrolls by rows: the top row is a whole one, and the last
    // row shows whole below it.
    const int top = table->rowAt(0);
    EXPECT_EQ(top, lista->dbgLista->TopRow());
    EXPECT_EQ(table->rowViewportPosition(top), 0);
    EXPECT_TRUE(table->viewport()->rect().contains(table->visualRect(table->currentIndex())));
    // So does a scroll bar dragged to its end.
    table->verticalScrollBar()->setValue(0);
    table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
    QApplication::processEvents();
    EXPECT_EQ(table->rowViewportPosition(table->rowAt(0)), 0);
    delete lista;
}

// Collects what the grid's cells area paints.
class TPaintRecorder : public QObject {
public:
    QRegion painted;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(e)->region();
        return false;
    }
};

TEST_F(QtDriverTest, GridPaintsOnlyTheRowsThatChanged) {
    auto* lista = Application->CreateForm<TfrmLista>(1000);
    lista->Show();
    QApplication::processEvents();
    auto* table = Widget<QTableView>(lista->dbgLista);
    ASSERT_NE(table, nullptr);
    table->viewport()->repaint();
    const int rowHeight = table->rowHeight(0);
    TPaintRecorder rec;
    table->viewport()->installEventFilter(&rec);
    auto rowsPainted = [&] {
        const QRect box = rec.painted.boundingRect();
        return box.isEmpty() ? 0 : (box.height() + rowHeight - 1) / rowHeight;
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        int rows;
    };
    const Step steps[] = {
        // One row down: the row left and the row reached.
        {"down", [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down); }, 2},
        {"up", [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up); }, 2},
        // Fields written one after another in one action: only their row.
        {"edit",
         [&] {
             Application->Dispatch([&] {
                 lista->cds.Edit();
                 lista->cds.FieldByName("CLIENTE")->SetAsString("Outro cliente");
                 lista->cds.FieldByName("NRORCAEVENTO")->SetAsString("7");
                 lista->cds.Post();
             });
         },
         1},
    };
    for (const Step& step : steps) {
        rec.painted = QRegion();
        step.act();
        QApplication::processEvents();
        EXPECT_GT(rowsPainted(), 0) << step.what;
        EXPECT_LE(rowsPainted(), step.rows)
            << step.what << ": painted " << rec.painted.boundingRect().height() << " px of rows "
            << rowHeight << " px";
    }
    EXPECT_EQ(table->model()->index(0, 1).data().toString(), "Outro cliente");

    // Down from the foot of the screen scrolls by one row: the rows on the
    // screen move as they are, and what paints is the row that came in and
    // the cells the current one left and reached, also with a picker button
    // in the current cell, which goes with it. The titles do not paint; the
    // scroll bar only when its slider moves, not at every row, and then only
    // around the slider.
    Application->Dispatch([&] {
        lista->dbgLista->AddColumn("NRORCAEVENTO")->SetButtonStyle(TColumnButtonStyle::cbsEllipsis);
        lista->dbgLista->AddColumn("CLIENTE");
    });
    QApplication::processEvents();
    ASSERT_TRUE(lista->dbgLista->EditButtonShown());
    const int onScreen = lista->dbgLista->VisibleRowCount();
    while (lista->dbgLista->CurrentRow() < lista->dbgLista->TopRow() + onScreen - 1)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QApplication::processEvents();
    TPaintRecorder titles, bar;
    table->horizontalHeader()->viewport()->installEventFilter(&titles);
    table->verticalScrollBar()->installEventFilter(&bar);
    int barPaints = 0;
    lista->reads = 0;
    constexpr int kMoves = 10;
    for (int i = 0; i < kMoves; ++i) {
        const int top = lista->dbgLista->TopRow();
        rec.painted = bar.painted = QRegion();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QApplication::processEvents();
        ASSERT_EQ(lista->dbgLista->TopRow(), top + 1);
        ASSERT_EQ(table->verticalScrollBar()->value(), top + 1);
        EXPECT_GT(rowsPainted(), 0);
        EXPECT_LE(rowsPainted(), 3) << "painted " << rec.painted.boundingRect().height()
                                    << " px of rows " << rowHeight << " px";
        barPaints += bar.painted.isEmpty() ? 0 : 1;
        // and then where the slider was and is, not the whole groove (but
        // when it leaves the top, where the style may draw its arrow apart)
        if (top > 0) {
            EXPECT_LT(bar.painted.boundingRect().height(),
                      table->verticalScrollBar()->height() / 2);
        }
    }
    EXPECT_TRUE(titles.painted.isEmpty());
    EXPECT_LT(barPaints, kMoves);
    // The texts of the rows that stayed on the screen are not read again.
    EXPECT_LE(lista->reads, 2L * kMoves);
    EXPECT_EQ(table->model()->index(lista->dbgLista->CurrentRow(), 1).data().toString(),
              QString("Cliente %1").arg(lista->dbgLista->CurrentRow()));
    delete lista;
}

// The grid paints its cells itself, and its cell button fills its own
// background; what it paints is what the view's item painting would, pixel
// for pixel, in every state a cell is drawn in, but for the current cell of
// a grid without the focus, which the view showed highlighted although the
// grid keeps its selection visible only while focused.
TEST_F(QtDriverTest, GridPaintsItsCellsAsTheViewWould) {
    auto* table = Widget<QTableView>(form_->dbgMaoObra);
    ASSERT_NE(table, nullptr);
    TDBGrid* grid = form_->dbgMaoObra;
    ASSERT_FALSE(grid->HasOption(dgAlwaysShowSelection));
    struct TCase {
        const char* what;
        std::function<void()> set;
        bool focused;
    };
    const TCase cases[] = {
        {"the grid without the focus", [] {}, false},
        {"the grid with the focus, current cell on the quantity",
         [&] {
             form_->FocusControl(grid);
             grid->SetSelectedIndex(2);
         },
         true},
        {"a picker button on the current cell",
         [&] {
             grid->AddColumn("NRTURNO")->SetButtonStyle(TColumnButtonStyle::cbsEllipsis);
             grid->AddColumn("DSTURNO");
             grid->AddColumn("QTPRODMOBRA");
             grid->SetSelectedIndex(0);
         },
         true},
        {"a text wider than its cell",
         [&] {
             form_->cdsMaoObra.Edit();
             form_->cdsMaoObra.FieldByName("DSTURNO")->SetAsString("WWWWWWWWWWWWWWWWWWWW");
             form_->cdsMaoObra.Post();
         },
         true},
        {"whole rows selected", [&] { grid->SetOption(dgRowSelect, true); }, true},
        {"no grid lines",
         [&] {
             grid->SetOption(dgColLines, false);
             grid->SetOption(dgRowLines, false);
         },
         true},
        {"the selection shown without the focus",
         [&] {
             grid->SetOption(dgAlwaysShowSelection, true);
             form_->FocusControl(form_->edtObs);
         },
         true},
        {"the grid disabled", [&] { grid->SetEnabled(false); }, true},
    };
    auto shot = [&](bool own) {
        SetGridOwnPainting(table, own);
        table->viewport()->repaint();
        return table->viewport()->grab().toImage();
    };
    const QColor highlight = table->palette().color(QPalette::Active, QPalette::Highlight);
    for (const TCase& c : cases) {
        Application->Dispatch(c.set);
        QApplication::processEvents();
        QImage own = shot(true), view = shot(false);
        ASSERT_FALSE(own.isNull()) << c.what;
        if (std::string(c.what).find("button") != std::string::npos) {
            ASSERT_TRUE(table->findChild<QToolButton*>("dbgMaoObra_button")->isVisible());
        }
        if (!c.focused) {
            // The current cell: not highlighted; the rest as the view paints.
            const QRect cell = table->visualRect(table->currentIndex());
            ASSERT_TRUE(cell.isValid());
            bool lit = false;
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                for (int x = cell.left(); x <= cell.right(); ++x)
                    lit = lit || own.pixelColor(x, y) == highlight;
            EXPECT_FALSE(lit) << c.what;
            QPainter(&own).fillRect(cell, Qt::magenta);
            QPainter(&view).fillRect(cell, Qt::magenta);
        }
        EXPECT_EQ(own, view) << c.what;
    }
    SetGridOwnPainting(table, true);
}

// A field's text is drawn from its layout, as a label would draw it, and
// always as plain text.
TEST_F(QtDriverTest, FieldTextLooksAsALabelWould) {
    QWidget parent;
    parent.resize(300, 40);
    const char* texts[] = {"01.02.0001 - Cozinheiro", "Ação e Serviço Ç", "<b>negrito</b>", "x"};
    const Qt::Alignment aligns[] = {Qt::AlignLeft | Qt::AlignTop, Qt::AlignRight | Qt::AlignTop,
                                    Qt::AlignHCenter | Qt::AlignTop,
                                    Qt::AlignLeft | Qt::AlignVCenter};
    for (const char* t : texts)
        for (Qt::Alignment a : aligns) {
            TFieldTextWidget field(&parent);
            QLabel label(&parent);
            label.setTextFormat(Qt::PlainText);
            label.setAutoFillBackground(true);
            for (QLabel* l : {static_cast<QLabel*>(&field), &label}) {
                l->setGeometry(8, 12, 240, 15);
                l->setAlignment(a);
                l->setText(QString::fromUtf8(t));
            }
            EXPECT_EQ(field.grab().toImage(), label.grab().toImage()) << t << " aligned " << int(a);
        }
}

// A call made when the current row moves (as the lock queries are) waits
// with the move already on the screen: the grid follows the move and the
// rows that changed paint while the call is under way, once, and the rest
// of the event loop (here a timer) waits until the call is over.
TEST_F(QtDriverTest, ACallAfterAMovePaintsTheMoveWhileItWaits) {
    auto* lista = Application->CreateForm<TfrmLista>(100);
    lista->Show();
    QApplication::processEvents();
    auto* table = Widget<QTableView>(lista->dbgLista);
    ASSERT_NE(table, nullptr);
    // From the foot of the screen: the move scrolls, and a row comes in.
    const int onScreen = lista->dbgLista->VisibleRowCount();
    while (lista->dbgLista->CurrentRow() < onScreen - 1)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QApplication::processEvents();
    table->viewport()->repaint();
    const int rowHeight = table->rowHeight(0);

    struct TRecorder : QObject {
        TQtDriver* driver = nullptr;
        QRegion painted;
        int paints = 0, paintsInCall = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) {
                painted += static_cast<QPaintEvent*>(e)->region();
                ++paints;
                paintsInCall += driver->InBlockingCall() ? 1 : 0;
            }
            return false;
        }
    } rec;
    rec.driver = driver_;
    table->viewport()->installEventFilter(&rec);
    bool timerRan = false, timerRanInCall = false;
    int calls = 0, topAtTheCall = -1;
    lista->cds.AfterScroll = [&](TDataSet*) {
        QTimer::singleShot(0, [&] {
            timerRan = true;
            timerRanInCall = driver_->InBlockingCall();
        });
        // The view scrolls once the call is under way, not before.
        topAtTheCall = table->verticalScrollBar()->value();
        Application->RunBlocking([&] { ++calls; });
    };

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(topAtTheCall, 0);
    EXPECT_EQ(table->verticalScrollBar()->value(), 1);
    EXPECT_EQ(rec.paintsInCall, 1) << "the move is painted while the call waits";
    QApplication::processEvents();
    EXPECT_TRUE(timerRan);
    EXPECT_FALSE(timerRanInCall);
    EXPECT_EQ(rec.paints, 1) << "and not again after it";
    const QRect box = rec.painted.boundingRect();
    EXPECT_LE((box.height() + rowHeight - 1) / rowHeight, 3)
        << "only the row that came in and the cells left and reached";
    EXPECT_EQ(lista->dbgLista->CurrentRow(), onScreen);
    EXPECT_EQ(lista->dbgLista->TopRow(), 1);
    lista->cds.AfterScroll = nullptr;
    delete lista;
}

TEST_F(QtDriverTest, CloseBoxAsksTheModelAndTheWindowFollowsItsState) {
    auto* sub = qobject_cast<QMdiSubWindow*>(driver_->WindowFor(form_));
    std::vector<std::string> closes;
    TCloseAction action = TCloseAction::caNone;
    form_->OnClose = [&](TObject*, TCloseAction& a) {
        closes.push_back("close");
        a = action;
    };
    // The handler keeps the window open.
    sub->close();
    Settle();
    EXPECT_EQ(closes.size(), 1u);
    EXPECT_TRUE(sub->isVisible());
    // By default a child window is minimised by its close box.
    form_->OnClose = nullptr;
    sub->close();
    Settle();
    EXPECT_EQ(form_->WindowState(), TWindowState::wsMinimized);
    EXPECT_TRUE(sub->isMinimized());
    form_->SetWindowState(TWindowState::wsNormal);
    EXPECT_FALSE(sub->isMinimized());
    // The window's own buttons reach the model.
    sub->showMaximized();
    Settle();
    EXPECT_EQ(form_->WindowState(), TWindowState::wsMaximized);
    // The form takes the room, and its aligned controls follow.
    EXPECT_GT(form_->ClientWidth(), 420);
    EXPECT_EQ(driver_->WidgetFor(form_)->width(), driver_->Scaled(form_->ClientWidth()));
    EXPECT_EQ(driver_->WidgetFor(form_->panFiltro)->width(), driver_->Scaled(form_->ClientWidth()));
    Shot("CloseBox_maximised");
    sub->showNormal();
    Settle();
    EXPECT_EQ(form_->WindowState(), TWindowState::wsNormal);
    EXPECT_EQ(form_->ClientWidth(), 420);
    // Freed: the window goes once the form is destroyed.
    form_->OnClose = [](TObject*, TCloseAction& a) { a = TCloseAction::caFree; };
    QPointer<QWidget> window = sub;
    sub->close();
    Settle();
    EXPECT_EQ(Screen->FindForm("frmTeste"), nullptr);
    EXPECT_EQ(driver_->WindowFor(form_), nullptr);
    EXPECT_TRUE(window.isNull());
    form_ = nullptr;
}

TEST_F(QtDriverTest, NavigatorAndFieldLabelFollowTheDataSet) {
    auto* nav = new TDBNavigator(form_);
    nav->SetName("dbnPadrao");
    nav->SetParent(form_);
    nav->SetBounds(220, 120, 190, 25);
    nav->SetDataSource(&form_->dtsMaoObra);
    auto* text = new TDBText(form_);
    text->SetName("dbtNome");
    text->SetParent(form_);
    text->SetBounds(240, 60, 160, 17);
    text->SetDataSource(&form_->dtsMaoObra);
    text->SetDataField("DSTURNO");
    QWidget* navWidget = driver_->WidgetFor(nav);
    ASSERT_NE(navWidget, nullptr);
    auto* first = navWidget->findChild<QToolButton*>("nbFirst");
    auto* next = navWidget->findChild<QToolButton*>("nbNext");
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->isEnabled());
    EXPECT_TRUE(next->isEnabled());
    EXPECT_EQ(Widget<QLabel>(text)->text().toStdString(), "Manhã");
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(form_->cdsMaoObra.RecNo(), 2);
    EXPECT_TRUE(first->isEnabled());
    EXPECT_EQ(Widget<QLabel>(text)->text().toStdString(), "Tarde");
    EXPECT_EQ(Widget<QTableView>(form_->dbgMaoObra)->currentIndex().row(), 1);
    Shot("Navigator");
}

// The framework's maintenance window, as the module's window builds on it:
// toolbar, page with the grid, navigator panel, menu.
TEST_F(QtDriverTest, MaintenanceBaseWindowAsTheUserSeesIt) {
    auto* frm = Application->CreateForm<TfrmPadraoGrid>(nullptr);
    frm->SetName("frmPadraoTeste");
    frm->SetCaption("Manutenção da Mão de Obra");
    frm->SetFormStyle(TFormStyle::fsMDIChild);
    frm->SetBounds(189 - 180, 172 - 170, 788, 576);
    TClientDataSet cds;
    cds.AddField<TStringField>("NRORCAEVENTO", 10)->SetDisplayLabel("Nº  Orçamento");
    cds.AddField<TStringField>("CLIENTE", 50)->SetDisplayLabel("Cliente");
    cds.CreateDataSet();
    for (int i = 0; i < 30; ++i) {
        cds.Append();
        cds.FieldByName("NRORCAEVENTO")->SetAsString(std::to_string(12340 + i));
        cds.FieldByName("CLIENTE")->SetAsString("Cliente " + std::to_string(i));
        cds.Post();
    }
    cds.First();
    frm->dtsPadrao->SetDataSet(&cds);
    frm->lblCodTela->SetCaption("ZQT10300");
    main_->resize(1000, 720);
    frm->Show();
    QApplication::processEvents();
    // Every command of the toolbar shows an icon of its own where it has no
    // glyph, and keeps its hint.
    std::vector<std::pair<std::string, QImage>> seen;
    for (int i = 0; i < frm->panMenu->ControlCount(); ++i) {
        auto* b = dynamic_cast<TSpeedButton*>(frm->panMenu->Controls(i));
        if (!b || !b->Glyph().empty())
            continue;
        auto* w = qobject_cast<QToolButton*>(driver_->WidgetFor(b));
        ASSERT_NE(w, nullptr) << b->Name();
        ASSERT_FALSE(w->icon().isNull()) << b->Name();
        EXPECT_EQ(w->toolTip().toStdString(), b->Hint()) << b->Name();
        const QImage image = w->icon().pixmap(16, 16).toImage();
        for (const auto& [other, shown] : seen)
            EXPECT_NE(image, shown) << b->Name() << " looks as " << other;
        seen.emplace_back(b->Name(), image);
    }
    EXPECT_GE(seen.size(), 11u);
    auto* table = Widget<QTableView>(frm->dbgPadrao);
    EXPECT_EQ(table->model()->rowCount(), 30);
    EXPECT_EQ(table->verticalScrollBar()->value(), 0);
    EXPECT_EQ(table->rowAt(0), 0);
    Shot("MaintenanceBaseWindow");
    delete frm;
}

}  // namespace
}  // namespace orcev
