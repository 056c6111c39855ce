#pragma once

#include <QPointer>
#include <QWidget>

#include <unordered_map>

#include "forms/types.h"

class QAction;
class QMenu;
class QMenuBar;

namespace orcev {

class TComponent;
class TControl;
class TForm;
class TMenuItem;
class TQtDriver;

// The Qt side of one shown form: its window, the client area the controls
// sit in, the menu bar, and one widget per control. The driver owns it; it
// goes when the form is destroyed (the window is deleted later, once Qt is
// done with the event that led there).
class TFormView {
public:
    TFormView(TQtDriver& driver, TForm* form, bool modal);
    ~TFormView();

    TForm* Form() const { return form_; }
    QWidget* Window() const { return window_; }
    QWidget* Client() const { return client_; }
    bool IsMdiChild() const { return mdiChild_; }
    bool IsDialog() const { return !mdiChild_; }
    // Height of the menu bar over the client area, 0 without one.
    int MenuHeight() const;

    QWidget* WidgetFor(const TComponent* c) const;
    TControl* ControlOf(const QWidget* w) const;
    bool Owns(const TComponent* c) const;

    // Builds the widgets of every control under `control` that has none yet.
    void AddTree(TControl* control);
    void Remove(TComponent* c);
    void Sync(TComponent* c, TChange what);
    // Every property of a control again (a new widget, a parent change).
    void SyncAll(TControl* c);
    // The accessible name of every control's widget, and each label's buddy
    // (the control it names), as the model decides them: a label's caption
    // or place names another control, so a change of one renames others.
    void SyncNames();
    // The accessible name of one control's widget, where nothing else's
    // changes with it.
    void SyncName(const TControl* control, QWidget* widget);

    void RebuildMenu();
    // Alt and a letter: opens the menu of the bar whose access key it is.
    // False when the bar has none.
    bool OpenMenuByAccessKey(char32_t letter);
    // The bar's shown and enabled item whose access key `letter` is, or null.
    TMenuItem* MenuItemByAccessKey(char32_t letter) const;
    void SyncMenuItem(TMenuItem* item);
    void PlaceWindow();

    int S(int px) const;
    TQtDriver& Driver() const { return driver_; }

private:
    void SyncForm(TChange what);
    void BuildMenu(QMenu* into, TMenuItem* parent);

    TQtDriver& driver_;
    TForm* form_;
    bool mdiChild_ = false;
    QPointer<QWidget> window_;
    QWidget* container_ = nullptr;
    QWidget* client_ = nullptr;
    QMenuBar* menuBar_ = nullptr;
    std::unordered_map<const TComponent*, QPointer<QWidget>> widgets_;
    std::unordered_map<const TMenuItem*, QPointer<QAction>> actions_;
    bool placed_ = false;
    QPoint placedAt_;  // where the model's place put the child window last
};

}  // namespace orcev
