#pragma once

// A minimal JSON-RPC client, the reference of the client benchmark.

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "rpc/client.h"
#include "rpc/jsonrpc.h"
#include "rtl/variant.h"

namespace orcev::bench {

// The floor a client connection's processor time is measured against: a
// bare HTTP/1.1 JSON-RPC caller on one object, with no timeouts of its own,
// no reconnect and no polling for the answer. Each call is one send of the
// whole request and the receives of its answer, into buffers that are
// reused; the answer is checked in full (status, length, id and result),
// the common "text result" form by comparing bytes and anything else by the
// JSON-RPC decoder. `params` is the JSON array of the arguments.
class LeanWire {
public:
    LeanWire(std::string host, uint16_t port, std::string_view object)
        : host_(std::move(host)), port_(port) {
        // Stays the same for the object's life and stops right after `Content-Length: `, so a call
        // adds only the number, the blank line and the body.
        head_ = "POST /rpc/";
        head_ += object;
        head_ += " HTTP/1.1\r\nHost: " + host_ + ":" + std::to_string(port_) +
                 "\r\nContent-Type: application/json\r\nContent-Length: ";
        in_.resize(64 * 1024);
    }
    ~LeanWire() { Close(); }
    LeanWire(const LeanWire&) = delete;
    LeanWire& operator=(const LeanWire&) = delete;

    Variant Call(std::string_view method, std::string_view params) {
        int64_t id = next_id_++;
        char id_text[24];
        int id_len = std::snprintf(id_text, sizeof id_text, "%lld", static_cast<long long>(id));
        body_.assign("{\"jsonrpc\":\"2.0\",\"id\":");
        body_.append(id_text, static_cast<size_t>(id_len));
        body_ += ",\"method\":\"";
        body_ += method;  // one of our own method names: nothing to escape
        body_ += "\",\"params\":";
        body_ += params;
        body_ += '}';
        out_ = head_;
        char length[24];
        out_.append(length, static_cast<size_t>(
                                std::snprintf(length, sizeof length, "%zu\r\n\r\n", body_.size())));
        out_ += body_;
        if (fd_ < 0)
            Connect();
        SendAll();
        spinning_ = spin_.count() > 0;
        std::string_view answer = ReadAnswer();
        // {"jsonrpc":"2.0","id":ID,"result":"TEXT"} with a text of plain
        // characters; anything else goes through the decoder.
        expect_.assign("{\"jsonrpc\":\"2.0\",\"id\":");
        expect_.append(id_text, static_cast<size_t>(id_len));
        expect_ += ",\"result\":\"";
        if (answer.size() >= expect_.size() + 2 && answer.substr(0, expect_.size()) == expect_ &&
            answer.substr(answer.size() - 2) == "\"}") {
            std::string_view text =
                answer.substr(expect_.size(), answer.size() - expect_.size() - 2);
            if (text.find_first_of("\"\\") == std::string_view::npos)
                return Variant(std::string(text));
        }
        try {
            return rpc::ParseResponseBody(answer, id);
        } catch (const Exception& e) {
            Close();
            throw rpc::ETransportError("resposta inválida: " + e.Message());
        }
    }

    // Polls for up to `wait` for the first bytes of each answer before the
    // receive sleeps, as the client connection does (RpcConnection::
    // SetSpinWait); zero (the default) sleeps at once.
    void SetSpinWait(std::chrono::microseconds wait) { spin_ = wait; }

    void Close() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        have_ = 0;
    }

private:
    [[noreturn]] void Fail(const std::string& what) {
        // Saved first, because closing the socket may change errno before strerror reads it.
        int e = errno;
        Close();
        throw rpc::ETransportError(what + " (" + host_ + ":" + std::to_string(port_) +
                                   "): " + std::strerror(e));
    }

    void Connect() {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (::getaddrinfo(host_.c_str(), std::to_string(port_).c_str(), &hints, &found) != 0 ||
            !found)
            throw rpc::ETransportError("endereço desconhecido: " + host_);
        int s = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
        if (s >= 0 && ::connect(s, found->ai_addr, found->ai_addrlen) != 0) {
            ::close(s);
            s = -1;
        }
        ::freeaddrinfo(found);
        if (s < 0)
            Fail("conexão recusada");
        int one = 1;
        ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Set after connect, so the 30 seconds bound each send and recv but not the connecting;
        // one that runs out returns -1 and ends in Fail.
        timeval tv{30, 0};
        ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        fd_ = s;
        have_ = 0;
    }

