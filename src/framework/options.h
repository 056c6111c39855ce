#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orcev {

// A list of "name=value" lines, as the filter dialogs keep their options.
// Names compare exactly; the first line with a name holds its value.
class TOptionList {
public:
    const std::vector<std::string>& Lines() const { return lines_; }
    void SetLines(std::vector<std::string> lines) { lines_ = std::move(lines); }
    void Clear() { lines_.clear(); }
    int Count() const { return static_cast<int>(lines_.size()); }

    // The value after the first "=" of the name's line; empty when absent.
    std::string Value(std::string_view name) const;
    // Sets the name's line, appending one when absent. An empty value removes
    // the name's line instead.
    void SetValue(std::string_view name, std::string_view value);
    int IndexOfName(std::string_view name) const;  // -1 when absent

private:
    std::vector<std::string> lines_;
};

// The saved options of one screen for the current user. They live in
// ConfigFolder()/options/<user>/<screen>.opt, one line each, UTF-8; a line
// break or backslash inside a line is stored escaped. The user is the
// login name of the process's user. Screen and user names are reduced to
// letters, digits, "_", "-" and "." before they become part of a path.
std::string OptionFilePath(std::string_view screen);

// Replaces the stored options of the screen with the list. Writes a new
// file and renames it over the old one, so a failed save leaves the last
// good options. Throws Exception when the folder or file cannot be written.
void SaveOptions(std::string_view screen, const TOptionList& options);

// Refills the list from the stored options of the screen: empty when none
// were stored. Throws Exception when a stored file cannot be read.
void LoadOptions(std::string_view screen, TOptionList& options);

// The login name used for the option files.
std::string CurrentUserName();

}  // namespace orcev
