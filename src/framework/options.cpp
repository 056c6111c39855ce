#include "framework/options.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>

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

namespace {

// Why a file or folder could not be used, in the user's words: the
// system's own texts are English.
std::string Reason(int err) {
    switch (err) {
        case ENOENT:
            return "não existe";
        case EACCES:
        case EPERM:
            return "sem permissão de acesso";
        case ENOTDIR:
            return "uma parte do caminho é um arquivo, não uma pasta";
        case EISDIR:
            return "é uma pasta, não um arquivo";
        case ENOSPC:
            return "o disco está cheio";
        case EDQUOT:
            return "a cota de disco do usuário acabou";
        case EROFS:
            return "o disco é somente de leitura";
        case ENAMETOOLONG:
            return "o caminho é longo demais";
        case ELOOP:
            return "há ligações simbólicas demais no caminho";
        case EIO:
            return "erro de leitura ou gravação no disco";
        default:
            return "erro do sistema número " + std::to_string(err);
    }
}

// What stands in the way of the options file: a folder in its place, or a
// file where one of its folders should be (the user's folder, say); empty
// when nothing does. The folders are named from the configuration folder
// down, so the text names the one at fault.
std::string Obstacle(const fs::path& file) {
    std::error_code ec;
    fs::path root = fs::path(ConfigFolder());
    std::vector<fs::path> folders;
    for (fs::path p = file.parent_path(); !p.empty() && p != root.parent_path();
         p = p.parent_path()) {
        folders.insert(folders.begin(), p);
        if (p == root || p == p.parent_path())
            break;
    }
    for (const fs::path& p : folders) {
        fs::file_status st = fs::status(p, ec);
        if (ec || !fs::exists(st))
            return {};  // missing from here down: nothing saved yet
        if (!fs::is_directory(st))
            return p.string() + " é um arquivo, não uma pasta";
    }
    if (fs::is_directory(fs::status(file, ec)))
        return file.string() + " é uma pasta, não um arquivo";
    return {};
}

// Writes all of `data` to a new file; answers errno, 0 when all went.
int WriteNewFile(const fs::path& path, const std::string& data) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    int err = 0;
    for (size_t done = 0; done < data.size() && err == 0;) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno != EINTR)
            err = errno;
        else if (n > 0)
            done += static_cast<size_t>(n);
    }
    // On the disk before it takes the old file's place.
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    return err;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

// Every failure says, in Portuguese, which file or folder and why; a
// folder in the file's place and a file in a folder's place are named as
// such, since the system's text for them ("Not a directory") tells the user
// nothing.
void SaveOptions(std::string_view screen, const TOptionList& options) {
    const fs::path file = OptionFilePath(screen);
    const std::string failed = "Não foi possível salvar as opções: ";
    if (std::string in_the_way = Obstacle(file); !in_the_way.empty())
        throw Exception(failed + in_the_way + ".");
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec)
        throw Exception(failed + "a pasta " + file.parent_path().string() +
                        " não pôde ser criada (" + Reason(ec.value()) + ").");
    fs::path tmp = file;
    tmp += ".tmp" + std::to_string(getpid());
    std::string data;
    for (const std::string& line : options.Lines()) data += Escape(line) + '\n';
    if (int err = WriteNewFile(tmp, data); err != 0) {
        fs::remove(tmp, ec);
        throw Exception(failed + file.string() + " não pôde ser gravado (" + Reason(err) + ").");
    }
    fs::rename(tmp, file, ec);
    if (ec) {
        const int err = ec.value();
        fs::remove(tmp, ec);
        throw Exception(failed + file.string() + " não pôde ser gravado (" + Reason(err) + ").");
    }
}

// A file that cannot be read, or something else in its place, is said and
// leaves the list as it was; no file at all is no options saved.
void LoadOptions(std::string_view screen, TOptionList& options) {
    const fs::path file = OptionFilePath(screen);
    const std::string failed = "Não foi possível restaurar as opções: ";
    if (std::string in_the_way = Obstacle(file); !in_the_way.empty())
        throw Exception(failed + in_the_way + ".");
    std::vector<std::string> lines;
    std::error_code ec;
    const fs::file_status st = fs::status(file, ec);
    if (ec && ec != std::errc::no_such_file_or_directory)
        throw Exception(failed + file.string() + " não pôde ser lido (" + Reason(ec.value()) +
                        ").");
    if (fs::exists(st)) {
        std::ifstream in(file, std::ios::binary);
        if (!in)
            throw Exception(failed + file.string() + " não pôde ser lido (" + Reason(errno) + ").");
        std::string line;
        bool first = true;
        while (std::getline(in, line)) {
            // A file saved by an editor that marks UTF-8 keeps its first line.
            if (first && line.starts_with(kByteOrderMark))
                line.erase(0, kByteOrderMark.size());
            first = false;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!line.empty())
                lines.push_back(Unescape(line));
        }
        if (in.bad())
            throw Exception(failed + file.string() + " não pôde ser lido (" + Reason(EIO) + ").");
    }
    options.SetLines(std::move(lines));
}

}  // namespace orcev
