/*
 * Runs one prepared SELECT as often as asked, giving a new data packet each time. The constructor
 * prepares the statement and takes the packet's fields from the column list. Run binds the current
 * parameter texts, then converts each row by column kind; texts set through Param stay for later
 * runs until overwritten.
 */
#include "server/packet_query.h"

#include "db/statement.h"
#include "rtl/datetime.h"

namespace orcev::server {

PacketQuery::PacketQuery(db::Session& session, const std::string& statement,
                         std::vector<PacketColumn> columns, size_t params)
    : columns_(std::move(columns)),
      params_(params),
      statement_(std::make_unique<db::Statement>(session, statement)) {
    // Reads the member because the parameter has been moved from.
    for (const auto& c : columns_) fields_.push_back(c.field);
}

PacketQuery::~PacketQuery() = default;

TDataPacket PacketQuery::Run() {
    for (size_t i = 0; i < params_.size(); ++i)
        statement_->Bind(static_cast<int>(i + 1), std::string_view(params_[i]));
    TDataPacket packet(fields_);
    db::Rows rows = statement_->Run();
    while (rows.Next()) {
        TDataPacket::TRowWriter row(packet);
        int col = 0;
        for (const PacketColumn& column : columns_) {
            if (column.kind == ColKind::Null) {
                row.Null();
                continue;
            }
            // Null columns never get here, as the select list lacks them: kinds Text, Null, Float
            // read result columns 0 and 1.
            int c = col++;
            if (column.kind == ColKind::Float) {
                if (auto v = rows.Number(c))
                    row.Number(*v);
                else
                    row.Null();
                continue;
            }
            auto text = rows.Text(c);
            if (!text)
                row.Null();
            else if (column.kind == ColKind::Text)
                row.Text(*text);
            else
                row.Date(ISOToDateTime(*text));
        }
        row.End();
    }
    return packet;
}

}  // namespace orcev::server
