/*
 * Stands in for the user interface so that a test can run form code without a person. Input
 * helpers pass an action to the application through Run, and the form code calls back into
 * RunModal, MessageBox or ExecuteSaveDialog while that action is still on the stack. These answer
 * from rules the test registered beforehand, so registration has to precede the action that needs
 * it. A script may play further input itself, which nests one Run inside another. A request no
 * rule covers fails the test but still gets an answer, so the calling code can return.
 */
#include "support/forms/scripted_driver.h"

#include <gtest/gtest.h>

#include "forms/dbgrids.h"
#include "forms/menus.h"
#include "forms/stdctrls.h"
#include "rtl/utf8.h"

namespace orcev {

namespace {

std::string FormLabel(const TForm* form) {
    return form->Name().empty() ? std::string("(unnamed form)") : form->Name();
}

const char* CursorName(TCursor c) {
    switch (c) {
        case TCursor::crDefault:
            return "default";
        case TCursor::crHourGlass:
            return "hourglass";
        case TCursor::crArrow:
            return "arrow";
        case TCursor::crHSplit:
            return "hsplit";
        case TCursor::crVSplit:
            return "vsplit";
        case TCursor::crHandPoint:
            return "handpoint";
    }
    return "?";
}

// The separator depends on the text gathered so far, not on the position: {"a", "b"} gives "a |
// b", while a leading empty part leaves no trace, so {"", "a"} gives "a".
std::string Join(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) {
            out += " | ";
        }
        out += p;
    }
    return out;
}

// Key codes of letters are those of the capitals, so 'a' (97) becomes 97 - 97 + 65 = 65, the same
// as 'A'. Zero means the character has no code here, as with 'ã' or a comma, and Type then sends
// the character alone.
uint16_t KeyCodeOf(char32_t c) {
    if (c >= U'a' && c <= U'z') {
        return static_cast<uint16_t>(c - U'a' + 'A');
    }
    if ((c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U' ') {
        return static_cast<uint16_t>(c);
    }
    return 0;
}

}  // namespace

// The former driver is read before this one replaces it. Nested drivers must therefore be
// destroyed in reverse order of construction, or the wrong one is put back.
TScriptedDriver::TScriptedDriver() : previous_(Application->Driver()) {
    Application->SetDriver(this);
}

TScriptedDriver::~TScriptedDriver() {
    Application->SetDriver(previous_);
    for (const auto& m : modals_) {
        // Persistent rules are exempt, since OnEveryModal allows for no showing at all; standing
        // message answers are not checked either.
        if (!m.persistent && !m.used) {
            ADD_FAILURE() << "modal form " << m.label << " was expected but never shown";
        }
    }
    for (const auto& m : expected_) {
        if (!m.used) {
            ADD_FAILURE() << "message \"" << m.text << "\" was expected but never shown";
        }
    }
    // Scripts leave this list as they are used, so whatever remains was never asked for.
    if (!saveScripts_.empty()) {
        ADD_FAILURE() << saveScripts_.size() << " save dialog(s) expected but never shown";
    }
}

void TScriptedDriver::OnSaveDialog(TSaveScript answer) {
    saveScripts_.push_back(std::move(answer));
}

std::string TScriptedDriver::ExecuteSaveDialog(const TSaveDialog& dialog) {
    log_.push_back("save " + dialog.Title());
    if (saveScripts_.empty()) {
        ADD_FAILURE() << "unexpected save dialog \"" << dialog.Title() << "\"";
        return {};
    }
    // Taken out of the list before it runs, so that the script may register a further save dialog
    // without disturbing the one being executed.
    TSaveScript script = std::move(saveScripts_.front());
    saveScripts_.erase(saveScripts_.begin());
    return script(dialog);
}

void TScriptedDriver::PreviewReport(const TReport& report) {
    log_.push_back("preview " + report.DocumentName);
    previews_.push_back(report);
}

