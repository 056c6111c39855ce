// HTTP requests as the server reads them: the listener's own sessions,
// each input over a connection of its own (one end of a socket pair handed
// to the server), in two writes split where the input's first byte says,
// the second once the server has read the first. Whatever comes, the server
// answers in well-formed HTTP, closes once the client has sent all, and
// keeps serving; split anywhere, a request is answered the same.

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <linux/sockios.h>

#include <algorithm>
#include <boost/beast/http.hpp>
#include <boost/json.hpp>
#include <chrono>
#include <thread>
#include <vector>

#include <spdlog/spdlog.h>

#include "fuzz_check.h"
#include "rpc/registry.h"
#include "rpc/server.h"
#include "test_objects.h"

namespace {

namespace http = boost::beast::http;
using namespace std::chrono_literals;

class TServer {
public:
    TServer() : http_(registry_, Options()) {
        spdlog::set_level(spdlog::level::off);
        orcev::rpc::testing::AddTestObject(registry_);
        http_.Listen("127.0.0.1", 0);
        http_.Start();
    }

    // What the server wrote back on a connection that sent `bytes`, the
    // first `split` of them in a write of their own.
    std::string Exchange(std::string_view bytes, size_t split) {
        int pair[2];
        FUZZ_CHECK(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0);
        http_.Serve(pair[1]);
        const int fd = pair[0];
        std::string answer;
        if (Send(fd, bytes.substr(0, split), answer)) {
            WaitUntilRead(fd);
            if (Send(fd, bytes.substr(split), answer))
                ::shutdown(fd, SHUT_WR);
        }
        // Until the server closes: it must, once the client has said all.
        const auto until = std::chrono::steady_clock::now() + 10s;
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            FUZZ_CHECK(std::chrono::steady_clock::now() < until && ::poll(&p, 1, 10'000) == 1);
            char buf[16 * 1024];
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            answer.append(buf, static_cast<size_t>(n));
        }
        ::close(fd);
        return answer;
    }

private:
    static orcev::rpc::ServerOptions Options() {
        orcev::rpc::ServerOptions o;
        o.workers = 1;
        return o;
    }

    // Writes all of `bytes`, reading what the server answers meanwhile so
    // that neither side waits on the other; false once the server closed.
    static bool Send(int fd, std::string_view bytes, std::string& answer) {
        while (!bytes.empty()) {
            pollfd p{fd, POLLIN | POLLOUT, 0};
            FUZZ_CHECK(::poll(&p, 1, 10'000) == 1);
            if (p.revents & POLLIN) {
                char buf[16 * 1024];
                ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
                if (n > 0)
                    answer.append(buf, static_cast<size_t>(n));
                else if (n == 0)
                    return false;
            }
            if (p.revents & (POLLERR | POLLHUP))
                return false;
            if (p.revents & POLLOUT) {
                ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n < 0 && errno != EAGAIN)
                    return false;
                if (n > 0)
                    bytes.remove_prefix(static_cast<size_t>(n));
            }
        }
        return true;
    }

    // Until the server has taken every byte sent (or closed), so that the
    // next write comes to it in a read of its own.
    static void WaitUntilRead(int fd) {
        const auto until = std::chrono::steady_clock::now() + 10s;
        int queued = 0;
        while (::ioctl(fd, SIOCOUTQ, &queued) == 0 && queued > 0) {
            FUZZ_CHECK(std::chrono::steady_clock::now() < until);
            std::this_thread::yield();
        }
    }

    orcev::rpc::ObjectRegistry registry_;
    orcev::rpc::HttpServer http_;
};

// The answers without what differs between two runs of the same requests:
// the generated request ids, and the interim answer to "Expect:
// 100-continue", which a request read whole never needs. Each answer must
// be well-formed HTTP with a length, and a JSON one must hold JSON.
std::vector<std::string> Checked(std::string_view bytes) {
    std::vector<std::string> out;
    while (!bytes.empty()) {
        http::response_parser<http::string_body> parser;
        parser.eager(true);
        parser.body_limit(64u << 20);
        boost::beast::error_code ec;
        size_t used = parser.put(boost::asio::buffer(bytes.data(), bytes.size()), ec);
        FUZZ_CHECK(!ec && parser.is_done());
        bytes.remove_prefix(used);
        const auto& res = parser.get();
        if (res.result() == http::status::continue_)
            continue;
        FUZZ_CHECK(res.find(http::field::content_length) != res.end() ||
                   res.result() == http::status::no_content);
        if (res[http::field::content_type] == "application/json" && !res.body().empty()) {
            boost::system::error_code json_ec;
            boost::json::parse(res.body(), json_ec);
            FUZZ_CHECK(!json_ec);
        }
        std::string answer = std::to_string(res.result_int());
        for (const auto& f : res)
            if (f.name_string() != "X-Request-Id") {
                answer += '\n';
                answer += f.name_string();
                answer += ": ";
                answer += f.value();
            }
        answer += "\n\n";
        answer += res.body();
        out.push_back(std::move(answer));
    }
    return out;
}

// A malformed request may be refused at once or only once more bytes
// come; when they never come, the connection closes unanswered. Split or
// not, the answers are the same but for such a last refusal.
bool SameButALastRefusal(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a == b)
        return true;
    const auto& shorter = a.size() < b.size() ? a : b;
    const auto& longer = a.size() < b.size() ? b : a;
    if (longer.size() != shorter.size() + 1 ||
        !std::equal(shorter.begin(), shorter.end(), longer.begin()))
        return false;
    const std::string& last = longer.back();
    return last.compare(0, 1, "4") == 0 && last.find("\nConnection: close\n") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TServer* server = new TServer;
    orcev::fuzz::TInput in{data, size};
    const size_t split = in.Byte();
    const std::string_view bytes = in.Text();
    const auto whole = Checked(server->Exchange(bytes, bytes.size()));
    const auto pieces = Checked(server->Exchange(bytes, std::min(split, bytes.size())));
    FUZZ_CHECK(SameButALastRefusal(whole, pieces));
    return 0;
}
