#include "rpc/server.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <spdlog/spdlog.h>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http.hpp>

#include "rpc/foldedlog.h"

namespace orcev::rpc {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using error_code = boost::system::error_code;

namespace {

class Session;
using Clock = std::chrono::steady_clock;

// One thread with its own I/O context. Its sessions, its stopping flag, its
// sweep timer and its watches are only touched on its own thread.
struct Worker : WorkerLoop {
    explicit Worker(int i) : index(i), ioc(1), sweep(ioc), guard(net::make_work_guard(ioc)) {}
    ~Worker() { going = true; }  // sessions that die with the context touch no watch

    void WhenReadable(int fd, std::function<void()> ready) override {
        auto& watch = watches[fd];
        if (!watch) {
            // A duplicate of our own: the owner may close its descriptor
            // whenever it likes without leaving a stale number in epoll.
            int own = ::dup(fd);
            if (own < 0) {
                watches.erase(fd);
                throw Exception("cannot watch a descriptor: " + std::string(std::strerror(errno)));
            }
            watch = std::make_unique<net::posix::stream_descriptor>(ioc, own);
        }
        watch->async_wait(net::posix::descriptor_base::wait_read,
                          [ready = std::move(ready)](error_code ec) {
                              if (ec != net::error::operation_aborted)
                                  ready();
                          });
    }

    void Forget(int fd) override { watches.erase(fd); }

    void Post(std::function<void()> fn) override { net::post(ioc, std::move(fn)); }

    // Once stopping with no connection left, nobody waits for a watch's
    // news: the watches go, so that the loop runs dry and the thread ends.
    void EndIfDone() {
        if (!stopping || going || !sessions.empty())
            return;
        watches.clear();
        sweep.cancel();
    }

    std::shared_ptr<void> Hold() override {
        return std::make_shared<net::executor_work_guard<net::io_context::executor_type>>(
            ioc.get_executor());
    }

    int index;
    // The health epoch (Shared::health_epoch) of this worker's last check
    // that found its session answering, or kNotAnswering; read by the other
    // workers' readiness checks. Checked again by the sweep when older than
    // a second, and at once when another worker found its session broken.
    std::atomic<uint64_t> answered_epoch{0};
    std::atomic<bool> recheck{false};  // such a check is posted and has not run yet
    Clock::time_point checked{};
    std::unordered_set<Session*> sessions;
    bool stopping = false;
    bool going = false;
    net::io_context ioc;  // after sessions: pending handlers die before the set
    net::steady_timer sweep;
    std::optional<net::executor_work_guard<net::io_context::executor_type>> guard;
    // After the context: closed before it goes.
    std::unordered_map<int, std::unique_ptr<net::posix::stream_descriptor>> watches;
    std::thread thread;
};

using Digest = std::array<unsigned char, 32>;

Digest Sha256(std::string_view text) {
    Digest d{};
    EVP_Digest(text.data(), text.size(), d.data(), nullptr, EVP_sha256(), nullptr);
    return d;
}

std::string_view Trim(std::string_view v) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    return v;
}

// Refused connections that are still being told so; past this many, an
// excess connection is closed without a word.
constexpr size_t kMaxRefusing = 64;

// Set before the workers start, then only read; the counters are shared by
// every worker.
struct Shared {
    Shared(Dispatcher& d, ServerOptions o) : dispatcher(d), options(std::move(o)) {}

    Dispatcher& dispatcher;
    ServerOptions options;
    BodyLimits body;
    bool auth = false;
    // The tokens' digests (comparing digests leaks not even a token's
    // length) and whose each is: a login, or empty for the shared token.
    std::vector<std::pair<Digest, std::string>> tokens;
    std::vector<std::string> hosts;  // names a request's Host may give
    bool any_address = false;        // and any address literal
    std::atomic<size_t> open{0};     // connections that hold a slot
    std::vector<Worker*> workers;
    // One more each time a worker's check found its session broken and
    // reopened it: the other workers' answers from before no longer count,
    // since what broke that session (a database restart) may have broken
    // theirs, and readiness waits until each has checked its own again.
    std::atomic<uint64_t> health_epoch{0};
    // From Drain on: the readiness checks fail and every answer closes its
    // connection, while calls are still served.
    std::atomic<bool> draining{false};
    // Generated request ids: this process's random prefix and a counter.
    uint32_t id_prefix = std::random_device{}();
    std::atomic<uint64_t> next_id{0};
    std::atomic<size_t> refusing{0};         // connections being answered 503
    std::atomic<int64_t> refusal_logged{0};  // steady clock, ms: refusals are logged once a second
    // Calls refused for their token: anyone who reaches the port can send
    // them, so each kind is logged once in a while, with how many came.
    FoldedLog refused_calls{FoldedLog::Level::Warning, std::chrono::seconds(10)};

    // The entry of the token the header carries, or nullptr. Every token
    // is compared, so the time taken does not tell which one matched.
    const std::pair<Digest, std::string>* TokenMatches(std::string_view authorization) const {
        authorization = Trim(authorization);
        if (authorization.size() < 7 || !beast::iequals(authorization.substr(0, 7), "Bearer "))
            return nullptr;
        Digest given = Sha256(Trim(authorization.substr(7)));
        const std::pair<Digest, std::string>* found = nullptr;
        for (const auto& entry : tokens)
            if (CRYPTO_memcmp(given.data(), entry.first.data(), given.size()) == 0)
                found = &entry;
        return found;
    }

