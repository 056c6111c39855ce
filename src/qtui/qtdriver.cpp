#include "qtui/qtdriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "forms/application.h"
#include "forms/forms.h"
#include "qtui/busyoverlay_p.h"
#include "qtui/convert_p.h"
#include "qtui/formview_p.h"
#include "qtui/icons_p.h"
#include "qtui/input_p.h"
#include "qtui/widgets_p.h"

namespace orcev {

namespace {

// Raises a counter for the length of a scope.
struct TCount {
    int& n;
    explicit TCount(int& counter) : n(counter) { ++n; }
    ~TCount() { --n; }
};

const char* KindTitle(TMsgDlgType kind) {
    switch (kind) {
        case TMsgDlgType::mtWarning:
            return "Aviso";
        case TMsgDlgType::mtError:
            return "Erro";
        case TMsgDlgType::mtInformation:
            return "Informação";
        case TMsgDlgType::mtConfirmation:
            return "Confirmação";
        case TMsgDlgType::mtCustom:
            break;
    }
    return "orcev";
}

// How long the worker of the blocking calls keeps looking for the next one
// before it sleeps: the calls of one action follow one another closely,
// while waking a sleeping thread costs tens of microseconds, and a hundred
// or more when its processor has gone idle.
constexpr auto kPollWait = std::chrono::microseconds(200);
// How long the caller of a blocking call polls for its end before it
// sleeps. It waits anyway (user input waits until the call is over): most
// calls to a near server end within this, and are taken at once.
constexpr auto kCallerWait = std::chrono::microseconds(2000);

// Polls `ready` until it holds or `wait` has passed; answers whether it
// holds.
template <class Ready>
bool PollFor(Ready&& ready, std::chrono::microseconds wait = kPollWait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    for (int i = 0;; ++i) {
        if (ready())
            return true;
        if ((i & 15) == 15 && std::chrono::steady_clock::now() >= until)
            return false;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
}

}  // namespace

// One thread for the blocking calls, kept while the driver lives: starting
// a thread per call costs more than a call to a near server, and much more
// on a busy machine. After a job it looks for the next one for a moment
// before it sleeps.
class TQtDriver::TBlockingWorker {
public:
    TBlockingWorker() : thread_([this] { Serve(); }) {}
    ~TBlockingWorker() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
            pending_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    // Hands `job` to the thread, which runs it once it is done with the one
    // before. REQUIRES: no job handed over is still waiting to start.
    void Run(std::function<void()> job) {
        bool sleeping;
        {
            std::lock_guard lock(mutex_);
            job_ = std::move(job);
            pending_ = true;
            sleeping = sleeping_;
        }
        if (sleeping)
            wake_.notify_one();
    }

private:
    void Serve() {
        for (;;) {
            PollFor([&] { return pending_.load(std::memory_order_acquire); });
            std::unique_lock lock(mutex_);
            sleeping_ = true;
            wake_.wait(lock, [&] { return pending_.load(); });
            sleeping_ = false;
            if (stop_)
                return;
            std::function<void()> job = std::move(job_);
            job_ = nullptr;
            pending_ = false;
            lock.unlock();
            job();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::function<void()> job_;
    std::atomic<bool> pending_{false};  // a job or the stop is waiting
    bool sleeping_ = false;             // in wake_.wait
    bool stop_ = false;
    std::thread thread_;
};

TQtDriver::TQtDriver(QMdiArea* mdi, QWidget* mainWindow, QObject* parent)
    : QObject(parent), mdi_(mdi), main_(mainWindow) {
    InstallFontSubstitutes();
    UseIconTheme();
    if (QScreen* s = QGuiApplication::primaryScreen())
        scale_ = s->logicalDotsPerInch() / 96.0;
    if (scale_ <= 0)
        scale_ = 1.0;
    qApp->installEventFilter(this);
    if (mdi_) {
        connect(mdi_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* w) {
            if (TFormView* v = ViewOfObject(w))
                ActivatedByUser(v->Form());
        });
    }
}

TQtDriver::~TQtDriver() {
    qApp->removeEventFilter(this);
    if (cursorOverridden_)
        QApplication::restoreOverrideCursor();
    views_.clear();
}

int TQtDriver::Scaled(int pixels) const {
    return qRound(pixels * scale_);
}

TFormView* TQtDriver::ViewFor(const TForm* form) const {
    auto it = views_.find(form);
    return it == views_.end() ? nullptr : it->second.get();
}

TFormView* TQtDriver::EnsureView(TForm* form, bool modal) {
    if (TFormView* v = ViewFor(form)) {
        // A form shown before as a child window and now modal needs a dialog.
        if (!modal || v->IsDialog())
            return v;
        DropView(form);
    }
    auto view = std::make_unique<TFormView>(*this, form, modal);
    TFormView* v = view.get();
    views_[form] = std::move(view);
    v->AddTree(form);
    v->SyncNames();
    v->RebuildMenu();
    v->PlaceWindow();
    return v;
}

void TQtDriver::DropView(TForm* form) {
    auto it = views_.find(form);
    if (it == views_.end())
        return;
    std::unique_ptr<TFormView> view = std::move(it->second);
    views_.erase(it);
    view.reset();
}

TFormView* TQtDriver::ViewOfObject(const QObject* object) const {
    for (const QObject* o = object; o; o = o->parent()) {
        for (const auto& [form, view] : views_)
            if (view->Window() == o)
                return view.get();
        // A window of its own over a form (a message box, a menu that
        // popped up from the form's bar) is no part of it: Qt serves it.
        if (auto* w = qobject_cast<const QWidget*>(o); w && w->isWindow())
            return nullptr;
    }
    return nullptr;
}

QWidget* TQtDriver::WidgetFor(const TComponent* component) const {
    for (const auto& [form, view] : views_)
        if (QWidget* w = view->WidgetFor(component))
            return w;
    return nullptr;
}

QWidget* TQtDriver::WindowFor(const TForm* form) const {
    TFormView* v = ViewFor(form);
    return v ? v->Window() : nullptr;
}

TControl* TQtDriver::ControlFor(const QObject* object) const {
    TFormView* v = ViewOfObject(object);
    if (!v)
        return nullptr;
    for (const QObject* o = object; o; o = o->parent()) {
        if (auto* w = qobject_cast<const QWidget*>(o))
            if (TControl* c = v->ControlOf(w))
                return c;
        if (o == v->Window())
            break;
    }
    return nullptr;
}

bool TQtDriver::IsHostShortcut(const QKeyEvent* event) const {
    auto* window = qobject_cast<QMainWindow*>(main_.data());
    if (!window || !window->isEnabled())
        return false;
    const QKeySequence key(event->keyCombination());
    std::function<bool(const QList<QAction*>&)> any = [&](const QList<QAction*>& actions) {
        for (QAction* a : actions) {
            if (!a->isEnabled())
                continue;
            if (a->menu() ? any(a->menu()->actions()) : a->shortcuts().contains(key))
                return true;
        }
        return false;
    };
    auto* bar = qobject_cast<QMenuBar*>(window->menuWidget());
    return any(window->actions()) || (bar && any(bar->actions()));
}

QWidget* TQtDriver::BusyWidget() const {
    return busy_ && busy_->Kind() ? busy_.data() : nullptr;
}

// ---- Showing forms ----------------------------------------------------------

void TQtDriver::ShowForm(TForm* form) {
    TCount guard(programmatic_);
    TFormView* v = EnsureView(form, false);
    QWidget* w = v->Window();
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) {
        switch (form->WindowState()) {
            case TWindowState::wsMinimized:
                sub->showMinimized();
                break;
            case TWindowState::wsMaximized:
                sub->showMaximized();
                break;
            case TWindowState::wsNormal:
                sub->showNormal();
                break;
        }
        if (mdi_)
            mdi_->setActiveSubWindow(sub);
    } else {
        w->show();
        w->raise();
        w->activateWindow();
    }
    SyncFocus();
}

void TQtDriver::HideForm(TForm* form) {
    TFormView* v = ViewFor(form);
    if (!v || !v->Window())
        return;
    {
        TCount guard(programmatic_);
        v->Window()->hide();
    }
    // The area brings another child to the front; let the model know once
    // the current action is over.
    QTimer::singleShot(0, this, [this] { ReconcileActivation(); });
}

void TQtDriver::Beep() {
    QApplication::beep();
}

void TQtDriver::BringToFront(TForm* form) {
    TFormView* v = ViewFor(form);
    if (!v || !v->Window())
        return;
    TCount guard(programmatic_);
    if (auto* sub = qobject_cast<QMdiSubWindow*>(v->Window())) {
        if (sub->isMinimized())
            sub->showNormal();
        if (mdi_)
            mdi_->setActiveSubWindow(sub);
        sub->raise();
    } else {
        v->Window()->raise();
        v->Window()->activateWindow();
    }
    SyncFocus();
}

void TQtDriver::RunModal(TForm* form) {
    TFormView* v = nullptr;
    {
        TCount guard(programmatic_);
        v = EnsureView(form, true);
        auto* dialog = qobject_cast<QDialog*>(v->Window());
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->show();
        dialog->raise();
        dialog->activateWindow();
    }
    SyncFocus();
    if (form->ModalResult() != mrNone)
        return;
    QEventLoop loop;
    modal_.push_back({form, &loop});
    loop.exec(QEventLoop::DialogExec);
    for (auto it = modal_.begin(); it != modal_.end(); ++it)
        if (it->loop == &loop) {
            modal_.erase(it);
            break;
        }
}

void TQtDriver::ActivatedByUser(TForm* form) {
    if (programmatic_ > 0 || blocking_ > 0 || !form)
        return;
    if (Screen->ActiveForm() == form)
        return;
    Deliver([form] { form->Activate(); });
}

void TQtDriver::ReconcileActivation() {
    if (!mdi_)
        return;
    QMdiSubWindow* sub = mdi_->activeSubWindow();
    if (!sub || !sub->isVisible())
        return;
    if (TFormView* v = ViewOfObject(sub))
        ActivatedByUser(v->Form());
}

void TQtDriver::TakeWindowSize(TForm* form) {
    // A child window resized or maximised by the user: the form takes the
    // room, and its aligned controls follow.
    TFormView* v = ViewFor(form);
    if (!v || !v->IsMdiChild() || programmatic_ > 0 || blocking_ > 0)
        return;
    auto* sub = static_cast<QMdiSubWindow*>(v->Window());
    if (!sub || !sub->isVisible() || sub->isMinimized())
        return;
    const QSize room = sub->contentsRect().size();
    const int cw = qRound(room.width() / scale_);
    const int ch = qRound((room.height() - v->MenuHeight()) / scale_);
    if (cw <= 0 || ch <= 0 || (cw == form->ClientWidth() && ch == form->ClientHeight()))
        return;
    TCount guard(programmatic_);
    Deliver([form, cw, ch] {
        form->SetClientWidth(cw);
        form->SetClientHeight(ch);
    });
}

// ---- Model to widgets -------------------------------------------------------

void TQtDriver::Changed(TComponent* component, TChange what) {
    if (!component)
        return;
    if (what == TChange::Destroying) {
        if (auto* form = dynamic_cast<TForm*>(component); form && ViewFor(form)) {
            for (auto& m : modal_)
                if (m.form == form)
                    m.loop->quit();
            DropView(form);
            return;
        }
        for (auto& [f, view] : views_) view->Remove(component);
        return;
    }
    if (auto* form = dynamic_cast<TForm*>(component)) {
        if (TFormView* v = ViewFor(form))
            v->Sync(form, what);
        if (what == TChange::ModalResult && form->ModalResult() != mrNone)
            for (auto& m : modal_)
                if (m.form == form)
                    m.loop->quit();
        if (what == TChange::Focus)
            SyncFocus();
        return;
    }
    if (auto* control = dynamic_cast<TControl*>(component)) {
        TForm* form = control->ParentForm();
        TFormView* v = form ? ViewFor(form) : nullptr;
        if (what == TChange::Parent) {
            // Out of one form, perhaps into another.
            for (auto& [f, view] : views_)
                if (view.get() != v)
                    view->Remove(control);
            if (v) {
                if (v->WidgetFor(control))
                    v->SyncAll(control);
                else
                    v->AddTree(control);
                v->SyncNames();
            }
            return;
        }
        if (v)
            v->Sync(control, what);
        return;
    }
    // Menu items and other components that are not controls.
    for (auto& [f, view] : views_) view->Sync(component, what);
}

void TQtDriver::SyncFocus() {
    TForm* form = Screen->ActiveForm();
    TFormView* v = form ? ViewFor(form) : nullptr;
    if (!v || !v->Window() || !v->Window()->isVisible())
        return;
    QWidget* target = nullptr;
    if (TWinControl* c = form->ActiveControl())
        target = FocusTarget(v->WidgetFor(c));
    if (!target)
        target = v->Client();
    if (!target || QApplication::focusWidget() == target)
        return;
    // Right after a modal window closed, the form's window may not be the
    // active one yet; ask for it, and the focus lands once it is.
    if (!QApplication::activeModalWidget() && target->window() != QApplication::activeWindow())
        target->window()->activateWindow();
    // A user at the keyboard sees where the focus is: the styles draw the
    // focus mark of buttons (a radio button) only after a move by the keys.
    // The model moves the focus itself, so Qt is told here, also when the
    // focus comes back after a message box or a dialog.
    if (keyboardUser_)
        target->window()->setAttribute(Qt::WA_KeyboardFocusChange);
    target->setFocus(keyboardUser_ ? Qt::TabFocusReason : Qt::OtherFocusReason);
}

// ---- Input ------------------------------------------------------------------

bool TQtDriver::Deliver(const std::function<void()>& action) {
    if (blocking_ > 0)
        return false;
    bool ok;
    {
        TCount guard(delivering_);
        ok = Application->Dispatch(action);
    }
    // What the action's widgets left for later, before the focus moves.
    QCoreApplication::sendPostedEvents(nullptr, BeforePaintEvent());
    SyncFocus();
    return ok;
}

bool TQtDriver::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    if (t == QEvent::WindowStateChange && programmatic_ == 0 && blocking_ == 0) {
        // The user minimised, maximised or restored a window with its
        // buttons: the model's form takes the state.
        if (TFormView* v = ViewOfObject(watched); v && watched == v->Window()) {
            auto* w = static_cast<QWidget*>(watched);
            TWindowState state = w->isMinimized()   ? TWindowState::wsMinimized
                                 : w->isMaximized() ? TWindowState::wsMaximized
                                                    : TWindowState::wsNormal;
            TForm* form = v->Form();
            if (form->WindowState() != state) {
                TCount guard(programmatic_);
                // A window the user brings back from minimised is in front
                // again: its activation runs (the model runs it only then).
                const bool restored = form->WindowState() == TWindowState::wsMinimized;
                Deliver([form, state, restored] {
                    form->SetWindowState(state);
                    if (restored)
                        form->Activate();
                });
            }
            // The new size comes after the state; take it once it is there.
            QPointer<QWidget> alive = w;
            QTimer::singleShot(0, this, [this, alive, form] {
                if (alive && ViewFor(form))
                    TakeWindowSize(form);
            });
        }
        return false;
    }
    if (t == QEvent::Resize && programmatic_ == 0 && blocking_ == 0) {
        if (TFormView* v = ViewOfObject(watched); v && watched == v->Window() && v->IsMdiChild())
            TakeWindowSize(v->Form());
        return false;
    }
    if (t == QEvent::KeyPress)
        keyboardUser_ = true;
    else if (t == QEvent::MouseButtonPress)
        keyboardUser_ = false;
    const bool input = t == QEvent::KeyPress || t == QEvent::KeyRelease ||
                       t == QEvent::ShortcutOverride || t == QEvent::MouseButtonPress ||
                       t == QEvent::MouseButtonRelease || t == QEvent::MouseButtonDblClick ||
                       t == QEvent::Wheel || t == QEvent::Close;
    if (!input)
        return false;
    // While a blocking call runs, the user's input waits: the local loop
    // leaves it queued, and what still arrives here is dropped.
    if (blocking_ > 0 && t != QEvent::Close)
        return true;
    TFormView* v = ViewOfObject(watched);
    if (!v)
        return false;
    return HandleInput(*this, *v, watched, event);
}

// ---- Messages, busy animation, cursor, deferred work, blocking calls ----------

TModalResult TQtDriver::MessageBox(const std::string& text, const std::string& caption,
                                   TMsgDlgType kind, TMsgDlgButtons buttons,
                                   TModalResult defaultButton) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (kind) {
        case TMsgDlgType::mtWarning:
            icon = QMessageBox::Warning;
            break;
        case TMsgDlgType::mtError:
            icon = QMessageBox::Critical;
            break;
        case TMsgDlgType::mtInformation:
            icon = QMessageBox::Information;
            break;
        case TMsgDlgType::mtConfirmation:
            icon = QMessageBox::Question;
            break;
        case TMsgDlgType::mtCustom:
            break;
    }
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent)
        parent = main_;
    QMessageBox box(icon, caption.empty() ? QString::fromUtf8(KindTitle(kind)) : Q(caption),
                    Q(text), QMessageBox::NoButton, parent);
    box.setObjectName("orcevMessage");
    struct TBoxButton {
        TMsgDlgButtons flag;
        const char* text;
        QMessageBox::ButtonRole role;
        TModalResult result;
    };
    static const TBoxButton all[] = {
        {mbYes, "Sim", QMessageBox::YesRole, mrYes},
        {mbNo, "Não", QMessageBox::NoRole, mrNo},
        {mbOK, "OK", QMessageBox::AcceptRole, mrOk},
        {mbCancel, "Cancelar", QMessageBox::RejectRole, mrCancel},
        {mbAbort, "Anular", QMessageBox::DestructiveRole, mrAbort},
        {mbRetry, "Repetir", QMessageBox::AcceptRole, mrRetry},
        {mbIgnore, "Ignorar", QMessageBox::AcceptRole, mrIgnore},
    };
    if (buttons == 0)
        buttons = mbOK;
    std::vector<std::pair<QAbstractButton*, TModalResult>> made;
    QAbstractButton* escape = nullptr;
    for (const auto& b : all) {
        if (!(buttons & b.flag))
            continue;
        QAbstractButton* button = box.addButton(QString::fromUtf8(b.text), b.role);
        button->setObjectName(QString("orcevButton%1").arg(b.result));
        made.emplace_back(button, b.result);
        if (b.flag == mbCancel)
            escape = button;
    }
    // Escape answers Cancel, else No, else the only button there is.
    if (!escape)
        for (auto& [button, result] : made)
            if (result == mrNo)
                escape = button;
    if (!escape && made.size() == 1)
        escape = made.front().first;
    if (escape)
        box.setEscapeButton(escape);
    QAbstractButton* preferred = made.front().first;
    for (auto& [button, result] : made)
        if (result == defaultButton)
            preferred = button;
    box.setDefaultButton(qobject_cast<QPushButton*>(preferred));
    if (cursorOverridden_)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    box.exec();
    if (cursorOverridden_)
        QApplication::restoreOverrideCursor();
    SyncFocus();
    // A box closed without a button (its close box) answers as Escape does.
    QAbstractButton* pressed = box.clickedButton() ? box.clickedButton() : escape;
    for (auto& [button, result] : made)
        if (button == pressed)
            return result;
    return mrCancel;
}

