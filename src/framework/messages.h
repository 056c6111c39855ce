#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "forms/component.h"
#include "forms/types.h"

namespace orcev {

// A window's message table: lines "key|text", asked for by key. The window
// owns it.
class TMessages : public TComponent {
public:
    explicit TMessages(TComponent* owner) : TComponent(owner) {}
    TMessages(TComponent* owner, std::initializer_list<std::string> lines)
        : TComponent(owner), lines_(lines) {}

    const std::vector<std::string>& Lines() const { return lines_; }
    void SetLines(std::vector<std::string> lines) { lines_ = std::move(lines); }
    void Add(std::string line) { lines_.push_back(std::move(line)); }

    // The text after the first "|" of the first line whose key (the part
    // before that bar) equals key exactly, case included. A key with no line
    // gives the key itself, so a missing text shows up as its key instead of
    // a blank message.
    std::string Msg(std::string_view key) const;
    bool HasKey(std::string_view key) const;

    // Shows the key's text as a modal message of that kind with those
    // buttons, through the UI driver, and answers the button pressed (6 for
    // Yes, 7 for No, 1 for OK). The help context is kept for the call's
    // shape; there is no help system behind it.
    TModalResult ShowMsg(std::string_view key, TMsgDlgType type, TMsgDlgButtons buttons,
                         int help = 0) const;

private:
    const std::string* Find(std::string_view key) const;
    std::vector<std::string> lines_;
};

}  // namespace orcev