    // "name", "name:port", "[v6]" or "[v6]:port", naming this server. The
    // port is not compared: a balancer in front has its own, and a page's
    // rebound name is refused by its name.
    bool HostMatches(std::string_view value) const {
        value = Trim(value);
        std::string_view name = value;
        if (!value.empty() && value.front() == '[') {
            size_t close = value.find(']');
            if (close == std::string_view::npos)
                return false;
            name = value.substr(1, close - 1);
            std::string_view rest = value.substr(close + 1);
            if (!rest.empty() && rest.front() != ':')
                return false;
        } else if (size_t colon = value.find(':'); colon != std::string_view::npos) {
            name = value.substr(0, colon);
        }
        for (const std::string& h : hosts)
            if (beast::iequals(h, name))
                return true;
        if (!any_address || name.empty())
            return false;
        error_code ec;
        net::ip::make_address(std::string(name), ec);
        return !ec;
    }

    void LogRefusal() {
        int64_t now =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
                .count();
        int64_t last = refusal_logged.load();
        if (now - last >= 1000 && refusal_logged.compare_exchange_strong(last, now))
            spdlog::warn("rpc: refusing connections: {} open, every one busy (limit {})",
                         open.load(), options.limits.max_connections);
    }
};

// The target as the access log shows it: the path, and of a query only
// its names, since a client may put a credential there (?token=...); no
// user part of an absolute target either.
std::string LoggedTarget(std::string_view target) {
    std::string out;
    if (auto scheme = target.find("://"); scheme != std::string_view::npos && target[0] != '/') {
        size_t host = scheme + 3;
        size_t end = target.find_first_of("/?#", host);
        size_t at = target.substr(0, end).rfind('@');
        out.append(target.substr(0, host));
        if (at != std::string_view::npos && at >= host) {
            out += "***@";
            target.remove_prefix(at + 1);
        } else {
            target.remove_prefix(host);
        }
    }
    size_t query = target.find_first_of("?#");
    out.append(target.substr(0, query));
    if (query == std::string_view::npos || target[query] == '#')
        return out;
    std::string_view rest = target.substr(query + 1);
    rest = rest.substr(0, rest.find('#'));
    out += '?';
    for (;;) {
        size_t amp = rest.find('&');
        std::string_view item = rest.substr(0, amp);
        if (size_t eq = item.find('='); eq != std::string_view::npos)
            out.append(item.substr(0, eq + 1));
        out += "***";
        if (amp == std::string_view::npos)
            return out;
        out += '&';
        rest.remove_prefix(amp + 1);
    }
}

// A request id the client sent, when it is a plain token fit for a log
// line and a header; else empty.
std::string_view ClientRequestId(const http::request<http::string_body>& req) {
    auto it = req.find("X-Request-Id");
    if (it == req.end())
        return {};
    std::string_view id(it->value().data(), it->value().size());
    if (id.empty() || id.size() > 128)
        return {};
    for (char c : id)
        if (!(c >= '0' && c <= '9') && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') &&
            c != '-' && c != '_' && c != '.' && c != ':')
            return {};
    return id;
}

// The method of a JSON-RPC call, for the log: the first "method" member
// near the start of the body (a batch names its first); "-" when none.
std::string_view MethodOf(std::string_view body) {
    static constexpr std::string_view kKey = R"("method":")";
    auto at = body.substr(0, 512).find(kKey);
    if (at == std::string_view::npos)
        return "-";
    auto from = at + kKey.size();
    auto to = body.find('"', from);
    if (to == std::string_view::npos || to - from > 64)
        return "-";
    return body.substr(from, to - from);
}

// The JSON-RPC error code at the start of an answer, or 0.
long ErrorCodeOf(std::string_view body) {
    static constexpr std::string_view kKey = R"("error":{"code":)";
    auto at = body.substr(0, 256).find(kKey);
    return at == std::string_view::npos ? 0
                                        : std::strtol(body.data() + at + kKey.size(), nullptr, 10);
}

constexpr uint64_t kNotAnswering = UINT64_MAX;

void RecheckSoon(Shared& shared, Worker& w);

// Asks the dispatcher whether the worker's session answers (on the worker's
// own thread), and keeps the answer for the other workers' checks. When the
// session was found broken and reopened, every other worker checks its own
// again at once.
bool CheckReady(Shared& shared, Worker& w) {
    uint64_t epoch = shared.health_epoch.load();
    Health health = Health::Failing;
    try {
        health = shared.dispatcher.CheckHealth(w.index);
    } catch (const std::exception& e) {
        spdlog::warn("rpc: health check failed on worker {}: {}", w.index, e.what());
    }
    if (health == Health::Reopened) {
        epoch = shared.health_epoch.fetch_add(1) + 1;
        for (Worker* other : shared.workers)
            if (other != &w)
                RecheckSoon(shared, *other);
    }
    w.answered_epoch.store(health == Health::Failing ? kNotAnswering : epoch);
    w.checked = Clock::now();
    return health != Health::Failing;
}

// A check of the worker's session on its own thread, as soon as it is free.
void RecheckSoon(Shared& shared, Worker& w) {
    if (w.recheck.exchange(true))
        return;
    net::post(w.ioc, [&shared, &w] {
        w.recheck = false;
        CheckReady(shared, w);
    });
}

// Ready: every worker's last check found its session answering, and none
// was made before a session was last found broken.
bool EveryWorkerAnswers(const Shared& shared) {
    uint64_t epoch = shared.health_epoch.load();
    for (const Worker* w : shared.workers)
        if (w->answered_epoch.load() != epoch)
            return false;
    return true;
}

