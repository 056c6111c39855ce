#include "rpc/token.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "rtl/exceptions.h"

namespace orcev::rpc {

namespace {

constexpr size_t kMinTokenLength = 16;
constexpr size_t kMaxTokenFile = 4096;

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

}  // namespace

std::string ReadTokenFile(const std::string& path) {
    auto fail = [&](const std::string& why) -> std::string {
        throw Exception("Arquivo de credencial " + path + ": " + why);
    };
    // Without waiting: a FIFO or a device opens at once, to be refused below
    // as no plain file, instead of stopping the program until someone
    // writes to it.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return fail(OpenError(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return fail(std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        return fail("não é um arquivo comum.");
    if (st.st_uid != ::geteuid())
        return fail("pertence a outro usuário.");
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return fail("outros usuários podem lê-lo ou alterá-lo (use chmod 600).");
    if (st.st_size > static_cast<off_t>(kMaxTokenFile))
        return fail("grande demais.");
    std::string text(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    while (got < text.size()) {
        ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(std::strerror(errno));
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    text.resize(got);
    text = text.substr(0, text.find('\n'));
    size_t begin = 0, end = text.size();
    while (begin < end && Blank(text[begin])) ++begin;
    while (end > begin && Blank(text[end - 1])) --end;
    std::string token = text.substr(begin, end - begin);
    if (token.size() < kMinTokenLength)
        return fail("a credencial deve ter ao menos " + std::to_string(kMinTokenLength) +
                    " caracteres na primeira linha.");
    for (unsigned char c : token)
        if (c <= ' ' || c == 0x7f)
            return fail("a credencial não pode conter espaços nem caracteres de controle.");
    return token;
}

}  // namespace orcev::rpc
