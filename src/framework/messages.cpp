/*
 * Looks up window texts by key in a linear scan of "key|text" lines; Msg and HasKey share that
 * scan, and ShowMsg hands Msg's answer to the application's message box.
 */
#include "framework/messages.h"

#include "forms/application.h"

namespace orcev {

const std::string* TMessages::Find(std::string_view key) const {
    for (const std::string& line : lines_) {
        size_t bar = line.find('|');
        if (bar != std::string::npos && std::string_view(line).substr(0, bar) == key)
            return &line;
    }
    return nullptr;
}

std::string TMessages::Msg(std::string_view key) const {
    const std::string* line = Find(key);
    if (!line)
        return std::string(key);
    // Find returns only lines that have a bar, so the position is valid; later bars stay in the
    // text: "A|b|c" gives "b|c".
    return line->substr(line->find('|') + 1);
}

bool TMessages::HasKey(std::string_view key) const {
    return Find(key) != nullptr;
}

TModalResult TMessages::ShowMsg(std::string_view key, TMsgDlgType type, TMsgDlgButtons buttons,
                                int help) const {
    (void)help;
    return Application->MessageBox(Msg(key), Application->Title(), type, buttons);
}

}  // namespace orcev
