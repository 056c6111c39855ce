#pragma once

// A SELECT prepared once whose rows become a data packet.
//
// Thread-safety: one thread at a time, that of its session.

#include <memory>
#include <string>
#include <vector>

#include "data/packet.h"

namespace orcev::db {
class Session;
class Statement;
}  // namespace orcev::db

namespace orcev::server {

// How a result column becomes a packet value: text as it stands, a double,
// an ISO date or timestamp read as TDateTime, or a field the query does not
// read (always Null).
enum class ColKind { Text, Float, Date, Null };

struct PacketColumn {
    TPacketField field;
    ColKind kind = ColKind::Text;
};

// A SELECT prepared once whose rows become a data packet, each value
// written from the engine's row straight into the packet's store.
// Parameters are texts, $1, $2, ... in the statement; set them with
// Param(0), Param(1), ... before each Run(). One thread at a time.
class PacketQuery {
public:
    // The statement's select list holds one column for each column whose
    // kind is not Null, in order.
    PacketQuery(db::Session& session, const std::string& statement,
                std::vector<PacketColumn> columns, size_t params);
    ~PacketQuery();
    PacketQuery(const PacketQuery&) = delete;
    PacketQuery& operator=(const PacketQuery&) = delete;

    std::string& Param(size_t index) { return params_.at(index); }
    TDataPacket Run();
    const std::vector<TPacketField>& Fields() const { return fields_; }

private:
    std::vector<PacketColumn> columns_;
    std::vector<TPacketField> fields_;
    std::vector<std::string> params_;
    std::unique_ptr<db::Statement> statement_;
};

}  // namespace orcev::server
