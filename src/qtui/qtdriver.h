#pragma once

#include <QObject>
#include <QPointer>

#include <memory>
#include <unordered_map>
#include <vector>

#include "forms/uidriver.h"

class QEventLoop;
class QKeyEvent;
class QMdiArea;
class QWidget;

namespace orcev {

class TControl;
class TBusyOverlay;
class TFormView;

// The UI driver for people: every form of the model becomes a Qt window (a
// child window of the host's multiple-document area, or a dialog), every
// control a widget at its place, laid out at 96 pixels per inch and scaled
// for the screen. The widgets only show the model: every key, click and
// focus request goes to the model through Application->Dispatch, and the
// model's change notifications bring the widgets up to date.
//
// Install it with Application->SetDriver(&driver) and take it away with
// SetDriver(nullptr) before it is destroyed. It lives on the GUI thread.
class TQtDriver : public QObject, public TUIDriver {
    Q_OBJECT
public:
    // `mdi` holds the multiple-document children (null: they become windows
    // of their own); `mainWindow` is what the busy animation covers when no
    // form is named, and the parent of dialogs. Neither is owned.
    TQtDriver(QMdiArea* mdi, QWidget* mainWindow, QObject* parent = nullptr);
    ~TQtDriver() override;

    void ShowForm(TForm* form) override;
    void HideForm(TForm* form) override;
    void RunModal(TForm* form) override;
    TModalResult MessageBox(const std::string& text, const std::string& caption, TMsgDlgType kind,
                            TMsgDlgButtons buttons, TModalResult defaultButton) override;
    void ShowBusy(TForm* over, TBusyKind kind, const std::string& text) override;
    void HideBusy() override;
    void SetCursor(TCursor cursor) override;
    void BringToFront(TForm* form) override;
    void Beep() override;
    void PostDeferred() override;
    void Wake() override;
    void RunBlocking(const std::function<void()>& work) override;
    std::string ExecuteSaveDialog(const TSaveDialog& dialog) override;  // filedialog.cpp
    void PreviewReport(const TReport& report) override;                 // reportprint.cpp
    void Changed(TComponent* component, TChange what) override;

    // The widget that shows a control (for a form: its client area), the
    // window of a form (a QMdiSubWindow or a QDialog), and back; null when
    // not shown. For tests and the host.
    QWidget* WidgetFor(const TComponent* component) const;
    QWidget* WindowFor(const TForm* form) const;
    TControl* ControlFor(const QObject* widget) const;

    // Whether a key is the shortcut of one of the main window's own
    // commands (its menus' enabled items): a form leaves those to it.
    bool IsHostShortcut(const QKeyEvent* event) const;

    // Logical dots per inch of the screen over 96.
    double Scale() const { return scale_; }
    int Scaled(int pixels) const;

    // Runs a user action in the model's guarded entry, unless a blocking
    // call is under way, then brings the Qt focus to where the model keeps
    // it. Answers whether the action ran to its end.
    bool Deliver(const std::function<void()>& action);

    // Puts the Qt focus where the model keeps it (the active form's active
    // control).
    void SyncFocus();

    // The busy cover while the model shows it (it comes on the screen once
    // an event loop runs), else null.
    QWidget* BusyWidget() const;
    bool InBlockingCall() const { return blocking_ > 0; }
    // Whether a user action is running (Deliver). Its widgets may take some
    // of its changes later, before they paint: at the action's end, or when
    // it starts a blocking call, once the call is under way.
    bool InAction() const { return delivering_ > 0; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TFormView;
    TFormView* ViewFor(const TForm* form) const;
    TFormView* EnsureView(TForm* form, bool modal);
    TFormView* ViewOfObject(const QObject* object) const;
    void DropView(TForm* form);
    void ActivatedByUser(TForm* form);
    void ReconcileActivation();
    void TakeWindowSize(TForm* form);

    QPointer<QMdiArea> mdi_;
    QPointer<QWidget> main_;
    double scale_ = 1.0;
    std::unordered_map<const TForm*, std::unique_ptr<TFormView>> views_;
    struct TModalLoop {
        TForm* form;
        QEventLoop* loop;
    };
    std::vector<TModalLoop> modal_;
    QPointer<TBusyOverlay> busy_;
    // The thread that runs blocking calls, started with the first one.
    class TBlockingWorker;
    std::unique_ptr<TBlockingWorker> worker_;
    int blocking_ = 0;
    int delivering_ = 0;
    int programmatic_ = 0;
    bool cursorOverridden_ = false;
    bool deferredPosted_ = false;
    bool keyboardUser_ = false;  // the user's last input was a key, not a click
};

}  // namespace orcev