constexpr std::chrono::seconds kReadyPeriod{1};

std::string ErrorBody(int code, std::string_view message) {
    std::string body;
    AppendError(body, "null", code, message);
    return body;
}

const std::string kBusyMessage =
    "Servidor de aplicação ocupado: conexões demais abertas. Tente de novo em instantes.";

// One accepted connection: wait for a request (idle timeout), read it (read
// timeout and size limits), dispatch on this thread, answer, and again while
// the client keeps the connection alive.
//
// The fast path is one read, the call and one write: the request is fed to
// Beast's parser straight from the read, the answer is written at once on
// the non-blocking socket, and only what the socket does not take waits for
// an asynchronous write. Timeouts are deadlines that the worker's sweep
// checks, so no timer is armed per request.
class Session : public std::enable_shared_from_this<Session> {
public:
    // What the connection counts against: a slot of the connection limit,
    // or the few refusals under way.
    enum class Slot { Counted, Refusal, None };

    Session(Shared& shared, Worker& worker, tcp::socket socket, Slot slot)
        : shared_(shared), worker_(worker), socket_(std::move(socket)), slot_(slot) {}

    ~Session() {
        worker_.sessions.erase(this);
        Release();
        worker_.EndIfDone();
    }

    void Start() {
        worker_.sessions.insert(this);
        if (worker_.stopping) {
            Close();
            return;
        }
        error_code ignored;
        socket_.non_blocking(true, ignored);
        auto peer = socket_.remote_endpoint(ignored);
        if (!ignored)
            peer_ = peer.address().to_string() + ":" + std::to_string(peer.port());
        if (slot_ == Slot::Refusal) {
            // Told before anything is read; the request, if any, is drained.
            Refuse(http::status::service_unavailable, code::kServerError, kBusyMessage,
                   "Retry-After: 1\r\n");
            return;
        }
        Idle(std::min(Limits().first_request_timeout, Limits().idle_timeout));
        Read();
    }

    // A connection that holds its slot with no call under way, and since
    // when: the one that has waited longest makes room for a new one.
    bool Evictable() const {
        return slot_ == Slot::Counted &&
               (state_ == State::Idle || state_ == State::Reading || state_ == State::Draining);
    }
    Clock::time_point Since() const { return since_; }
    // Closes it and hands its slot to the newcomer.
    void Evict() {
        spdlog::debug("rpc: closed a waiting connection to make room for a new one");
        slot_ = Slot::None;
        Close();
    }

    // Server stop: a connection between requests, with nothing of a next
    // one arrived, closes now; any other is answered first (a request read
    // in part, or whose bytes wait in the socket, too) and closes after its
    // answer.
    void StopIfIdle() {
        error_code ignored;
        if (state_ == State::Idle && buffer_.size() == 0 && socket_.available(ignored) == 0)
            Close();
    }

    // Called by the sweep.
    void CloseIfExpired(Clock::time_point now) {
        if (state_ == State::Closed || now < deadline_)
            return;
        if (state_ == State::Reading)
            spdlog::debug("rpc: closed a connection whose request stalled");
        Close();
    }

private:
    enum class State { Idle, Reading, Calling, Writing, Draining, Closed };
    enum class Next { Continue, Wait, Done };

    const ServerLimits& Limits() const { return shared_.options.limits; }

    void Idle() { Idle(Limits().idle_timeout); }
    void Idle(std::chrono::milliseconds timeout) {
        state_ = State::Idle;
        since_ = Clock::now();
        deadline_ = since_ + timeout;
    }

    void Read() {
        socket_.async_read_some(
            buffer_.prepare(16 * 1024),
            [self = shared_from_this()](error_code ec, size_t n) { self->OnRead(ec, n); });
    }

    void OnRead(error_code ec, size_t n) {
        if (state_ == State::Closed)
            return;
        buffer_.commit(n);
        if (ec) {
            Close();  // end of stream, reset, or closed by the sweep or a stop
            return;
        }
        if (state_ == State::Draining) {
            buffer_.clear();
            Read();
            return;
        }
        if (Feed() == Next::Wait)
            Read();
    }

    // Parses what the buffer holds and answers every whole request in it.
    // Returns Wait when more bytes are needed.
    Next Feed() {
        while (buffer_.size() > 0) {
            if (!parser_) {
                continued_ = false;
                state_ = State::Reading;
                since_ = Clock::now();
                deadline_ = since_ + Limits().read_timeout;
                parser_.emplace();
                started_ = Clock::now();
                parser_->eager(true);
                parser_->body_limit(Limits().max_body_bytes);
                parser_->header_limit(
                    static_cast<uint32_t>(std::min<size_t>(Limits().max_header_bytes, UINT32_MAX)));
            }
            error_code ec;
            size_t used = parser_->put(buffer_.data(), ec);
            buffer_.consume(used);
            // What is left is not enough to go on (the parser may have taken
            // a part before it): the parser sees it again only with more
            // bytes after it, as it requires.
            bool more = ec == http::error::need_more;
            if (more)
                ec = {};
            if (ec)
                return Refused(ec);
            if (!parser_->is_done()) {
                if (parser_->is_header_done() && !continued_)
                    Continue();
                if (more || used == 0)
                    break;
                continue;
            }
            Next next = Handle(parser_->get());
            if (next != Next::Continue)
                return next;
        }
        return state_ == State::Closed ? Next::Done : Next::Wait;
    }

