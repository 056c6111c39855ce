/*
 * Runs the life of a form: showing, activation, modal loops, closing, focus moves and the routing
 * of keys and clicks. The screen object holds the list of forms and the active one, which
 * activation, hiding and destruction keep in step. Showing a form clears focusEntered_, so the
 * activation that follows puts the focus on a control; later moves go through FocusControl, which
 * runs the exit and enter handlers. Handlers may start another move, close the form or throw, so
 * state is set before they are called or checked again afterwards.
 */
#include "forms/forms.h"

#include <algorithm>

#include "forms/menus.h"
#include "forms/stdctrls.h"
#include "forms/uidriver.h"

namespace orcev {

namespace {

// Searches depth first in control order, and the first match wins. A hidden or disabled button is
// passed over, so a later usable one can still answer the key.
TButton* FindDialogButton(const TWinControl* parent, bool isDefault) {
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (auto* b = dynamic_cast<TButton*>(c)) {
            if ((isDefault ? b->Default() : b->Cancel()) && b->Showing() && b->EffectiveEnabled()) {
                return b;
            }
        } else if (auto* w = dynamic_cast<TWinControl*>(c)) {
            if (TButton* found = FindDialogButton(w, isDefault)) {
                return found;
            }
        }
    }
    return nullptr;
}

// Lists each container before its own children, which makes the result one flat tab order for the
// whole form.
void CollectTabOrder(const TWinControl* parent, std::vector<TWinControl*>& out) {
    for (TWinControl* w : parent->TabList()) {
        out.push_back(w);
        CollectTabOrder(w, out);
    }
}

}  // namespace

TForm::TForm(TComponent* owner) : TWinControl(owner) {
    SetVisible(false);
    SetBounds(0, 0, 400, 300);
    Screen->forms_.push_back(this);
}

TForm::~TForm() {
    BeginDestroy();
    // An exception must not leave a destructor, so one thrown by the handler is shown instead and
    // the cleanup below still runs.
    if (OnDestroy) {
        try {
            OnDestroy(this);
        } catch (...) {
            Application->ShowException(std::current_exception());
        }
    }
    // The menu may outlive the form, so its back pointer is cleared here.
    if (menu_) {
        menu_->form_ = nullptr;
        menu_ = nullptr;
    }
    activeControl_ = nullptr;
    // ShowModal looks a form up in this list to learn whether it still exists, so a destroyed form
    // has to be gone from it.
    auto& forms = Screen->forms_;
    forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
    if (Screen->active_ == this) {
        Screen->active_ = nullptr;
    }
    Application->FormDestroyed(this);
}

void TForm::SetFormStyle(TFormStyle style) {
    SetProperty(formStyle_, style, TChange::Style);
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
    if (!SetProperty(borderStyle_, style, TChange::Style)) {
        return;
    }
    // The frame size depends on the border style, so the client area has changed and the aligned
    // controls need a new layout.
    AlignControls();
}

void TForm::SetWindowState(TWindowState state) {
    if (state == windowState_) {
        return;
    }
    windowState_ = state;
    // Lets Activate run once more for a form that is still the active one when it comes back from
    // being minimized; otherwise it would return early there.
    if (state == TWindowState::wsMinimized) {
        restoreActivates_ = true;
    }
    NotifyChanged(TChange::WindowState);
}

int TForm::FrameWidth() const {
    return borderStyle_ == TFormBorderStyle::bsNone ? 0 : 16;
}

int TForm::FrameHeight() const {
    int h = borderStyle_ == TFormBorderStyle::bsNone ? 0 : 39;
    // With a border and a menu the frame takes 39 + 20 = 59 pixels of height.
    return h + (menu_ ? 20 : 0);
}

TRect TForm::ClientRect() const {
    return {0, 0, std::max(0, ClientWidth()), std::max(0, ClientHeight())};
}

void TForm::SetMenu(TMainMenu* menu) {
    if (menu == menu_) {
        return;
    }
    // Read before menu_ changes, because FrameHeight depends on it. A bordered form with a client
    // height of 261 goes from 300 to 261 + 59 = 320 when it gets its first menu.
    int cw = ClientWidth(), ch = ClientHeight();
    if (menu_) {
        menu_->form_ = nullptr;
    }
    menu_ = menu;
    if (menu_) {
        menu_->form_ = this;
    }
    // The client area keeps its size; the window grows by the menu bar.
    SetBounds(Left(), Top(), cw + FrameWidth(), ch + FrameHeight());
    NotifyChanged(TChange::Items);
}

