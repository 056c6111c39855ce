/*
 * Keeps a screen's options as "name=value" lines and stores them in a file per user and screen.
 * SaveOptions escapes the lines into a temporary file and renames it over the old one; LoadOptions
 * reads the file back, unescapes it and replaces the whole list. Both get their path from
 * OptionFilePath, which cleans the user and screen names before using them in it.
 */
#include "framework/options.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "framework/context.h"
#include "rtl/exceptions.h"

namespace orcev {

namespace fs = std::filesystem;

std::string TOptionList::Value(std::string_view name) const {
    int i = IndexOfName(name);
    if (i < 0)
        return {};
    const std::string& line = lines_[static_cast<size_t>(i)];
    // Skips the name and its '='; further ones belong to the value, so "Filtro=a=b" gives "a=b".
    return line.substr(name.size() + 1);
}

int TOptionList::IndexOfName(std::string_view name) const {
    for (size_t i = 0; i < lines_.size(); ++i) {
        const std::string& line = lines_[i];
        // The size test must come first, as it makes the index valid. Requiring '=' right after
        // the name keeps "Cor" from matching "CorFundo=1".
        if (line.size() > name.size() && line[name.size()] == '=' &&
            line.compare(0, name.size(), name) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

void TOptionList::SetValue(std::string_view name, std::string_view value) {
    int i = IndexOfName(name);
    // An empty value is stored as no line at all; Value answers "" for both.
    if (value.empty()) {
        if (i >= 0)
            lines_.erase(lines_.begin() + i);
        return;
    }
    std::string line = std::string(name) + "=" + std::string(value);
    if (i >= 0)
        lines_[static_cast<size_t>(i)] = std::move(line);
    else
        lines_.push_back(std::move(line));
}

namespace {

// Makes a name usable as a single path component: "a/b" becomes "a_b", and an empty name, "." or
// ".." gets a leading underscore so it cannot point at a folder itself. Works byte by byte, so a
// two-byte UTF-8 letter gives two underscores.
std::string SafeName(std::string_view name) {
    std::string out;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-' || c == '.';
        out.push_back(ok ? c : '_');
    }
    if (out.empty() || out == "." || out == "..")
        out = "_" + out;
    return out;
}

std::string Escape(std::string_view line) {
    std::string out;
    for (char c : line) {
        // The backslash is doubled so that a literal backslash followed by n is not read back as a
        // line break.
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out.push_back(c);
    }
    return out;
}

std::string Unescape(std::string_view line) {
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        // A backslash that ends the line has nothing to escape and is kept as it is.
        if (c == '\\' && i + 1 < line.size()) {
            char n = line[++i];
            out.push_back(n == 'n' ? '\n' : n == 'r' ? '\r' : n);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

std::string CurrentUserName() {
    if (struct passwd* pw = getpwuid(geteuid()); pw && pw->pw_name && *pw->pw_name)
        return pw->pw_name;
    if (const char* u = std::getenv("USER"); u && *u)
        return u;
    return "user";
}

std::string OptionFilePath(std::string_view screen) {
    fs::path p = fs::path(ConfigFolder()) / "options" / SafeName(CurrentUserName()) /
                 (SafeName(screen) + ".opt");
    return p.string();
}

void SaveOptions(std::string_view screen, const TOptionList& options) {
    fs::path file = OptionFilePath(screen);
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec)
        throw Exception("Não foi possível criar a pasta de opções " + file.parent_path().string() +
                        ": " + ec.message());
    fs::path tmp = file;
    // Kept in the target's folder so the rename stays on one file system and replaces the old file
    // in one step; until then the old options remain intact. The process id keeps two running
    // programs from sharing a temporary file.
    tmp += ".tmp" + std::to_string(getpid());
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        for (const std::string& line : options.Lines()) out << Escape(line) << '\n';
        // Pushes buffered data out before the check, since the destructor would swallow a late
        // write error such as a full disk.
        out.flush();
        if (!out) {
            fs::remove(tmp, ec);
            throw Exception("Não foi possível gravar as opções em " + file.string() + ".");
        }
    }
    fs::rename(tmp, file, ec);
    if (ec) {
        fs::remove(tmp, ec);
        throw Exception("Não foi possível gravar as opções em " + file.string() + ".");
    }
}

void LoadOptions(std::string_view screen, TOptionList& options) {
    fs::path file = OptionFilePath(screen);
    std::vector<std::string> lines;
    std::error_code ec;
    // With no file, the list handed in still ends up empty, so earlier contents do not survive a
    // load.
    if (fs::exists(file, ec)) {
        std::ifstream in(file, std::ios::binary);
        if (!in)
            throw Exception("Não foi possível ler as opções de " + file.string() + ".");
        std::string line;
        while (std::getline(in, line)) {
            // Drops the carriage return of a CRLF line ending; one belonging to a value was saved
            // in escaped form and is not touched.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!line.empty())
                lines.push_back(Unescape(line));
        }
    }
    options.SetLines(std::move(lines));
}

}  // namespace orcev