void TQtDriver::ShowBusy(TForm* over, TBusyKind kind, const std::string& text) {
    QWidget* target = main_;
    if (over) {
        if (TFormView* v = ViewFor(over); v && v->IsDialog() && v->Window())
            target = v->Window();
    }
    if (!target) {
        // No main window: cover the active window, whatever it is.
        target = QApplication::activeWindow();
        if (!target)
            return;
    }
    if (!busy_ || busy_->parentWidget() != target) {
        if (busy_)
            busy_->deleteLater();
        busy_ = new TBusyOverlay(target);
    }
    busy_->Start(kind, Q(text));
}

void TQtDriver::HideBusy() {
    if (busy_)
        busy_->Stop();
}

void TQtDriver::SetCursor(TCursor cursor) {
    Qt::CursorShape shape = Qt::ArrowCursor;
    switch (cursor) {
        case TCursor::crDefault:
            if (cursorOverridden_)
                QApplication::restoreOverrideCursor();
            cursorOverridden_ = false;
            return;
        case TCursor::crHourGlass:
            shape = Qt::WaitCursor;
            break;
        case TCursor::crArrow:
            shape = Qt::ArrowCursor;
            break;
        case TCursor::crHSplit:
            shape = Qt::SplitHCursor;
            break;
        case TCursor::crVSplit:
            shape = Qt::SplitVCursor;
            break;
        case TCursor::crHandPoint:
            shape = Qt::PointingHandCursor;
            break;
    }
    if (cursorOverridden_)
        QApplication::changeOverrideCursor(shape);
    else
        QApplication::setOverrideCursor(shape);
    cursorOverridden_ = true;
}

