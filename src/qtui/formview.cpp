#include "qtui/formview_p.h"
#include "qtui/gridview_p.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "forms/accessible.h"
#include "forms/dbgrids.h"
#include "forms/forms.h"
#include "forms/menus.h"
#include "forms/stdctrls.h"
#include "qtui/convert_p.h"
#include "qtui/qtdriver.h"
#include "qtui/widgets_p.h"

namespace orcev {

namespace {
// The dynamic property that leads from a widget back to its control. It holds a void* made from a
// TControl*, and ControlOf casts it back to exactly that type; storing a pointer of another class
// type could give a wrong address.
const char* const kControlProperty = "orcevControl";

// The icon of the system's windows: a small window with a title bar, in
// place of the toolkit's own logo.
QIcon WindowIcon() {
    // Built on the first call and then shared. A pixmap needs a running GUI application, so it
    // cannot be a namespace-level object initialised at program start.
    static const QIcon icon = [] {
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setPen(QColor(0x1f, 0x4e, 0x79));
        p.setBrush(Qt::white);
        p.drawRect(1, 2, 13, 11);
        p.fillRect(2, 3, 12, 3, QColor(0x2e, 0x75, 0xb6));
        return QIcon(pm);
    }();
    return icon;
}
}  // namespace

// The window's content: the menu bar on top and the client area under it
// at the form's client size. It asks for that size but takes any other, so
// that the user can resize and maximise the window and the form follows.
class TFormFrame : public QWidget {
public:
    // Either part may be null. The frame merely arranges the two; they are its children already,
    // through the parent given when they were created.
    void SetParts(QWidget* menu, QWidget* client) {
        menu_ = menu;
        client_ = client;
        Relayout();
    }
    void Relayout() {
        // The size hint depends on the menu's height and the client's size, so the layout or
        // subwindow around the frame must be told to ask for it again.
        updateGeometry();
        const int mh = MenuHeight();
        if (menu_ && !menu_->isHidden())
            menu_->setGeometry(0, 0, width(), mh);
        // The client is moved but not resized: its size is set from the form in SyncForm.
        if (client_)
            client_->move(0, mh);
    }
    QSize sizeHint() const override {
        QSize c = client_ ? client_->size() : QSize(0, 0);
        // A client of 400 by 300 under a menu 24 high asks for 400 by 324.
        return {std::max(c.width(), 1), c.height() + MenuHeight()};
    }
    QSize minimumSizeHint() const override { return {60, MenuHeight() + 20}; }

protected:
    void resizeEvent(QResizeEvent*) override { Relayout(); }

private:
    // A bar that was shown inside a window not yet on screen is not hidden, though isVisible would
    // still say false and lose its height.
    int MenuHeight() const { return menu_ && !menu_->isHidden() ? menu_->sizeHint().height() : 0; }
    QWidget* menu_ = nullptr;
    QWidget* client_ = nullptr;
};

TFormView::TFormView(TQtDriver& driver, TForm* form, bool modal) : driver_(driver), form_(form) {
    // A modal form, or a driver without an MDI area, gets a dialog even when the form's style asks
    // for an MDI child.
    mdiChild_ = !modal && form->FormStyle() == TFormStyle::fsMDIChild && driver.mdi_;
    auto* frame = new TFormFrame;
    container_ = frame;
    container_->setObjectName(Q(form->Name()) + "_frame");
    client_ = new QWidget(container_);
    client_->setObjectName(Q(form->Name()));
    client_->setAutoFillBackground(true);
    client_->setFocusPolicy(Qt::NoFocus);
    // The menu bar comes later, from RebuildMenu.
    frame->SetParts(nullptr, client_);
    // Controls look their parent's widget up in this map, so the form's entry must be there before
    // AddTree builds the first of them.
    widgets_[form] = client_;
    client_->setProperty(kControlProperty,
                         QVariant::fromValue<void*>(static_cast<TControl*>(form)));

    if (mdiChild_) {
        auto* sub = new QMdiSubWindow;
        sub->setObjectName(Q(form->Name()) + "_window");
        // The view keeps the window until its own destructor runs; closing must not delete it
        // earlier.
        sub->setAttribute(Qt::WA_DeleteOnClose, false);
        sub->setWidget(container_);
        sub->setOption(QMdiSubWindow::RubberBandResize, false);
        driver.mdi_->addSubWindow(sub);
        window_ = sub;
    } else {
        auto* dialog = new QDialog(driver.main_);
        dialog->setObjectName(Q(form->Name()) + "_window");
        auto* l = new QVBoxLayout(dialog);
        l->setContentsMargins(0, 0, 0, 0);
        // The dialog is held at the size hint of its content, so a new client size or a menu that
        // comes or goes changes the window through updateGeometry.
        l->setSizeConstraint(QLayout::SetFixedSize);
        l->addWidget(container_);
        Qt::WindowFlags flags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
        if (form->BorderStyle() == TFormBorderStyle::bsSizeable)
            flags |= Qt::WindowMinMaxButtonsHint;
        dialog->setWindowFlags(flags);
        window_ = dialog;
    }
    window_->installEventFilter(&driver);
    window_->setWindowIcon(WindowIcon());
    window_->setWindowTitle(Q(form->Caption()));
    // Comes last because it writes to client_, container_ and window_, which must all exist by
    // now.
    SyncAll(form);
}

TFormView::~TFormView() {
    for (auto& [c, w] : widgets_)
        if (w && c != form_)
            DetachWidget(w);
    // The window lives on until the event loop deletes it, and the actions' handlers hold this
    // view. Without the cut, a late trigger would call into a destroyed object.
    for (auto& [item, a] : actions_)
        if (a)
            QObject::disconnect(a, nullptr, nullptr, nullptr);
    // Hiding the window sends events at once; with the maps empty, a lookup made from them finds
    // nothing instead of a half-dismantled view.
    widgets_.clear();
    actions_.clear();
    if (window_) {
        window_->hide();
        // Qt may still be inside an event of this window (the close box, a
        // key that closed the form).
        window_->deleteLater();
    }
}

int TFormView::S(int px) const {
    return driver_.Scaled(px);
}

int TFormView::MenuHeight() const {
    return menuBar_ && !menuBar_->isHidden() ? menuBar_->sizeHint().height() : 0;
}

// Null has two meanings here: the component has no entry, or its entry's widget is already gone.
QWidget* TFormView::WidgetFor(const TComponent* c) const {
    auto it = widgets_.find(c);
    return it == widgets_.end() ? nullptr : it->second.data();
}

// Asks for the entry and not the widget, so it stays true where WidgetFor gives null for a widget
// that is gone.
bool TFormView::Owns(const TComponent* c) const {
    return widgets_.count(c) > 0;
}

TControl* TFormView::ControlOf(const QWidget* w) const {
    QVariant v = w->property(kControlProperty);
    if (!v.isValid())
        return nullptr;
    // The pointer may be stale, so it serves as a key for the look-up and is not dereferenced
    // here.
    auto* c = static_cast<TControl*>(v.value<void*>());
    auto it = widgets_.find(c);
    // Only a control this view still knows, and only through its own widget.
    if (it == widgets_.end() || it->second.data() != w)
        return nullptr;
    return c;
}

// Can be called again on a tree that is partly built: controls that have a widget keep it, and the
// walk goes on to their children to add the missing ones.
void TFormView::AddTree(TControl* control) {
    if (!control)
        return;
    if (!WidgetFor(control)) {
        TWinControl* parent = control->Parent();
        QWidget* parentWidget = parent ? WidgetFor(parent) : nullptr;
        if (!parentWidget)
            return;  // built when its parent is
        QWidget* w = CreateControlWidget(*this, control, parentWidget);
        w->setObjectName(Q(control->Name()));
        w->setProperty(kControlProperty, QVariant::fromValue<void*>(control));
        // Entered before SyncAll, which finds the widget through this map and would otherwise do
        // nothing.
        widgets_[control] = w;
        SyncAll(control);
    }
    if (auto* wc = dynamic_cast<TWinControl*>(control))
        for (int i = 0; i < wc->ControlCount(); ++i) AddTree(wc->Controls(i));
}

void TFormView::Remove(TComponent* c) {
    if (auto* item = dynamic_cast<TMenuItem*>(c)) {
        auto it = actions_.find(item);
        if (it != actions_.end()) {
            // The action is hidden and forgotten but not deleted.
            if (it->second)
                it->second->setVisible(false);
            actions_.erase(it);
        }
        return;
    }
    auto it = widgets_.find(c);
    // The form's own client area is not removed this way; it goes with the window in the
    // destructor.
    if (it == widgets_.end() || c == form_)
        return;
    QPointer<QWidget> w = it->second;
    // The entry goes first, so that anything the detaching sets off no longer finds the control.
    // The widget stays reachable through the local guarded pointer.
    widgets_.erase(it);
    // Forget the children too: their widgets go with this one.
    if (auto* wc = dynamic_cast<TWinControl*>(c))
        for (int i = 0; i < wc->ControlCount(); ++i) Remove(wc->Controls(i));
    if (w) {
        DetachWidget(w);
        w->hide();
        // From here on ControlOf gives null for this widget, though it exists until the event loop
        // deletes it.
        w->setProperty(kControlProperty, QVariant());
        w->deleteLater();
    }
}

void TFormView::SyncAll(TControl* c) {
    if (c == form_) {
        // The menu is not among these: it is built by a later Sync, for an Items or Style change
        // of the form or for the menu itself.
        for (TChange what :
             {TChange::Bounds, TChange::Text, TChange::Color, TChange::Font, TChange::Enabled})
            SyncForm(what);
        return;
    }
    QWidget* w = WidgetFor(c);
    if (!w)
        return;
    // The order matters: items are there before a selection among them, grid columns before the
    // data shown in them, and Visible is last, so that the widget appears with its place, text and
    // colours set.
    for (TChange what :
         {TChange::Style, TChange::Bounds, TChange::Text, TChange::Color, TChange::Font,
          TChange::Hint, TChange::Enabled, TChange::ReadOnly, TChange::Checked, TChange::Items,
          TChange::ActivePage, TChange::Selection, TChange::GridColumns, TChange::GridOptions,
          TChange::GridData, TChange::GridCurrent, TChange::GridEditor, TChange::Visible})
        SyncControlWidget(*this, c, w, what);
}

void TFormView::SyncName(const TControl* control, QWidget* widget) {
    // A grid takes the focus in its table view; the reader names that.
    QWidget* named = dynamic_cast<const TDBGrid*>(control) ? FocusTarget(widget) : widget;
    const QString name = Q(AccessibleName(control));
    // Setting a name notifies assistive technology, so an unchanged one is left alone.
    if (named && named->accessibleName() != name)
        named->setAccessibleName(name);
}

// Works in two passes, because a label may come up in the map before the control it names. The
// first pass names the controls and notes which widget takes the focus for each label; the second
// sets the buddies. When two controls share a label, the one visited last becomes its buddy.
void TFormView::SyncNames() {
    std::unordered_map<const TLabel*, QWidget*> buddies;
    for (const auto& [component, widget] : widgets_) {
        auto* control = dynamic_cast<const TControl*>(component);
        if (!control || !widget || control == form_)
            continue;
        SyncName(control, widget);
        if (const TLabel* label = LabelFor(control))
            buddies[label] = FocusTarget(widget);
    }
    for (const auto& [component, widget] : widgets_) {
        auto* label = dynamic_cast<const TLabel*>(component);
        auto* qlabel = qobject_cast<QLabel*>(widget.data());
        if (!label || !qlabel)
            continue;
        // Keys belong to the model: a caption with an access key gets no
        // buddy, which would make Qt move the focus on Alt and the letter.
        auto it = buddies.find(label);
        QWidget* buddy = it == buddies.end() || label->Caption().find('&') != std::string::npos
                             ? nullptr
                             : it->second;
        // Null is assigned as well, so a label that no longer names a control loses its old buddy.
        if (qlabel->buddy() != buddy)
            qlabel->setBuddy(buddy);
    }
}

void TFormView::Sync(TComponent* c, TChange what) {
    // The form is a control with an entry in widgets_ too, so it must be caught before the general
    // path for controls.
    if (c == form_) {
        SyncForm(what);
        return;
    }
    if (auto* item = dynamic_cast<TMenuItem*>(c)) {
        // A changed list of children, or an item that has no action yet, needs the whole menu
        // built anew; for other changes the existing action is refreshed in place.
        if (what == TChange::Items || !actions_.count(item))
            RebuildMenu();
        else
            SyncMenuItem(item);
        return;
    }
    if (auto* menu = dynamic_cast<TMainMenu*>(c)) {
        // A menu that is not the form's current one has nothing on screen to update.
        if (form_->Menu() == menu)
            RebuildMenu();
        return;
    }
    auto* control = dynamic_cast<TControl*>(c);
    QWidget* w = control ? WidgetFor(control) : nullptr;
    // A control whose parent has no widget yet ends here. Nothing is lost: AddTree reads its full
    // state when the widget is made.
    if (!w)
        return;
    SyncControlWidget(*this, control, w, what);
    // A label's caption, place and control name other controls; a hint, a
    // button's caption and a grid's titles name only their own control; any
    // other change names nothing (the text of a data-aware label changes with
    // every row).
    if (dynamic_cast<TLabel*>(control)) {
        if (what == TChange::Text || what == TChange::Style || what == TChange::Bounds ||
            what == TChange::Hint)
            SyncNames();
    } else if (what == TChange::Hint || what == TChange::GridColumns ||
               (what == TChange::Text && NamedByCaption(control))) {
        SyncName(control, w);
    }
}

void TFormView::SyncForm(TChange what) {
    switch (what) {
        case TChange::Text:
            if (window_)
                window_->setWindowTitle(Q(form_->Caption()));
            break;
        case TChange::Bounds:
            // The client must have its new size before Relayout, since the frame's size hint is
            // computed from it.
            client_->setFixedSize(S(form_->ClientWidth()), S(form_->ClientHeight()));
            static_cast<TFormFrame*>(container_)->Relayout();
            // Until PlaceWindow has run once, a change of bounds sets the size alone; afterwards
            // it also moves the window.
            if (placed_)
                PlaceWindow();
            break;
        case TChange::Color: {
            QPalette p = client_->palette();
            // The colour is looked up in the application's palette and not in the client's own.
            // There, the Window role already holds the form's previous colour, and going back to
            // clDefault would return that colour.
            p.setColor(QPalette::Window, ToQColor(form_->Color(), QApplication::palette()));
            client_->setPalette(p);
            break;
        }
        case TChange::Font:
            client_->setFont(ToQFont(form_->Font()));
            break;
        case TChange::Enabled:
            client_->setEnabled(form_->Enabled());
            break;
        case TChange::Items:
        case TChange::Style:
            RebuildMenu();
            break;
        case TChange::Focus:
            // The notice names the form and not the grids that gained or lost the focus, so all of
            // the view's grids are repainted.
            for (auto& [c, w] : widgets_)
                if (w && dynamic_cast<const TDBGrid*>(c))
                    RepaintGridCells(w);
            break;
        case TChange::WindowState:
            // Applies to an MDI child that is on screen; a dialog ignores its form's window state
            // here.
            if (auto* sub = qobject_cast<QMdiSubWindow*>(window_.data()); sub && sub->isVisible()) {
                // Nothing to do when the window is there already (the user put it there).
                switch (form_->WindowState()) {
                    case TWindowState::wsMinimized:
                        if (!sub->isMinimized())
                            sub->showMinimized();
                        break;
                    case TWindowState::wsMaximized:
                        if (!sub->isMaximized())
                            sub->showMaximized();
                        break;
                    case TWindowState::wsNormal:
                        if (sub->isMinimized() || sub->isMaximized())
                            sub->showNormal();
                        break;
                }
            }
            break;
        default:
            break;
    }
}

void TFormView::PlaceWindow() {
    if (!window_)
        return;
    if (!mdiChild_)
        window_->adjustSize();
    if (mdiChild_) {
        auto* sub = qobject_cast<QMdiSubWindow*>(window_.data());
        if (!sub || sub->isMaximized() || sub->isMinimized())
            return;  // the area gives it its place and size
        sub->resize(sub->sizeHint());
        // The form's own place, when the model sets one: the first time,
        // and whenever it moves the form; a change of size alone leaves the
        // window where the user put it.
        const QPoint designed(S(form_->Left()), S(form_->Top()));
        if (!placed_ || designed != placedAt_) {
            placedAt_ = designed;
            QPoint at = designed;
            // Within the area's room where the window fits there.
            if (QMdiArea* area = sub->mdiArea()) {
                const QSize room = area->viewport()->size();
                at.setX(std::max(0, std::min(at.x(), room.width() - sub->width())));
                at.setY(std::max(0, std::min(at.y(), room.height() - sub->height())));
            }
            sub->move(at);
        }
    } else {
        QRect frame(QPoint(0, 0), window_->sizeHint());
        QRect over;
        switch (form_->Position()) {
            case TPosition::poDesigned:
                frame.moveTopLeft(QPoint(S(form_->Left()), S(form_->Top())));
                break;
            case TPosition::poMainFormCenter:
                if (driver_.main_)
                    over = driver_.main_->frameGeometry();
                [[fallthrough]];
            case TPosition::poScreenCenter:
                if (over.isNull())
                    if (QScreen* s = QGuiApplication::primaryScreen())
                        over = s->availableGeometry();
                frame.moveCenter(over.center());
                break;
        }
        window_->move(frame.topLeft());
    }
    placed_ = true;
}

// ---- Menu -------------------------------------------------------------------

void TFormView::RebuildMenu() {
    TMainMenu* menu = form_->Menu();
    if (!menu) {
        if (menuBar_)
            menuBar_->hide();
        static_cast<TFormFrame*>(container_)->Relayout();
        return;
    }
    if (!menuBar_) {
        menuBar_ = new QMenuBar(container_);
        menuBar_->setObjectName(Q(menu->Name()));
        menuBar_->setNativeMenuBar(false);
        static_cast<TFormFrame*>(container_)->SetParts(menuBar_, client_);
    }
    // The menus of the old entries go with them (later: one of them may be
    // running the click that changed the menu).
    for (QMenu* old : menuBar_->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
        old->setObjectName(QString());
        for (QObject* o : old->findChildren<QObject*>()) o->setObjectName(QString());
        old->deleteLater();
    }
    menuBar_->clear();
    actions_.clear();
    menuBar_->show();
    TMenuItem* root = menu->Items();
    for (int i = 0; i < root->Count(); ++i) {
        TMenuItem* item = root->Items(i);
        if (item->Count() == 0) {
            // An entry of the bar itself, without a menu under it.
            QAction* a = menuBar_->addAction(MenuCaption(item->Caption()));
            a->setObjectName(Q(item->Name()));
            QObject::connect(a, &QAction::triggered, a,
                             [this, item] { driver_.Deliver([item] { item->Click(); }); });
            actions_[item] = a;
            SyncMenuItem(item);
            continue;
        }
        QMenu* sub = menuBar_->addMenu(MenuCaption(item->Caption()));
        sub->setObjectName(Q(item->Name()));
        // A menu closed without a choice (Escape, a click elsewhere) gives
        // the keys back to the form's control; a choice runs through
        // Deliver, which does the same.
        QObject::connect(sub, &QMenu::aboutToHide, sub, [this] {
            QTimer::singleShot(0, &driver_, [d = &driver_] {
                if (!QApplication::activePopupWidget())
                    d->SyncFocus();
            });
        });
        actions_[item] = sub->menuAction();
        SyncMenuItem(item);
        BuildMenu(sub, item);
    }
    // The bar's height is its entries'.
    static_cast<TFormFrame*>(container_)->Relayout();
}

// Looks at the entries of the bar itself, not inside their menus. Hidden and disabled ones are
// passed over, so a later entry with the same key can still match. The letter is compared as it
// is, without folding its case.
TMenuItem* TFormView::MenuItemByAccessKey(char32_t letter) const {
    TMainMenu* menu = form_->Menu();
    if (!menu || !menuBar_ || menuBar_->isHidden())
        return nullptr;
    TMenuItem* root = menu->Items();
    for (int i = 0; i < root->Count(); ++i) {
        TMenuItem* item = root->Items(i);
        if (item->Visible() && item->Enabled() && item->AccessKey() == letter)
            return item;
    }
    return nullptr;
}

// False tells the caller that the letter opened nothing here, either because no entry matches or
// because the entry has no action.
bool TFormView::OpenMenuByAccessKey(char32_t letter) {
    TMenuItem* item = MenuItemByAccessKey(letter);
    if (!item)
        return false;
    auto it = actions_.find(item);
    if (it == actions_.end() || !it->second)
        return false;
    if (item->Count() == 0) {
        driver_.Deliver([item] { item->Click(); });
    } else {
        // Making the title active in the bar also drops its menu down.
        menuBar_->setActiveAction(it->second);
    }
    return true;
}

// Calls itself for nested menus, so the depth follows the model. An item with children becomes a
// submenu and gets no click handler of its own.
void TFormView::BuildMenu(QMenu* into, TMenuItem* parent) {
    for (int i = 0; i < parent->Count(); ++i) {
        TMenuItem* item = parent->Items(i);
        if (item->IsLine()) {
            QAction* sep = into->addSeparator();
            sep->setObjectName(Q(item->Name()));
            // Separators are entered as well, so that a later change of their visibility reaches
            // them.
            actions_[item] = sep;
            sep->setVisible(item->Visible());
            continue;
        }
        if (item->Count() > 0) {
            QMenu* sub = into->addMenu(MenuCaption(item->Caption()));
            sub->setObjectName(Q(item->Name()));
            actions_[item] = sub->menuAction();
            SyncMenuItem(item);
            BuildMenu(sub, item);
            continue;
        }
        QAction* a = into->addAction(MenuCaption(item->Caption()));
        a->setObjectName(Q(item->Name()));
        // The shortcut is shown but not handed to Qt: the model's form runs
        // shortcuts itself from the key it receives.
        QObject::connect(a, &QAction::triggered, a,
                         [this, item] { driver_.Deliver([item] { item->Click(); }); });
        actions_[item] = a;
        SyncMenuItem(item);
    }
}

void TFormView::SyncMenuItem(TMenuItem* item) {
    auto it = actions_.find(item);
    if (it == actions_.end() || !it->second)
        return;
    QAction* a = it->second;
    if (!item->IsLine()) {
        a->setText(MenuCaption(item->Caption()));
        // The key is the action's own, so that the menu shows it and a
        // screen reader says it apart from the item's name. Qt runs it only
        // from the open menu; elsewhere the form's key goes to the model,
        // which runs its menu's shortcuts itself.
        const TShortCut key = item->Count() == 0 ? item->ShortCut() : 0;
        a->setShortcut(
            key ? QKeySequence::fromString(Q(ShortCutToText(key)), QKeySequence::PortableText)
                : QKeySequence());
        a->setShortcutContext(Qt::WidgetShortcut);
        a->setCheckable(item->Checked());
        a->setChecked(item->Checked());
        a->setEnabled(item->Enabled());
        a->setStatusTip(ShortHint(item->Hint()));
    }
    a->setVisible(item->Visible());
}

}  // namespace orcev
