/*
 * Turns packets and tables into plain text that a test can compare with one string, and prepares
 * the company that the suites work on. CompanyTest opens a session, creates the schema, fills it
 * and builds the MaoObra on top. LabourRow reads a row through that object, With changes fields by
 * name, and NewRow and LabourDelta build what a test posts.
 */
#include "server_test_util.h"

#include <charconv>

#include "db/company.h"
#include "db/statement.h"
#include "server/schema.h"

namespace orcev::server::test {

namespace {

// The number as printf's "%g" writes it in the C locale.
std::string Number(double v) {
    // to_chars writes no closing zero, so the string is built from the start of the buffer and the
    // returned end.
    char buf[64];
    return std::string(buf,
                       std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6).ptr);
}

// An empty text adds nothing while Null gives "~", so the two stay apart.
std::string ValueText(const Variant& v) {
    switch (v.Type()) {
        case TVarType::Null:
            return "~";
        case TVarType::Float:
        case TVarType::Integer:
            // Integers go through the same six digits: 1234567 comes out as 1.23457e+06.
            return Number(v.AsFloat());
        case TVarType::Date:
            return DateTimeToISO(v.AsDateTime());
        default:
            return v.AsString();
    }
}

const char* TypeName(TFieldType t) {
    return FieldTypeWireName(t);
}

}  // namespace

std::string Rows(const TDataPacket& packet, const std::vector<std::string>& fields) {
    std::vector<size_t> idx;
    if (fields.empty())
        for (size_t i = 0; i < packet.Fields().size(); ++i) idx.push_back(i);
    // The columns come out in the order asked for, not in the packet's.
    for (const auto& f : fields) {
        int i = packet.FieldIndex(f);
        // An unknown name becomes the whole result, so the failed comparison shows which field is
        // absent.
        if (i < 0)
            return "<no field " + f + ">";
        idx.push_back(static_cast<size_t>(i));
    }
    std::string out;
    for (size_t r = 0; r < packet.RowCount(); ++r) {
        if (r)
            out += " | ";
        for (size_t k = 0; k < idx.size(); ++k) {
            if (k)
                out += " ";
            out += ValueText(packet.Value(r, idx[k]));
        }
    }
    return out;
}

std::string FieldList(const std::vector<TPacketField>& fields) {
    std::string out;
    for (const auto& f : fields) {
        if (!out.empty())
            out += ",";
        out += f.Name + ":" + TypeName(f.Type);
        // A size of 0 is left out, so such a field ends with its type.
        if (f.Size)
            out += ":" + std::to_string(f.Size);
    }
    return out;
}

// The ORDER BY covers the row's key, so two calls on the same data give the same text and can be
// compared for equality.
std::string LabourTable(db::Session& session) {
    db::Statement st(session,
                     "SELECT CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, NRTURNO, CDPRODUTO, QTPRODMOBRA,"
                     " VRCOBRMOBRA, VRPAGOMOBRA, IDMOBRAEXTRA FROM ITORCAMOBRA"
                     " ORDER BY CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, NRTURNO, CDPRODUTO");
    db::Rows rows = st.Run();
    std::string out;
    while (rows.Next()) {
        if (!out.empty())
            out += " | ";
        for (int i = 0; i < rows.Columns(); ++i) {
            if (i)
                out += " ";
            // NULL is handled first because the reads below dereference their result.
            if (rows.IsNull(i)) {
                out += "~";
                continue;
            }
            // Columns 5 to 7 are the quantity and the two amounts. Number gives them one form on
            // both backends, but a change past the sixth digit does not show.
            if (i >= 5 && i <= 7) {
                out += Number(*rows.Number(i));
            } else {
                out += *rows.Text(i);
            }
        }
    }
    return out;
}

