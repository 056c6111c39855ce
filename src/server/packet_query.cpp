#include "server/packet_query.h"

#include <soci/soci.h>

#include "rtl/datetime.h"

namespace orcev::server {

struct PacketQuery::Buffers {
    // One entry per column; only the vector of the column's kind is used.
    // The outer vectors never change size, so the bound addresses hold.
    std::vector<std::vector<std::string>> text;
    std::vector<std::vector<double>> number;
    std::vector<std::vector<soci::indicator>> ind;
};

PacketQuery::PacketQuery(soci::session& sql, const std::string& statement, std::vector<PacketColumn> columns,
                         size_t params, size_t batch)
    : columns_(std::move(columns)), params_(params), buffers_(std::make_unique<Buffers>()), batch_(batch) {
    for (const auto& c : columns_) fields_.push_back(c.field);
    buffers_->text.resize(columns_.size());
    buffers_->number.resize(columns_.size());
    buffers_->ind.resize(columns_.size());
    statement_ = std::make_unique<soci::statement>(sql);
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

PacketQuery::~PacketQuery() = default;

TDataPacket PacketQuery::Run() {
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
