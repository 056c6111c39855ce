#include "server/packet_query.h"

#include <soci/soci.h>

#include <sqlite3.h>

#include "db/session.h"

#include "rtl/datetime.h"

namespace orcev::server {

struct PacketQuery::Buffers {
    // One entry per column; only the vector of the column's kind is used.
    // The outer vectors never change size, so the bound addresses hold.
    std::vector<std::vector<std::string>> text;
    std::vector<std::vector<double>> number;
    std::vector<std::vector<soci::indicator>> ind;
};

PacketQuery::PacketQuery(db::Session& session, const std::string& statement,
                         std::vector<PacketColumn> columns, size_t params, size_t batch)
    : columns_(std::move(columns)),
      params_(params),
      buffers_(std::make_unique<Buffers>()),
      batch_(batch) {
    for (const auto& c : columns_) fields_.push_back(c.field);
    if (sqlite3* conn = session.NativeSqlite()) {
        if (sqlite3_prepare_v3(conn, statement.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &lite_,
                               nullptr) != SQLITE_OK)
            throw db::EDbError(std::string("cannot prepare a query: ") + sqlite3_errmsg(conn));
        return;
    }
    buffers_->text.resize(columns_.size());
    buffers_->number.resize(columns_.size());
    buffers_->ind.resize(columns_.size());
    statement_ = std::make_unique<soci::statement>(session.sql());
    for (size_t i = 0; i < columns_.size(); ++i) {
        switch (columns_[i].kind) {
            case ColKind::Text:
            case ColKind::Date:
                buffers_->text[i].resize(batch_);
                buffers_->ind[i].resize(batch_);
                statement_->exchange(soci::into(buffers_->text[i], buffers_->ind[i]));
                break;
            case ColKind::Float:
                buffers_->number[i].resize(batch_);
                buffers_->ind[i].resize(batch_);
                statement_->exchange(soci::into(buffers_->number[i], buffers_->ind[i]));
                break;
            case ColKind::Null:
                break;
        }
    }
    for (auto& p : params_) statement_->exchange(soci::use(p));
    statement_->alloc();
    statement_->prepare(statement);
    statement_->define_and_bind();
}

PacketQuery::~PacketQuery() {
    if (lite_)
        sqlite3_finalize(lite_);
}

TDataPacket PacketQuery::RunSqlite() {
    // Named parameters are numbered in the order they first appear, which is
    // the order of Param().
    for (size_t i = 0; i < params_.size(); ++i)
        sqlite3_bind_text(lite_, static_cast<int>(i + 1), params_[i].data(),
                          static_cast<int>(params_[i].size()), SQLITE_STATIC);
    struct Reset {
        sqlite3_stmt* st;
        ~Reset() {
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
        }
    } reset{lite_};
    // Each value goes from the engine's buffer straight into the packet.
    TDataPacket packet(fields_);
    int rc;
    while ((rc = sqlite3_step(lite_)) == SQLITE_ROW) {
        TDataPacket::TRowWriter row(packet);
        int col = 0;
        for (const PacketColumn& column : columns_) {
            if (column.kind == ColKind::Null) {
                row.Null();
                continue;
            }
            int c = col++;
            if (column.kind == ColKind::Float) {
                if (sqlite3_column_type(lite_, c) == SQLITE_NULL)
                    row.Null();
                else
                    row.Number(sqlite3_column_double(lite_, c));
                continue;
            }
            // Text and dates: no text is SQL NULL, unless the engine ran out
            // of memory converting the value, which it then says. (One call
            // fewer per value than asking the type first; each call takes the
            // connection's lock.)
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(lite_, c));
            if (!t) {
                if (sqlite3_errcode(sqlite3_db_handle(lite_)) == SQLITE_NOMEM)
                    throw db::EDbError("query failed: out of memory");
                row.Null();
                continue;
            }
            std::string_view text(t, static_cast<size_t>(sqlite3_column_bytes(lite_, c)));
            if (column.kind == ColKind::Text)
                row.Text(text);
            else
                row.Date(ISOToDateTime(text));
        }
        row.End();
    }
    if (rc != SQLITE_DONE)
        throw db::EDbError(std::string("query failed: ") +
                           sqlite3_errmsg(sqlite3_db_handle(lite_)));
    return packet;
}

TDataPacket PacketQuery::Run() {
    if (lite_)
        return RunSqlite();
    auto& buf = *buffers_;
    auto resize = [&] {
        for (size_t i = 0; i < columns_.size(); ++i) {
            switch (columns_[i].kind) {
                case ColKind::Text:
                case ColKind::Date:
                    buf.text[i].resize(batch_);
                    buf.ind[i].resize(batch_);
                    break;
                case ColKind::Float:
                    buf.number[i].resize(batch_);
                    buf.ind[i].resize(batch_);
                    break;
                case ColKind::Null:
                    break;
            }
        }
    };
    size_t probe = 0;
    while (probe < columns_.size() && columns_[probe].kind == ColKind::Null) ++probe;

    TDataPacket packet(fields_);
    resize();
    statement_->execute(false);
    std::vector<Variant> row(columns_.size());
    while (statement_->fetch()) {
        size_t n = buf.ind[probe].size();
        for (size_t r = 0; r < n; ++r) {
            for (size_t i = 0; i < columns_.size(); ++i) {
                Variant& v = row[i];
                if (columns_[i].kind == ColKind::Null || buf.ind[i][r] == soci::i_null) {
                    v = Variant();
                    continue;
                }
                switch (columns_[i].kind) {
                    case ColKind::Text:
                        v = Variant(std::move(buf.text[i][r]));
                        break;
                    case ColKind::Date:
                        v = Variant(ISOToDateTime(buf.text[i][r]));
                        break;
                    case ColKind::Float:
                        v = Variant(buf.number[i][r]);
                        break;
                    case ColKind::Null:
                        break;
                }
            }
            packet.AppendRow(row);
        }
        resize();
    }
    return packet;
}

}  // namespace orcev::server