void TForm::DoCreate() {
    if (OnCreate) {
        OnCreate(this);
    }
}

// ---- Showing and closing ----------------------------------------------------

// Modal forms running now, nested.
int TForm::modalDepth_ = 0;

void TForm::Show() {
    if (modal_) {
        return;
    }
    // OnShow runs while the form is still hidden, so it can prepare the controls and choose the
    // active one. A form already visible is only brought forward, without OnShow.
    if (!Visible()) {
        if (OnShow) {
            OnShow(this);
        }
        focusEntered_ = false;
        SetVisible(true);
        if (TUIDriver* d = Application->Driver()) {
            d->ShowForm(this);
        }
    }
    BringToFront();
}

void TForm::Hide() {
    if (!Visible()) {
        return;
    }
    SetVisible(false);
    // The next Show starts the focus afresh, with the enter handlers run again.
    focusEntered_ = false;
    if (TUIDriver* d = Application->Driver()) {
        d->HideForm(this);
    }
    if (Screen->active_ == this) {
        Screen->active_ = nullptr;
    }
    if (OnHide) {
        OnHide(this);
    }
}

void TForm::BringToFront() {
    if (!Visible()) {
        return;
    }
    if (TUIDriver* d = Application->Driver()) {
        d->BringToFront(this);
    }
    Activate();
}

bool TForm::Active() const {
    return Screen->active_ == this;
}

void TForm::Activate() {
    if (!Visible()) {
        return;
    }
    // Activating the active form again does nothing, except for the first time after it was
    // minimized and restored.
    if (Screen->active_ == this &&
        (!restoreActivates_ || windowState_ == TWindowState::wsMinimized)) {
        return;
    }
    // While modal forms run, only the innermost one can be activated: a
    // window under it that the presentation brings forward (when a picker
    // over a dialog closes, say) is not being come back to by the user.
    if (modalDepth_ > 0 && modalLevel_ != modalDepth_) {
        return;
    }
    if (windowState_ != TWindowState::wsMinimized) {
        restoreActivates_ = false;
    }
    // The new form is already the active one when both handlers run, so Active answers true inside
    // OnActivate.
    TForm* prev = Screen->active_;
    Screen->active_ = this;
    if (prev && prev->OnDeactivate) {
        prev->OnDeactivate(prev);
    }
    if (OnActivate) {
        OnActivate(this);
    }
    // Either handler may have activated another form; the focus is entered only if this one is
    // still active.
    if (!focusEntered_ && Screen->active_ == this) {
        EnterFocus();
    } else if (activeControl_) {
        NotifyChanged(TChange::Focus);
    }
}

void TForm::EnterFocus() {
    TWinControl* target = activeControl_;
    // The remembered control may have been disabled or hidden since; the first usable tab stop
    // then takes its place.
    if (!target || !target->CanFocus()) {
        target = FindNextControl(nullptr, true);
    }
    if (target) {
        FocusControl(target);
    } else {
        // With nothing to focus the entry still counts as done, so later activations don't search
        // again.
        focusEntered_ = true;
        activeControl_ = nullptr;
        NotifyChanged(TChange::Focus);
    }
}

