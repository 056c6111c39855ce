/*
 * Builds a working application server in layers, each using the one before: database, connection
 * pool, application object, registry, HTTP server. Start assembles them in that order and the
 * destructor takes them down in reverse. Stop and Resume touch only the HTTP layer, so the data
 * outlives a pause.
 */
#include "support/server/real_server.h"

#include "db/company.h"
#include "db/pool.h"
#include "db/test_database.h"
#include "rpc/registry.h"
#include "rpc/server.h"
#include "server/objects.h"
#include "server/schema.h"

namespace orcev::testing {

struct RealServer::Impl {
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<db::Pool> pool;
    std::unique_ptr<server::ManutencaoObraObject> object;
    rpc::ObjectRegistry registry;
    std::unique_ptr<rpc::HttpServer> http;
};

std::unique_ptr<RealServer> RealServer::Start(db::Backend backend, std::string* skip_reason) {
    auto impl = std::make_unique<Impl>();
    impl->db = TestDatabase::Create(backend, skip_reason);
    if (!impl->db)
        return nullptr;
    {
        // The session lives only in this block, so it is gone before the pool is made.
        db::Session s(impl->db->url());
        server::CreateSchema(s);
        FillCompany(s);
    }
    impl->pool = std::make_unique<db::Pool>(impl->db->url(), 1);
    impl->object = std::make_unique<server::ManutencaoObraObject>(*impl->pool);
    impl->object->Register(impl->registry);
    impl->http = std::make_unique<rpc::HttpServer>(impl->registry);
    impl->http->Listen("127.0.0.1", 0);
    impl->http->Start();
    // The constructor is private, which make_unique cannot reach.
    std::unique_ptr<RealServer> srv(new RealServer);
    srv->impl_ = std::move(impl);
    return srv;
}

// The database is left for last: it goes with impl_ itself, after everything that uses it.
RealServer::~RealServer() {
    if (!impl_)
        return;
    Stop();
    impl_->http.reset();
    impl_->object.reset();
    impl_->pool.reset();
}

uint16_t RealServer::Port() const {
    return impl_->http->Port();
}

std::string RealServer::DatabaseUrl() const {
    return impl_->db->UrlText();
}

const db::DbUrl& RealServer::Url() const {
    return impl_->db->url();
}

void RealServer::Resume() {
    // Read while the stopped server object still exists; Stop keeps it for this reason.
    const uint16_t port = impl_->http->Port();
    impl_->http = std::make_unique<rpc::HttpServer>(impl_->registry);
    impl_->http->Listen("127.0.0.1", port);
    impl_->http->Start();
}

void RealServer::Stop() {
    if (impl_->http)
        impl_->http->Stop();
}

}  // namespace orcev::testing