    // A client that asks may send its body once told to go on (the body's
    // size already passed its limit with the header).
    void Continue() {
        continued_ = true;
        auto expect = parser_->get().find(http::field::expect);
        if (expect == parser_->get().end() || !beast::iequals(expect->value(), "100-continue"))
            return;
        static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        error_code ignored;
        net::write(socket_, net::buffer(kContinue.data(), kContinue.size()), ignored);
    }

    Next Refused(error_code ec) {
        if (ec == http::error::body_limit)
            return Refuse(http::status::payload_too_large,
                          "Requisição grande demais (limite de " +
                              std::to_string(Limits().max_body_bytes) + " bytes).");
        if (ec == http::error::header_limit)
            return Refuse(http::status::request_header_fields_too_large,
                          "Cabeçalho da requisição grande demais (limite de " +
                              std::to_string(Limits().max_header_bytes) + " bytes).");
        return Refuse(http::status::bad_request, "Requisição HTTP inválida: " + ec.message());
    }

    Next Refuse(http::status status, const std::string& message) {
        return Refuse(status, code::kInvalidRequest, message);
    }

    // What every request must pass before its route: a body delimited in a
    // way this server reads, a Host that names it, no Origin (a page in a
    // browser), and for a call its Content-Type and the token. Returns the
    // refusal, which closes the connection; nothing is called.
    std::optional<Next> Screen(const http::request<http::string_body>& req, bool call) {
        using http::field;
        using http::status;
        auto coding = req.find(field::transfer_encoding);
        if (coding != req.end()) {
            if (req.count(field::transfer_encoding) > 1 ||
                !beast::iequals(Trim(coding->value()), "chunked"))
                return Refuse(status::not_implemented, code::kInvalidRequest,
                              "Requisição HTTP inválida: só a codificação de transferência "
                              "\"chunked\" é aceita.");
            if (req.find(field::content_length) != req.end())
                return Refuse(
                    status::bad_request, code::kInvalidRequest,
                    "Requisição HTTP inválida: Transfer-Encoding e Content-Length juntos.");
        }
        auto host = req.find(field::host);
        if (host == req.end() ? req.version() >= 11 : !shared_.HostMatches(host->value()))
            return Refuse(status::misdirected_request, code::kInvalidRequest,
                          "Requisição recusada: o Host não é um endereço deste servidor.");
        if (req.find(field::origin) != req.end())
            return Refuse(status::forbidden, code::kInvalidRequest,
                          "Requisição recusada: chamadas de páginas web não são aceitas.");
        if (!call || req.method() != http::verb::post)
            return std::nullopt;
        auto type = req.find(field::content_type);
        std::string_view media;
        if (type != req.end())
            media = type->value();
        media = Trim(media.substr(0, media.find(';')));
        if (!beast::iequals(media, "application/json"))
            return Refuse(status::unsupported_media_type, code::kInvalidRequest,
                          "Requisição recusada: o Content-Type deve ser application/json.");
        login_.clear();
        login_verified_ = false;
        const std::pair<Digest, std::string>* token = nullptr;
        if (shared_.auth) {
            auto authorization = req.find(field::authorization);
            if (authorization != req.end())
                token = shared_.TokenMatches(authorization->value());
            if (!token) {
                shared_.refused_calls.Log(authorization == req.end()
                                              ? "rpc: refused a call without a token"
                                              : "rpc: refused a call with a wrong token");
                return Refuse(status::unauthorized, code::kInvalidRequest,
                              "Acesso negado: a chamada não traz a credencial deste servidor.",
                              "WWW-Authenticate: Bearer\r\n");
            }
        }
        if (token && !token->second.empty()) {
            login_ = token->second;
            login_verified_ = true;
        } else if (auto said = req.find("X-Orcev-User"); said != req.end()) {
            // Whatever the client says: kept only when it is a plain login,
            // and never as verified.
            std::string_view login = Trim(said->value());
            if (IsPlainLogin(login))
                login_ = login;
        }
        return std::nullopt;
    }

    Next Handle(const http::request<http::string_body>& req) {
        // An answer to HEAD has the head of the answer and no body, or the
        // client would read the body as the start of its next answer.
        head_only_ = req.method() == http::verb::head;
        bool keep_alive = req.keep_alive() && !worker_.stopping && !shared_.draining.load();
        bool http10 = req.version() < 11;
        std::string_view target(req.target().data(), req.target().size());
        Account(req, target);
        bool call = target.size() > 5 && target.substr(0, 5) == "/rpc/";
        if (auto refused = Screen(req, call))
            return *refused;
        if (target == "/health" || target == "/health/live" || target == "/health/ready") {
            if (req.method() != http::verb::get)
                return Send(http::status::method_not_allowed, "text/plain", "Method Not Allowed\n",
                            keep_alive, http10, "Allow: GET\r\n");
            // Live: the process serves. Ready (and the plain check): every
            // worker's database session answers; this worker's is asked
            // now, the others' answers are at most a second old and younger
            // than the last session found broken.
            bool ok = true;
            if (target != "/health/live" && shared_.draining.load())
                ok = false;
            else if (target != "/health/live")
                ok = CheckReady(shared_, worker_) && EveryWorkerAnswers(shared_);
            return Send(ok ? http::status::ok : http::status::service_unavailable, "text/plain",
                        ok ? "ok\n" : "unavailable\n", keep_alive, http10);
        }
        if (call) {
            if (req.method() != http::verb::post)
                return Send(http::status::method_not_allowed, "text/plain", "Method Not Allowed\n",
                            keep_alive, http10, "Allow: POST\r\n");
            std::optional<std::string> body;
            CallContext where{worker_.index, target.substr(5), {},
                              &worker_,      login_,           login_verified_};
            try {
                body = StartRpcBody(shared_.dispatcher, where, req.body(), shared_.body,
                                    [self = shared_from_this(), keep_alive, http10](std::string b) {
                                        self->Answered(std::move(b), keep_alive, http10);
                                    });
            } catch (const std::exception& e) {
                spdlog::error("rpc: failed to answer a call: {}", e.what());
                body = ErrorBody(code::kInternalError, kInternalErrorMessage);
            }
            if (!body) {
                // Answered later; nothing more is read from this connection
                // until then.
                state_ = State::Calling;
                deadline_ = Clock::now() + Limits().read_timeout;
                return Next::Done;
            }
            return SendBody(std::move(*body), keep_alive, http10);
        }
        return Send(http::status::not_found, "text/plain", "Not Found\n", keep_alive, http10);
    }