TModalResult TForm::ShowModal() {
    if (Visible() || modal_) {
        throw EInvalidOperation("Não é possível tornar modal uma janela visível");
    }
    TUIDriver* driver = Application->Driver();
    if (!driver) {
        throw EInvalidOperation("Não há interface para mostrar " + Name() + " como janela modal");
    }
    TForm* prev = Screen->active_;
    // Undoes the modal state on each way out of ShowModal, a throwing handler included. On the
    // normal way CloseModal has already hidden the form, so the hiding here serves the throw.
    struct Restore {
        TForm* form;
        TForm* prev;
        ~Restore() {
            form->modal_ = false;
            form->modalLevel_ = 0;
            --modalDepth_;
            if (form->Visible()) {
                form->SetVisible(false);
                form->focusEntered_ = false;
                if (TUIDriver* d = Application->Driver()) {
                    d->HideForm(form);
                }
            }
            // Back to the form that was active, without activation events:
            // coming back from a dialog is no new activation.
            auto& forms = Screen->forms_;
            // The earlier form may have been destroyed while the dialog ran, so the pointer is
            // only compared with the list until it is found there.
            bool alive = std::find(forms.begin(), forms.end(), prev) != forms.end();
            Screen->active_ = alive ? prev : nullptr;
            if (alive && prev) {
                prev->NotifyChanged(TChange::Focus);
            }
        }
    } restore{this, prev};

    // Set before OnShow, so a result that OnShow sets is kept: the loop below then skips the
    // driver and goes straight to closing.
    modalResult_ = mrNone;
    modal_ = true;
    modalLevel_ = ++modalDepth_;
    if (OnShow) {
        OnShow(this);
    }
    focusEntered_ = false;
    SetVisible(true);
    Activate();
    // CloseModal puts the result back to mrNone when a handler refuses, and the next round runs
    // the driver again with the form still on screen.
    for (;;) {
        if (modalResult_ == mrNone) {
            driver->RunModal(this);
        }
        if (modalResult_ == mrNone) {
            modalResult_ = mrCancel;  // the loop ended without a result
        }
        if (CloseModal()) {
            break;
        }
    }
    return modalResult_;
}

bool TForm::CloseModal() {
    bool canClose = true;
    if (OnCloseQuery) {
        OnCloseQuery(this, canClose);
    }
    if (!canClose) {
        modalResult_ = mrNone;
        return false;
    }
    TCloseAction action = TCloseAction::caHide;
    if (OnClose) {
        OnClose(this, action);
    }
    // Only caNone keeps a modal form open; caMinimize hides it just as caHide does.
    if (action == TCloseAction::caNone) {
        modalResult_ = mrNone;
        return false;
    }
    SetVisible(false);
    focusEntered_ = false;
    if (TUIDriver* d = Application->Driver()) {
        d->HideForm(this);
    }
    if (OnHide) {
        OnHide(this);
    }
    // ShowModal still reads modalResult_ after this returns, so the form has to outlive the call;
    // it is queued for release, not deleted here.
    if (action == TCloseAction::caFree) {
        Release();
    }
    return true;
}

void TForm::SetModalResult(TModalResult result) {
    SetProperty(modalResult_, result, TChange::ModalResult);
}

void TForm::Close() {
    // A modal form only gets a result here; OnCloseQuery and OnClose run later, in CloseModal,
    // when the driver's loop has ended. A result already set is kept.
    if (modal_) {
        if (modalResult_ == mrNone) {
            SetModalResult(mrCancel);
        }
        return;
    }
    bool canClose = true;
    if (OnCloseQuery) {
        OnCloseQuery(this, canClose);
    }
    if (!canClose) {
        return;
    }
    TCloseAction action =
        formStyle_ == TFormStyle::fsMDIChild ? TCloseAction::caMinimize : TCloseAction::caHide;
    if (OnClose) {
        OnClose(this, action);
    }
    switch (action) {
        case TCloseAction::caNone:
            break;
        case TCloseAction::caHide:
            Hide();
            break;
        case TCloseAction::caMinimize:
            SetWindowState(TWindowState::wsMinimized);
            break;
        case TCloseAction::caFree:
            Hide();
            Release();
            break;
    }
}

void TForm::Release() {
    Application->QueueRelease(this);
}

// ---- Focus ------------------------------------------------------------------

void TForm::SetActiveControl(TWinControl* control) {
    // Once the focus is in the form, a change is a real move with its handlers. Before that, or
    // with null, the control is only recorded and no handler runs.
    if (Visible() && focusEntered_ && control) {
        FocusControl(control);
        return;
    }
    if (control && control->ParentForm() != this) {
        throw EInvalidOperation("O controle " + control->Name() + " não está no formulário " +
                                Name());
    }
    activeControl_ = control;
    NotifyChanged(TChange::Focus);
}

