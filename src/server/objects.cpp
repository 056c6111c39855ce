#include "server/objects.h"

#include <soci/soci.h>
#include <spdlog/spdlog.h>

#include "server/mao_obra.h"

namespace orcev::server {

namespace {

using rpc::ArgKind;

Variant PacketResult(TDataPacket packet) {
    return Variant(
        std::shared_ptr<const TDataPacket>(std::make_shared<TDataPacket>(std::move(packet))));
}

}  // namespace

ManutencaoObraObject::ManutencaoObraObject(db::Pool& pool) : pool_(pool) {
    for (size_t i = 0; i < pool.size(); ++i)
        per_worker_.push_back(std::make_unique<MaoObra>(pool.at(i)));
}

ManutencaoObraObject::~ManutencaoObraObject() = default;

template <class F>
Variant ManutencaoObraObject::Run(int worker, F&& body) {
    auto index = static_cast<size_t>(worker);
    if (index >= per_worker_.size())
        throw EServerError(-32603, "Internal error");
    try {
        return body(*per_worker_[index]);
    } catch (const soci::soci_error& e) {
        DatabaseFailed(worker, e);
    } catch (const db::EDbError& e) {
        DatabaseFailed(worker, e);
    }
}

void ManutencaoObraObject::DatabaseFailed(int worker, const std::exception& e) {
    auto index = static_cast<size_t>(worker);
    db::Session& session = pool_.at(index);
    spdlog::error("worker {}: database failure on {}: {}", worker, session.url().Display(),
                  e.what());
    if (!session.Ping()) {
        // The connection is gone: its prepared statements with it.
        per_worker_[index].reset();
        try {
            session.sql().reconnect();
            spdlog::info("worker {}: reconnected to {}", worker, session.url().Display());
        } catch (const std::exception& again) {
            spdlog::error("worker {}: cannot reconnect: {}", worker, again.what());
        }
        per_worker_[index] = std::make_unique<MaoObra>(session);
    }
    std::string what = e.what();
    if (what.find("database is locked") != std::string::npos)
        throw EServerError(-32000, "O banco de dados está ocupado. Tente de novo em instantes.");
    throw EServerError(
        -32000, "Falha ao acessar o banco de dados. Tente de novo; se persistir, avise o suporte.");
}

void ManutencaoObraObject::Register(rpc::ObjectRegistry& registry) {
    const char* obj = kManutencaoObraObject;
    const auto T = ArgKind::Text;
    const auto D = ArgKind::Date;
    auto text = [](const Variant& v) { return v.AsString(); };

    registry.Add(obj, "getTpEvento", {}, [this](const rpc::CallContext& c, std::vector<Variant>&) {
        return Run(c.worker, [](MaoObra& m) { return PacketResult(m.GetTpEvento()); });
    });
    registry.Add(obj, "GetDadosOrcamento", {T, T, T, T, D, D, T, T, T, T, T, T, T},
                 [this, text](const rpc::CallContext& c, std::vector<Variant>& a) {
                     BudgetFilter f;
                     f.filial = text(a[0]);
                     f.nr_de = text(a[1]);
                     f.nr_ate = text(a[2]);
                     f.todos_nr = text(a[3]);
                     f.dt_de = a[4].IsNull() ? TDateTime::NoDate() : a[4].AsDateTime();
                     f.dt_ate = a[5].IsNull() ? TDateTime::NoDate() : a[5].AsDateTime();
                     f.todos_dt = text(a[6]);
                     f.vendedores = text(a[7]);
                     f.todos_vendedor = text(a[8]);
                     f.clientes = text(a[9]);
                     f.todos_cliente = text(a[10]);
                     f.tipos = text(a[11]);
                     f.todos_tipo = text(a[12]);
                     return Run(c.worker,
                                [&](MaoObra& m) { return PacketResult(m.GetDadosOrcamento(f)); });
                 });
    registry.Add(
        obj, "GetConteudoOrcamento", {T, T, T},
        [this, text](const rpc::CallContext& c, std::vector<Variant>& a) {
            return Run(c.worker, [&](MaoObra& m) {
                return PacketResult(m.GetConteudoOrcamento(text(a[0]), text(a[1]), text(a[2])));
            });
        });
    registry.Add(obj, "GetPesqTurno", {}, [this](const rpc::CallContext& c, std::vector<Variant>&) {
        return Run(c.worker, [](MaoObra& m) { return PacketResult(m.GetPesqTurno()); });
    });
    registry.Add(obj, "GetPesqMaoObra", {T, T, T, T},
                 [this, text](const rpc::CallContext& c, std::vector<Variant>& a) {
                     return Run(c.worker, [&](MaoObra& m) {
                         return PacketResult(
                             m.GetPesqMaoObra(text(a[0]), text(a[1]), text(a[2]), text(a[3])));
                     });
                 });
    registry.Add(obj, "GetProduto", {T, T},
                 [this, text](const rpc::CallContext& c, std::vector<Variant>& a) {
                     return Run(c.worker, [&](MaoObra& m) {
                         return PacketResult(m.GetProduto(text(a[0]), text(a[1])));
                     });
                 });
    registry.Add(
        obj, "GetVdMaoObra", {T, T, T, T},
        [this, text](const rpc::CallContext& c, std::vector<Variant>& a) {
            return Run(c.worker, [&](MaoObra& m) {
                return PacketResult(m.GetVdMaoObra(text(a[0]), text(a[1]), text(a[2]), text(a[3])));
            });
        });
    registry.Add(obj, "GetPreMObra", {T, T, T, T, T, T},
                 [this, text](const rpc::CallContext& c, std::vector<Variant>& a) {
                     return Run(c.worker, [&](MaoObra& m) {
                         return PacketResult(m.GetPreMObra(text(a[0]), text(a[1]), text(a[2]),
                                                           text(a[3]), text(a[4]), text(a[5])));
                     });
                 });
    registry.Add(obj, "VerifCntGerada", {T, T, T, T, T},
                 [this, text](const rpc::CallContext& c, std::vector<Variant>& a) {
                     return Run(c.worker, [&](MaoObra& m) {
                         return Variant(m.VerifCntGerada(text(a[0]), text(a[1]), text(a[2]),
                                                         text(a[3]), text(a[4])));
                     });
                 });
    registry.Add(
        obj, "MObraAlocada", {T, T, T, T},
        [this, text](const rpc::CallContext& c, std::vector<Variant>& a) {
            return Run(c.worker, [&](MaoObra& m) {
                return Variant(m.MObraAlocada(text(a[0]), text(a[1]), text(a[2]), text(a[3])));
            });
        });
    registry.Add(obj, "SetMaoObra", {ArgKind::Delta},
                 [this](const rpc::CallContext& c, std::vector<Variant>& a) {
                     return Run(c.worker, [&](MaoObra& m) {
                         return PacketResult(m.SetMaoObra(*a[0].AsDelta()));
                     });
                 });
    registry.SetHealthCheck([this](int worker) {
        auto index = static_cast<size_t>(worker);
        return index < pool_.size() && pool_.at(index).Ping();
    });
}

}  // namespace orcev::server
