#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "forms/types.h"

namespace orcev {

class TForm;
class TUIDriver;

// The application object: the UI driver in use, the one guarded entry for
// every user action, message boxes, the busy animation and deferred
// releases. One per process (`Application`).
class TApplication {
public:
    // The driver is not owned; set it before showing any form and clear it
    // (nullptr) before destroying it. Without a driver a message box answers
    // mrCancel and nothing is shown.
    TUIDriver* Driver() const { return driver_; }
    void SetDriver(TUIDriver* driver) {
        std::lock_guard lock(postedMutex_);  // Post wakes the driver from other threads
        driver_ = driver;
    }

    // The guarded entry. Every user action that a driver delivers runs
    // inside it: the silent abort (EAbort) ends the action with nothing
    // shown; any other exception is shown as an error message box with its
    // text; nothing escapes. Answers true when the action ran to its end.
    // When the outermost entry returns, deferred releases run.
    bool Dispatch(const std::function<void()>& action);
    // Depth of nested Dispatch calls in progress (0: back in the event loop).
    int DispatchDepth() const { return depth_; }
    // The user action running now: each Dispatch gets a number of its own
    // (an action inside a modal dialog too), and the outer action's number
    // is current again once it returns; 0 outside any action. Work done at
    // most once per user action keys on it.
    uint64_t CurrentAction() const { return action_; }

    // Shows an exception as the guarded entry does (EAbort, and an exception
    // the user was already told of, show nothing).
    void ShowException(std::exception_ptr e);

    // A modal message box through the driver; answers the button pressed.
    TModalResult MessageBox(const std::string& text, const std::string& caption, TMsgDlgType kind,
                            TMsgDlgButtons buttons, TModalResult defaultButton = mrNone);
    // The application's title, the caption of its message boxes.
    const std::string& Title() const { return title_; }
    void SetTitle(std::string title) { title_ = std::move(title); }

    // The busy animation over `over` (null: the host's main form).
    void ShowBusy(TForm* over, TBusyKind kind, const std::string& text);
    void HideBusy();
    bool BusyShowing() const { return busy_; }

    // The sign of a refused key, through the driver.
    void Beep();

    // A blocking call through the driver (inline without one).
    void RunBlocking(const std::function<void()>& work);

    // The host's main form, when the host has one in the model; the busy
    // animation without a form goes over it. May stay null (the Qt host's
    // main window is not a form of the model).
    TForm* MainForm() const { return mainForm_; }
    void SetMainForm(TForm* form) { mainForm_ = form; }

    // Creates a form of type T, then runs its creation (TForm::DoCreate, the
    // OnCreate event). A creation that throws destroys the form and lets the
    // exception go on.
    template <class T, class... Args>
    T* CreateForm(Args&&... args);

    // Work handed over from another thread (a watcher that has news for the
    // windows): it runs on the user-interface thread as a user action of
    // its own (an exception is shown as the guarded entry shows it), once
    // no action is running, next to the deferred releases. Thread-safe; the
    // driver is woken (TUIDriver::Wake) to run it.
    void Post(std::function<void()> work);
    // Deferred releases: a released form is destroyed here, once no
    // dispatched action is running any more.
    void QueueRelease(TForm* form);
    void ProcessDeferred();
    bool ReleasePending(const TForm* form) const;

private:
    friend class TForm;
    void FormDestroyed(TForm* form);
    void RunCreate(TForm* form);

    TUIDriver* driver_ = nullptr;
    TForm* mainForm_ = nullptr;
    std::vector<TForm*> releases_;
    std::mutex postedMutex_;
    std::vector<std::function<void()>> posted_;
    std::string title_ = "orcev";
    int depth_ = 0;
    uint64_t action_ = 0;
    uint64_t lastAction_ = 0;
    bool busy_ = false;
};

// The screen: the forms that exist, the active one and the screen cursor.
class TScreen {
public:
    int FormCount() const { return static_cast<int>(forms_.size()); }
    TForm* Forms(int index) const { return forms_.at(index); }
    // The form of that name (letter case not counted), or null.
    TForm* FindForm(const std::string& name) const;

    TForm* ActiveForm() const { return active_; }

    TCursor Cursor() const { return cursor_; }
    // Sets the screen cursor (crDefault, crHourGlass) through the driver.
    void SetCursor(TCursor cursor);

private:
    friend class TForm;
    friend class TApplication;
    std::vector<TForm*> forms_;
    TForm* active_ = nullptr;
    TCursor cursor_ = TCursor::crDefault;
};

extern TApplication* const Application;
extern TScreen* const Screen;

template <class T, class... Args>
T* TApplication::CreateForm(Args&&... args) {
    T* form = new T(std::forward<Args>(args)...);
    RunCreate(form);
    return form;
}

}  // namespace orcev
