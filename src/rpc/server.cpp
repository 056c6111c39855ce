#include "rpc/server.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <spdlog/spdlog.h>

namespace orcev::rpc {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using error_code = boost::system::error_code;

namespace {

class Session;

// One thread with its own I/O context. Its sessions and its stopping flag are
// only touched on its own thread.
struct Worker {
    explicit Worker(int i) : index(i), ioc(1), guard(net::make_work_guard(ioc)) {}

    int index;
    std::unordered_set<Session*> sessions;
    bool stopping = false;
    net::io_context ioc;  // after sessions: pending handlers die before the set
    std::optional<net::executor_work_guard<net::io_context::executor_type>> guard;
    std::thread thread;
};

struct Shared {
    Dispatcher& dispatcher;
    ServerOptions options;
    std::atomic<size_t> open{0};
};

std::string ErrorBody(int code, std::string_view message) {
    std::string body;
    AppendError(body, "null", code, message);
    return body;
}

// One accepted connection: wait for a request (idle timeout), read it (read
// timeout and size limits), dispatch on this thread, answer, and again while
// the client keeps the connection alive.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(Shared& shared, Worker& worker, tcp::socket socket)
        : shared_(shared), worker_(worker), stream_(std::move(socket)) {}

    ~Session() {
        worker_.sessions.erase(this);
        shared_.open.fetch_sub(1);
    }

    void Start() {
        worker_.sessions.insert(this);
        if (worker_.stopping) {
            Close();
            return;
        }
        WaitForRequest();
    }

    // Server stop: a connection with no call under way closes now; one that
    // is answering closes after its answer.
    void StopIfIdle() {
        if (state_ != State::Busy) Close();
    }

private:
    enum class State { Idle, Reading, Busy, Closed };

    const ServerLimits& Limits() const { return shared_.options.limits; }

    void WaitForRequest() {
        if (buffer_.size() > 0) {
            ReadRequest();
            return;
        }
        state_ = State::Idle;
        stream_.expires_after(Limits().idle_timeout);
        stream_.async_read_some(buffer_.prepare(4096),
                                [self = shared_from_this()](error_code ec, size_t n) {
                                    self->buffer_.commit(n);
                                    if (ec) {
                                        self->Close();
                                        return;
                                    }
                                    self->ReadRequest();
                                });
    }

