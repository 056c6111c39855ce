#include "server/mao_obra.h"

#include <soci/soci.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "rtl/exceptions.h"
#include "server/packet_query.h"

namespace orcev::server {

namespace {

using F = TFieldType;

TPacketField S(const char* name, int size) {
    return {name, F::String, size};
}
TPacketField C(const char* name, int size) {
    return {name, F::FixedChar, size};
}
TPacketField R(const char* name) {
    return {name, F::Float, 0};
}
TPacketField D(const char* name) {
    return {name, F::DateTime, 0};
}

PacketColumn Text(TPacketField f) {
    return {std::move(f), ColKind::Text};
}
PacketColumn Num(const char* name) {
    return {R(name), ColKind::Float};
}
PacketColumn Date(const char* name) {
    return {D(name), ColKind::Date};
}
PacketColumn Nothing(TPacketField f) {
    return {std::move(f), ColKind::Null};
}

std::vector<PacketColumn> LabourColumns() {
    return {Text(S("CDFILIAL", 4)),
            Text(S("NRORCAEVENTO", 10)),
            Text(C("NRSEQORCAEVE", 2)),
            Text(S("NRTURNO", 2)),
            Text(S("CDPRODUTO", 10)),
            Num("QTPRODMOBRA"),
            Text(S("NMPRODUTO", 50)),
            Text(S("DSTURNO", 20)),
            Text(S("CDARVPROD", 20)),
            Num("VRORIGMOBRAORCA"),
            Num("VRORIGPAGMOBRA"),
            Text(S("CDGRTOTAPROD", 3)),
            Nothing(C("CDNMORCAMOBRA", 1)),
            Text(S("IDMOBRAEXTRA", 1)),
            Num("VRCOBRMOBRA"),
            Num("VRPAGOMOBRA")};
}

std::vector<PacketColumn> BudgetColumns() {
    return {Text(S("NRORCAEVENTO", 10)), Text(C("NRSEQORCAEVE", 2)), Text(S("CLIENTE", 50)),
            Text(S("IDSITUORCEVE", 1)),  Date("DTEVENTO"),           Date("DTINCLORCEVE"),
            Text(S("CDPREBAMOBRA", 2))};
}

std::vector<TPacketField> FieldsOf(const std::vector<PacketColumn>& cols) {
    std::vector<TPacketField> f;
    for (const auto& c : cols) f.push_back(c.field);
    return f;
}

[[noreturn]] void Fail(int code, std::string message) {
    throw EServerError(code, std::move(message));
}

size_t Utf8Length(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

// The desktop keeps what it posted and sends it back as the original of its
// next change; doubles come back exactly, but allow for a last-bit rounding
// of the database's text form.
bool SameNumber(double a, double b) {
    return a == b || std::fabs(a - b) <= 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)});
}

const char* kConflictMessage =
    "O registro foi alterado por outro usuário depois de lido. Recarregue a mão de obra do "
    "orçamento e "
    "repita a operação.";
const char* kGoneMessage =
    "A mão de obra foi excluída por outro usuário. Recarregue a mão de obra do orçamento e repita "
    "a "
    "operação.";
const char* kPayablesMessage =
    "Não é possível alterar ou excluir a mão de obra, pois a conta a pagar já foi gerada para os "
    "profissionais. Operação bloqueada.";
const char* kOriginalMessage =
    "A mão de obra original do orçamento não pode ser alterada nem excluída. Inclua uma mão de "
    "obra extra.";
const char* kDuplicateMessage = "Mão de obra já cadastrada para o orçamento.";

}  // namespace

std::vector<TPacketField> MaoObra::LabourFields() {
    return FieldsOf(LabourColumns());
}
std::vector<TPacketField> MaoObra::BudgetFields() {
    return FieldsOf(BudgetColumns());
}