void TScriptedDriver::AddModal(std::string label, std::function<bool(TForm*)> match,
                               TModalScript script, bool persistent) {
    modals_.push_back({std::move(label), std::move(match), std::move(script), persistent});
}

void TScriptedDriver::OnModal(const std::string& formName, TModalScript script) {
    AddModal(
        formName, [formName](TForm* f) { return SameText(f->Name(), formName); }, std::move(script),
        false);
}

void TScriptedDriver::OnEveryModal(const std::string& formName, TModalScript script) {
    AddModal(
        formName, [formName](TForm* f) { return SameText(f->Name(), formName); }, std::move(script),
        true);
}

void TScriptedDriver::ExpectMessage(const std::string& text, TModalResult answer) {
    expected_.push_back({text, answer});
}

void TScriptedDriver::AnswerEvery(TMsgDlgType kind, TModalResult answer) {
    standing_.emplace_back(kind, answer);
}

// Deferred work runs even when the action failed, so whatever it released may be gone by the time
// the helper returns.
bool TScriptedDriver::Run(const std::function<void()>& action) {
    bool ok = Application->Dispatch(action);
    Idle();
    return ok;
}

void TScriptedDriver::Idle() {
    Application->ProcessDeferred();
}

bool TScriptedDriver::Key(TForm* form, uint16_t key, TShiftState shift) {
    return Run([&] { form->KeyDown(key, shift); });
}

bool TScriptedDriver::Type(TForm* form, const std::string& text) {
    bool ok = true;
    for (char32_t c : Utf8ToUtf32(text)) {
        uint16_t code = KeyCodeOf(c);
        // Run stands to the left of && so that it is called even after an earlier failure: if 'a'
        // of "ab" throws, 'b' is still typed and the result is false.
        ok = Run([&] {
                 if (code) {
                     // 'A' sends code 65 with Shift, 'a' sends 65 without. Both calls share one
                     // action, so a key down that throws also suppresses its character.
                     form->KeyDown(code, c >= U'A' && c <= U'Z' ? ssShift : ssNone);
                 }
                 form->KeyPress(c);
             }) &&
             ok;
    }
    return ok;
}

bool TScriptedDriver::Type(TWinControl* control, const std::string& text) {
    // Without this stop, the keys would go to whichever control kept the focus.
    if (!Focus(control)) {
        return false;
    }
    return Type(control->ParentForm(), text);
}

bool TScriptedDriver::Fill(TCustomEdit* edit, const std::string& text) {
    if (!Focus(edit)) {
        return false;
    }
    Run([&] { edit->SelectAll(); });
    // Typing replaces the selection, but an empty text has no first character to do so; Backspace
    // deletes the old content instead.
    if (text.empty()) {
        return Key(edit->ParentForm(), VK_BACK);
    }
    return Type(edit->ParentForm(), text);
}

bool TScriptedDriver::ClickCell(TDBGrid* grid, int row, int column) {
    return Run([&] { grid->ClickCell(row, column); });
}

bool TScriptedDriver::ClickEditButton(TDBGrid* grid) {
    return Run([&] { grid->ClickEditButton(); });
}

bool TScriptedDriver::Tab(TForm* form, bool back) {
    return Key(form, VK_TAB, back ? ssShift : ssNone);
}

bool TScriptedDriver::Click(TControl* control) {
    TForm* form = control->ParentForm();
    if (!form) {
        ADD_FAILURE() << "click on " << control->Name() << ", which is on no form";
        return false;
    }
    return Run([&] { form->ClickControl(control); });
}

bool TScriptedDriver::ClickMenu(TMenuItem* item) {
    return Run([&] { item->Click(); });
}

bool TScriptedDriver::Focus(TWinControl* control) {
    // Stays false when SetFocus throws, so success needs both an action that finished and a
    // control that took the focus.
    bool moved = false;
    bool ok = Run([&] { moved = control->SetFocus(); });
    return ok && moved;
}

bool TScriptedDriver::Do(const std::function<void()>& action) {
    return Run(action);
}