std::string HistoryTable(db::Session& session) {
    db::Statement st(session,
                     "SELECT IDOPERACAO, CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, NRTURNO, CDPRODUTO,"
                     " NRTURNOANT, CDPRODUTOANT, QTANTERIOR, QTNOVA, NMUSUARIO, IDUSUVERIF"
                     " FROM HISTITORCAMOBRA ORDER BY NRHISTMOBRA");
    db::Rows rows = st.Run();
    std::string out;
    while (rows.Next()) {
        if (!out.empty())
            out += " | ";
        // The 12 and the columns 8 and 9, the quantities, must follow the SELECT list. Unlike
        // Number, the quantities here keep all their digits.
        for (int i = 0; i < 12; ++i) {
            if (i)
                out += " ";
            if (rows.IsNull(i)) {
                out += "~";
            } else if (i == 8 || i == 9) {
                // Written as the C locale writes it, whatever the process's.
                char buf[64];
                const auto r = std::to_chars(buf, buf + sizeof buf, *rows.Number(i));
                out.append(buf, r.ptr);
            } else {
                std::string text(*rows.Text(i));
                // Quotes make an empty text visible next to its neighbours.
                out += text.empty() ? "\"\"" : text;
            }
        }
    }
    return out;
}

long long HistoryLines(db::Session& session) {
    db::Statement st(session, "SELECT COUNT(*) FROM HISTITORCAMOBRA");
    db::Rows rows = st.Run();
    return rows.Next() ? rows.Integer(0) : -1;
}

void CompanyTest::SetUp() {
    BackendTest::SetUp();
    // A skip in the base only returns from that function, so it has to be asked for here before
    // db_ is used.
    if (IsSkipped())
        return;
    session_ = std::make_unique<db::Session>(db_->url());
    CreateSchema(*session_);
    testing::FillCompany(*session_);
    mo_ = std::make_unique<MaoObra>(*session_);
}

void CompanyTest::TearDown() {
    // mo_ was built on the session, so it goes first.
    mo_.reset();
    session_.reset();
}

// The branch is fixed to 0001. A row that is not found fails the test and comes back empty, which
// With cannot take.
std::vector<Variant> LabourRow(MaoObra& mo, const std::string& turno, const std::string& produto,
                               const std::string& nr, const std::string& seq) {
    TDataPacket p = mo.GetConteudoOrcamento("0001", nr, seq);
    int ft = p.FieldIndex("NRTURNO"), fp = p.FieldIndex("CDPRODUTO");
    for (size_t r = 0; r < p.RowCount(); ++r)
        if (p.Value(r, ft).AsString() == turno && p.Value(r, fp).AsString() == produto) {
            std::vector<Variant> row;
            for (size_t i = 0; i < p.Fields().size(); ++i) row.push_back(p.Value(r, i));
            return row;
        }
    ADD_FAILURE() << "no labour row " << turno << "/" << produto;
    return {};
}

// Works on a copy, so the caller's row keeps its values. The row must hold one value per labour
// field, in the order of LabourFields.
std::vector<Variant> With(std::vector<Variant> row, const std::map<std::string, Variant>& values) {
    auto fields = MaoObra::LabourFields();
    for (const auto& [name, v] : values) {
        bool found = false;
        for (size_t i = 0; i < fields.size(); ++i)
            if (fields[i].Name == name) {
                row[i] = v;
                found = true;
            }
        if (!found)
            ADD_FAILURE() << "no field " << name;
    }
    return row;
}

std::vector<Variant> NewRow(const std::string& turno, const std::string& produto, double qty,
                            const std::string& nr, const std::string& seq,
                            const std::string& filial) {
    // Fields not named below stay Null.
    std::vector<Variant> row(MaoObra::LabourFields().size());
    return With(row, {{"CDFILIAL", filial},
                      {"NRORCAEVENTO", nr},
                      {"NRSEQORCAEVE", seq},
                      {"NRTURNO", turno},
                      {"CDPRODUTO", produto},
                      {"QTPRODMOBRA", qty},
                      {"IDMOBRAEXTRA", "S"},
                      {"VRCOBRMOBRA", 180.0},
                      {"VRPAGOMOBRA", 120.0}});
}

Variant LabourDelta(std::vector<TDeltaPacket::TChange> changes) {
    // The log is filled while it can still change and then shared as const.
    auto d = std::make_shared<TDeltaPacket>(MaoObra::LabourFields());
    for (auto& c : changes) d->Add(std::move(c));
    return Variant(std::shared_ptr<const TDeltaPacket>(d));
}

}  // namespace orcev::server::test