std::vector<std::string> ParseCodeList(std::string_view list) {
    std::vector<std::string> codes;
    size_t i = 0;
    auto blanks = [&] {
        while (i < list.size() && (list[i] == ' ' || list[i] == '\t')) ++i;
    };
    auto bad = [&](const char* what) -> void {
        Fail(code::kInvalidParams, std::string("Lista de códigos inválida (") + what +
                                      "): esperado 'código','código',...");
    };
    blanks();
    if (i == list.size())
        return codes;
    for (;;) {
        if (i >= list.size() || list[i] != '\'')
            bad("falta a aspa de abertura");
        ++i;
        std::string code;
        for (;;) {
            if (i >= list.size())
                bad("falta a aspa de fechamento");
            if (list[i] == '\'') {
                // A doubled quote stands for one quote inside the code.
                if (i + 1 < list.size() && list[i + 1] == '\'') {
                    code += '\'';
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            code += list[i++];
        }
        if (code.empty())
            bad("código vazio");
        if (code.size() > 64)
            bad("código longo demais");
        codes.push_back(std::move(code));
        if (codes.size() > kMaxListCodes)
            bad("códigos demais");
        blanks();
        if (i == list.size())
            break;
        if (list[i] != ',')
            bad("falta a vírgula entre os códigos");
        ++i;
        blanks();
    }
    return codes;
}

struct MaoObra::Statements {
    explicit Statements(db::Session& session)
        : tp_evento(
              session, "SELECT CDTIPOEVENTO, NMTIPOEVENTO FROM TIPOEVENTO ORDER BY CDTIPOEVENTO",
              {Nothing(C("IDMARCADO", 1)), Text(S("CDTIPOEVENTO", 3)), Text(S("NMTIPOEVENTO", 30))},
              0),
          conteudo(session,
                   "SELECT m.CDFILIAL, m.NRORCAEVENTO, m.NRSEQORCAEVE, m.NRTURNO, m.CDPRODUTO, "
                   "m.QTPRODMOBRA,"
                   " p.NMPRODUTO, t.DSTURNO, p.CDARVPROD, m.VRORIGMOBRAORCA, m.VRORIGPAGMOBRA, "
                   "m.CDGRTOTAPROD,"
                   " m.IDMOBRAEXTRA, m.VRCOBRMOBRA, m.VRPAGOMOBRA"
                   " FROM ITORCAMOBRA m"
                   " JOIN PRODUTO p ON p.CDPRODUTO = m.CDPRODUTO"
                   " JOIN TURNO t ON t.NRTURNO = m.NRTURNO"
                   " WHERE m.CDFILIAL = :p0 AND m.NRORCAEVENTO = :p1 AND m.NRSEQORCAEVE = :p2"
                   " ORDER BY m.IDMOBRAEXTRA, m.NRTURNO, p.CDARVPROD",
                   LabourColumns(), 3),
          pesq_turno(session, "SELECT NRTURNO, DSTURNO FROM TURNO ORDER BY NRTURNO",
                     {Text(S("NRTURNO", 2)), Text(S("DSTURNO", 20))}, 0),
          pesq_mao_obra(session, PesqMaoObraSql(false), PesqMaoObraColumns(), 4),
          pesq_mao_obra_any(session, PesqMaoObraSql(true), PesqMaoObraColumns(), 3),
          produto(session,
                  "SELECT p.CDPRODUTO, p.CDARVPROD, p.NMPRODUTO, t.NRTURNO, p.CDGRTOTAPROD"
                  " FROM PRODUTO p LEFT JOIN TURNO t ON t.NRTURNO = :p0"
                  " WHERE p.CDARVPROD = :p1",
                  {Text(S("CDPRODUTO", 10)), Text(S("CDARVPROD", 20)), Text(S("NMPRODUTO", 50)),
                   Text(S("NRTURNO", 2)), Text(S("CDGRTOTAPROD", 3))},
                  2),
          vd_mao_obra(session,
                      "SELECT m.CDFILIAL, m.NRORCAEVENTO, m.NRSEQORCAEVE, m.NRTURNO, m.CDPRODUTO, "
                      "p.CDARVPROD,"
                      " p.NMPRODUTO"
                      " FROM ITORCAMOBRA m JOIN PRODUTO p ON p.CDPRODUTO = m.CDPRODUTO"
                      " WHERE m.CDFILIAL = :p0 AND m.NRORCAEVENTO = :p1 AND m.NRSEQORCAEVE = :p2"
                      " AND p.CDARVPROD = :p3"
                      " ORDER BY m.NRTURNO",
                      {Text(S("CDFILIAL", 4)), Text(S("NRORCAEVENTO", 10)),
                       Text(C("NRSEQORCAEVE", 2)), Text(S("NRTURNO", 2)), Text(S("CDPRODUTO", 10)),
                       Text(S("CDARVPROD", 20)), Text(S("NMPRODUTO", 50))},
                      4),
          pre_mobra(session,
                    "SELECT p.CDARVPROD, p.CDPRODUTO, p.NMPRODUTO, i.VRPAGOMAOOBRA, "
                    "i.VRITEPREBASE, i.CDPRECOBASE"
                    " FROM ITEMPRECOBASE i JOIN PRODUTO p ON p.CDPRODUTO = i.CDPRODUTO"
                    " WHERE p.CDARVPROD = :p0 AND i.CDPRECOBASE = :p1 AND i.NRTURNO = :p2",
                    {Text(S("CDARVPROD", 20)), Text(S("CDPRODUTO", 10)), Text(S("NMPRODUTO", 50)),
                     Num("VRPAGOMAOOBRA"), Num("VRITEPREBASE"), Text(S("CDPRECOBASE", 2))},
                    3),
          pg_cnt(PgOnly(session, kCntSqlPg, 5)),
          pg_aloc(PgOnly(session, kAlocSqlPg, 4)) {

        // The lock queries run on every row move; they go straight to the
        // engine (SQLite) or to libpq (PostgreSQL, above).
        if (sqlite3* conn = session.NativeSqlite()) {
            lite_cnt = PrepareLite(conn, kCntSql);
            lite_aloc = PrepareLite(conn, kAlocSql);
        }
    }
    ~Statements() {
        sqlite3_finalize(lite_cnt);
        sqlite3_finalize(lite_aloc);
    }

    static std::unique_ptr<db::PgStatement> PgOnly(db::Session& session, const char* sql,
                                                   int params) {
        if (session.backend() != db::Backend::Postgresql)
            return nullptr;
        return std::make_unique<db::PgStatement>(session, sql, params);
    }

    static sqlite3_stmt* PrepareLite(sqlite3* conn, const char* sql) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v3(conn, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
            throw db::EDbError(std::string("cannot prepare a lock query: ") + sqlite3_errmsg(conn));
        return st;
    }
    // Binds the keys, steps to the one row and hands it to `read`; the
    // statement is reset on the way out, so it holds no read snapshot.
    template <size_t N, class Read>
    static void RunLite(sqlite3_stmt* st, const std::string (&keys)[N], Read&& read) {
        struct Reset {
            sqlite3_stmt* st;
            ~Reset() { sqlite3_reset(st); }
        } reset{st};
        for (size_t i = 0; i < N; ++i)
            sqlite3_bind_text(st, static_cast<int>(i + 1), keys[i].data(),
                              static_cast<int>(keys[i].size()), SQLITE_STATIC);
        int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW)
            read(st);
        else if (rc != SQLITE_DONE)
            throw db::EDbError(std::string("lock query failed: ") +
                               sqlite3_errmsg(sqlite3_db_handle(st)));
    }

    static std::vector<PacketColumn> PesqMaoObraColumns() {
        return {Text(S("CDARVPROD", 20)), Text(S("CDPRODUTO", 10)),   Text(S("CDPRODESTO", 10)),
                Text(S("NMPRODUTO", 50)), Text(S("SGUNIDADE", 10)),   Text(S("CDNVPRODUTO", 1)),
                Num("VRITEPREBASE"),      Text(S("CDGRTOTAPROD", 3)), Num("VRPAGOMAOOBRA")};
    }
    // The labour the budget's price base offers in a shift; with no shift
    // given, every product of the base at the prices of its first shift.
    static std::string PesqMaoObraSql(bool any_shift) {
        std::string sql =
            "SELECT p.CDARVPROD, p.CDPRODUTO, p.CDPRODESTO, p.NMPRODUTO, p.SGUNIDADE, "
            "p.CDNVPRODUTO,"
            " i.VRITEPREBASE, p.CDGRTOTAPROD, i.VRPAGOMAOOBRA"
            " FROM ORCAEVENTO o"
            " JOIN ITEMPRECOBASE i ON i.CDPRECOBASE = o.CDPREBAMOBRA"
            " JOIN PRODUTO p ON p.CDPRODUTO = i.CDPRODUTO"
            " WHERE o.CDFILIAL = :p0 AND o.NRORCAEVENTO = :p1 AND o.NRSEQORCAEVE = :p2";
        if (any_shift)
            sql +=
                " AND i.NRTURNO = (SELECT MIN(i2.NRTURNO) FROM ITEMPRECOBASE i2"
                " WHERE i2.CDPRECOBASE = i.CDPRECOBASE AND i2.CDPRODUTO = i.CDPRODUTO)";
        else
            sql += " AND i.NRTURNO = :p3";
        return sql + " ORDER BY p.CDARVPROD";
    }

    PacketQuery tp_evento, conteudo, pesq_turno, pesq_mao_obra, pesq_mao_obra_any, produto,
        vd_mao_obra, pre_mobra;

    static constexpr const char* kCntSql =
        "SELECT COUNT(*) FROM CONTAPAGARMOBRA WHERE CDFILIAL = :a AND NRORCAEVENTO = :b"
        " AND NRSEQORCAEVE = :c AND CDPRODUTO = :d AND NRTURNO = :e";
    static constexpr const char* kAlocSql =
        "SELECT COUNT(*), MIN(NMPROFISSIONAL), MIN(NRTURNO) FROM ALOCAMOBRA"
        " WHERE CDFILIAL = :a AND NRORCAEVENTO = :b AND NRSEQORCAEVE = :c AND CDPRODUTO = :d";
    // The same, numbered as PostgreSQL numbers parameters. The payables
    // query only needs to know whether there is one: the first row found
    // answers, without the aggregate's set-up on every call.
    static constexpr const char* kCntSqlPg =
        "SELECT 1 FROM CONTAPAGARMOBRA WHERE CDFILIAL = $1 AND NRORCAEVENTO = $2"
        " AND NRSEQORCAEVE = $3 AND CDPRODUTO = $4 AND NRTURNO = $5 LIMIT 1";
    static constexpr const char* kAlocSqlPg =
        "SELECT COUNT(*), MIN(NMPROFISSIONAL), MIN(NRTURNO) FROM ALOCAMOBRA"
        " WHERE CDFILIAL = $1 AND NRORCAEVENTO = $2 AND NRSEQORCAEVE = $3 AND CDPRODUTO = $4";
    sqlite3_stmt* lite_cnt = nullptr;
    sqlite3_stmt* lite_aloc = nullptr;
    std::unique_ptr<db::PgStatement> pg_cnt, pg_aloc;

    std::string cnt_key[5];
    std::string aloc_key[4];
};

MaoObra::MaoObra(db::Session& session) : session_(session) {}
MaoObra::~MaoObra() = default;

MaoObra::Statements& MaoObra::st() {
    if (!st_)
        st_ = std::make_unique<Statements>(session_);
    return *st_;
}

TDataPacket MaoObra::GetTpEvento() {
    return st().tp_evento.Run();
}

TDataPacket MaoObra::GetPesqTurno() {
    return st().pesq_turno.Run();
}

TDataPacket MaoObra::GetConteudoOrcamento(const std::string& filial, const std::string& nr,
                                          const std::string& seq) {
    auto& q = st().conteudo;
    q.Param(0) = filial;
    q.Param(1) = nr;
    q.Param(2) = seq;
    return q.Run();
}

TDataPacket MaoObra::GetPesqMaoObra(const std::string& turno, const std::string& nr,
                                    const std::string& seq, const std::string& filial) {
    bool any = turno.find_first_not_of(' ') == std::string::npos;
    auto& q = any ? st().pesq_mao_obra_any : st().pesq_mao_obra;
    q.Param(0) = filial;
    q.Param(1) = nr;
    q.Param(2) = seq;
    if (!any)
        q.Param(3) = turno;
    return q.Run();
}

TDataPacket MaoObra::GetProduto(const std::string& cdarvprod, const std::string& turno) {
    auto& q = st().produto;
    q.Param(0) = turno;
    q.Param(1) = cdarvprod;
    return q.Run();
}

TDataPacket MaoObra::GetVdMaoObra(const std::string& filial, const std::string& cdarvprod,
                                  const std::string& nr, const std::string& seq) {
    auto& q = st().vd_mao_obra;
    q.Param(0) = filial;
    q.Param(1) = nr;
    q.Param(2) = seq;
    q.Param(3) = cdarvprod;
    return q.Run();
}

TDataPacket MaoObra::GetPreMObra(const std::string& cdarvprod, const std::string& cdprebamobra,
                                 const std::string& turno, const std::string&, const std::string&,
                                 const std::string&) {
    // The price base the desktop sends is the budget's own (its list row
    // carries it); the budget's keys come along but select nothing more.
    auto& q = st().pre_mobra;
    q.Param(0) = cdarvprod;
    q.Param(1) = cdprebamobra;
    q.Param(2) = turno;
    return q.Run();
}

namespace {

// The allocation query's row: how many hold the labour, the first of them
// and the first shift.
std::string AllocationText(long long count, std::string_view who, bool has_turno,
                           std::string_view turno) {
    if (count <= 0)
        return "";
    std::string text = "Mão de obra alocada a " + std::string(who);
    if (has_turno)
        text += " (turno " + std::string(turno) + ")";
    if (count > 1)
        text += " e mais " + std::to_string(count - 1) +
                (count == 2 ? " profissional" : " profissionais");
    return text;
}

}  // namespace

std::string MaoObra::VerifCntGerada(const std::string& filial, const std::string& nr,
                                    const std::string& seq, const std::string& cdproduto,
                                    const std::string& turno) {
    auto& s = st();
    s.cnt_key[0] = filial;
    s.cnt_key[1] = nr;
    s.cnt_key[2] = seq;
    s.cnt_key[3] = cdproduto;
    s.cnt_key[4] = turno;
    if (s.lite_cnt) {
        long long count = 0;
        Statements::RunLite(s.lite_cnt, s.cnt_key,
                            [&](sqlite3_stmt* st) { count = sqlite3_column_int64(st, 0); });
        return count > 0 ? "GERADA" : "OK";
    }
    s.pg_cnt->Run(s.cnt_key);
    return CntAnswer(s.pg_cnt->Result());
}

std::string MaoObra::MObraAlocada(const std::string& filial, const std::string& nr,
                                  const std::string& seq, const std::string& cdproduto) {
    auto& s = st();
    s.aloc_key[0] = filial;
    s.aloc_key[1] = nr;
    s.aloc_key[2] = seq;
    s.aloc_key[3] = cdproduto;
    if (s.lite_aloc) {
        std::string text;
        Statements::RunLite(s.lite_aloc, s.aloc_key, [&](sqlite3_stmt* st) {
            auto column = [&](int c) {
                const unsigned char* t = sqlite3_column_text(st, c);
                return std::string_view(t ? reinterpret_cast<const char*>(t) : "",
                                        t ? static_cast<size_t>(sqlite3_column_bytes(st, c)) : 0);
            };
            text = AllocationText(sqlite3_column_int64(st, 0), column(1),
                                  sqlite3_column_type(st, 2) != SQLITE_NULL, column(2));
        });
        return text;
    }
    s.pg_aloc->Run(s.aloc_key);
    return AlocAnswer(s.pg_aloc->Result());
}

const db::PgStatement* MaoObra::CntStatement() {
    return st().pg_cnt.get();
}

const db::PgStatement* MaoObra::AlocStatement() {
    return st().pg_aloc.get();
}

std::string MaoObra::CntAnswer(const db::PgRows& rows) {
    return rows.Rows() > 0 ? "GERADA" : "OK";
}

std::string MaoObra::AlocAnswer(const db::PgRows& rows) {
    if (rows.Rows() == 0)
        return "";
    return AllocationText(rows.Integer(0, 0), rows.Text(0, 1), !rows.IsNull(0, 2),
                          rows.Text(0, 2));
}

// ---------------------------------------------------------------------------
// Budget list

namespace {

bool Restricts(const std::string& mark, const char* what) {
    if (mark == "T")
        return false;
    if (mark.empty())
        return true;
    Fail(code::kInvalidParams,
         std::string("Marca de todos inválida para ") + what + ": esperado \"T\" ou vazio.");
}

}  // namespace

TDataPacket MaoObra::GetDadosOrcamento(const BudgetFilter& f) {
    std::string sql =
        "SELECT o.NRORCAEVENTO, o.NRSEQORCAEVE, c.NMFANTCLIE, o.IDSITUORCEVE, o.DTEVENTO, "
        "o.DTINCLORCEVE,"
        " o.CDPREBAMOBRA"
        " FROM ORCAEVENTO o JOIN CLIENTE c ON c.CDCLIENTE = o.CDCLIENTE"
        " WHERE o.CDFILIAL = :p0";
    std::vector<std::string> params{f.filial};
    auto param = [&](std::string value) {
        std::string name = ":p" + std::to_string(params.size());
        params.push_back(std::move(value));
        return name;
    };
    bool empty = false;  // a restriction that nothing can pass
    if (Restricts(f.todos_nr, "o número do orçamento")) {
        sql += " AND o.NRORCAEVENTO >= " + param(f.nr_de);
        sql += " AND o.NRORCAEVENTO <= " + param(f.nr_ate);
    }
    if (Restricts(f.todos_dt, "a data do evento")) {
        if (f.dt_de.IsNoDate() || f.dt_ate.IsNoDate())
            Fail(code::kInvalidParams, "Período da data do evento sem data inicial ou final.");
        // Whole days: from the first day's midnight to before the day after
        // the last.
        sql += " AND o.DTEVENTO >= " + param(DateTimeToISO(DateOf(f.dt_de)));
        sql += " AND o.DTEVENTO < " + param(DateTimeToISO(TDateTime(DateOf(f.dt_ate).Val + 1)));
    }
    struct ListCriterion {
        const std::string& mark;
        const std::string& list;
        const char* column;
        const char* what;
    };
    for (const ListCriterion& c :
         {ListCriterion{f.todos_vendedor, f.vendedores, "o.CDVENDEDOR", "os vendedores"},
          ListCriterion{f.todos_cliente, f.clientes, "o.CDCLIENTE", "os clientes"},
          ListCriterion{f.todos_tipo, f.tipos, "o.CDTIPOEVENTO", "os tipos de evento"}}) {
        if (!Restricts(c.mark, c.what))
            continue;
        auto codes = ParseCodeList(c.list);
        if (codes.empty()) {
            empty = true;
            continue;
        }
        sql += std::string(" AND ") + c.column + " IN (";
        for (size_t i = 0; i < codes.size(); ++i)
            sql += (i ? ", " : "") + param(std::move(codes[i]));
        sql += ")";
    }
    if (empty)
        return TDataPacket(BudgetFields());
    sql += " ORDER BY o.NRORCAEVENTO, o.NRSEQORCAEVE";
    PacketQuery q(session_, sql, BudgetColumns(), params.size(), 2048);
    for (size_t i = 0; i < params.size(); ++i) q.Param(i) = std::move(params[i]);
    return q.Run();
}

// ---------------------------------------------------------------------------
// Saving the labour rows

namespace {

struct FieldRule {
    const char* name;
    bool text;
    int size;       // characters, text fields
    bool stored;    // a column of ITORCAMOBRA compared as an original value
    bool required;  // must be in the log
};

const FieldRule kLabourRules[] = {
    {"CDFILIAL", true, 4, false, true},        {"NRORCAEVENTO", true, 10, false, true},
    {"NRSEQORCAEVE", true, 2, false, true},    {"NRTURNO", true, 2, false, true},
    {"CDPRODUTO", true, 10, false, true},      {"QTPRODMOBRA", false, 0, true, true},
    {"NMPRODUTO", true, 50, false, false},     {"DSTURNO", true, 20, false, false},
    {"CDARVPROD", true, 20, false, false},     {"VRORIGMOBRAORCA", false, 0, true, false},
    {"VRORIGPAGMOBRA", false, 0, true, false}, {"CDGRTOTAPROD", true, 3, true, false},
    {"CDNMORCAMOBRA", true, 60, false, false}, {"IDMOBRAEXTRA", true, 1, true, true},
    {"VRCOBRMOBRA", false, 0, true, false},    {"VRPAGOMOBRA", false, 0, true, false},
};

const FieldRule* RuleOf(std::string_view name) {
    for (const auto& r : kLabourRules)
        if (name == r.name)
            return &r;
    return nullptr;
}

// A row of the log read by field name.
class LogRow {
public:
    LogRow(const TDeltaPacket& delta, const std::vector<Variant>& values)
        : delta_(delta), values_(values) {}
    bool Has(const char* name) const { return delta_.FieldIndex(name) >= 0; }
    const Variant& Get(const char* name) const {
        static const Variant null;
        int i = delta_.FieldIndex(name);
        return i < 0 ? null : values_[static_cast<size_t>(i)];
    }
    std::string Text(const char* name) const {
        return Get(name).IsNull() ? "" : Get(name).AsString();
    }
    std::optional<double> Number(const char* name) const {
        const Variant& v = Get(name);
        if (v.IsNull())
            return std::nullopt;
        return v.AsFloat();
    }

private:
    const TDeltaPacket& delta_;
    const std::vector<Variant>& values_;
};

void CheckLogShape(const TDeltaPacket& delta) {
    std::set<std::string, std::less<>> seen;
    for (const auto& f : delta.Fields()) {
        const FieldRule* rule = RuleOf(f.Name);
        if (!rule)
            Fail(code::kInvalidParams, "A alteração traz o campo desconhecido " + f.Name + ".");
        if (!seen.insert(f.Name).second)
            Fail(code::kInvalidParams, "A alteração traz o campo " + f.Name + " duas vezes.");
        bool text_type = f.Type == TFieldType::String || f.Type == TFieldType::FixedChar;
        bool number_type = f.Type == TFieldType::Float || f.Type == TFieldType::Integer;
        if (rule->text ? !text_type : !number_type)
            Fail(code::kInvalidParams, "O campo " + f.Name + " da alteração tem tipo " +
                                          FieldTypeWireName(f.Type) + ", esperado " +
                                          (rule->text ? "texto" : "número") + ".");
    }
    for (const auto& r : kLabourRules)
        if (r.required && !seen.count(r.name))
            Fail(code::kInvalidParams, std::string("A alteração não traz o campo ") + r.name + ".");
    for (const auto& change : delta.Changes()) {
        for (const auto* row : {&change.Old, &change.New}) {
            if (row->empty())
                continue;
            if (row->size() != delta.Fields().size())
                Fail(code::kInvalidParams, "Uma linha da alteração não tem um valor por campo.");
            for (size_t i = 0; i < row->size(); ++i) {
                const Variant& v = (*row)[i];
                const FieldRule* rule = RuleOf(delta.Fields()[i].Name);
                if (v.IsNull())
                    continue;
                bool ok = rule->text
                              ? v.Type() == TVarType::String
                              : (v.Type() == TVarType::Float || v.Type() == TVarType::Integer);
                if (!ok)
                    Fail(code::kInvalidParams, "O valor do campo " + delta.Fields()[i].Name +
                                                  " da alteração não é " +
                                                  (rule->text ? "um texto." : "um número."));
                if (rule->text && Utf8Length(v.AsString()) > static_cast<size_t>(rule->size))
                    Fail(code::kRefusedChange, "O campo " + delta.Fields()[i].Name + " aceita no máximo " +
                                            std::to_string(rule->size) + " caracteres.");
                if (!rule->text && !std::isfinite(v.AsFloat()))
                    Fail(code::kInvalidParams,
                         "O valor do campo " + delta.Fields()[i].Name + " não é um número finito.");
            }
        }
        bool needs_old = change.Op != TDeltaPacket::TOp::Insert;
        bool needs_new = change.Op != TDeltaPacket::TOp::Delete;
        if (needs_old != !change.Old.empty() || needs_new != !change.New.empty())
            Fail(code::kInvalidParams, "Uma alteração não traz as linhas que sua operação pede.");
    }
}

using BudgetKey = std::tuple<std::string, std::string, std::string>;

struct RowKey {
    std::string filial, nr, seq, turno, produto;
    static RowKey Of(const LogRow& r) {
        return {r.Text("CDFILIAL"), r.Text("NRORCAEVENTO"), r.Text("NRSEQORCAEVE"),
                r.Text("NRTURNO"), r.Text("CDPRODUTO")};
    }
    BudgetKey Budget() const { return {filial, nr, seq}; }
    void CheckFilled() const {
        if (filial.empty() || nr.empty() || seq.empty())
            Fail(code::kRefusedChange,
                 "A mão de obra deve trazer a filial, o número e a sequência do orçamento.");
        if (turno.empty())
            Fail(code::kRefusedChange, "Turno deve ser informado.");
        if (produto.empty())
            Fail(code::kRefusedChange, "Código da mão de obra deve ser informado.");
    }
};

// What a labour row holds besides its key.
struct StoredRow {
    double qty = 0;
    std::optional<double> charge, pay, ocharge, opay;
    std::string group;
    bool has_group = false;
    std::string extra;
};

std::optional<double> Opt(double v, soci::indicator ind) {
    return ind == soci::i_ok ? std::optional<double>(v) : std::nullopt;
}

}  // namespace

TDataPacket MaoObra::SetMaoObra(const TDeltaPacket& delta) {
    CheckLogShape(delta);
    if (delta.Changes().empty())
        return TDataPacket(LabourFields());

    // The budgets the log touches, locked in a fixed order so that two logs
    // never wait for each other crosswise.
    std::set<BudgetKey> budgets;
    for (const auto& change : delta.Changes())
        for (const auto* row : {&change.Old, &change.New})
            if (!row->empty()) {
                RowKey k = RowKey::Of(LogRow(delta, *row));
                k.CheckFilled();
                budgets.insert(k.Budget());
            }

    db::Transaction tx(session_);
    soci::session& sql = session_.sql();
    const std::string lock = db::ForUpdate(session_.backend());
    for (const auto& [filial, nr, seq] : budgets) {
        std::string base;
        soci::indicator ind = soci::i_null;
        sql << "SELECT CDPREBAMOBRA FROM ORCAEVENTO WHERE CDFILIAL = :a AND NRORCAEVENTO = :b"
               " AND NRSEQORCAEVE = :c" +
                   lock,
            soci::use(filial), soci::use(nr), soci::use(seq), soci::into(base, ind);
        if (!sql.got_data())
            Fail(code::kRefusedChange,
                 "Orçamento " + nr + "/" + seq + " não cadastrado na filial " + filial + ".");
    }
    for (const auto& change : delta.Changes()) ApplyChange(delta, change);
    tx.Commit();
    return TDataPacket(LabourFields());
}

void MaoObra::ApplyChange(const TDeltaPacket& delta, const TDeltaPacket::TChange& change) {
    soci::session& sql = session_.sql();
    const std::string lock = db::ForUpdate(session_.backend());
    using TOp = TDeltaPacket::TOp;

    auto read_row = [&](const RowKey& k, bool for_update) -> std::optional<StoredRow> {
        StoredRow r;
        double charge = 0, pay = 0, ocharge = 0, opay = 0;
        soci::indicator ic = soci::i_null, ip = soci::i_null, ioc = soci::i_null,
                        iop = soci::i_null, ig = soci::i_null;
        sql << "SELECT QTPRODMOBRA, VRCOBRMOBRA, VRPAGOMOBRA, VRORIGMOBRAORCA, VRORIGPAGMOBRA, "
               "CDGRTOTAPROD,"
               " IDMOBRAEXTRA FROM ITORCAMOBRA WHERE CDFILIAL = :a AND NRORCAEVENTO = :b AND "
               "NRSEQORCAEVE = :c"
               " AND NRTURNO = :d AND CDPRODUTO = :e" +
                   (for_update ? lock : std::string()),
            soci::use(k.filial), soci::use(k.nr), soci::use(k.seq), soci::use(k.turno),
            soci::use(k.produto), soci::into(r.qty), soci::into(charge, ic), soci::into(pay, ip),
            soci::into(ocharge, ioc), soci::into(opay, iop), soci::into(r.group, ig),
            soci::into(r.extra);
        if (!sql.got_data())
            return std::nullopt;
        r.charge = Opt(charge, ic);
        r.pay = Opt(pay, ip);
        r.ocharge = Opt(ocharge, ioc);
        r.opay = Opt(opay, iop);
        r.has_group = ig == soci::i_ok;
        if (!r.has_group)
            r.group.clear();
        return r;
    };

    // The row as the log read it must be the row as it is now, locked; and
    // it must be one this window may change.
    auto check_old = [&](const LogRow& old, const RowKey& k) -> StoredRow {
        auto stored = read_row(k, true);
        if (!stored)
            Fail(code::kConflict, kGoneMessage);
        auto same_num = [&](const char* name, std::optional<double> now) {
            if (!old.Has(name))
                return true;
            auto was = old.Number(name);
            if (!was || !now)
                return !was && !now;
            return SameNumber(*was, *now);
        };
        bool same =
            same_num("QTPRODMOBRA", stored->qty) && same_num("VRCOBRMOBRA", stored->charge) &&
            same_num("VRPAGOMOBRA", stored->pay) && same_num("VRORIGMOBRAORCA", stored->ocharge) &&
            same_num("VRORIGPAGMOBRA", stored->opay) && old.Text("IDMOBRAEXTRA") == stored->extra &&
            (!old.Has("CDGRTOTAPROD") || old.Text("CDGRTOTAPROD") == stored->group);
        if (!same)
            Fail(code::kConflict, kConflictMessage);
        if (stored->extra != "S")
            Fail(code::kLocked, kOriginalMessage);
        long long payables = 0;
        sql << "SELECT COUNT(*) FROM CONTAPAGARMOBRA WHERE CDFILIAL = :a AND NRORCAEVENTO = :b"
               " AND NRSEQORCAEVE = :c AND NRTURNO = :d AND CDPRODUTO = :e",
            soci::use(k.filial), soci::use(k.nr), soci::use(k.seq), soci::use(k.turno),
            soci::use(k.produto), soci::into(payables);
        if (payables > 0)
            Fail(code::kLocked, kPayablesMessage);
        // Professionals allocated to this very row (shift included) hold it.
        long long allocated = 0;
        std::string who;
        soci::indicator iw = soci::i_null;
        sql << "SELECT COUNT(*), MIN(NMPROFISSIONAL) FROM ALOCAMOBRA WHERE CDFILIAL = :a AND "
               "NRORCAEVENTO = :b"
               " AND NRSEQORCAEVE = :c AND NRTURNO = :d AND CDPRODUTO = :e",
            soci::use(k.filial), soci::use(k.nr), soci::use(k.seq), soci::use(k.turno),
            soci::use(k.produto), soci::into(allocated), soci::into(who, iw);
        if (allocated > 0)
            Fail(code::kLocked,
                 "Não é possível alterar ou excluir a mão de obra, pois ela está alocada a " + who +
                     (allocated > 1 ? " e mais " + std::to_string(allocated - 1) : std::string()) +
                     ". Operação bloqueada.");
        return *stored;
    };

    // The new row's shift and labour must exist, the budget's price base
    // must price that labour in that shift, and the budget must not hold the
    // pair already.
    auto check_new = [&](const LogRow& row, const RowKey& k, bool pair_changed) -> std::string {
        if (row.Text("IDMOBRAEXTRA") != "S")
            Fail(code::kLocked, kOriginalMessage);
        auto qty = row.Number("QTPRODMOBRA");
        if (!qty)
            Fail(code::kRefusedChange, "Quantidade deve ser informada.");
        if (*qty <= 0)
            Fail(code::kRefusedChange, "Quantidade deve ser maior que 0.");
        long long n = 0;
        sql << "SELECT COUNT(*) FROM TURNO WHERE NRTURNO = :t", soci::use(k.turno), soci::into(n);
        if (n == 0)
            Fail(code::kRefusedChange, "Turno não cadastrado.");
        std::string arv, group;
        soci::indicator ig = soci::i_null;
        sql << "SELECT CDARVPROD, CDGRTOTAPROD FROM PRODUTO WHERE CDPRODUTO = :p",
            soci::use(k.produto), soci::into(arv), soci::into(group, ig);
        if (!sql.got_data())
            Fail(code::kRefusedChange, "Mão de obra não cadastrada.");
        if (row.Has("CDARVPROD") && !row.Text("CDARVPROD").empty() && row.Text("CDARVPROD") != arv)
            Fail(code::kRefusedChange,
                 "O código da mão de obra não corresponde ao produto " + k.produto + ".");
        if (pair_changed) {
            n = 0;
            sql << "SELECT COUNT(*) FROM ITEMPRECOBASE i JOIN ORCAEVENTO o ON o.CDPREBAMOBRA = "
                   "i.CDPRECOBASE"
                   " WHERE o.CDFILIAL = :a AND o.NRORCAEVENTO = :b AND o.NRSEQORCAEVE = :c"
                   " AND i.CDPRODUTO = :p AND i.NRTURNO = :t",
                soci::use(k.filial), soci::use(k.nr), soci::use(k.seq), soci::use(k.produto),
                soci::use(k.turno), soci::into(n);
            if (n == 0)
                Fail(code::kRefusedChange,
                     "Mão de obra não cadastrada para o turno na base de preço do orçamento.");
            if (read_row(k, false))
                Fail(code::kRefusedChange, kDuplicateMessage);
        }
        return ig == soci::i_ok ? group : std::string();
    };

    auto write_failed = [](const std::exception& e) {
        if (db::IsUniqueViolation(e))
            Fail(code::kRefusedChange, kDuplicateMessage);
        if (db::IsForeignKeyViolation(e))
            Fail(code::kRefusedChange, "A mão de obra refere um cadastro inexistente.");
        throw;
    };

    auto bind_value = [](const std::optional<double>& v, double& slot, soci::indicator& ind) {
        slot = v.value_or(0.0);
        ind = v ? soci::i_ok : soci::i_null;
    };

    if (change.Op == TOp::Delete) {
        LogRow old(delta, change.Old);
        RowKey k = RowKey::Of(old);
        check_old(old, k);
        sql << "DELETE FROM ITORCAMOBRA WHERE CDFILIAL = :a AND NRORCAEVENTO = :b AND NRSEQORCAEVE "
               "= :c"
               " AND NRTURNO = :d AND CDPRODUTO = :e",
            soci::use(k.filial), soci::use(k.nr), soci::use(k.seq), soci::use(k.turno),
            soci::use(k.produto);
        return;
    }

    LogRow row(delta, change.New);
    RowKey nk = RowKey::Of(row);
    StoredRow base;  // what an update keeps for fields the log does not carry
    RowKey ok;
    bool pair_changed = true;
    if (change.Op == TOp::Update) {
        LogRow old(delta, change.Old);
        ok = RowKey::Of(old);
        base = check_old(old, ok);
        if (ok.Budget() != nk.Budget())
            Fail(code::kRefusedChange, "A mão de obra não pode passar para outro orçamento.");
        pair_changed = ok.turno != nk.turno || ok.produto != nk.produto;
    }
    std::string product_group = check_new(row, nk, pair_changed);

    double qty = *row.Number("QTPRODMOBRA");
    auto pick = [&](const char* name, const std::optional<double>& kept) {
        return row.Has(name) ? row.Number(name) : kept;
    };
    double charge, pay, ocharge, opay;
    soci::indicator ic, ip, ioc, iop;
    bind_value(pick("VRCOBRMOBRA", base.charge), charge, ic);
    bind_value(pick("VRPAGOMOBRA", base.pay), pay, ip);
    bind_value(pick("VRORIGMOBRAORCA", base.ocharge), ocharge, ioc);
    bind_value(pick("VRORIGPAGMOBRA", base.opay), opay, iop);
    std::string group = row.Has("CDGRTOTAPROD")    ? row.Text("CDGRTOTAPROD")
                        : change.Op == TOp::Update ? base.group
                                                   : product_group;
    soci::indicator ig = group.empty() ? soci::i_null : soci::i_ok;
    const std::string extra = "S";
    try {
        if (change.Op == TOp::Insert) {
            sql << "INSERT INTO ITORCAMOBRA (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, NRTURNO, "
                   "CDPRODUTO, QTPRODMOBRA,"
                   " VRCOBRMOBRA, VRPAGOMOBRA, VRORIGMOBRAORCA, VRORIGPAGMOBRA, CDGRTOTAPROD, "
                   "IDMOBRAEXTRA)"
                   " VALUES (:a, :b, :c, :d, :e, :f, :g, :h, :i, :j, :k, :l)",
                soci::use(nk.filial), soci::use(nk.nr), soci::use(nk.seq), soci::use(nk.turno),
                soci::use(nk.produto), soci::use(qty), soci::use(charge, ic), soci::use(pay, ip),
                soci::use(ocharge, ioc), soci::use(opay, iop), soci::use(group, ig),
                soci::use(extra);
        } else {
            sql << "UPDATE ITORCAMOBRA SET NRTURNO = :a, CDPRODUTO = :b, QTPRODMOBRA = :c, "
                   "VRCOBRMOBRA = :d,"
                   " VRPAGOMOBRA = :e, VRORIGMOBRAORCA = :f, VRORIGPAGMOBRA = :g, CDGRTOTAPROD = :h"
                   " WHERE CDFILIAL = :i AND NRORCAEVENTO = :j AND NRSEQORCAEVE = :k AND NRTURNO = "
                   ":l"
                   " AND CDPRODUTO = :m",
                soci::use(nk.turno), soci::use(nk.produto), soci::use(qty), soci::use(charge, ic),
                soci::use(pay, ip), soci::use(ocharge, ioc), soci::use(opay, iop),
                soci::use(group, ig), soci::use(ok.filial), soci::use(ok.nr), soci::use(ok.seq),
                soci::use(ok.turno), soci::use(ok.produto);
        }
    } catch (const EServerError&) {
        throw;
    } catch (const std::exception& e) {
        write_failed(e);
    }
}

}  // namespace orcev::server