    void ReadRequest() {
        state_ = State::Reading;
        parser_.emplace();
        parser_->body_limit(Limits().max_body_bytes);
        parser_->header_limit(static_cast<uint32_t>(
            std::min<size_t>(Limits().max_header_bytes, UINT32_MAX)));
        stream_.expires_after(Limits().read_timeout);
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](error_code ec, size_t) { self->OnRead(ec); });
    }

    void OnRead(error_code ec) {
        if (state_ == State::Closed) return;
        if (ec == http::error::body_limit) {
            Refuse(http::status::payload_too_large,
                   "Request body too large (limit " + std::to_string(Limits().max_body_bytes) +
                       " bytes)");
            return;
        }
        if (ec == http::error::header_limit) {
            Refuse(http::status::request_header_fields_too_large,
                   "Request header too large (limit " + std::to_string(Limits().max_header_bytes) +
                       " bytes)");
            return;
        }
        if (ec == beast::error::timeout) {
            spdlog::debug("rpc: closed a connection whose request stalled");
            Close();
            return;
        }
        if (ec == http::error::end_of_stream || ec == http::error::partial_message) {
            Close();
            return;
        }
        if (ec) {
            if (ec.category() == http::make_error_code(http::error::bad_target).category()) {
                Refuse(http::status::bad_request, "Bad HTTP request: " + ec.message());
            } else {
                Close();
            }
            return;
        }
        state_ = State::Busy;
        Handle(parser_->get());
    }

    void Handle(const http::request<http::string_body>& req) {
        response_ = {};
        response_.version(11);
        bool keep_alive = req.keep_alive();
        std::string_view target(req.target().data(), req.target().size());
        if (target == "/health") {
            if (req.method() != http::verb::get && req.method() != http::verb::head) {
                Plain(http::status::method_not_allowed, "Method Not Allowed\n");
                response_.set(http::field::allow, "GET, HEAD");
            } else {
                bool healthy = false;
                try {
                    healthy = shared_.dispatcher.Healthy(worker_.index);
                } catch (const std::exception& e) {
                    spdlog::warn("rpc: health check failed: {}", e.what());
                }
                Plain(healthy ? http::status::ok : http::status::service_unavailable,
                      healthy ? "ok\n" : "unavailable\n");
            }
        } else if (target.size() > 5 && target.substr(0, 5) == "/rpc/") {
            if (req.method() != http::verb::post) {
                Plain(http::status::method_not_allowed, "Method Not Allowed\n");
                response_.set(http::field::allow, "POST");
            } else {
                std::string body;
                try {
                    body = HandleRpcBody(shared_.dispatcher, worker_.index, target.substr(5),
                                         req.body(), Limits().max_json_depth);
                } catch (const std::exception& e) {
                    spdlog::error("rpc: failed to answer a call: {}", e.what());
                    body = ErrorBody(code::kInternalError, "Internal error");
                }
                if (body.empty()) {
                    response_.result(http::status::no_content);
                } else {
                    response_.result(http::status::ok);
                    response_.set(http::field::content_type, "application/json");
                    response_.body() = std::move(body);
                }
            }
        } else {
            Plain(http::status::not_found, "Not Found\n");
        }
        Write(keep_alive && !worker_.stopping);
    }

    void Plain(http::status status, std::string_view text) {
        response_.result(status);
        response_.set(http::field::content_type, "text/plain");
        response_.body() = std::string(text);
    }

    // Answers a request that cannot be read to its end, then closes.
    void Refuse(http::status status, const std::string& message) {
        state_ = State::Busy;
        response_ = {};
        response_.version(11);
        response_.result(status);
        response_.set(http::field::content_type, "application/json");
        response_.body() = ErrorBody(code::kInvalidRequest, message);
        linger_ = true;
        Write(false);
    }

    void Write(bool keep_alive) {
        response_.keep_alive(keep_alive);
        response_.prepare_payload();
        stream_.expires_after(Limits().read_timeout);
        http::async_write(stream_, response_,
                          [self = shared_from_this()](error_code ec, size_t) { self->OnWrite(ec); });
    }

    void OnWrite(error_code ec) {
        if (state_ == State::Closed) return;
        if (ec) {
            Close();
            return;
        }
        if (linger_) {
            Linger();
            return;
        }
        if (!response_.keep_alive() || worker_.stopping) {
            Close();
            return;
        }
        parser_.reset();
        WaitForRequest();
    }

    // After refusing a request whose body is still coming: stop sending and
    // read and drop what the client still sends for a moment, so that closing
    // does not reset the connection before the client has read the refusal.
    void Linger() {
        state_ = State::Idle;
        error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.expires_after(std::chrono::seconds(1));
        Drain();
    }

    void Drain() {
        stream_.async_read_some(net::buffer(scratch_),
                                [self = shared_from_this()](error_code ec, size_t) {
                                    if (ec || self->state_ == State::Closed) {
                                        self->Close();
                                        return;
                                    }
                                    self->Drain();
                                });
    }

    void Close() {
        if (state_ == State::Closed) return;
        state_ = State::Closed;
        error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.close();
    }

    Shared& shared_;
    Worker& worker_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    http::response<http::string_body> response_;
    State state_ = State::Idle;
    bool linger_ = false;
    char scratch_[4096];
};

}  // namespace

struct HttpServer::Impl {
    Impl(Dispatcher& dispatcher, ServerOptions options) : shared{dispatcher, options} {
        int n = std::max(1, shared.options.workers);
        shared.options.workers = n;
        for (int i = 0; i < n; ++i) workers.push_back(std::make_unique<Worker>(i));
    }