std::string TScriptedDriver::MessagesText() const {
    std::vector<std::string> parts;
    for (const auto& m : messages_) {
        parts.push_back(std::string(MsgDlgTypeName(m.Kind)) + ": " + m.Text);
    }
    return Join(parts);
}

std::string TScriptedDriver::LogText() const {
    return Join(log_);
}

std::string TScriptedDriver::ChangesText() const {
    return Join(changes_);
}

void TScriptedDriver::ShowForm(TForm* form) {
    log_.push_back("show " + FormLabel(form));
}

void TScriptedDriver::HideForm(TForm* form) {
    log_.push_back("hide " + FormLabel(form));
}

// The first matching rule in order of registration wins, so a persistent rule shadows later ones
// for the same form.
void TScriptedDriver::RunModal(TForm* form) {
    log_.push_back("modal " + FormLabel(form));
    for (auto& rule : modals_) {
        if ((rule.persistent || !rule.used) && rule.match(form)) {
            // Marked before the script runs, so that a second showing from inside it goes on to
            // the next rule.
            rule.used = true;
            rule.script(form);
            // No result means the script never closed the form; cancelling lets the caller's modal
            // call end.
            if (form->ModalResult() == mrNone) {
                ADD_FAILURE() << "modal form " << FormLabel(form)
                              << " is still open after its script";
                form->SetModalResult(mrCancel);
            }
            return;
        }
    }
    ADD_FAILURE() << "unexpected modal form " << FormLabel(form);
    form->SetModalResult(mrCancel);
}

// Looks for an unused expectation with this exact text first, then for a standing answer to the
// kind, and fails the test if neither exists.
TModalResult TScriptedDriver::MessageBox(const std::string& text, const std::string& caption,
                                         TMsgDlgType kind, TMsgDlgButtons buttons,
                                         TModalResult defaultButton) {
    log_.push_back(std::string("message ") + MsgDlgTypeName(kind) + " " + text);
    TModalResult answer = mrNone;
    bool found = false;
    for (auto& rule : expected_) {
        if (!rule.used && rule.text == text) {
            rule.used = true;
            answer = rule.answer;
            found = true;
            break;
        }
    }
    if (!found) {
        // The first answer registered for a kind holds; a later one for the same kind is not
        // reached.
        for (const auto& [k, a] : standing_) {
            if (k == kind) {
                answer = a;
                found = true;
                break;
            }
        }
    }
    if (!found) {
        ADD_FAILURE() << "unexpected " << MsgDlgTypeName(kind) << " message \"" << text << "\"";
        // Picks the most cautious button offered: a box with Yes and No gets mrNo, one that also
        // has Cancel gets mrCancel.
        answer = (buttons & mbCancel) ? mrCancel : (buttons & mbNo) ? mrNo : mrOk;
    }
    messages_.push_back({kind, text, caption, buttons, answer, defaultButton});
    return answer;
}

void TScriptedDriver::ShowBusy(TForm*, TBusyKind kind, const std::string& text) {
    log_.push_back("busy " + std::to_string(static_cast<int>(kind)) +
                   (text.empty() ? "" : " " + text));
}

void TScriptedDriver::HideBusy() {
    log_.push_back("busy off");
}

void TScriptedDriver::SetCursor(TCursor cursor) {
    log_.push_back(std::string("cursor ") + CursorName(cursor));
}

void TScriptedDriver::BringToFront(TForm* form) {
    log_.push_back("front " + FormLabel(form));
}

// Only counts the request; the deferred work itself waits for the next Run or Idle.
void TScriptedDriver::PostDeferred() {
    ++deferredPosts_;
}

// Runs on the calling thread, so the work is finished on return and its exceptions reach the
// caller directly.
void TScriptedDriver::RunBlocking(const std::function<void()>& work) {
    log_.push_back("blocking");
    work();
}

void TScriptedDriver::Changed(TComponent* component, TChange what) {
    if (recordChanges_) {
        changes_.push_back(component->Name() + ":" + ChangeName(what));
    }
}

}  // namespace orcev