    Next SendBody(std::string body, bool keep_alive, bool http10) {
        if (body.empty())
            return Send(http::status::no_content, "", "", keep_alive, http10);
        return Send(http::status::ok, "application/json", std::move(body), keep_alive, http10);
    }

    // The answer of a call that finished later. It may come while another
    // connection's call is on the stack, so a request already read goes
    // through the loop; with none, the read of the next one starts here (its
    // handler never runs before this returns).
    void Answered(std::string body, bool keep_alive, bool http10) {
        if (state_ != State::Calling)
            return;  // closed meanwhile: nobody to tell
        if (SendBody(std::move(body), keep_alive, http10) != Next::Continue)
            return;
        if (buffer_.size() == 0) {
            Read();
            return;
        }
        net::post(worker_.ioc, [self = shared_from_this()] {
            if (self->state_ != State::Closed && self->Feed() == Next::Wait)
                self->Read();
        });
    }

    // Answers a request that is refused or cannot be read to its end, then
    // closes.
    Next Refuse(http::status status, int code, const std::string& message,
                std::string_view extra = {}) {
        if (request_id_.empty()) {
            what_ = "(unreadable request)";
            request_id_ = NewRequestId();
            logged_ = shared_.options.access_log;
        }
        linger_ = true;
        head_only_ = false;
        return Send(status, "application/json", ErrorBody(code, message), false, false, extra);
    }

    Next Send(http::status status, std::string_view content_type, std::string body, bool keep_alive,
              bool http10, std::string_view extra = {}) {
        parser_.reset();
        keep_alive_ = keep_alive;
        head_.clear();
        head_ += "HTTP/1.1 ";
        head_ += std::to_string(static_cast<unsigned>(status));
        head_ += ' ';
        std::string_view reason = http::obsolete_reason(status);
        head_.append(reason.data(), reason.size());
        head_ += "\r\n";
        if (!content_type.empty()) {
            head_ += "Content-Type: ";
            head_ += content_type;
            head_ += "\r\n";
        }
        if (status != http::status::no_content) {
            head_ += "Content-Length: ";
            head_ += std::to_string(body.size());
            head_ += "\r\n";
        }
        if (!keep_alive)
            head_ += "Connection: close\r\n";
        else if (http10)
            head_ += "Connection: keep-alive\r\n";
        head_ += extra;
        if (!request_id_.empty()) {
            head_ += "X-Request-Id: ";
            head_ += request_id_;
            head_ += "\r\n";
        }
        head_ += "\r\n";
        if (logged_)
            LogAccess(static_cast<unsigned>(status), body);
        request_id_.clear();
        logged_ = false;
        body_ = head_only_ ? std::string() : std::move(body);
        head_only_ = false;

        std::array<net::const_buffer, 2> parts{net::buffer(head_), net::buffer(body_)};
        error_code ec;
        size_t sent = net::write(socket_, parts, ec);
        if (ec && ec != net::error::would_block && ec != net::error::try_again) {
            Close();
            return Next::Done;
        }
        size_t total = head_.size() + body_.size();
        if (sent == total)
            return Written();
        // The socket took part of it; the rest goes when it can.
        state_ = State::Writing;
        deadline_ = Clock::now() + Limits().read_timeout;
        size_t in_head = std::min(sent, head_.size());
        std::array<net::const_buffer, 2> rest{
            net::buffer(head_.data() + in_head, head_.size() - in_head),
            net::buffer(body_.data() + (sent - in_head), body_.size() - (sent - in_head))};
        net::async_write(socket_, rest, [self = shared_from_this()](error_code wec, size_t) {
            if (self->state_ == State::Closed)
                return;
            if (wec) {
                self->Close();
                return;
            }
            if (self->Written() == Next::Continue && self->Feed() == Next::Wait)
                self->Read();
        });
        return Next::Done;
    }

    // The answer is out: keep serving, linger or close.
    Next Written() {
        body_.clear();
        if (linger_) {
            Linger();
            return Next::Done;
        }
        if (!keep_alive_ || worker_.stopping) {
            Close();
            return Next::Done;
        }
        Idle();
        return Next::Continue;
    }

    // After refusing a request whose body is still coming: stop sending and
    // read and drop what the client still sends for a moment, so that closing
    // does not reset the connection before the client has read the refusal.
    void Linger() {
        state_ = State::Draining;
        deadline_ = Clock::now() + std::chrono::seconds(1);
        error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        buffer_.clear();
        Read();
    }