    void Accept();
    void AcceptLater();

    Shared shared;
    std::vector<std::unique_ptr<Worker>> workers;
    std::optional<tcp::acceptor> acceptor;  // on worker 0
    std::optional<net::steady_timer> retry;
    std::string host;
    uint16_t port = 0;
    size_t next = 0;

    std::mutex mutex;
    std::condition_variable stopped_cv;
    bool started = false;
    bool stopped = false;
};

void HttpServer::Impl::Accept() {
    Worker& w = *workers[next++ % workers.size()];
    acceptor->async_accept(w.ioc, [this, &w](error_code ec, tcp::socket socket) {
        if (ec) {
            if (ec == net::error::operation_aborted || !acceptor->is_open()) return;
            spdlog::warn("rpc: accept failed: {}", ec.message());
            AcceptLater();  // out of descriptors, say: try again shortly
            return;
        }
        if (shared.open.load() >= shared.options.limits.max_connections) {
            spdlog::warn("rpc: refused a connection: {} open", shared.open.load());
            error_code ignored;
            socket.close(ignored);
        } else {
            shared.open.fetch_add(1);
            error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            net::post(w.ioc, [this, &w, s = std::move(socket)]() mutable {
                std::make_shared<Session>(shared, w, std::move(s))->Start();
            });
        }
        Accept();
    });
}

void HttpServer::Impl::AcceptLater() {
    retry->expires_after(std::chrono::milliseconds(50));
    retry->async_wait([this](error_code ec) {
        if (!ec && acceptor->is_open()) Accept();
    });
}

HttpServer::HttpServer(Dispatcher& dispatcher, ServerOptions options)
    : impl_(std::make_unique<Impl>(dispatcher, options)) {}

HttpServer::~HttpServer() { Stop(); }

void HttpServer::Listen(const std::string& host, uint16_t port) {
    net::io_context& ioc = impl_->workers[0]->ioc;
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
        impl_->acceptor.emplace(std::move(acceptor));
        impl_->retry.emplace(ioc);
    } catch (const boost::system::system_error& e) {
        throw Exception("Não foi possível escutar em " + where + ": " + e.code().message());
    }
}

uint16_t HttpServer::Port() const { return impl_->port; }
const std::string& HttpServer::Host() const { return impl_->host; }
const ServerOptions& HttpServer::Options() const { return impl_->shared.options; }
size_t HttpServer::OpenConnections() const { return impl_->shared.open.load(); }

void HttpServer::Start() {
    std::lock_guard lock(impl_->mutex);
    if (impl_->started) return;
    if (!impl_->acceptor) throw Exception("HttpServer::Start before Listen");
    impl_->started = true;
    net::post(impl_->workers[0]->ioc, [this] { impl_->Accept(); });
    for (auto& w : impl_->workers) {
        Worker* worker = w.get();
        worker->thread = std::thread([worker] {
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
    std::promise<void> closed;
    net::post(impl_->workers[0]->ioc, [this, &closed] {
        error_code ignored;
        impl_->acceptor->close(ignored);
        impl_->retry->cancel();
        closed.set_value();
    });
    closed.get_future().wait();
    for (auto& w : impl_->workers) {
        Worker* worker = w.get();
        net::post(worker->ioc, [worker] {
            worker->stopping = true;
            std::vector<std::shared_ptr<Session>> sessions;
            for (Session* s : worker->sessions) sessions.push_back(s->shared_from_this());
            for (auto& s : sessions) s->StopIfIdle();
        });
        worker->guard.reset();
    }
    for (auto& w : impl_->workers) {
        if (w->thread.joinable()) w->thread.join();
    }
    impl_->stopped = true;
    impl_->stopped_cv.notify_all();
}

}  // namespace orcev::rpc
