#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace orcev {

// A window's message table: lines "key|text", asked for by key.
class TMessages {
public:
    TMessages() = default;
    TMessages(std::initializer_list<std::string> lines) : lines_(lines) {}

    const std::vector<std::string>& Lines() const { return lines_; }
    void SetLines(std::vector<std::string> lines) { lines_ = std::move(lines); }
    void Add(std::string line) { lines_.push_back(std::move(line)); }

    // The text after the first "|" of the first line whose key (the part
    // before that bar) equals key exactly, case included. A key with no line
    // gives the key itself, so a missing text shows up as its key instead of
    // a blank message.
    std::string Msg(std::string_view key) const;
    bool HasKey(std::string_view key) const;

private:
    const std::string* Find(std::string_view key) const;
    std::vector<std::string> lines_;
};

}  // namespace orcev
