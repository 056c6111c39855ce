#include "qtui/input_p.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTabBar>

#include "forms/forms.h"
#include "forms/menus.h"
#include "forms/stdctrls.h"
#include "qtui/convert_p.h"
#include "qtui/formview_p.h"
#include "qtui/gridview_p.h"
#include "qtui/qtdriver.h"
#include "qtui/widgets_p.h"

namespace orcev {

namespace {

bool IsModifierKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
           key == Qt::Key_Meta || key == Qt::Key_AltGr;
}

// A press on a window that is not the active child brings it to the front
// first, as the user expects; the activation reaches the model.
void ActivateOnPress(TQtDriver& driver, TFormView& view) {
    auto* sub = qobject_cast<QMdiSubWindow*>(view.Window());
    if (!sub)
        return;
    QMdiArea* area = sub->mdiArea();
    if (area && area->activeSubWindow() != sub)
        area->setActiveSubWindow(sub);
    (void)driver;
}

bool HandleKey(TQtDriver& driver, TFormView& view, QKeyEvent* ke) {
    TForm* form = view.Form();
    const uint16_t vk = ToVirtualKey(ke);
    const TShiftState shift = ToShiftState(ke->modifiers());
    const char32_t ch = TypedChar(ke);
    if (vk == 0 && ch == 0)
        return true;
    // Alt and a letter that no shortcut of the menu takes opens the menu
    // with that access key, after the form has seen the key.
    const bool accessKey = shift == ssAlt && vk >= 'A' && vk <= 'Z' && form->Menu() &&
                           !form->Menu()->FindShortCut(ShortCut(vk, shift));
    if (vk != 0)
        driver.Deliver([form, vk, shift] { form->KeyDown(vk, shift); });
    if (accessKey && driver.WindowFor(form)) {
        view.OpenMenuByAccessKey(char32_t(vk));
        return true;
    }
    if (IsModifierKey(ke->key()))
        return true;
    // The key-down may have closed and destroyed the form.
    if (ch != 0 && driver.WindowFor(form))
        driver.Deliver([form, ch] { form->KeyPress(ch); });
    return true;
}

// A splitter being dragged: where the press was, in global coordinates.
struct TSplitterDrag {
    TSplitter* splitter = nullptr;
    QPoint from;
};
TSplitterDrag drag;

}  // namespace

void ClickFromWidget(TFormView& view, TControl* control) {
    TForm* form = view.Form();
    TQtDriver& driver = view.Driver();
    driver.Deliver([form, control] { form->ClickControl(control); });
    // Qt toggled the button on its own; show the model's state again.
    if (QWidget* w = driver.WidgetFor(control)) {
        if (auto* r = dynamic_cast<TRadioButton*>(control))
            static_cast<QAbstractButton*>(w)->setChecked(r->Checked());
        else if (auto* k = dynamic_cast<TCheckBox*>(control))
            static_cast<QAbstractButton*>(w)->setChecked(k->Checked());
    }
}

bool HandleInput(TQtDriver& driver, TFormView& view, QObject* watched, QEvent* event) {
    TForm* form = view.Form();
    // The form's menu bar is Qt's: its titles open their menus (by a click,
    // or by the keys once Alt and a letter has opened one).
    if (qobject_cast<QMenuBar*>(watched))
        return false;
    switch (event->type()) {
        case QEvent::Close:
            if (watched != view.Window())
                return false;
            // The close box asks the model; the model hides or frees the form.
            event->ignore();
            driver.Deliver([form] { form->Close(); });
            return true;
        case QEvent::ShortcutOverride: {
            // Keys on a form go to the model, which runs its menu's shortcuts
            // itself; Qt's own shortcuts must not take them first. Alt and a
            // letter that neither the form's menu nor its shortcuts take is
            // left to the window around the form (the host's menu bar).
            auto* ke = static_cast<QKeyEvent*>(event);
            const uint16_t vk = ToVirtualKey(ke);
            const TShiftState shift = ToShiftState(ke->modifiers());
            const bool formShortCut =
                form->Menu() && form->Menu()->FindShortCut(ShortCut(vk, shift));
            if (shift == ssAlt && vk >= 'A' && vk <= 'Z' &&
                !view.MenuItemByAccessKey(char32_t(vk)) && !formShortCut)
                return false;
            // The main window's own commands (Arquivo -> Sair, Ctrl+Q) work
            // from every form, unless the form's menu takes the key itself.
            if (!formShortCut && driver.IsHostShortcut(ke))
                return false;
            event->accept();
            return true;
        }
        case QEvent::KeyPress:
            return HandleKey(driver, view, static_cast<QKeyEvent*>(event));
        case QEvent::KeyRelease:
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* me = static_cast<QMouseEvent*>(event);
            ActivateOnPress(driver, view);
            if (me->button() != Qt::LeftButton)
                return true;
            if (qobject_cast<QTabBar*>(watched))
                return false;  // the tabs signal the page change
            if (qobject_cast<QAbstractButton*>(watched))
                return false;  // buttons signal their click
            TControl* control = driver.ControlFor(watched);
            if (!control)
                return false;
            if (control == form)
                return true;
            if (auto* splitter = dynamic_cast<TSplitter*>(control)) {
                drag = {splitter, me->globalPosition().toPoint()};
                return true;
            }
            if (auto* grid = dynamic_cast<TDBGrid*>(control))
                return GridMousePress(view, grid, watched, me);
            if (auto* edit = dynamic_cast<TCustomEdit*>(control)) {
                auto* le = qobject_cast<QLineEdit*>(driver.WidgetFor(edit));
                int at =
                    le ? ToCharPos(le->text(),
                                   le->cursorPositionAt(le->mapFrom(static_cast<QWidget*>(watched),
                                                                    me->position().toPoint())))
                       : 0;
                driver.Deliver([form, edit, at] {
                    form->ClickControl(edit);
                    // A click puts the caret where it was clicked.
                    if (edit->Focused())
                        edit->SetSel(at, 0);
                });
                return true;
            }
            driver.Deliver([form, control] { form->ClickControl(control); });
            return true;
        }
        case QEvent::MouseButtonRelease: {
            // The window's frame (its title bar, its buttons, its edges) is
            // Qt's: maximise, restore, move and resize end on the release.
            if (qobject_cast<QAbstractButton*>(watched) || qobject_cast<QTabBar*>(watched) ||
                watched == view.Window())
                return false;
            if (drag.splitter && driver.ControlFor(watched) == drag.splitter) {
                TSplitter* splitter = drag.splitter;
                const QPoint moved =
                    static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - drag.from;
                drag = {};
                const bool across =
                    splitter->Align() == TAlign::alLeft || splitter->Align() == TAlign::alRight;
                const int delta = qRound((across ? moved.x() : moved.y()) / driver.Scale());
                if (delta != 0)
                    driver.Deliver([splitter, delta] { splitter->MoveBy(delta); });
            }
            return true;
        }
        case QEvent::Wheel:
            return false;
        default:
            return false;
    }
}

}  // namespace orcev