    void Close() {
        if (state_ == State::Closed)
            return;
        state_ = State::Closed;
        error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
        Release();
    }

    // Gives back what the connection counted against, once.
    void Release() {
        if (slot_ == Slot::Counted)
            shared_.open.fetch_sub(1);
        if (slot_ == Slot::Refusal)
            shared_.refusing.fetch_sub(1);
        slot_ = Slot::None;
    }

    // Takes the request's id (the client's or a new one) and what the access
    // log says of it; health checks are not logged.
    void Account(const http::request<http::string_body>& req, std::string_view target) {
        std::string_view id = ClientRequestId(req);
        request_id_ = id.empty() ? NewRequestId() : std::string(id);
        logged_ = shared_.options.access_log && target.substr(0, 7) != "/health";
        if (!logged_)
            return;
        what_.assign(req.method_string().data(), req.method_string().size());
        what_ += ' ';
        what_ += LoggedTarget(target);
        if (req.method() == http::verb::post) {
            what_ += ' ';
            what_ += MethodOf(req.body());
        }
    }

    // "%08x-%llx" of the prefix and the counter, written without printf:
    // one is made for every request.
    std::string NewRequestId() {
        char id[8 + 1 + 16];
        uint32_t prefix = shared_.id_prefix;
        for (int i = 7; i >= 0; --i, prefix >>= 4) id[i] = "0123456789abcdef"[prefix & 15];
        id[8] = '-';
        char* end = std::to_chars(id + 9, id + sizeof id, shared_.next_id.fetch_add(1) + 1, 16).ptr;
        return std::string(id, end);
    }

    void LogAccess(unsigned status, std::string_view body) {
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - started_).count();
        if (long code = status == 200 ? ErrorCodeOf(body) : 0)
            spdlog::info("access {} {} \"{}\" {} error {} {:.1f} ms", peer_, request_id_, what_,
                         status, code, ms);
        else
            spdlog::info("access {} {} \"{}\" {} {:.1f} ms", peer_, request_id_, what_, status, ms);
    }

    Shared& shared_;
    Worker& worker_;
    tcp::socket socket_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::string head_;
    std::string body_;
    Slot slot_;
    State state_ = State::Idle;
    Clock::time_point since_;  // entered Idle, or began its request
    Clock::time_point deadline_;
    bool keep_alive_ = true;
    bool linger_ = false;
    bool continued_ = false;  // the interim answer to "Expect: 100-continue" is settled
    bool head_only_ = false;  // the request being answered is a HEAD
    // Who made the call being answered (CallContext::login).
    std::string login_;
    bool login_verified_ = false;
    // For the access log and the answer's X-Request-Id.
    std::string peer_ = "-";
    std::string request_id_;
    std::string what_;
    Clock::time_point started_;
    bool logged_ = false;
};

// Closes the worker's connections whose deadline passed, then again after a
// fraction of the shortest timeout.
void Sweep(Shared& shared, Worker& w, std::chrono::milliseconds period) {
    w.sweep.expires_after(period);
    w.sweep.async_wait([&shared, &w, period](error_code ec) {
        if (ec || (w.stopping && w.sessions.empty()))
            return;
        Clock::time_point now = Clock::now();
        if (now - w.checked >= kReadyPeriod)
            CheckReady(shared, w);
        std::vector<std::shared_ptr<Session>> sessions;
        sessions.reserve(w.sessions.size());
        for (Session* s : w.sessions) sessions.push_back(s->shared_from_this());
        for (auto& s : sessions) s->CloseIfExpired(now);
        Sweep(shared, w, period);
    });
}

std::chrono::milliseconds SweepPeriod(const ServerLimits& limits) {
    auto shortest =
        std::min({limits.read_timeout, limits.idle_timeout, limits.first_request_timeout});
    return std::clamp(shortest / 8, std::chrono::milliseconds(5), std::chrono::milliseconds(250));
}

// A new connection when every slot is taken: it takes the place of the
// worker's connection that has waited longest with no call under way, or,
// when there is none, is answered 503.
void Admit(Shared& shared, Worker& w, tcp::socket socket, bool full) {
    using Slot = Session::Slot;
    if (full) {
        Session* victim = nullptr;
        for (Session* s : w.sessions)
            if (s->Evictable() && (!victim || s->Since() < victim->Since()))
                victim = s;
        if (victim) {
            victim->shared_from_this()->Evict();
        } else {
            shared.LogRefusal();
            if (shared.refusing.fetch_add(1) >= kMaxRefusing) {
                shared.refusing.fetch_sub(1);
                return;  // the socket closes as it goes
            }
            std::make_shared<Session>(shared, w, std::move(socket), Slot::Refusal)->Start();
            return;
        }
    }
    std::make_shared<Session>(shared, w, std::move(socket), Slot::Counted)->Start();
}

// A slot of the connection limit for a new connection, unless every one is
// taken.
bool TakeSlot(Shared& shared) {
    size_t open = shared.open.load();
    while (open < shared.options.limits.max_connections)
        if (shared.open.compare_exchange_weak(open, open + 1))
            return true;
    return false;
}

bool OutOfDescriptors(const error_code& ec) {
    return ec == net::error::no_descriptors ||
           ec == boost::system::errc::too_many_files_open_in_system ||
           ec == net::error::no_buffer_space || ec == net::error::no_memory;
}

