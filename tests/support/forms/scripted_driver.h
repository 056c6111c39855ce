#pragma once

// The scripted UI driver: plays the user in tests. A test says what the user
// does when a modal form or a message appears; every message shown, every
// busy animation and every cursor change is recorded. A modal form or a
// message that no script expects fails the test and names it.
//
//     TScriptedDriver ui;                       // installs itself
//     ui.ExpectMessage("Excluir registro?", mrYes);
//     ui.OnModal("frmFiltroManuOrca", [&](TForm* f) {
//         ui.Type(edt, "0001");
//         ui.Click(btnOk);                      // sets the modal result
//     });
//     ui.Key(form, VK_TAB);
//     EXPECT_EQ(ui.MessagesText(), "error: Turno não cadastrado.");

#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "forms/dialogs.h"
#include "forms/forms.h"
#include "forms/report.h"
#include "forms/uidriver.h"

namespace orcev {

class TCustomEdit;
class TDBGrid;
class TMenuItem;

struct TShownMessage {
    TMsgDlgType Kind;
    std::string Text;
    std::string Caption;
    TMsgDlgButtons Buttons;
    TModalResult Answer;
    TModalResult Default = mrNone;  // the button Enter presses (mrNone: the first)
};

class TScriptedDriver : public TUIDriver {
public:
    using TModalScript = std::function<void(TForm* form)>;

    // Installs itself as the application's driver; the destructor puts
    // back the one before and fails the test for every expectation (modal
    // script or message) that was never used.
    TScriptedDriver();
    ~TScriptedDriver() override;

    // ---- What the user does ------------------------------------------------
    // The next modal showing of the form with that name (letter case not
    // counted) runs `script`; the script ends the modal loop by setting the
    // modal result (a button, Close). Each registration serves one showing,
    // in the order registered.
    void OnModal(const std::string& formName, TModalScript script);
    // The same for the next modal form of class T.
    template <class T>
    void OnModal(TModalScript script) {
        AddModal(
            typeid(T).name(), [](TForm* f) { return dynamic_cast<T*>(f) != nullptr; },
            std::move(script), false);
    }
    // Every modal showing of that form, as often as it comes.
    void OnEveryModal(const std::string& formName, TModalScript script);

    // The next message with exactly this text is answered with `answer`.
    void ExpectMessage(const std::string& text, TModalResult answer = mrOk);
    // Every message of this kind that no ExpectMessage takes is answered so.
    void AnswerEvery(TMsgDlgType kind, TModalResult answer);

    // The next save dialog is answered by `answer`: the path the user
    // chose, or "" for a cancel. The script sees the dialog as shown.
    using TSaveScript = std::function<std::string(const TSaveDialog& dialog)>;
    void OnSaveDialog(TSaveScript answer);

    // ---- Playing input (each one action through the guarded entry) ---------
    // Each answers whether the action ran to its end (false: it threw, and
    // the exception was shown as the guarded entry shows it).
    bool Key(TForm* form, uint16_t key, TShiftState shift = ssNone);
    // Types each character of the UTF-8 text into the focused control (a key
    // down for letters, digits and blanks, then the character).
    bool Type(TForm* form, const std::string& text);
    // Focuses `control` (a click on it, without the click's action), then
    // types the text.
    bool Type(TWinControl* control, const std::string& text);
    // Fills an edit as a person does: focus, select all, type the text.
    bool Fill(TCustomEdit* edit, const std::string& text);
    bool Tab(TForm* form, bool back = false);
    // A click on a grid cell (row as the grid shows it, column index) and on
    // the current cell's ellipsis button.
    bool ClickCell(TDBGrid* grid, int row, int column);
    bool ClickEditButton(TDBGrid* grid);
    bool Click(TControl* control);
    bool ClickMenu(TMenuItem* item);
    bool Focus(TWinControl* control);
    bool Do(const std::function<void()>& action);
    // Runs what was deferred (releases), as the event loop does when idle.
    void Idle();

    // ---- What was shown ------------------------------------------------------
    const std::vector<TShownMessage>& Messages() const { return messages_; }
    // "error: text | confirmation: text", in the order shown.
    std::string MessagesText() const;
    void ClearMessages() { messages_.clear(); }
    // Driver calls in order: "show frmX", "modal frmX", "hide frmX",
    // "busy 6 text", "busy off", "cursor hourglass", "front frmX",
    // "message error text", "blocking".
    const std::vector<std::string>& Log() const { return log_; }
    std::string LogText() const;
    void ClearLog() { log_.clear(); }
    int DeferredPosts() const { return deferredPosts_; }
    // The refused keys' signs so far.
    int Beeps() const { return beeps_; }
    // Every report shown in a print preview, in order ("preview NAME" in
    // the log); the user closes each preview at once.
    const std::vector<TReport>& Previews() const { return previews_; }

    // Record every change notification as "name:Change" in ChangesText().
    void RecordChanges(bool on) { recordChanges_ = on; }
    std::string ChangesText() const;
    void ClearChanges() { changes_.clear(); }

    // ---- TUIDriver ------------------------------------------------------------
    void ShowForm(TForm* form) override;
    void HideForm(TForm* form) override;
    void RunModal(TForm* form) override;
    TModalResult MessageBox(const std::string& text, const std::string& caption, TMsgDlgType kind,
                            TMsgDlgButtons buttons, TModalResult defaultButton) override;
    void ShowBusy(TForm* over, TBusyKind kind, const std::string& text) override;
    void HideBusy() override;
    void SetCursor(TCursor cursor) override;
    void BringToFront(TForm* form) override;
    void Beep() override { ++beeps_; }
    void PostDeferred() override;
    void RunBlocking(const std::function<void()>& work) override;
    std::string ExecuteSaveDialog(const TSaveDialog& dialog) override;
    void PreviewReport(const TReport& report) override;
    void Changed(TComponent* component, TChange what) override;

private:
    struct ModalRule {
        std::string label;
        std::function<bool(TForm*)> match;
        TModalScript script;
        bool persistent;
        bool used = false;
    };
    struct MessageRule {
        std::string text;
        TModalResult answer;
        bool used = false;
    };

    void AddModal(std::string label, std::function<bool(TForm*)> match, TModalScript script,
                  bool persistent);
    bool Run(const std::function<void()>& action);

    TUIDriver* previous_;
    std::vector<ModalRule> modals_;
    std::vector<MessageRule> expected_;
    std::vector<std::pair<TMsgDlgType, TModalResult>> standing_;
    std::vector<TShownMessage> messages_;
    std::vector<TSaveScript> saveScripts_;
    std::vector<TReport> previews_;
    std::vector<std::string> log_;
    std::vector<std::string> changes_;
    bool recordChanges_ = false;
    int deferredPosts_ = 0;
    int beeps_ = 0;
};

}  // namespace orcev