void TQtDriver::PostDeferred() {
    if (deferredPosted_)
        return;
    deferredPosted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            deferredPosted_ = false;
            // Inside a dispatched action the outermost Dispatch runs them on
            // its way out.
            if (Application->DispatchDepth() == 0)
                Application->ProcessDeferred();
        },
        Qt::QueuedConnection);
}

// From any thread: a queued call is the one thread-safe way into the loop.
void TQtDriver::Wake() {
    QMetaObject::invokeMethod(
        this,
        [] {
            if (Application->DispatchDepth() == 0)
                Application->ProcessDeferred();
        },
        Qt::QueuedConnection);
}

void TQtDriver::RunBlocking(const std::function<void()>& work) {
    // A call that answers within this time leaves the window as it is: the
    // wait is shorter than a person can see, and the local loop's repaint
    // of the whole window would cost more than most calls themselves.
    constexpr auto kGrace = std::chrono::milliseconds(20);
    std::exception_ptr error;
    QEventLoop loop;
    TCount guard(blocking_);
    std::mutex mutex;
    std::condition_variable answered;
    std::atomic<bool> done{false};
    bool looping = false;
    // The worker only runs `work`; everything else stays on this thread. The
    // local loop paints and runs timers (the busy animation) but leaves the
    // user's input queued until the call is over.
    auto job = [&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard lock(mutex);
        done = true;
        answered.notify_one();
        if (looping)
            QMetaObject::invokeMethod(
                &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    };
    // A call made from a running call's local loop cannot wait for the
    // worker, which is busy with the outer one: it gets a thread of its own.
    std::thread nested;
    if (blocking_ > 1) {
        nested = std::thread(job);
    } else {
        if (!worker_)
            worker_ = std::make_unique<TBlockingWorker>();
        worker_->Run(job);
    }
    // While the server answers, the window paints what changed before the
    // call (a row moved to, a list loaded): the wait hides the painting,
    // and the steps before it (a grid following its current row, which a
    // user action leaves until here, and reading the texts it will show).
    // Only those steps and the paints run here; input, timers and queued
    // calls wait as before.
    QCoreApplication::sendPostedEvents(nullptr, BeforePaintEvent());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    if (!PollFor([&] { return done.load(std::memory_order_acquire); }, kCallerWait)) {
        std::unique_lock lock(mutex);
        looping = !answered.wait_for(lock, kGrace - kCallerWait, [&] { return done.load(); });
    }
    if (looping)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    {
        // The loop may also have been ended from outside.
        std::unique_lock lock(mutex);
        answered.wait(lock, [&] { return done.load(); });
    }
    if (nested.joinable())
        nested.join();
    if (error)
        std::rethrow_exception(error);
}

}  // namespace orcev
