#include "forms/application.h"

#include <algorithm>

#include "forms/forms.h"
#include "forms/uidriver.h"
#include "rtl/utf8.h"

namespace orcev {

namespace {
TApplication theApplication;
TScreen theScreen;
}  // namespace

TApplication* const Application = &theApplication;
TScreen* const Screen = &theScreen;

bool TApplication::Dispatch(const std::function<void()>& action) {
    // Restores the depth and the outer action's number however the block is left. If action 5
    // dispatches action 6, action_ reads 6 inside and 5 again afterwards.
    struct Depth {
        int& d;
        uint64_t& action;
        uint64_t outer;
        Depth(int& depth, uint64_t& current, uint64_t next)
            : d(depth), action(current), outer(current) {
            ++d;
            action = next;
        }
        ~Depth() {
            --d;
            action = outer;
        }
    };
    bool ok = false;
    {
        Depth guard(depth_, action_, ++lastAction_);
        try {
            action();
            ok = true;
        } catch (...) {
            // Still inside the guard, so no queued form is deleted while the message is up.
            ShowException(std::current_exception());
        }
    }
    // Tested after the guard's scope has closed; inside it the depth would be at least 1 and
    // nothing would be deleted.
    if (depth_ == 0) {
        ProcessDeferred();
    }
    return ok;
}

void TApplication::ShowException(std::exception_ptr e) {
    std::string text;
    try {
        std::rethrow_exception(e);
    } catch (const EAbort&) {
        return;
    } catch (const Exception& ex) {
        if (ex.AlreadyTold())
            return;
        text = ex.what();
    } catch (const std::exception& ex) {
        text = ex.what();
    } catch (...) {
        text = "Erro inesperado.";
    }
    try {
        MessageBox(text, title_, TMsgDlgType::mtError, mbOK);
    } catch (...) {
        // A driver that cannot show the error has nothing better to offer;
        // the guarded entry must not let anything escape.
    }
}

TModalResult TApplication::MessageBox(const std::string& text, const std::string& caption,
                                      TMsgDlgType kind, TMsgDlgButtons buttons,
                                      TModalResult defaultButton) {
    if (!driver_) {
        return mrCancel;
    }
    return driver_->MessageBox(text, caption, kind, buttons, defaultButton);
}

void TApplication::ShowBusy(TForm* over, TBusyKind kind, const std::string& text) {
    // A flag, not a count: one HideBusy ends any number of ShowBusy calls.
    busy_ = true;
    if (driver_) {
        driver_->ShowBusy(over ? over : mainForm_, kind, text);
    }
}

void TApplication::HideBusy() {
    busy_ = false;
    if (driver_) {
        driver_->HideBusy();
    }
}

void TApplication::RunBlocking(const std::function<void()>& work) {
    if (driver_) {
        driver_->RunBlocking(work);
    } else {
        work();
    }
}

void TApplication::RunCreate(TForm* form) {
    try {
        form->DoCreate();
    } catch (...) {
        // On failure the form is gone when the exception reaches the caller, whose pointer must
        // not be used again.
        delete form;
        throw;
    }
}

void TApplication::QueueRelease(TForm* form) {
    // A form is listed once, however often its release is asked for, so it is not deleted twice.
    if (std::find(releases_.begin(), releases_.end(), form) == releases_.end()) {
        releases_.push_back(form);
    }
    if (driver_) {
        driver_->PostDeferred();
    }
}

bool TApplication::ReleasePending(const TForm* form) const {
    return std::find(releases_.begin(), releases_.end(), form) != releases_.end();
}

void TApplication::Post(std::function<void()> work) {
    std::lock_guard lock(postedMutex_);
    posted_.push_back(std::move(work));
    if (driver_)
        driver_->Wake();
}

void TApplication::ProcessDeferred() {
    if (depth_ > 0) {
        return;  // the outermost Dispatch runs it on its way out
    }
    while (!releases_.empty()) {
        TForm* f = releases_.front();
        releases_.erase(releases_.begin());
        delete f;
    }
    std::vector<std::function<void()>> work;
    {
        std::lock_guard lock(postedMutex_);
        work.swap(posted_);
    }
    // Each as an action of its own, whose end runs what it deferred.
    for (auto& w : work) Dispatch(w);
}

// Drops every pointer held here to a form that is going, so that ProcessDeferred does not delete
// it again and ShowBusy does not fall back on a dead main form.
void TApplication::FormDestroyed(TForm* form) {
    releases_.erase(std::remove(releases_.begin(), releases_.end(), form), releases_.end());
    if (mainForm_ == form) {
        mainForm_ = nullptr;
    }
}

TForm* TScreen::FindForm(const std::string& name) const {
    for (TForm* f : forms_) {
        if (SameText(f->Name(), name)) {
            return f;
        }
    }
    return nullptr;
}

void TApplication::Beep() {
    if (driver_) {
        driver_->Beep();
    }
}

void TScreen::SetCursor(TCursor cursor) {
    // Kept even without a driver.
    cursor_ = cursor;
    if (TUIDriver* d = Application->Driver()) {
        d->SetCursor(cursor);
    }
}

}  // namespace orcev
