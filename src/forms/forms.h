#pragma once

#include <functional>
#include <string>
#include <vector>

#include "forms/application.h"
#include "forms/controls.h"

namespace orcev {

class TMainMenu;
class TMenuItem;

enum class TFormStyle { fsNormal, fsMDIChild };
enum class TFormBorderStyle { bsSizeable, bsDialog, bsSingle, bsNone };
enum class TWindowState { wsNormal, wsMinimized, wsMaximized };
enum class TPosition { poDesigned, poScreenCenter, poMainFormCenter };
enum class TCloseAction { caNone, caHide, caFree, caMinimize };

using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;
using TCloseQueryEvent = std::function<void(TObject* sender, bool& canClose)>;

// A window: a child of the host's multiple-document area (fsMDIChild) or a
// window of its own, shown modally as a dialog. The form owns the controls
// created with it as owner and holds the focus among them.
//
// A form class declares its controls as members, creates them in its
// constructor with the form as owner, and binds each handler once there:
//     btnOk = new TButton(this); btnOk->SetName("btnOk"); btnOk->SetParent(this);
//     btnOk->OnClick = [this](TObject* s) { btnOkClick(s); };
// and is created through Application->CreateForm<TfrmX>(...), which runs
// OnCreate once the constructor has finished.
class TForm : public TWinControl {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;

    // ---- Window -----------------------------------------------------------
    TFormStyle FormStyle() const { return formStyle_; }
    void SetFormStyle(TFormStyle style);
    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle style);
    TPosition Position() const { return position_; }
    void SetPosition(TPosition position) { position_ = position; }
    TWindowState WindowState() const { return windowState_; }
    void SetWindowState(TWindowState state);

    // Width and Height are the outer size; the client size leaves out the
    // frame (FrameWidth, FrameHeight: borders, caption and menu bar).
    int ClientWidth() const { return Width() - FrameWidth(); }
    int ClientHeight() const { return Height() - FrameHeight(); }
    void SetClientWidth(int w) { SetWidth(w + FrameWidth()); }
    void SetClientHeight(int h) { SetHeight(h + FrameHeight()); }
    int FrameWidth() const;
    int FrameHeight() const;
    TRect ClientRect() const override;

    bool Showing() const override { return Visible(); }
    bool AcceptsFocus() const override { return false; }

    TMainMenu* Menu() const { return menu_; }
    void SetMenu(TMainMenu* menu);

    // ---- Life -------------------------------------------------------------
    // Runs OnCreate; Application->CreateForm calls it once after the
    // constructor. Derived forms may override and call the base.
    virtual void DoCreate();

    // Shows the form (OnShow, the driver, then the activation).
    void Show();
    // Hides it (the driver, then OnHide).
    void Hide();
    // Shows the form modally through the driver's nested loop and returns
    // its modal result once it has closed. Setting ModalResult, or Close(),
    // ends the loop; the close then runs (OnCloseQuery, OnClose with caHide
    // by default; caNone keeps the form open and the loop goes on).
    TModalResult ShowModal();
    bool Modal() const { return modal_; }
    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult result);

    // Closes the form: a modal form ends its loop with mrCancel unless a
    // result is set; any other runs OnCloseQuery and OnClose with the close
    // action (caMinimize for an MDI child, caHide otherwise) and acts on
    // it: caHide hides, caMinimize minimises, caFree releases.
    void Close();
    // Destroys the form once control is back in the event loop: every
    // handler on the stack finishes first, and the caller of ShowModal can
    // still read ModalResult.
    void Release();
    void BringToFront();

    // Makes the form the active one: OnActivate, then the focus returns to
    // its active control. The first activation after showing runs the enter
    // events of that control and its containers; later ones do not. Nothing
    // happens for the form that is already active, unless it was minimised
    // since its last activation and is no longer: a restored window brought
    // to the front (BringToFront, Show) runs its activation again. While
    // modal forms run, nothing happens for any form but the innermost.
    void Activate();
    bool Active() const;

    // ---- Focus ------------------------------------------------------------
    // The control that has the focus on this form, or had it last.
    TWinControl* ActiveControl() const { return activeControl_; }
    // Before the form is shown: the control that will take the focus. Once
    // shown, the same as FocusControl.
    void SetActiveControl(TWinControl* control);
    // A focus move request. Leaving runs the exit events of the control and
    // of every container being left, innermost first; entering runs the
    // enter events outermost first, with the new control already counted as
    // focused. An exit handler that throws keeps the focus where it was and
    // the exception goes on; so does a handler that moved the focus itself.
    // Answers whether the focus is now on `control`.
    bool FocusControl(TWinControl* control);
    // The next control in tab order that can take the focus and is a tab
    // stop (going back with forward false), wrapping round; null when none.
    TWinControl* FindNextControl(TWinControl* from, bool forward) const;
    // Tab (forward) and Shift+Tab: a focus request on FindNextControl.
    void SelectNext(bool forward);

    // ---- Input (through Application->Dispatch) -----------------------------
    // A key going down: the main menu's shortcuts first, then the focused
    // control's OnKeyDown and its own handling, then Tab and Shift+Tab
    // (with Ctrl too, which a grid that moves between its cells passes on),
    // Enter (the default button) and Escape (the cancel button).
    void KeyDown(uint16_t key, TShiftState shift);
    // A printable character typed into the focused control: its OnKeyPress
    // first (which may swallow it), then the control's own handling.
    void KeyPress(char32_t key);
    // A mouse click: a control that can take the focus gets it first (a
    // refused move ends the click there), then the control's UserClick.
    // Disabled or hidden controls ignore the click.
    void ClickControl(TControl* control);
    // The second click of a double click: OnDblClick of the control, when it
    // is enabled and showing (the first click came through ClickControl).
    void DblClickControl(TControl* control);
    // Runs the enabled menu item with that shortcut; false when none.
    bool IsShortCut(TShortCut shortCut);
    // With KeyPreview on, the form's own OnKeyDown sees every key before
    // the focused control (after the menu's shortcuts); a key it sets to 0
    // goes no further.
    bool KeyPreview() const { return keyPreview_; }
    void SetKeyPreview(bool on) { keyPreview_ = on; }

    // ---- Events -----------------------------------------------------------
    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TCloseQueryEvent OnCloseQuery;
    TCloseEvent OnClose;
    TNotifyEvent OnDestroy;

    // The focus chain of the form as a text, for tests: "Form>panel>edit".
    std::string FocusPath() const;

private:
    friend class TControl;
    void ControlRemoving(TControl* c);
    bool CloseModal();
    void EnterFocus();

    TFormStyle formStyle_ = TFormStyle::fsNormal;
    TFormBorderStyle borderStyle_ = TFormBorderStyle::bsSizeable;
    TPosition position_ = TPosition::poDesigned;
    TWindowState windowState_ = TWindowState::wsNormal;
    TMainMenu* menu_ = nullptr;
    TWinControl* activeControl_ = nullptr;
    TModalResult modalResult_ = mrNone;
    bool modal_ = false;
    int modalLevel_ = 0;  // this form's place among the modal forms running, 1 outermost
    static int modalDepth_;
    bool keyPreview_ = false;
    bool focusEntered_ = false;         // the first activation since showing has run
    bool restoreActivates_ = false;     // minimised since the last activation
    int focusMoves_ = 0;                // counts focus changes, to see nested moves
    int focusDepth_ = 0;                // nested FocusControl calls in progress
    std::vector<TWinControl*> exited_;  // exits already run by the moves in progress
};

}  // namespace orcev
