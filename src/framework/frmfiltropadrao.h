#pragma once

#include <string>

#include "forms/forms.h"
#include "forms/stdctrls.h"
#include "framework/components.h"
#include "framework/messages.h"
#include "framework/options.h"

namespace orcev {

// The base of the filter dialogs: a modal dialog with the screen-code label
// lblCodTela, the criteria frame grbFiltroPadrao on the left, the command
// panel panMenu on the right with confirm (sbtConfirma), cancel (sbtCancel),
// save-options (btfSaveOpc) and restore-options (btfLoadOpc), the message
// table msgPadrao and the option list Opcoes of name=value lines.
//
// The handlers are virtual and bound once here; a derived dialog overrides
// one and calls the base one explicitly where it wants its step:
//   FormCreate   empties the option list; the result starts as none.
//   FormClose    leaves the close action as it comes (the dialog hides); a
//                dialog without a result closes as cancelled.
//   sbtConfirmaClick  sets the result to confirmed (mrOk, 1).
//   sbtCancelClick    sets the result to cancelled (mrCancel, 2).
//   btfSaveOpcClick   stores the option list for the user and the screen
//                     (the caption of lblCodTela) under the configuration
//                     folder, replacing what was stored.
//   btfLoadOpcClick   refills the option list from the store; nothing
//                     stored gives an empty list.
//   FormKeyDown  the commands take no focus, so the keys reach them from
//                anywhere in the dialog (KeyPreview): Enter confirms, Escape
//                cancels (as the frame's close does), Alt+O, Alt+C, Alt+S
//                and Alt+R run confirm, cancel, save and restore options.
// Closing the dialog by its frame ends it as cancelled.
class TfrmFiltroPadrao : public TForm {
public:
    explicit TfrmFiltroPadrao(TComponent* owner);
    ~TfrmFiltroPadrao() override;

    TLabel* lblCodTela;
    TGroupBox* grbFiltroPadrao;
    TPanel* panMenu;
    TButtonFlat* sbtConfirma;
    TButtonFlat* sbtCancel;
    TButtonFlat* btfSaveOpc;
    TButtonFlat* btfLoadOpc;
    TMessages* msgPadrao;

    TOptionList Opcoes;

    // The screen the options are stored under: lblCodTela's caption, or the
    // form's name when the label is empty.
    std::string ScreenCode() const;

    virtual void FormCreate(TObject* Sender);
    virtual void FormClose(TObject* Sender, TCloseAction& Action);
    virtual void FormKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift);
    virtual void sbtConfirmaClick(TObject* Sender);
    virtual void sbtCancelClick(TObject* Sender);
    virtual void btfSaveOpcClick(TObject* Sender);
    virtual void btfLoadOpcClick(TObject* Sender);
};

}  // namespace orcev