// Answers whether the target holds the focus at the end, which can be false when a handler moved
// it elsewhere. Exit handlers run first, while activeControl_ is still the old control, so a throw
// from one leaves the focus where it was.
bool TForm::FocusControl(TWinControl* target) {
    if (!target || target->ParentForm() != this) {
        throw EInvalidOperation("Não é possível dar o foco a um controle de outro formulário");
    }
    if (!Visible()) {
        // Not on screen yet: the control takes the focus at the activation.
        activeControl_ = target;
        NotifyChanged(TChange::Focus);
        return true;
    }
    if (!target->CanFocus()) {
        throw EInvalidOperation(
            "Não é possível dar o foco a uma janela desabilitada ou invisível (" + target->Name() +
            ")");
    }
    if (!focusEntered_) {
        // The first focus since the form was shown: nothing is left.
        focusEntered_ = true;
        // Also keeps the test below from returning early when the target is the remembered
        // control, which would skip its DoEnter.
        activeControl_ = nullptr;
    }
    if (target == activeControl_) {
        return true;
    }
    TWinControl* old = activeControl_;
    // A handler may ask for another move while one runs; a control whose
    // exit already ran in the outer move does not run it again.
    struct Depth {
        TForm* f;
        explicit Depth(TForm* form) : f(form) { ++f->focusDepth_; }
        ~Depth() {
            // Only the outermost move forgets the exits, on a throw too.
            if (--f->focusDepth_ == 0)
                f->exited_.clear();
        }
    } depth(this);
    if (old) {
        // Climbs from the old control up to the first container that also holds the target. Moving
        // from an edit in panel A to one in panel B exits the edit, then A; between two edits of
        // A, the panel is not left.
        std::vector<TWinControl*> leaving;
        for (TWinControl* c = old; c && c != this && !c->ContainsControl(target); c = c->Parent()) {
            if (std::find(exited_.begin(), exited_.end(), c) == exited_.end()) {
                leaving.push_back(c);
            }
        }
        int moves = focusMoves_;
        for (TWinControl* c : leaving) {
            // Noted before the call, so a move started inside DoExit doesn't exit the same control
            // again.
            exited_.push_back(c);
            c->DoExit();
            if (focusMoves_ != moves) {
                // A handler moved the focus itself; that move stands.
                return activeControl_ == target;
            }
        }
    }
    std::vector<TWinControl*> entering;
    for (TWinControl* c = target; c && c != this && !(old && c->ContainsControl(old));
         c = c->Parent()) {
        entering.push_back(c);
    }
    activeControl_ = target;
    ++focusMoves_;
    NotifyChanged(TChange::Focus);
    // Taken after this move's own increment, so a difference means that a DoEnter handler moved
    // the focus and the inner controls must not be entered.
    int moves = focusMoves_;
    // The list was gathered from the target outwards; reversed, the outer container is entered
    // before what it holds.
    for (auto it = entering.rbegin(); it != entering.rend(); ++it) {
        (*it)->DoEnter();
        if (focusMoves_ != moves) {
            break;
        }
    }
    return activeControl_ == target;
}

TWinControl* TForm::FindNextControl(TWinControl* from, bool forward) const {
    std::vector<TWinControl*> list;
    CollectTabOrder(this, list);
    if (list.empty()) {
        return nullptr;
    }
    if (!forward) {
        std::reverse(list.begin(), list.end());
    }
    auto start = std::find(list.begin(), list.end(), from);
    size_t n = list.size();
    // The search starts after `from` and wraps: in a list of 5 with `from` at 4, first is 5 and
    // the first look is at 5 % 5 = 0. A null or unlisted `from` starts at the first entry, which
    // is the last control when going backward.
    size_t first = start == list.end() ? 0 : static_cast<size_t>(start - list.begin()) + 1;
    for (size_t i = 0; i < n; ++i) {
        TWinControl* w = list[(first + i) % n];
        if (w != from && w->TabStop() && w->CanFocus()) {
            return w;
        }
    }
    return nullptr;
}

void TForm::SelectNext(bool forward) {
    TWinControl* next = FindNextControl(activeControl_, forward);
    if (next) {
        FocusControl(next);
    }
}

namespace {

// Labels under `root` that name `gone` or a control inside it forget it.
void ForgetFocusControl(TWinControl* root, TControl* gone) {
    auto* box = dynamic_cast<TWinControl*>(gone);
    for (int i = 0; i < root->ControlCount(); ++i) {
        TControl* c = root->Controls(i);
        if (auto* l = dynamic_cast<TLabel*>(c)) {
            TWinControl* named = l->FocusControl();
            if (named && (named == gone || (box && box->ContainsControl(named)))) {
                l->SetFocusControl(nullptr);
            }
        } else if (auto* w = dynamic_cast<TWinControl*>(c)) {
            ForgetFocusControl(w, gone);
        }
    }
}

}  // namespace