// Connections at most that the descriptor limit leaves room for, beside the
// descriptors open now (database sessions, logs), one watch per worker and
// the refusals under way.
size_t ConnectionRoom(size_t workers) {
    rlimit rl{};
    if (::getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY)
        return SIZE_MAX;
    size_t in_use = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++in_use;
    size_t reserve = in_use + workers + kMaxRefusing + 16;
    return rl.rlim_cur > reserve + 1 ? static_cast<size_t>(rl.rlim_cur) - reserve : 1;
}

// The answer to a client when the process is out of descriptors, written
// straight on the socket that the spare descriptor made room for.
void AnswerBusyAndClose(int fd) {
    std::string body = ErrorBody(code::kServerError, kBusyMessage);
    std::string answer =
        "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 1\r\n"
        "Content-Type: application/json\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    [[maybe_unused]] ssize_t sent = ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    char drain[4096];
    while (::recv(fd, drain, sizeof drain, MSG_DONTWAIT) > 0) {
    }
    ::close(fd);
}

}  // namespace

struct HttpServer::Impl {
    Impl(Dispatcher& dispatcher, ServerOptions options) : shared(dispatcher, std::move(options)) {
        int n = std::max(1, shared.options.workers);
        shared.options.workers = n;
        for (int i = 0; i < n; ++i) {
            workers.push_back(std::make_unique<Worker>(i));
            shared.workers.push_back(workers.back().get());
        }
        const ServerLimits& l = shared.options.limits;
        shared.body = BodyLimits{l.max_json_depth, l.max_batch, l.max_batch_answer_bytes};
        if (!shared.options.token.empty())
            shared.tokens.emplace_back(Sha256(shared.options.token), std::string());
        for (const TokenUser& user : shared.options.users)
            shared.tokens.emplace_back(Sha256(user.token), user.login);
        shared.auth = !shared.tokens.empty();
    }
    ~Impl() {
        if (spare >= 0)
            ::close(spare);
    }

    void Accept();
    void AcceptLater(std::chrono::milliseconds delay);
    void ShedWithSpare();

    Shared shared;
    std::vector<std::unique_ptr<Worker>> workers;
    // The listener has a thread of its own, so that a long call on a worker
    // delays neither new connections nor the stop.
    net::io_context accept_ioc{1};
    std::optional<tcp::acceptor> acceptor;
    std::optional<net::steady_timer> retry;
    std::thread accept_thread;
    std::string host;
    uint16_t port = 0;
    bool loopback = false;
    std::atomic<size_t> next{0};  // the worker of the next connection, taken in turn
    // Kept open so that, out of descriptors, one can be freed to answer
    // waiting clients 503 instead of leaving them hanging.
    int spare = -1;
    // The acceptor's thread only: a run of accepts that failed for lack of
    // descriptors, logged once at its start and once at its end.
    size_t starved = 0;
    std::chrono::milliseconds backoff{10};

    std::mutex mutex;
    std::condition_variable stopped_cv;
    bool started = false;
    bool stopped = false;
};

void HttpServer::Impl::Accept() {
    Worker& w = *workers[next++ % workers.size()];
    acceptor->async_accept(w.ioc, [this, &w](error_code ec, tcp::socket socket) {
        if (ec) {
            if (ec == net::error::operation_aborted || !acceptor->is_open())
                return;
            if (!OutOfDescriptors(ec)) {
                spdlog::warn("rpc: accept failed: {}", ec.message());
                AcceptLater(std::chrono::milliseconds(50));
                return;
            }
            if (starved++ == 0)
                spdlog::warn(
                    "rpc: accept failed: {}; new clients are answered 503 until "
                    "descriptors free up",
                    ec.message());
            ShedWithSpare();
            AcceptLater(backoff);
            backoff = std::min(backoff * 2, std::chrono::milliseconds(500));
            return;
        }
        if (starved > 0) {
            spdlog::info("rpc: accepting again after {} failed attempts", starved);
            starved = 0;
            backoff = std::chrono::milliseconds(10);
        }
        error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        bool full = !TakeSlot(shared);
        net::post(w.ioc, [this, &w, full, s = std::move(socket)]() mutable {
            Admit(shared, w, std::move(s), full);
        });
        Accept();
    });
}

void HttpServer::Impl::AcceptLater(std::chrono::milliseconds delay) {
    retry->expires_after(delay);
    retry->async_wait([this](error_code ec) {
        if (!ec && acceptor->is_open())
            Accept();
    });
}

