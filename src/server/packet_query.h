#pragma once

#include <memory>
#include <string>
#include <vector>

#include "data/packet.h"

namespace soci {
class statement;
}  // namespace soci
namespace orcev::db {
class Session;
}

struct sqlite3_stmt;

namespace orcev::server {

// How a result column becomes a packet value: text as it stands, a double,
// an ISO date or timestamp read as TDateTime, or a field the query does not
// read (always Null).
enum class ColKind { Text, Float, Date, Null };

struct PacketColumn {
    TPacketField field;
    ColKind kind = ColKind::Text;
};

// A SELECT prepared once whose rows become a data packet. Parameters are
// texts bound by position (:p0, :p1, ... in the statement); set them with
// Param() before each Run(). One thread at a time. On SQLite the rows are
// stepped through the engine's own statement, straight into the packet; on
// PostgreSQL they are fetched through the driver in batches.
class PacketQuery {
public:
    // The statement's select list holds one column for each column whose
    // kind is not Null, in order.
    PacketQuery(db::Session& session, const std::string& statement,
                std::vector<PacketColumn> columns, size_t params, size_t batch = 512);
    ~PacketQuery();
    PacketQuery(const PacketQuery&) = delete;
    PacketQuery& operator=(const PacketQuery&) = delete;

    std::string& Param(size_t index) { return params_.at(index); }
    TDataPacket Run();
    const std::vector<TPacketField>& Fields() const { return fields_; }

private:
    struct Buffers;
    std::vector<PacketColumn> columns_;
    std::vector<TPacketField> fields_;
    std::vector<std::string> params_;
    std::unique_ptr<Buffers> buffers_;
    std::unique_ptr<soci::statement> statement_;
    sqlite3_stmt* lite_ = nullptr;
    size_t batch_;

    TDataPacket RunSqlite();
};

}  // namespace orcev::server
