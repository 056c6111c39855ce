#pragma once

// The UI driver: everything that needs a person. The forms runtime holds the
// whole state of every window; a driver shows it and brings the user's input
// back. Two implementations exist: the Qt presentation (qtui) and the
// scripted driver of the tests (tests/support/forms).
//
// Input. A driver delivers every user action through the application
// object's guarded entry, Application->Dispatch([&]{ ... }), and calls only
// the model's input operations inside it:
//   form->KeyDown(key, shift)      every key going down (shortcuts, Tab,
//                                  arrows, Enter, Escape, Backspace, Delete)
//   form->KeyPress(ch)             each printable character typed
//   form->FocusControl(control)    a click or another focus request; a move
//                                  that the model refuses leaves the focus
//                                  where Form->ActiveControl() says
//   form->ClickControl(control)    a mouse click on a button, radio, label
//   form->DblClickControl(control) the second click of a double click (a
//                                  grid: ClickCell first, then this)
//   item->Click()                  a menu item chosen with the mouse
//   form->Activate()               the user brought the window to the front
//   form->Close()                  the window's close box
//   grid->ClickCell(row, col)      a click on a grid cell (keys go through
//                                  form->KeyDown/KeyPress like any control)
//   grid->ClickEditButton()        the ellipsis button of the current cell
//   grid->SetEditSel(start, len)   a click or drag inside the grid's editor
//   grid->SetTopRow(row)           the grid scrolled (see dbgrids.h)
//   column->SetWidth(px)           a column resized
//   edit->SetSel(start, len)       a click or drag inside an edit
//   pageControl->SetActivePage(p)  a tab clicked
//   navigator->BtnClick(button)    a navigator button
//   splitter->MoveBy(pixels)       a splitter dragged
// Keys: KeyDown for every key (letters as their upper-case code, with the
// shift state), then KeyPress for the character it types, if any. The model
// edits text itself (caret, selection, masks, maximum length), so a widget
// shows the model's text and caret and never edits on its own.
//
// What to read: a form's caption, bounds, client size, style, window state,
// menu (TForm::Menu) and focused control (ActiveControl); a control's
// Parent, bounds, Visible/Showing, Enabled/EffectiveEnabled, Text (for a
// masked edit EditText), colours, font, hint; an edit's SelStart/SelLength;
// a grid's columns, RowCount, CurrentRow, CellText, SelectedIndex,
// EditorMode, EditText, EditSelStart/EditSelLength, EditButtonShown and
// options; a navigator's ButtonEnabled.
// The model changes its state and reports each change through Changed(),
// once per component and property; a driver updates the widget that shows
// the component and reads the new value from the model. Changed() may come
// for components that the driver has no widget for (not yet shown): ignore
// those, and build a form's widgets from its current state when ShowForm
// comes.
//
// Everything runs on the one user-interface thread, except the work handed
// to RunBlocking, which must not touch the model.

#include <functional>
#include <string>

#include "forms/types.h"

namespace orcev {

class TComponent;
class TForm;
class TSaveDialog;
struct TReport;

class TUIDriver {
public:
    virtual ~TUIDriver() = default;

    // Make the form visible (a child of the host's multiple-document area
    // for fsMDIChild, a window of its own otherwise). Runs after OnShow.
    virtual void ShowForm(TForm* form) = 0;
    virtual void HideForm(TForm* form) = 0;

    // Show the form as a modal window and deliver the user's input until
    // form->ModalResult() is not mrNone, then return without hiding it: the
    // model runs the form's close and then calls HideForm. The model has run
    // OnShow and the activation before this call.
    virtual void RunModal(TForm* form) = 0;

    // A modal message box; answers the button pressed as a modal result
    // (mrYes = 6, mrNo = 7, mrOk = 1, mrCancel = 2, ...). The button of
    // `defaultButton` has the focus first and Enter presses it; mrNone (or
    // a result of no button shown) makes the first button the default.
    virtual TModalResult MessageBox(const std::string& text, const std::string& caption,
                                    TMsgDlgType kind, TMsgDlgButtons buttons,
                                    TModalResult defaultButton) = 0;

    // The busy animation over `over` (the host's main form when it is null):
    // a captioned one shows `text`, a plain one none. One at a time; Show
    // replaces it.
    virtual void ShowBusy(TForm* over, TBusyKind kind, const std::string& text) = 0;
    virtual void HideBusy() = 0;

    virtual void SetCursor(TCursor cursor) = 0;
    virtual void BringToFront(TForm* form) = 0;

    // The sign that a key the user typed was refused (the system's bell).
    // The default gives none.
    virtual void Beep() {}

    // Arrange that Application->ProcessDeferred() runs once control is back
    // in the event loop (form releases).
    virtual void PostDeferred() = 0;
    // The same from any thread, for work that Application->Post handed over.
    // The default does nothing: the work waits for the next deferred run
    // (a driver with no event loop of its own, as the tests').
    virtual void Wake();

    // Run a blocking call (a remote call, a query) and return when it has
    // finished, rethrowing what it threw. The Qt driver runs it on a worker
    // thread while the window repaints and input waits; the scripted driver
    // runs it inline. `work` must not touch the forms model.
    virtual void RunBlocking(const std::function<void()>& work) = 0;

    // The file dialog of a TSaveDialog, modal: answers the path of the
    // file the user chose (an existing one's replacement confirmed), or ""
    // when cancelled. Reads the dialog's title, folder, name, filter and
    // default extension; changes nothing in it (TSaveDialog::Execute does).
    virtual std::string ExecuteSaveDialog(const TSaveDialog& dialog) = 0;

    // The print preview of a report, modal: the user looks at its pages and
    // prints them to a printer or a PDF file, or closes it.
    virtual void PreviewReport(const TReport& report) = 0;

    // A property of a component changed (see TChange). The default ignores it.
    virtual void Changed(TComponent* component, TChange what);
};

}  // namespace orcev
