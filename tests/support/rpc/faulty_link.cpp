/*
 * Relays HTTP traffic between clients and one server, and breaks chosen requests on purpose. One
 * thread accepts connections and gives each its own relay thread, which opens a matching
 * connection to the server and alternates strictly: one whole request up, one whole answer down.
 * Each request is first checked against the armed faults, and a match ends that connection once
 * the fault has been played. The mutex guards the armed faults and the list of sockets, which the
 * test's thread, the acceptor and the relays share.
 */
#include "rpc/faulty_link.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace orcev::test {

namespace {

// Reads one HTTP message (head and Content-Length body) into `message`,
// keeping what came after it in `rest`; false when the peer closed first.
bool ReadMessage(int fd, std::string& rest, std::string& message) {
    // The buffer is searched before the socket is read, so a second message that came in with the
    // first is returned without blocking on recv.
    for (;;) {
        const size_t head = rest.find("\r\n\r\n");
        if (head != std::string::npos) {
            std::string lower = rest.substr(0, head);
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            size_t length = 0;
            // The name is 15 characters long, and strtoul skips the blanks after it. Without the
            // header the length stays 0 and the message ends at the blank line.
            if (size_t at = lower.find("content-length:"); at != std::string::npos)
                length = std::strtoul(lower.c_str() + at + 15, nullptr, 10);
            // With the blank line found at 80 and a length of 20, the message is 80 + 4 + 20 = 104
            // bytes; byte 105 onwards stays in `rest`.
            const size_t total = head + 4 + length;
            if (rest.size() >= total) {
                message = rest.substr(0, total);
                rest.erase(0, total);
                return true;
            }
        }
        char buf[16384];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return false;
        rest.append(buf, static_cast<size_t>(n));
    }
}

bool SendAll(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL makes a closed peer
        // an error return here instead of a SIGPIPE that would end the test process.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Takes a dotted IPv4 address, since inet_pton resolves no names; -1 when the connection fails.
int Connect(const std::string& host, uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, host.c_str(), &a.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

}  // namespace

FaultyLink::FaultyLink(std::string host, uint16_t port) : host_(std::move(host)), upstream_(port) {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in `a` is still 0, so bind lets the system pick a free one and getsockname reads it
    // back into `a`.
    socklen_t len = sizeof a;
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listen_, 16) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        throw std::runtime_error("faulty link: cannot listen on the loopback");
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
}

FaultyLink::~FaultyLink() {
    // Set before the shutdown that wakes accept, so that a client arriving at that moment is
    // closed and not given a relay.
    stopping_ = true;
    ::shutdown(listen_, SHUT_RDWR);
    // Once the acceptor has ended, relays_ can no longer grow and is walked below without the
    // lock.
    acceptor_.join();
    ::close(listen_);
    {
        std::lock_guard lock(mutex_);
        // Wakes relays blocked in recv. The lock is released before the joins, because a relay may
        // still need it to finish.
        for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& t : relays_) t.join();
    for (int fd : open_) ::close(fd);
}

void FaultyLink::FailNext(std::string_view method, Fault fault) {
    std::lock_guard lock(mutex_);
    armed_.push_back({std::string(method), fault});
}

size_t FaultyLink::Armed() const {
    std::lock_guard lock(mutex_);
    return armed_.size();
}

bool FaultyLink::Take(const std::string& body, Fault& fault) {
    std::lock_guard lock(mutex_);
    for (auto it = armed_.begin(); it != armed_.end(); ++it) {
        // Matches the compact JSON form only, with no blank after the colon. The closing quote
        // keeps a fault for "Save" from catching "SaveAll".
        if (body.find("\"method\":\"" + it->method + "\"") != std::string::npos) {
            fault = it->fault;
            armed_.erase(it);
            return true;
        }
    }
    return false;
}

void FaultyLink::Accept() {
    for (;;) {
        const int client = ::accept(listen_, nullptr, nullptr);
        if (client < 0 || stopping_) {
            if (client >= 0)
                ::close(client);
            return;
        }
        std::lock_guard lock(mutex_);
        open_.push_back(client);
        relays_.emplace_back([this, client] { Relay(client); });
    }
}

void FaultyLink::Relay(int client) {
    const int server = Connect(host_, upstream_);
    if (server >= 0) {
        std::lock_guard lock(mutex_);
        open_.push_back(server);
    }
    std::string fromClient, fromServer, request, answer;
    while (server >= 0 && ReadMessage(client, fromClient, request)) {
        Fault fault{};
        if (Take(request, fault)) {
            // Waiting for the whole answer before closing means the server has already handled the
            // call when the client sees the connection end. Drop has no branch of its own: it goes
            // straight to the break.
            if (fault == Fault::DropAnswer && SendAll(server, request))
                ReadMessage(server, fromServer, answer);
            if (fault == Fault::Garbage)
                SendAll(client, "\x01\x02 no answer of any protocol\r\n\r\n");
            if (fault == Fault::BadGateway) {
                const std::string page = "<html><body><h1>502 Bad Gateway</h1></body></html>\r\n";
                SendAll(client,
                        "HTTP/1.1 502 Bad Gateway\r\nContent-Type: text/html\r\n"
                        "Content-Length: " +
                            std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page);
            }
            break;
        }
        if (!SendAll(server, request) || !ReadMessage(server, fromServer, answer) ||
            !SendAll(client, answer))
            break;
    }
    // The sockets stay in open_ until the link goes, so that a number is
    // never shut twice after the system hands it out again.
    ::shutdown(client, SHUT_RDWR);
    if (server >= 0)
        ::shutdown(server, SHUT_RDWR);
}

}  // namespace orcev::test