// Frees the spare descriptor, answers the clients waiting in the backlog
// 503 with it, and takes it back.
void HttpServer::Impl::ShedWithSpare() {
    if (spare < 0)
        return;
    ::close(spare);
    spare = -1;
    for (int i = 0; i < 64; ++i) {
        int fd =
            ::accept4(acceptor->native_handle(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            break;
        AnswerBusyAndClose(fd);
    }
    spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

int UsableCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    return std::max(1, CPU_COUNT(&set));
}

HttpServer::HttpServer(Dispatcher& dispatcher, ServerOptions options)
    : impl_(std::make_unique<Impl>(dispatcher, options)) {}

HttpServer::~HttpServer() {
    Stop();
}

void HttpServer::Listen(const std::string& host, uint16_t port) {
    net::io_context& ioc = impl_->accept_ioc;
    std::string where = host + ":" + std::to_string(port);
    try {
        tcp::resolver resolver(ioc);
        auto results = resolver.resolve(host, std::to_string(port),
                                        tcp::resolver::passive | tcp::resolver::numeric_service);
        tcp::endpoint endpoint = results.begin()->endpoint();
        tcp::acceptor acceptor(ioc);
        acceptor.open(endpoint.protocol());
        acceptor.set_option(net::socket_base::reuse_address(true));
        acceptor.bind(endpoint);
        acceptor.listen(net::socket_base::max_listen_connections);
        impl_->host = endpoint.address().to_string();
        impl_->port = acceptor.local_endpoint().port();
        Shared& shared = impl_->shared;
        shared.hosts = shared.options.host_names;
        shared.hosts.push_back(host);
        shared.hosts.push_back(impl_->host);
        impl_->loopback = endpoint.address().is_loopback();
        if (impl_->loopback) {
            shared.hosts.push_back("localhost");
        } else if (endpoint.address().is_unspecified()) {
            shared.hosts.push_back("localhost");
            shared.any_address = true;
        }
        if (impl_->spare < 0)
            impl_->spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        impl_->acceptor.emplace(std::move(acceptor));
        impl_->retry.emplace(ioc);
    } catch (const boost::system::system_error& e) {
        throw Exception("Não foi possível escutar em " + where + ": " + e.code().message());
    }
}

void HttpServer::Drain() {
    impl_->shared.draining = true;
}

uint16_t HttpServer::Port() const {
    return impl_->port;
}
const std::string& HttpServer::Host() const {
    return impl_->host;
}
bool HttpServer::Loopback() const {
    return impl_->loopback;
}
const ServerOptions& HttpServer::Options() const {
    return impl_->shared.options;
}
size_t HttpServer::OpenConnections() const {
    return impl_->shared.open.load();
}

void HttpServer::Start() {
    std::lock_guard lock(impl_->mutex);
    if (impl_->started)
        return;
    if (!impl_->acceptor)
        throw Exception("HttpServer::Start before Listen");
    impl_->started = true;
    ServerLimits& limits = impl_->shared.options.limits;
    size_t room = ConnectionRoom(impl_->workers.size());
    if (limits.max_connections > room) {
        spdlog::warn(
            "rpc: at most {} connections instead of {}: that is what the limit of open "
            "descriptors (ulimit -n) leaves room for",
            room, limits.max_connections);
        limits.max_connections = room;
    }
    net::post(impl_->accept_ioc, [this] { impl_->Accept(); });
    impl_->accept_thread = std::thread([this] {
        ::pthread_setname_np(::pthread_self(), "rpc-accept");
        for (;;) {
            try {
                impl_->accept_ioc.run();
                return;
            } catch (const std::exception& e) {
                spdlog::error("rpc: listener: {}", e.what());
            }
        }
    });
    auto period = SweepPeriod(impl_->shared.options.limits);
    for (auto& w : impl_->workers) {
        Worker* worker = w.get();
        net::post(worker->ioc, [this, worker, period] { Sweep(impl_->shared, *worker, period); });
        worker->thread = std::thread([worker] {
            // Named for profiles and per-thread accounting.
            ::pthread_setname_np(
                ::pthread_self(),
                ("rpc-worker-" + std::to_string(worker->index)).substr(0, 15).c_str());
            for (;;) {
                try {
                    worker->ioc.run();
                    return;
                } catch (const std::exception& e) {
                    spdlog::error("rpc: worker {}: {}", worker->index, e.what());
                }
            }
        });
    }
    spdlog::debug("rpc: serving {}:{} with {} workers", impl_->host, impl_->port,
                  impl_->workers.size());
}

void HttpServer::Serve(int fd) {
    Impl& impl = *impl_;
    Worker& w = *impl.workers[impl.next++ % impl.workers.size()];
    bool full = !TakeSlot(impl.shared);
    net::post(w.ioc, [&impl, &w, full, fd] {
        tcp::socket socket(w.ioc);
        error_code ec;
        socket.assign(tcp::v4(), fd, ec);
        if (ec) {
            ::close(fd);
            if (!full)
                impl.shared.open.fetch_sub(1);
            return;
        }
        Admit(impl.shared, w, std::move(socket), full);
    });
}

void HttpServer::Run() {
    Start();
    std::unique_lock lock(impl_->mutex);
    impl_->stopped_cv.wait(lock, [this] { return impl_->stopped; });
}

void HttpServer::Stop() {
    std::unique_lock lock(impl_->mutex);
    if (!impl_->started || impl_->stopped) {
        impl_->stopped = true;
        impl_->stopped_cv.notify_all();
        return;
    }
    impl_->shared.draining = true;
    net::post(impl_->accept_ioc, [this] {
        error_code ignored;
        impl_->acceptor->close(ignored);
        impl_->retry->cancel();
    });
    if (impl_->accept_thread.joinable())
        impl_->accept_thread.join();
    for (auto& w : impl_->workers) {
        Worker* worker = w.get();
        net::post(worker->ioc, [worker] {
            worker->stopping = true;
            std::vector<std::shared_ptr<Session>> sessions;
            for (Session* s : worker->sessions) sessions.push_back(s->shared_from_this());
            for (auto& s : sessions) s->StopIfIdle();
            sessions.clear();
            worker->EndIfDone();
        });
        worker->guard.reset();
    }
    for (auto& w : impl_->workers) {
        if (w->thread.joinable())
            w->thread.join();
    }
    impl_->stopped = true;
    impl_->stopped_cv.notify_all();
}

}  // namespace orcev::rpc
