/*
 * Builds the modal filter dialog in code and routes its events through lambdas to virtual
 * handlers, so an override in a derived dialog is reached without binding again. Confirm and
 * cancel only set the modal result, while save and restore hand Opcoes to the option store under
 * the key that ScreenCode gives. Keyboard commands press the buttons through Click, so key and
 * mouse take the same path.
 */
#include "framework/frmfiltropadrao.h"

namespace orcev {

TfrmFiltroPadrao::TfrmFiltroPadrao(TComponent* owner) : TForm(owner) {
    SetName("frmFiltroPadrao");
    SetBorderStyle(TFormBorderStyle::bsDialog);
    SetPosition(TPosition::poScreenCenter);
    SetClientWidth(386);
    SetClientHeight(158);

    grbFiltroPadrao = NewControl<TGroupBox>(this, this, "grbFiltroPadrao");
    // The frame keeps its width of 331 and the panel fills the rest: 386 - 331 = 55 pixels for the
    // 25-pixel buttons.
    grbFiltroPadrao->SetBounds(0, 0, 331, 158);
    grbFiltroPadrao->SetAlign(TAlign::alLeft);

    panMenu = NewControl<TPanel>(this, this, "panMenu");
    panMenu->SetAlign(TAlign::alClient);
    panMenu->SetBevelOuter(TBevelCut::bvNone);

    lblCodTela = NewControl<TLabel>(this, panMenu, "lblCodTela");
    lblCodTela->SetBounds(2, 140, 53, 13);

    // Holds the addresses of the button members, because the buttons themselves are created only
    // in the loop below.
    struct Cmd {
        TButtonFlat** button;
        const char* name;
        const char* hint;
        int top;
    } cmds[] = {
        {&sbtConfirma, "sbtConfirma", "Confirmar", 4},
        {&sbtCancel, "sbtCancel", "Cancelar", 32},
        {&btfSaveOpc, "btfSaveOpc", "Salvar opções", 60},
        {&btfLoadOpc, "btfLoadOpc", "Restaurar opções", 88},
    };
    for (const Cmd& c : cmds) {
        *c.button = NewControl<TButtonFlat>(this, panMenu, c.name);
        (*c.button)->SetBounds(14, c.top, 25, 25);
        (*c.button)->SetHint(c.hint);
        (*c.button)->SetShowHint(true);
    }

    // The commands take no focus: the keyboard reaches them from anywhere
    // in the dialog (FormKeyDown).
    SetKeyPreview(true);

    msgPadrao = new TMessages(this);
    msgPadrao->SetName("msgPadrao");

    OnCreate = [this](TObject* s) { FormCreate(s); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
    OnKeyDown = [this](TObject* s, uint16_t& k, TShiftState sh) { FormKeyDown(s, k, sh); };
    sbtConfirma->OnClick = [this](TObject* s) { sbtConfirmaClick(s); };
    sbtCancel->OnClick = [this](TObject* s) { sbtCancelClick(s); };
    btfSaveOpc->OnClick = [this](TObject* s) { btfSaveOpcClick(s); };
    btfLoadOpc->OnClick = [this](TObject* s) { btfLoadOpcClick(s); };
}

TfrmFiltroPadrao::~TfrmFiltroPadrao() = default;

std::string TfrmFiltroPadrao::ScreenCode() const {
    return lblCodTela->Caption().empty() ? Name() : lblCodTela->Caption();
}

void TfrmFiltroPadrao::FormCreate(TObject*) {
    // An override that puts default options in the list must do so after calling this step, or
    // they are lost.
    Opcoes.Clear();
    SetModalResult(mrNone);
}

void TfrmFiltroPadrao::FormClose(TObject*, TCloseAction&) {}

void TfrmFiltroPadrao::FormKeyDown(TObject*, uint16_t& Key, TShiftState Shift) {
    struct Command {
        uint16_t key;
        TShiftState shift;
        TButtonFlat* button;
    } const commands[] = {
        {VK_RETURN, ssNone, sbtConfirma}, {VK_ESCAPE, ssNone, sbtCancel}, {'O', ssAlt, sbtConfirma},
        {'C', ssAlt, sbtCancel},          {'S', ssAlt, btfSaveOpc},       {'R', ssAlt, btfLoadOpc},
    };
    for (const Command& c : commands) {
        // The shift state must match exactly: Enter with Ctrl held finds no row and leaves Key as
        // it came.
        if (c.key != Key || c.shift != Shift)
            continue;
        // Cleared even when the button is hidden or disabled, so a command key counts as used
        // whether or not its command runs.
        Key = 0;
        if (c.button->Showing() && c.button->EffectiveEnabled())
            c.button->Click();
        return;
    }
}

void TfrmFiltroPadrao::sbtConfirmaClick(TObject*) {
    SetModalResult(mrOk);
}

void TfrmFiltroPadrao::sbtCancelClick(TObject*) {
    SetModalResult(mrCancel);
}

void TfrmFiltroPadrao::btfSaveOpcClick(TObject*) {
    SaveOptions(ScreenCode(), Opcoes);
}

void TfrmFiltroPadrao::btfLoadOpcClick(TObject*) {
    LoadOptions(ScreenCode(), Opcoes);
}

}  // namespace orcev