    void SendAll() {
        size_t sent = 0;
        while (sent < out_.size()) {
            // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise
            // SIGPIPE and by default end the process. A short send continues from `sent`.
            ssize_t n = ::send(fd_, out_.data() + sent, out_.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                Fail("falha ao enviar");
            sent += static_cast<size_t>(n);
        }
    }

    // One receive into the free part of the buffer; the first of a call
    // polls for up to spin_ before it sleeps.
    ssize_t Receive() {
        char* at = in_.data() + have_;
        const size_t room = in_.size() - have_;
        if (spinning_) {
            spinning_ = false;
            const auto until = std::chrono::steady_clock::now() + spin_;
            do {
                ssize_t n = ::recv(fd_, at, room, MSG_DONTWAIT);
                if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                    return n;
            } while (std::chrono::steady_clock::now() < until);
        }
        return ::recv(fd_, at, room, 0);
    }

    // Receives until the buffer holds at least `need` bytes.
    void Fill(size_t need) {
        if (need > in_.size())
            in_.resize(need);
        while (have_ < need) {
            ssize_t n = Receive();
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 0)
                errno = ECONNRESET;
            if (n <= 0)
                Fail("falha ao receber");
            have_ += static_cast<size_t>(n);
        }
    }

    // The body of one answer; the bytes of the next stay in the buffer.
    std::string_view ReadAnswer() {
        if (consumed_) {
            std::memmove(in_.data(), in_.data() + consumed_, have_ - consumed_);
            have_ -= consumed_;
            consumed_ = 0;
        }
        size_t end;
        for (;;) {
            std::string_view got(in_.data(), have_);
            end = got.find("\r\n\r\n");
            if (end != std::string_view::npos)
                break;
            if (have_ > 16 * 1024) {
                errno = EPROTO;
                Fail("cabeçalho longo demais");
            }
            Fill(have_ + 1);
        }
        std::string_view head(in_.data(), end);
        if (head.substr(0, 9) != "HTTP/1.1 " || head.size() < 12 || head.substr(9, 3) != "200") {
            errno = EPROTO;
            Fail("resposta HTTP inesperada: " + std::string(head.substr(0, head.find('\r'))));
        }
        size_t length = std::string_view::npos;
        bool close = false;
        // `line` is the position of the CRLF before a field, so the first pass skips the status
        // line. `head` stops before the blank line, so the last field finds no further CRLF and
        // runs to the end.
        for (size_t line = head.find("\r\n"); line != std::string_view::npos;) {
            size_t next = head.find("\r\n", line + 2);
            std::string_view field =
                head.substr(line + 2, next == std::string_view::npos ? std::string_view::npos
                                                                     : next - line - 2);
            // Lowers only the received letters, so `name` must be given in lower case; the colon
            // must follow it directly.
            auto is = [&](std::string_view name) {
                if (field.size() <= name.size() || field[name.size()] != ':')
                    return false;
                for (size_t i = 0; i < name.size(); ++i)
                    if (std::tolower(static_cast<unsigned char>(field[i])) != name[i])
                        return false;
                return true;
            };
            auto value = [&](std::string_view name) {
                std::string_view v = field.substr(name.size() + 1);
                while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
                return v;
            };
            if (is("content-length")) {
                std::string_view v = value("content-length");
                length = 0;
                for (char c : v) {
                    // Checked before each digit is added, which keeps the multiplication from
                    // overflowing; an empty value counts as 0.
                    if (c < '0' || c > '9' || length > (1u << 26)) {
                        errno = EPROTO;
                        Fail("Content-Length inválido");
                    }
                    length = length * 10 + static_cast<size_t>(c - '0');
                }
            } else if (is("connection")) {
                std::string_view v = value("connection");
                close = v.size() == 5 && std::tolower(static_cast<unsigned char>(v[0])) == 'c';
            }
            line = next;
        }
        // The body's end is known only from this field, so an answer without it, such as a chunked
        // one, is refused.
        if (length == std::string_view::npos) {
            errno = EPROTO;
            Fail("resposta sem Content-Length");
        }
        size_t start = end + 4;
        // May move in_ by resizing it, so the body view is made afterwards and `head` must not be
        // used past this line.
        Fill(start + length);
        // Only marks the bytes as used: Call still reads the body through the view, so moving them
        // out is left to the next ReadAnswer.
        consumed_ = start + length;
        std::string_view body(in_.data() + start, length);
        if (close) {
            // Keep the body readable; the next call connects again.
            ::close(fd_);
            fd_ = -1;
            closed_body_.assign(body);
            have_ = consumed_ = 0;
            return closed_body_;
        }
        return body;
    }

    std::string host_;
    uint16_t port_;
    int fd_ = -1;
    int64_t next_id_ = 1;
    std::string head_, body_, out_, expect_, closed_body_;
    std::vector<char> in_;
    size_t have_ = 0, consumed_ = 0;
    std::chrono::microseconds spin_{0};
    bool spinning_ = false;  // the next receive is a call's first
};

}  // namespace orcev::bench