void TForm::ControlRemoving(TControl* c) {
    if (!Destroying()) {
        ForgetFocusControl(this, c);
    }
    if (!activeControl_) {
        return;
    }
    // A control that is going away loses the focus without its exit handlers; the pointer to it,
    // or to something inside it, must not stay behind.
    bool inside = c == activeControl_;
    if (auto* w = dynamic_cast<TWinControl*>(c)) {
        inside = inside || w->ContainsControl(activeControl_);
    }
    if (inside) {
        activeControl_ = nullptr;
        NotifyChanged(TChange::Focus);
    }
}

std::string TForm::FocusPath() const {
    std::vector<const TControl*> chain;
    // Gathered from the inside out and written in reverse, giving a path such as Form>Panel>Edit;
    // without a focused control it is the form's name alone.
    for (const TControl* c = activeControl_; c && c != this; c = c->Parent()) {
        chain.push_back(c);
    }
    std::string out = Name();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        out += ">" + (*it)->Name();
    }
    return out;
}

// ---- Input --------------------------------------------------------------------

bool TForm::IsShortCut(TShortCut shortCut) {
    if (!menu_ || shortCut == 0) {
        return false;
    }
    TMenuItem* item = menu_->FindShortCut(shortCut);
    if (!item) {
        return false;
    }
    // The key counts as used once an item is found, whatever its click does.
    item->Click();
    return true;
}

void TForm::KeyDown(uint16_t key, TShiftState shift) {
    // Menu shortcuts come first, then the form's preview, the control's OnKeyDown, its own
    // handling, and last Tab, Enter and Escape. A handler ends the chain by setting the key to 0.
    if (IsShortCut(ShortCut(key, shift))) {
        return;
    }
    if (keyPreview_ && OnKeyDown) {
        OnKeyDown(this, key, shift);
        if (key == 0) {
            return;
        }
    }
    TWinControl* c = activeControl_;
    if (c && c->CanFocus()) {
        // A copy, so a control's handler that changes the key to another nonzero one affects only
        // that control's handling; the dialog keys below still look at `key`.
        uint16_t k = key;
        if (c->OnKeyDown) {
            c->OnKeyDown(c, k, shift);
        }
        if (k == 0) {
            return;
        }
        if (c->HandleKeyDown(k, shift)) {
            return;
        }
    }
    if (key == VK_TAB && !(shift & ssAlt)) {
        // Ctrl+Tab too: it leaves a control that keeps Tab for itself (a
        // grid that moves between its cells).
        SelectNext(!(shift & ssShift));
    } else if ((key == VK_RETURN || key == VK_ESCAPE) && shift == ssNone) {
        // Enter clicks the default button, Escape the cancel button.
        if (TButton* b = FindDialogButton(this, key == VK_RETURN)) {
            b->Click();
        }
    }
}

void TForm::KeyPress(char32_t key) {
    TWinControl* c = activeControl_;
    if (!c || !c->CanFocus()) {
        return;
    }
    if (c->OnKeyPress) {
        // Read before the handler, which may set the key to 0. Control characters such as
        // Backspace (8) are below 32 and can be swallowed without a beep.
        const bool typed = key >= 32;
        c->OnKeyPress(c, key);
        // What the user typed is not dropped without a sign.
        if (typed && key == 0) {
            Application->Beep();
        }
    }
    if (key == 0) {
        return;
    }
    c->HandleKeyPress(key);
}

void TForm::ClickControl(TControl* control) {
    if (!control || control->ParentForm() != this || !control->Showing() ||
        !control->EffectiveEnabled()) {
        return;
    }
    // The focus moves before the click, so the exit handlers of the control being left have run by
    // then. If the focus ends up elsewhere, or an exit handler throws, the click doesn't happen.
    if (auto* w = dynamic_cast<TWinControl*>(control); w && w->CanFocus()) {
        if (!FocusControl(w)) {
            return;
        }
    }
    control->UserClick();
}

void TForm::DblClickControl(TControl* control) {
    if (!control || control->ParentForm() != this || !control->Showing() ||
        !control->EffectiveEnabled()) {
        return;
    }
    if (control->OnDblClick) {
        control->OnDblClick(control);
    }
}

}  // namespace orcev
