/*
 * Turns a credential file into tokens through two entry points that share one guarded read.
 * ReadOwnFile opens the path, checks the open descriptor and returns the text; ReadTokenFile then
 * takes a single token from the first line, while ReadTokenUsers walks the whole text line by
 * line. Both pass down a `fail` callable that throws with the path in front of the reason, so the
 * helpers need no error return. No state outlives a call.
 */
#include "rpc/token.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "rtl/exceptions.h"

namespace orcev::rpc {

namespace {

// Counted in bytes, so an accented letter in UTF-8 counts as two.
constexpr size_t kMinTokenLength = 16;
constexpr size_t kMaxTokenFile = 256 * 1024;  // a line per user

bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Why the file did not open, as the user reads it.
std::string OpenError(int error) {
    switch (error) {
        case ENOENT:
            return "não existe.";
        case ENOTDIR:
            return "uma pasta do caminho não existe.";
        case EACCES:
            return "sem permissão para lê-lo.";
        case ELOOP:
            return "é um link simbólico; indique o próprio arquivo.";
        default:
            return std::strerror(error);
    }
}

// The text of a file that only its owner may read or write; `fail` throws.
template <class Fail>
std::string ReadOwnFile(const std::string& path, Fail fail) {
    // Without waiting: a FIFO or a device opens at once, to be refused below
    // as no plain file, instead of stopping the program until someone
    // writes to it.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        fail(OpenError(errno));
    // Closes the descriptor on each way out from here, including the exceptions thrown by `fail`.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // Asks the descriptor, not the path, so the checks below hold for the very file that is read
    // even if the path is renamed or replaced meanwhile.
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        fail(std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        fail("não é um arquivo comum.");
    if (st.st_uid != ::geteuid())
        fail("pertence a outro usuário.");
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        fail("outros usuários podem lê-lo ou alterá-lo (use chmod 600).");
    // Comes before the allocation below, which takes its size from the file.
    if (st.st_size > static_cast<off_t>(kMaxTokenFile))
        fail("grande demais.");
    std::string text(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    // A read may return less than asked, so the loop goes on from `got`. A file that shrinks ends
    // it early and the resize drops the unread tail; bytes added after fstat are not read.
    while (got < text.size()) {
        ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail(std::strerror(errno));
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    text.resize(got);
    return text;
}

// The words of a line, split at blanks.
std::vector<std::string> Words(std::string_view line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && Blank(line[i])) ++i;
        size_t begin = i;
        while (i < line.size() && !Blank(line[i])) ++i;
        if (i > begin)
            words.emplace_back(line.substr(begin, i - begin));
    }
    return words;
}

// Why `token` cannot be one, or nullptr.
const char* TokenFault(std::string_view token) {
    if (token.size() < kMinTokenLength)
        return "a credencial deve ter ao menos 16 caracteres.";
    // Unsigned, so that bytes from 0x80 up pass: as a signed char, 0xC3 would be -61 and count as
    // a control character. A space passes too, but the caller's tokens come from Words and hold
    // none.
    for (unsigned char c : token)
        if (c < ' ' || c == 0x7f)
            return "a credencial não pode conter caracteres de controle.";
    return nullptr;
}

}  // namespace

bool IsPlainLogin(std::string_view login) {
    if (login.empty() || login.size() > 64)
        return false;
    // ASCII letters and digits: the C library's isalnum follows the
    // process's locale, and a Latin-1 one takes accented letters too.
    for (char c : login)
        if (!(c >= '0' && c <= '9') && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') &&
            c != '.' && c != '_' && c != '-' && c != '@')
            return false;
    return true;
}

std::string ReadTokenFile(const std::string& path) {
    // Always throws; the string return type only lets callers write `return fail(...)`.
    auto fail = [&](const std::string& why) -> std::string {
        throw Exception("Arquivo de credencial " + path + ": " + why);
    };
    std::string text = ReadOwnFile(path, fail);
    text = text.substr(0, text.find('\n'));
    // "login token": the token is the last word.
    std::vector<std::string> words = Words(text);
    // "ana 0123456789abcdef" leaves only the second word. When the pair does not qualify, both
    // words stay, the whole trimmed line becomes the token, and the checks below refuse it for its
    // length or its inner blank.
    if (words.size() == 2 && IsPlainLogin(words[0]) && words[1].size() >= kMinTokenLength)
        words.erase(words.begin());
    size_t begin = 0, end = text.size();
    while (begin < end && Blank(text[begin])) ++begin;
    while (end > begin && Blank(text[end - 1])) --end;
    std::string token = words.size() == 1 ? words[0] : text.substr(begin, end - begin);
    if (token.size() < kMinTokenLength)
        return fail("a credencial deve ter ao menos " + std::to_string(kMinTokenLength) +
                    " caracteres na primeira linha.");
    for (unsigned char c : token)
        if (c <= ' ' || c == 0x7f)
            return fail("a credencial não pode conter espaços nem caracteres de controle.");
    return token;
}

std::vector<TokenUser> ReadTokenUsers(const std::string& path) {
    auto fail = [&](const std::string& why) -> std::string {
        throw Exception("Arquivo de credencial " + path + ": " + why);
    };
    std::string text = ReadOwnFile(path, fail);
    std::vector<TokenUser> users;
    std::set<std::string> logins, tokens;
    size_t at = 0;
    for (int number = 1; at < text.size(); ++number) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string_view line(text.data() + at, end - at);
        // May land one past the end after a last line with no newline; the loop condition then
        // stops.
        at = end + 1;
        std::vector<std::string> words = Words(line);
        // Words yields no empty word, so the first character exists. Skipped lines still advance
        // `number`, which keeps messages in step with an editor's line count.
        if (words.empty() || words[0][0] == '#')
            continue;
        std::string where = "linha " + std::to_string(number) + ": ";
        if (words.size() > 2)
            fail(where + "esperado \"login credencial\", uma linha por usuário.");
        TokenUser user;
        user.token = words.back();
        if (words.size() == 2) {
            user.login = words[0];
            if (!IsPlainLogin(user.login))
                fail(where + "o login deve ter de 1 a 64 letras, dígitos ou . _ - @.");
            // The comparison is exact: "Ana" and "ana" are two logins.
            if (!logins.insert(user.login).second)
                fail(where + "o login " + user.login + " aparece duas vezes.");
        }
        if (const char* fault = TokenFault(user.token))
            fail(where + fault);
        if (!tokens.insert(user.token).second)
            fail(where + "a credencial já foi dada a outra linha.");
        users.push_back(std::move(user));
    }
    if (users.empty())
        fail(
            "nenhuma credencial (uma linha \"login credencial\" por usuário, ou uma só "
            "credencial na primeira linha).");
    // Decided after the loop because a token without login may stand before or after the others.
    // Two such lines are refused as well.
    bool shared =
        std::any_of(users.begin(), users.end(), [](const TokenUser& u) { return u.login.empty(); });
    if (shared && users.size() > 1)
        fail("uma credencial sem login só pode estar sozinha no arquivo.");
    return users;
}

}  // namespace orcev::rpc
