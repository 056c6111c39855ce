/*
 * Answers the desktop's reads about the labour rows of budgets and applies its changes to them, on
 * one database session. The fixed queries are made together on first use and kept; a read sets
 * their parameters by position and runs them, while the two budget lists build their SQL per call
 * from one shared set of filter conditions. SetMaoObra checks the shape of the whole change log,
 * locks the budgets it touches in sorted order, then applies the changes one by one in a single
 * transaction, each with a line of history. A refusal is thrown as EServerError before the commit.
 * The kept statements hold their parameters between calls, so calls on one object must not
 * overlap.
 */
#include "server/mao_obra.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "db/statement.h"
#include "rtl/exceptions.h"
#include "rtl/money.h"
#include "rtl/utf8.h"
#include "server/packet_query.h"

namespace orcev::server {

namespace {

using F = TFieldType;

// Makers of packet fields for the column lists below. Text fields carry a size, numbers and dates
// carry 0.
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
// A column the packet has but the SELECT does not: the query's own columns go on after it. The
// labour packet thus has 16 columns for the 15 that kConteudoSql selects.
PacketColumn Nothing(TPacketField f) {
    return {std::move(f), ColKind::Null};
}

// The order is that of kConteudoSql, since columns are matched by position and not by name. A
// column added to one must be added at the same place in the other.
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

// Follows the SELECT in GetDadosOrcamento by position; the field CLIENTE is filled from the column
// NMFANTCLIE there.
std::vector<PacketColumn> BudgetColumns() {
    return {Text(S("NRORCAEVENTO", 10)), Text(C("NRSEQORCAEVE", 2)), Text(S("CLIENTE", 50)),
            Text(S("IDSITUORCEVE", 1)),  Date("DTEVENTO"),           Date("DTINCLORCEVE"),
            Text(S("CDPREBAMOBRA", 2))};
}

// Follows kHistSql by position. CDARVPRODANT takes the code of the second join to PRODUTO, the one
// on the product before the change.
std::vector<PacketColumn> HistColumns() {
    return {Date("DTHISTMOBRA"),         Text(S("NMUSUARIO", 64)), Text(S("IDUSUVERIF", 1)),
            Text(S("IDOPERACAO", 1)),    Text(S("NRTURNO", 2)),    Text(S("CDPRODUTO", 10)),
            Text(S("CDARVPROD", 20)),    Text(S("NMPRODUTO", 50)), Text(S("NRTURNOANT", 2)),
            Text(S("CDARVPRODANT", 20)), Num("QTANTERIOR"),        Num("QTNOVA")};
}

// Lets one column list serve both a query and the packets made without one, so that an empty
// answer has the same fields as a full one.
std::vector<TPacketField> FieldsOf(const std::vector<PacketColumn>& cols) {
    std::vector<TPacketField> f;
    for (const auto& c : cols) f.push_back(c.field);
    return f;
}

// Marked noreturn, and the checks below rely on it: the code after a failed test goes on as if the
// test had passed, for instance by reading a value that was just found to be there.
[[noreturn]] void Fail(int code, std::string message) {
    throw EServerError(code, std::move(message));
}

// The desktop keeps what it posted and sends it back as the original of its
// next change; doubles come back exactly, but allow for a last-bit rounding
// of the database's text form.
bool SameNumber(double a, double b) {
    // The tolerance grows with the numbers but is never below 1e-9. For 1000.00 and 1000.01 it is
    // about 1e-6, far less than the difference of 0.01, so a change of one cent still counts as a
    // change.
    return a == b || std::fabs(a - b) <= 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)});
}

// Texts of refusals used below: the first two go out with kConflict, the next two with kLocked and
// the last with kRefusedChange.
const char* kConflictMessage =
    "O registro foi alterado por outro usuário depois de lido. Recarregue a mão de obra do orçamento e repita a operação.";
const char* kGoneMessage =
    "A mão de obra foi excluída por outro usuário. Recarregue a mão de obra do orçamento e repita a operação.";
const char* kPayablesMessage =
    "Não é possível alterar ou excluir a mão de obra, pois a conta a pagar já foi gerada para os profissionais. Operação bloqueada.";
const char* kOriginalMessage =
    "A mão de obra original do orçamento não pode ser alterada nem excluída. Inclua uma mão de obra extra.";
const char* kDuplicateMessage = "Mão de obra já cadastrada para o orçamento.";

}  // namespace

std::vector<TPacketField> MaoObra::LabourFields() {
    return FieldsOf(LabourColumns());
}
std::vector<TPacketField> MaoObra::BudgetFields() {
    return FieldsOf(BudgetColumns());
}
std::vector<TPacketField> MaoObra::HistFields() {
    return FieldsOf(HistColumns());
}

// Reads a list such as 'A1','O''B' into the codes A1 and O'B, with blanks and tabs allowed around
// the codes and commas. An empty or blank text gives an empty list, which BudgetConditions takes
// as a restriction that nothing passes; anything malformed is refused with kInvalidParams.
std::vector<std::string> ParseCodeList(std::string_view list) {
    std::vector<std::string> codes;
    size_t i = 0;
    auto blanks = [&] {
        while (i < list.size() && (list[i] == ' ' || list[i] == '\t')) ++i;
    };
    // Never returns, as Fail throws; the bounds tests below depend on that before they read
    // list[i].
    auto bad = [&](const char* what) -> void {
        Fail(code::kInvalidParams, std::string("Lista de códigos inválida (") + what +
                                       "): esperado 'código','código',...");
    };
    blanks();
    if (i == list.size())
        return codes;
    for (;;) {
        // Also catches a comma at the end of the list: after it the loop comes back here with
        // nothing left to read.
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
        // Counts bytes, not characters, since the code is collected byte by byte.
        if (code.size() > 64)
            bad("código longo demais");
        codes.push_back(std::move(code));
        // Tested after the code is added, so a list of exactly kMaxListCodes codes is still
        // accepted.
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

namespace {

// ---------------------------------------------------------------------------
// The SQL of each method and rule, once for both engines (parameters $1,
// $2, ...; a lock clause is added where the rule locks what it reads).

constexpr const char* kTpEventoSql = R"(
SELECT CDTIPOEVENTO, NMTIPOEVENTO FROM TIPOEVENTO ORDER BY CDTIPOEVENTO)";

// The inner joins leave out a labour row whose product or shift is not registered. Sorting by
// IDMOBRAEXTRA first keeps the extra rows together, apart from the others.
constexpr const char* kConteudoSql = R"(
SELECT m.CDFILIAL, m.NRORCAEVENTO, m.NRSEQORCAEVE, m.NRTURNO, m.CDPRODUTO, m.QTPRODMOBRA,
       p.NMPRODUTO, t.DSTURNO, p.CDARVPROD, m.VRORIGMOBRAORCA, m.VRORIGPAGMOBRA, m.CDGRTOTAPROD,
       m.IDMOBRAEXTRA, m.VRCOBRMOBRA, m.VRPAGOMOBRA
  FROM ITORCAMOBRA m
  JOIN PRODUTO p ON p.CDPRODUTO = m.CDPRODUTO
  JOIN TURNO t ON t.NRTURNO = m.NRTURNO
 WHERE m.CDFILIAL = $1 AND m.NRORCAEVENTO = $2 AND m.NRSEQORCAEVE = $3
 ORDER BY m.IDMOBRAEXTRA, m.NRTURNO, p.CDARVPROD)";

constexpr const char* kPesqTurnoSql = R"(
SELECT NRTURNO, DSTURNO FROM TURNO ORDER BY NRTURNO)";

// The labour the budget's price base offers in a shift ...
constexpr const char* kPesqMaoObraSql = R"(
SELECT p.CDARVPROD, p.CDPRODUTO, p.CDPRODESTO, p.NMPRODUTO, p.SGUNIDADE, p.CDNVPRODUTO,
       i.VRITEPREBASE, p.CDGRTOTAPROD, i.VRPAGOMAOOBRA
  FROM ORCAEVENTO o
  JOIN ITEMPRECOBASE i ON i.CDPRECOBASE = o.CDPREBAMOBRA
  JOIN PRODUTO p ON p.CDPRODUTO = i.CDPRODUTO
 WHERE o.CDFILIAL = $1 AND o.NRORCAEVENTO = $2 AND o.NRSEQORCAEVE = $3 AND i.NRTURNO = $4
 ORDER BY p.CDARVPROD)";

// ... and, with no shift given, every product of the base at the prices of
// its first shift.
constexpr const char* kPesqMaoObraAnyShiftSql = R"(
SELECT p.CDARVPROD, p.CDPRODUTO, p.CDPRODESTO, p.NMPRODUTO, p.SGUNIDADE, p.CDNVPRODUTO,
       i.VRITEPREBASE, p.CDGRTOTAPROD, i.VRPAGOMAOOBRA
  FROM ORCAEVENTO o
  JOIN ITEMPRECOBASE i ON i.CDPRECOBASE = o.CDPREBAMOBRA
  JOIN PRODUTO p ON p.CDPRODUTO = i.CDPRODUTO
 WHERE o.CDFILIAL = $1 AND o.NRORCAEVENTO = $2 AND o.NRSEQORCAEVE = $3
   AND i.NRTURNO = (SELECT MIN(i2.NRTURNO) FROM ITEMPRECOBASE i2
                     WHERE i2.CDPRECOBASE = i.CDPRECOBASE AND i2.CDPRODUTO = i.CDPRODUTO)
 ORDER BY p.CDARVPROD)";

// The shift is joined from the parameter $1, not from the product, and by a LEFT JOIN: a product
// is still found when the shift does not exist, and NRTURNO is then null.
constexpr const char* kProdutoSql = R"(
SELECT p.CDPRODUTO, p.CDARVPROD, p.NMPRODUTO, t.NRTURNO, p.CDGRTOTAPROD
  FROM PRODUTO p LEFT JOIN TURNO t ON t.NRTURNO = $1
 WHERE p.CDARVPROD = $2)";

constexpr const char* kVdMaoObraSql = R"(
SELECT m.CDFILIAL, m.NRORCAEVENTO, m.NRSEQORCAEVE, m.NRTURNO, m.CDPRODUTO, p.CDARVPROD,
       p.NMPRODUTO
  FROM ITORCAMOBRA m JOIN PRODUTO p ON p.CDPRODUTO = m.CDPRODUTO
 WHERE m.CDFILIAL = $1 AND m.NRORCAEVENTO = $2 AND m.NRSEQORCAEVE = $3 AND p.CDARVPROD = $4
 ORDER BY m.NRTURNO)";

constexpr const char* kPreMObraSql = R"(
SELECT p.CDARVPROD, p.CDPRODUTO, p.NMPRODUTO, i.VRPAGOMAOOBRA, i.VRITEPREBASE, i.CDPRECOBASE
  FROM ITEMPRECOBASE i JOIN PRODUTO p ON p.CDPRODUTO = i.CDPRODUTO
 WHERE p.CDARVPROD = $1 AND i.CDPRECOBASE = $2 AND i.NRTURNO = $3)";

// Payables generated for a labour row (VerifCntGerada, and the rule that
// locks the row): whether there is one, so the first found answers.
constexpr const char* kPayablesSql = R"(
SELECT 1 FROM CONTAPAGARMOBRA
 WHERE CDFILIAL = $1 AND NRORCAEVENTO = $2 AND NRSEQORCAEVE = $3 AND CDPRODUTO = $4
   AND NRTURNO = $5
 LIMIT 1)";

// Professionals allocated to a budget's labour, in any shift
// (MObraAlocada): how many, the first of them and the first shift.
constexpr const char* kLabourAllocatedSql = R"(
SELECT COUNT(*), MIN(NMPROFISSIONAL), MIN(NRTURNO) FROM ALOCAMOBRA
 WHERE CDFILIAL = $1 AND NRORCAEVENTO = $2 AND NRSEQORCAEVE = $3 AND CDPRODUTO = $4)";

// Professionals allocated to one labour row, its shift included (the rule
// that locks the row).
constexpr const char* kRowAllocatedSql = R"(
SELECT COUNT(*), MIN(NMPROFISSIONAL) FROM ALOCAMOBRA
 WHERE CDFILIAL = $1 AND NRORCAEVENTO = $2 AND NRSEQORCAEVE = $3 AND CDPRODUTO = $4
   AND NRTURNO = $5)";

// ChangeRules appends the lock clause to this text and to kLabourRowSql, so both must end where
// such a clause may follow. Only whether a row comes back matters here, not its value.
constexpr const char* kBudgetSql = R"(
SELECT CDPREBAMOBRA FROM ORCAEVENTO
 WHERE CDFILIAL = $1 AND NRORCAEVENTO = $2 AND NRSEQORCAEVE = $3)";

// ChangeRules::Read takes these columns by position. The key has the shift before the product,
// while the payables and allocation queries have the product first; BindKey and BindKeyByProduct
// keep the two orders apart.
constexpr const char* kLabourRowSql = R"(
SELECT QTPRODMOBRA, VRCOBRMOBRA, VRPAGOMOBRA, VRORIGMOBRAORCA, VRORIGPAGMOBRA, CDGRTOTAPROD,
       IDMOBRAEXTRA
  FROM ITORCAMOBRA
 WHERE CDFILIAL = $1 AND NRORCAEVENTO = $2 AND NRSEQORCAEVE = $3 AND NRTURNO = $4
   AND CDPRODUTO = $5)";

constexpr const char* kShiftSql = R"(
SELECT COUNT(*) FROM TURNO WHERE NRTURNO = $1)";

constexpr const char* kProductSql = R"(
SELECT CDARVPROD, CDGRTOTAPROD FROM PRODUTO WHERE CDPRODUTO = $1)";

// Whether the budget's price base prices the labour in the shift.
constexpr const char* kPricedSql = R"(
SELECT COUNT(*) FROM ITEMPRECOBASE i JOIN ORCAEVENTO o ON o.CDPREBAMOBRA = i.CDPRECOBASE
 WHERE o.CDFILIAL = $1 AND o.NRORCAEVENTO = $2 AND o.NRSEQORCAEVE = $3 AND i.CDPRODUTO = $4
   AND i.NRTURNO = $5)";

constexpr const char* kDeleteRowSql = R"(
DELETE FROM ITORCAMOBRA
 WHERE CDFILIAL = $1 AND NRORCAEVENTO = $2 AND NRSEQORCAEVE = $3 AND NRTURNO = $4
   AND CDPRODUTO = $5)";

// IDMOBRAEXTRA is the fixed 'S' and not a parameter: a row added through the change log is an
// extra row, whatever the log says. The key is $1 to $5 and the values are $6 to $11.
constexpr const char* kInsertRowSql = R"(
INSERT INTO ITORCAMOBRA (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, NRTURNO, CDPRODUTO, QTPRODMOBRA,
                         VRCOBRMOBRA, VRPAGOMOBRA, VRORIGMOBRAORCA, VRORIGPAGMOBRA, CDGRTOTAPROD,
                         IDMOBRAEXTRA)
VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, 'S'))";

// Moves the row $9..$13 (its old key) to the shift and product $1, $2.
constexpr const char* kUpdateRowSql = R"(
UPDATE ITORCAMOBRA
   SET NRTURNO = $1, CDPRODUTO = $2, QTPRODMOBRA = $3, VRCOBRMOBRA = $4, VRPAGOMOBRA = $5,
       VRORIGMOBRAORCA = $6, VRORIGPAGMOBRA = $7, CDGRTOTAPROD = $8
 WHERE CDFILIAL = $9 AND NRORCAEVENTO = $10 AND NRSEQORCAEVE = $11 AND NRTURNO = $12
   AND CDPRODUTO = $13)";

// One line of the history per change applied.
constexpr const char* kInsertHistSql = R"(
INSERT INTO HISTITORCAMOBRA (DTHISTMOBRA, NMUSUARIO, IDUSUVERIF, IDOPERACAO, CDFILIAL,
                             NRORCAEVENTO, NRSEQORCAEVE, NRTURNO, CDPRODUTO, NRTURNOANT,
                             CDPRODUTOANT, QTANTERIOR, QTNOVA)
VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13))";

// A budget's history, newest first (the lines are numbered as written).
constexpr const char* kHistSql = R"(
SELECT h.DTHISTMOBRA, h.NMUSUARIO, h.IDUSUVERIF, h.IDOPERACAO, h.NRTURNO, h.CDPRODUTO,
       p.CDARVPROD, p.NMPRODUTO, h.NRTURNOANT, a.CDARVPROD, h.QTANTERIOR, h.QTNOVA
  FROM HISTITORCAMOBRA h
  LEFT JOIN PRODUTO p ON p.CDPRODUTO = h.CDPRODUTO
  LEFT JOIN PRODUTO a ON a.CDPRODUTO = h.CDPRODUTOANT
 WHERE h.CDFILIAL = $1 AND h.NRORCAEVENTO = $2 AND h.NRSEQORCAEVE = $3
 ORDER BY h.NRHISTMOBRA DESC)";

// The server's local time, as the history keeps it.
std::string NowText() {
    // localtime_r writes to a local struct instead of the shared one of localtime, which another
    // thread could overwrite. The text has 19 characters and fits the buffer; it carries no time
    // zone.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// Shared by the queries with and without a shift, so their SELECT lists must stay the same.
std::vector<PacketColumn> PesqMaoObraColumns() {
    return {Text(S("CDARVPROD", 20)), Text(S("CDPRODUTO", 10)),   Text(S("CDPRODESTO", 10)),
            Text(S("NMPRODUTO", 50)), Text(S("SGUNIDADE", 10)),   Text(S("CDNVPRODUTO", 1)),
            Num("VRITEPREBASE"),      Text(S("CDGRTOTAPROD", 3)), Num("VRPAGOMAOOBRA")};
}

// The rules SetMaoObra checks a change against and the writes it makes, on
// one session inside the caller's write transaction.
class ChangeRules;

}  // namespace

// The statements kept for one session. The number at the end of each PacketQuery is its count of
// parameters and must match the highest $n of its SQL, such as 4 for kPesqMaoObraSql and 3 for the
// form without a shift.
struct MaoObra::Statements {
    explicit Statements(db::Session& session)
        : tp_evento(
              session, kTpEventoSql,
              {Nothing(C("IDMARCADO", 1)), Text(S("CDTIPOEVENTO", 3)), Text(S("NMTIPOEVENTO", 30))},
              0),
          conteudo(session, kConteudoSql, LabourColumns(), 3),
          pesq_turno(session, kPesqTurnoSql, {Text(S("NRTURNO", 2)), Text(S("DSTURNO", 20))}, 0),
          pesq_mao_obra(session, kPesqMaoObraSql, PesqMaoObraColumns(), 4),
          pesq_mao_obra_any(session, kPesqMaoObraAnyShiftSql, PesqMaoObraColumns(), 3),
          produto(session, kProdutoSql,
                  {Text(S("CDPRODUTO", 10)), Text(S("CDARVPROD", 20)), Text(S("NMPRODUTO", 50)),
                   Text(S("NRTURNO", 2)), Text(S("CDGRTOTAPROD", 3))},
                  2),
          vd_mao_obra(session, kVdMaoObraSql,
                      {Text(S("CDFILIAL", 4)), Text(S("NRORCAEVENTO", 10)),
                       Text(C("NRSEQORCAEVE", 2)), Text(S("NRTURNO", 2)), Text(S("CDPRODUTO", 10)),
                       Text(S("CDARVPROD", 20)), Text(S("NMPRODUTO", 50))},
                      4),
          pre_mobra(session, kPreMObraSql,
                    {Text(S("CDARVPROD", 20)), Text(S("CDPRODUTO", 10)), Text(S("NMPRODUTO", 50)),
                     Num("VRPAGOMAOOBRA"), Num("VRITEPREBASE"), Text(S("CDPRECOBASE", 2))},
                    3),
          payables(session, kPayablesSql),
          labour_allocated(session, kLabourAllocatedSql),
          session_(session) {}

    PacketQuery tp_evento, conteudo, pesq_turno, pesq_mao_obra, pesq_mao_obra_any, produto,
        vd_mao_obra, pre_mobra;
    std::unique_ptr<PacketQuery> hist;             // made when first asked for
    std::unique_ptr<db::Statement> row_allocated;  // the same
    // The lock queries, which every row move asks for.
    db::Statement payables, labour_allocated;
    // The keys of the last call, in the order of the query's parameters, with the product before
    // the shift. Kept here so that the strings' storage can be used again by the next call.
    std::string payables_key[5];
    std::string allocated_key[4];

    ~Statements();
    // Made with the first change log.
    ChangeRules& rules();

private:
    // Kept because the change rules are made later than the other statements and need the session
    // then.
    db::Session& session_;
    std::unique_ptr<ChangeRules> rules_;
};

MaoObra::MaoObra(db::Session& session) : session_(session) {}

MaoObra::Statements& MaoObra::st() {
    // Made at the first call and not with the object. If making them throws, st_ stays empty and
    // the next call tries again.
    if (!st_)
        st_ = std::make_unique<Statements>(session_);
    return *st_;
}

TDataPacket MaoObra::GetTpEvento() {
    return st().tp_evento.Run();
}

TDataPacket MaoObra::GetHistMaoObra(const std::string& filial, const std::string& nr,
                                    const std::string& seq) {
    auto& s = st();
    if (!s.hist)
        s.hist = std::make_unique<PacketQuery>(session_, kHistSql, HistColumns(), 3);
    // Param counts from 0, while the SQL counts from $1 and Statement::Bind from 1.
    s.hist->Param(0) = filial;
    s.hist->Param(1) = nr;
    s.hist->Param(2) = seq;
    return s.hist->Run();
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
    // An empty or blank shift means that none was chosen; the other query then takes each product
    // at the price of its lowest shift in the base.
    bool any = turno.find_first_not_of(' ') == std::string::npos;
    auto& q = any ? st().pesq_mao_obra_any : st().pesq_mao_obra;
    q.Param(0) = filial;
    q.Param(1) = nr;
    q.Param(2) = seq;
    // The query without a shift has three parameters only, so there is no fourth to set.
    if (!any)
        q.Param(3) = turno;
    return q.Run();
}

TDataPacket MaoObra::GetProduto(const std::string& cdarvprod, const std::string& turno) {
    auto& q = st().produto;
    // The SQL takes the shift as $1 and the code as $2, the reverse of this method's arguments.
    q.Param(0) = turno;
    q.Param(1) = cdarvprod;
    return q.Run();
}

TDataPacket MaoObra::GetVdMaoObra(const std::string& filial, const std::string& cdarvprod,
                                  const std::string& nr, const std::string& seq) {
    auto& q = st().vd_mao_obra;
    // Set in the order of the SQL, where the code comes last, not in the order of the arguments.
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
// and the first shift (texts of the database, as UTF-8).
std::string AllocationText(long long count, std::string_view who, bool has_turno,
                           std::string_view turno) {
    // Builds the sentence from a count, a name and a shift. With X in shift 2, a count of 1 gives
    // "Mão de obra alocada a X (turno 2)", a count of 2 adds " e mais 1 profissional" and a count
    // of 3 adds " e mais 2 profissionais". Nobody allocated gives an empty text.
    if (count <= 0)
        return "";
    // The name and the shift are separate minimums in the query, so with several allocations the
    // shift need not be that of the person named.
    std::string text = "Mão de obra alocada a " + DatabaseTextToUtf8(who);
    if (has_turno)
        text += " (turno " + DatabaseTextToUtf8(turno) + ")";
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
    // The order is that of kPayablesSql, the product before the shift; two texts exchanged here
    // would find nothing and answer "OK".
    s.payables_key[0] = filial;
    s.payables_key[1] = nr;
    s.payables_key[2] = seq;
    s.payables_key[3] = cdproduto;
    s.payables_key[4] = turno;
    s.payables.BindTexts(s.payables_key);
    // The query is limited to one row and selects a constant, so finding a row is the whole
    // answer.
    return s.payables.Run().Next() ? "GERADA" : "OK";
}

namespace {

// Who is allocated to a labour row, from the row's allocation query:
// "Paulo Mendes", "Paulo Mendes e mais 2"; "" for nobody.
std::string RowAllocationText(db::Rows& rows) {
    // A COUNT without GROUP BY gives one row even when nothing matches, so nobody allocated shows
    // as the count 0 and not as a missing row.
    long long allocated = rows.Next() ? rows.Integer(0) : 0;
    if (allocated <= 0)
        return "";
    std::string who = DatabaseTextToUtf8(rows.Text(1).value_or(""));
    return allocated > 1 ? who + " e mais " + std::to_string(allocated - 1) : who;
}

}  // namespace

std::string MaoObra::VerifAlocMObra(const std::string& filial, const std::string& nr,
                                    const std::string& seq, const std::string& cdproduto,
                                    const std::string& turno) {
    auto& s = st();
    if (!s.row_allocated)
        s.row_allocated = std::make_unique<db::Statement>(session_, kRowAllocatedSql);
    std::string keys[5] = {filial, nr, seq, cdproduto, turno};
    s.row_allocated->BindTexts(keys);
    // The result is held in a variable, since RowAllocationText still steps through it and reads
    // the name from it.
    db::Rows rows = s.row_allocated->Run();
    return RowAllocationText(rows);
}

std::string MaoObra::MObraAlocada(const std::string& filial, const std::string& nr,
                                  const std::string& seq, const std::string& cdproduto) {
    // The shift is not part of this key: an allocation in any shift of the budget counts, unlike
    // in VerifAlocMObra, which asks about a single row.
    auto& s = st();
    s.allocated_key[0] = filial;
    s.allocated_key[1] = nr;
    s.allocated_key[2] = seq;
    s.allocated_key[3] = cdproduto;
    s.labour_allocated.BindTexts(s.allocated_key);
    db::Rows rows = s.labour_allocated.Run();
    if (!rows.Next())
        return "";
    auto turno = rows.Text(2);
    return AllocationText(rows.Integer(0), rows.Text(1).value_or(""), turno.has_value(),
                          turno.value_or(""));
}

// With AlocStatement, CntAnswer and AlocAnswer, this lets a caller run the two lock queries itself
// and read the results as VerifCntGerada and MObraAlocada do. A change to either query or its
// answer has to be made in both forms.
const db::Statement& MaoObra::CntStatement() {
    return st().payables;
}

const db::Statement& MaoObra::AlocStatement() {
    return st().labour_allocated;
}

std::string MaoObra::CntAnswer(const db::PgRows& rows) {
    return rows.Rows() > 0 ? "GERADA" : "OK";
}

// The same three columns that MObraAlocada reads, here addressed by row and column, and put into
// words by the same function so that both ways give the same text.
std::string MaoObra::AlocAnswer(const db::PgRows& rows) {
    if (rows.Rows() == 0)
        return "";
    return AllocationText(rows.Integer(0, 0), rows.Text(0, 1), !rows.IsNull(0, 2), rows.Text(0, 2));
}

// ---------------------------------------------------------------------------
// Budget list

namespace {

// "T" lifts a restriction and an empty mark applies it. Any other mark is an error and not a
// guess, since either reading could show the wrong budgets.
bool Restricts(const std::string& mark, const char* what) {
    if (mark == "T")
        return false;
    if (mark.empty())
        return true;
    Fail(code::kInvalidParams,
         std::string("Marca de todos inválida para ") + what + ": esperado \"T\" ou vazio.");
}

}  // namespace

namespace {

// The conditions of the budget list's filter after "WHERE o.CDFILIAL = $1"
// (its parameters appended to `params`, the branch first); false when a
// restriction lets no budget through.
bool BudgetConditions(const BudgetFilter& f, std::string& sql, std::vector<std::string>& params) {
    params.push_back(f.filial);
    // Stores a value and answers its placeholder, so that numbers and values cannot drift apart.
    // The branch is already $1; with the first restriction on budget numbers the range becomes $2
    // and $3.
    auto param = [&](std::string value) {
        params.push_back(std::move(value));
        std::string name = "$" + std::to_string(params.size());
        return name;
    };
    bool empty = false;  // a restriction that nothing can pass
    if (Restricts(f.todos_nr, "o número do orçamento")) {
        sql += " AND o.NRORCAEVENTO >= " + param(f.nr_de);
        sql += " AND o.NRORCAEVENTO <= " + param(f.nr_ate);
    }
    if (Restricts(f.todos_dt, "a data do evento")) {
        // Both ends are needed, as each of them goes into a condition; a period open on one side
        // is refused.
        if (f.dt_de.IsNoDate() || f.dt_ate.IsNoDate())
            Fail(code::kInvalidParams, "Período da data do evento sem data inicial ou final.");
        // Whole days: from the first day's midnight to before the day after
        // the last.
        sql += " AND o.DTEVENTO >= " + param(DateTimeToISO(DateOf(f.dt_de)));
        // Val counts days, so adding 1 to the date gives the next midnight. A period from the 1st
        // to the 3rd becomes "before the 4th at 0:00", and an event at 23:30 on the 3rd is still
        // in it.
        sql += " AND o.DTEVENTO < " + param(DateTimeToISO(TDateTime(DateOf(f.dt_ate).Val + 1)));
    }
    // One list restriction. It refers to the filter's strings without copying them, and the filter
    // outlives the loop below.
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
        // An empty list lets nothing through, but the loop goes on, so that a wrong mark or a
        // malformed list further on is still reported. It also avoids "IN ()", which is not valid
        // on every engine.
        if (codes.empty()) {
            empty = true;
            continue;
        }
        // Only the fixed column name and the placeholders enter the SQL; the codes themselves go
        // as parameters. Three codes after $1 give "IN ($2, $3, $4)".
        sql += std::string(" AND ") + c.column + " IN (";
        for (size_t i = 0; i < codes.size(); ++i)
            sql += (i ? ", " : "") + param(std::move(codes[i]));
        sql += ")";
    }
    return !empty;
}

}  // namespace

TDataPacket MaoObra::GetDadosOrcamento(const BudgetFilter& f) {
    std::string sql =
        "SELECT o.NRORCAEVENTO, o.NRSEQORCAEVE, c.NMFANTCLIE, o.IDSITUORCEVE, o.DTEVENTO,"
        " o.DTINCLORCEVE, o.CDPREBAMOBRA"
        " FROM ORCAEVENTO o JOIN CLIENTE c ON c.CDCLIENTE = o.CDCLIENTE"
        " WHERE o.CDFILIAL = $1";
    std::vector<std::string> params;
    // When a restriction lets nothing through, the answer is an empty packet with the usual
    // fields, and no query is run.
    if (!BudgetConditions(f, sql, params))
        return TDataPacket(BudgetFields());
    sql += " ORDER BY o.NRORCAEVENTO, o.NRSEQORCAEVE";
    // Made anew for each call, since its text and its number of parameters depend on the filter.
    PacketQuery q(session_, sql, BudgetColumns(), params.size());
    for (size_t i = 0; i < params.size(); ++i) q.Param(i) = std::move(params[i]);
    return q.Run();
}

// Adds up the labour of each budget in the list: the quantity, and the charged and paid amounts as
// quantity times price. The rows come sorted by budget, so a total is finished when the key
// changes. The join to CLIENTE selects nothing, but keeps the same budgets as GetDadosOrcamento.
TDataPacket MaoObra::GetValoresOrcamento(const BudgetFilter& f) {
    TDataPacket out({S("NRORCAEVENTO", 10), C("NRSEQORCAEVE", 2), R("QTPRODMOBRA"),
                     R("VRCOBRMOBRA"), R("VRPAGOMOBRA")});
    std::string sql =
        "SELECT o.NRORCAEVENTO, o.NRSEQORCAEVE, m.QTPRODMOBRA, m.VRCOBRMOBRA, m.VRPAGOMOBRA"
        " FROM ORCAEVENTO o JOIN CLIENTE c ON c.CDCLIENTE = o.CDCLIENTE"
        " LEFT JOIN ITORCAMOBRA m ON m.CDFILIAL = o.CDFILIAL AND m.NRORCAEVENTO = o.NRORCAEVENTO"
        " AND m.NRSEQORCAEVE = o.NRSEQORCAEVE"
        " WHERE o.CDFILIAL = $1";
    std::vector<std::string> params;
    if (!BudgetConditions(f, sql, params))
        return out;
    sql += " ORDER BY o.NRORCAEVENTO, o.NRSEQORCAEVE";
    db::Statement st(session_, sql);
    for (size_t i = 0; i < params.size(); ++i) st.Bind(static_cast<int>(i + 1), params[i]);
    db::Rows rows = st.Run();
    std::string nr, seq;
    double qty = 0;
    // Amounts are summed as whole cents, so that adding many rows brings in no binary rounding;
    // they become decimal numbers only when the line is written.
    int64_t charged = 0, paid = 0;
    bool any = false;
    // Writes the total of the budget just ended. Before the first budget any is false and nothing
    // is written.
    auto flush = [&] {
        if (any)
            out.AppendRow({Variant(nr), Variant(seq), Variant(qty),
                           Variant(static_cast<double>(charged) / 100.0),
                           Variant(static_cast<double>(paid) / 100.0)});
    };
    while (rows.Next()) {
        // These are views into the current row, which is why the key is copied into nr and seq to
        // be compared with later rows.
        const std::string_view rn = rows.Text(0).value_or(""), rs = rows.Text(1).value_or("");
        if (!any || rn != nr || rs != seq) {
            flush();
            nr = rn;
            seq = rs;
            qty = 0;
            charged = paid = 0;
            any = true;
        }
        // A budget without labour comes from the LEFT JOIN as one row of nulls. Its key has
        // already been taken above, so it still gets a line, with zeros.
        if (rows.IsNull(2))
            continue;
        const double q = rows.Number(2).value_or(0);
        qty += q;
        // Each row is rounded before it is added. Two rows of 0.3 at 10.48 make 3.144 each, thus
        // 314 + 314 = 628 cents or 6.28, where rounding only the sum of 6.288 would give 6.29.
        charged += RoundToCents(q * rows.Number(3).value_or(0));
        paid += RoundToCents(q * rows.Number(4).value_or(0));
    }
    // The last budget has no following row to end it, so it is written here.
    flush();
    return out;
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

// The fields a change log may carry, the same names as in LabourColumns. The five fields of the
// key, the quantity and IDMOBRAEXTRA are required; one of the others may be missing, and an update
// then keeps the stored value if the field is a column of the row.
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

// Answers null for an unknown name. CheckLogShape refuses such fields first, so its later pass
// over the values uses the result without testing it.
const FieldRule* RuleOf(std::string_view name) {
    for (const auto& r : kLabourRules)
        if (name == r.name)
            return &r;
    return nullptr;
}

// A row of the log read by field name.
class LogRow {
public:
    // Holds references only, so it must not outlive the delta and the row it was made from.
    LogRow(const TDeltaPacket& delta, const std::vector<Variant>& values)
        : delta_(delta), values_(values) {}
    bool Has(const char* name) const { return delta_.FieldIndex(name) >= 0; }
    // A field missing from the log reads as null, the same as one that is present and null; Has
    // tells the two apart where it matters. The index is valid because CheckLogShape has required
    // one value per field.
    const Variant& Get(const char* name) const {
        static const Variant null;
        int i = delta_.FieldIndex(name);
        return i < 0 ? null : values_[static_cast<size_t>(i)];
    }
    // Null, missing and empty all read as an empty text, and the comparisons and rules that use it
    // treat them alike.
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

// Checks the log without the database, first the field list and then every row. The rest of the
// file relies on what it ensures: known fields, each once, the required ones present, one value
// per field, values of the right kind, and the row images that each operation needs.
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
        // An empty row means that the image is absent, as the old one of an insert; whether it may
        // be absent is decided after this loop.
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
                // The length is in characters, so an accented letter counts once although UTF-8
                // takes two bytes for it. This is a refusal of the data, not of the log's form,
                // hence the other code.
                if (rule->text && Utf8Length(v.AsString()) > static_cast<size_t>(rule->size))
                    Fail(code::kRefusedChange, "O campo " + delta.Fields()[i].Name +
                                                   " aceita no máximo " +
                                                   std::to_string(rule->size) + " caracteres.");
                // Needed for the later rules too: a quantity that is not a number would pass the
                // test for 0 or less, since such comparisons are false.
                if (!rule->text && !std::isfinite(v.AsFloat()))
                    Fail(code::kInvalidParams,
                         "O valor do campo " + delta.Fields()[i].Name + " não é um número finito.");
            }
        }
        bool needs_old = change.Op != TDeltaPacket::TOp::Insert;
        bool needs_new = change.Op != TDeltaPacket::TOp::Delete;
        // Each operation must bring exactly its images: an insert the new row, a delete the old
        // one, an update both. One too many is refused just like one too few.
        if (needs_old != !change.Old.empty() || needs_new != !change.New.empty())
            Fail(code::kInvalidParams, "Uma alteração não traz as linhas que sua operação pede.");
    }
}

using BudgetKey = std::tuple<std::string, std::string, std::string>;

// The full key of a labour row, copied out of the log, so it may outlive the LogRow it was read
// from.
struct RowKey {
    std::string filial, nr, seq, turno, produto;
    static RowKey Of(const LogRow& r) {
        return {r.Text("CDFILIAL"), r.Text("NRORCAEVENTO"), r.Text("NRSEQORCAEVE"),
                r.Text("NRTURNO"), r.Text("CDPRODUTO")};
    }
    BudgetKey Budget() const { return {filial, nr, seq}; }
    // Null and missing texts have been read as empty, so this catches them as well. SetMaoObra
    // calls it for each row image before the transaction starts.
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
    std::string extra;
};

// The rules a change of the labour rows must pass and the writes that
// apply it, each rule one function. Runs inside the caller's write
// transaction: on PostgreSQL the rows it checks are locked as they are read.
class ChangeRules {
public:
    explicit ChangeRules(db::Session& session)
        : lock_(db::ForUpdate(session.backend())),
          budget_(session, kBudgetSql + lock_),
          row_(session, kLabourRowSql),
          locked_row_(session, kLabourRowSql + lock_),
          payables_(session, kPayablesSql),
          allocated_(session, kRowAllocatedSql),
          shift_(session, kShiftSql),
          product_(session, kProductSql),
          priced_(session, kPricedSql),
          delete_(session, kDeleteRowSql),
          insert_(session, kInsertRowSql),
          update_(session, kUpdateRowSql),
          hist_(session, kInsertHistSql) {}

    // Who the changes are applied for and when, for their history lines.
    void For(const Author& author, const std::string& when) {
        // Bound once for the whole log, while History sets only parameters 4 to 13. It must
        // therefore be called before Apply, and the lines of one log share the same time and
        // author.
        hist_.Bind(1, when);
        hist_.Bind(2, author.login);
        hist_.Bind(3, author.verified ? "S" : "N");
    }

    // The budget must exist; it stays locked until the transaction ends.
    void LockBudget(const BudgetKey& budget) {
        // The locked row is the budget itself, not its labour, so on PostgreSQL another log for
        // the same budget waits here even if it only adds rows.
        const auto& [filial, nr, seq] = budget;
        BindBudget(budget_, filial, nr, seq);
        if (!budget_.Run().Next())
            Fail(code::kRefusedChange,
                 "Orçamento " + nr + "/" + seq + " não cadastrado na filial " + filial + ".");
    }

    void Apply(const TDeltaPacket& delta, const TDeltaPacket::TChange& change) {
        using TOp = TDeltaPacket::TOp;
        // A delete has no new row, so only the old one is checked: first that it is still as the
        // desktop read it, then that nothing locks it. The quantity for the history comes from the
        // stored row, which is gone after the write.
        if (change.Op == TOp::Delete) {
            LogRow old(delta, change.Old);
            RowKey k = RowKey::Of(old);
            StoredRow stored = UnchangedSinceRead(old, k);
            NotLocked(stored, k);
            BindKey(delete_, k);
            Write(delete_);
            History("E", k, nullptr, stored.qty, std::nullopt);
            return;
        }
        LogRow row(delta, change.New);
        RowKey nk = RowKey::Of(row);
        StoredRow base;  // what an update keeps for fields the log does not carry
        RowKey ok;
        // True for an insert, where the shift and product are new by nature; an update sets it to
        // whether either of them differs from the old row.
        bool pair_changed = true;
        if (change.Op == TOp::Update) {
            LogRow old(delta, change.Old);
            ok = RowKey::Of(old);
            base = UnchangedSinceRead(old, ok);
            NotLocked(base, ok);
            if (ok.Budget() != nk.Budget())
                Fail(code::kRefusedChange, "A mão de obra não pode passar para outro orçamento.");
            pair_changed = ok.turno != nk.turno || ok.produto != nk.produto;
        }
        std::string product_group = Priced(row, nk, pair_changed);
        // Left out when an update keeps its shift and product, since it would find the row itself
        // and be refused.
        if (pair_changed)
            NotDuplicate(nk);

        // A field the log carries wins, even when it is null, which clears the price. A missing
        // field keeps the stored value on an update and becomes null on an insert, as base is then
        // empty.
        auto pick = [&](const char* name, const std::optional<double>& kept) {
            return row.Has(name) ? row.Number(name) : kept;
        };
        // The log's group comes first, then the stored one on an update, then the product's own on
        // an insert.
        std::string group = row.Has("CDGRTOTAPROD")    ? row.Text("CDGRTOTAPROD")
                            : change.Op == TOp::Update ? base.group
                                                       : product_group;
        db::Statement& write = change.Op == TOp::Insert ? insert_ : update_;
        // Where the six values start. An insert has the key in 1 to 5 and the values in 6 to 11;
        // an update has the new shift and product in 1 and 2, the values in 3 to 8 and the old key
        // in 9 to 13.
        int at = 1;
        if (change.Op == TOp::Insert) {
            BindKey(write, nk);
            at = 6;
        } else {
            write.Bind(1, nk.turno);
            write.Bind(2, nk.produto);
            BindKey(write, ok, 9);
            at = 3;
        }
        // Read without a test, as Priced has already refused a row with no quantity.
        write.Bind(at, *row.Number("QTPRODMOBRA"));
        write.Bind(at + 1, pick("VRCOBRMOBRA", base.charge));
        write.Bind(at + 2, pick("VRPAGOMOBRA", base.pay));
        write.Bind(at + 3, pick("VRORIGMOBRAORCA", base.ocharge));
        write.Bind(at + 4, pick("VRORIGPAGMOBRA", base.opay));
        // An empty group is stored as NULL, and Read turns NULL back into an empty text, so the
        // two compare as equal at the next change.
        if (group.empty())
            write.BindNull(at + 5);
        else
            write.Bind(at + 5, group);
        Write(write);
        if (change.Op == TOp::Insert)
            History("I", nk, nullptr, std::nullopt, row.Number("QTPRODMOBRA"));
        else
            History("A", nk, pair_changed ? &ok : nullptr, base.qty, row.Number("QTPRODMOBRA"));
    }

private:
    // The history line of a change just written: `k` is the row's key
    // after it (before it, for a delete), `moved_from` its key before a
    // change that moved it to another shift or labour.
    void History(const char* op, const RowKey& k, const RowKey* moved_from,
                 std::optional<double> before, std::optional<double> after) {
        hist_.Bind(4, op);
        BindKey(hist_, k, 5);
        // The two old values are set to null explicitly because bindings stay in the statement:
        // otherwise a line after a moved row would repeat that row's old shift and product.
        if (moved_from) {
            hist_.Bind(10, moved_from->turno);
            hist_.Bind(11, moved_from->produto);
        } else {
            hist_.BindNull(10);
            hist_.BindNull(11);
        }
        hist_.Bind(12, before);
        hist_.Bind(13, after);
        hist_.Run();
    }

    // The row as the log read it must be the row as it is now, locked.
    StoredRow UnchangedSinceRead(const LogRow& old, const RowKey& k) {
        // Reading with the lock means that the row cannot change between this comparison and the
        // write. It also answers the stored values, which the caller needs for the history and for
        // fields missing from the log.
        auto stored = Read(locked_row_, k);
        if (!stored)
            Fail(code::kConflict, kGoneMessage);
        auto same_num = [&](const char* name, std::optional<double> now) {
            // A field the log does not carry cannot be compared and does not count as a conflict.
            if (!old.Has(name))
                return true;
            auto was = old.Number(name);
            // Two nulls are equal, while a null against a number is a change, even against 0.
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
        return *stored;
    }

    // A row that came with the budget, has payables generated, or has
    // professionals allocated to it (shift included) cannot change.
    void NotLocked(const StoredRow& stored, const RowKey& k) {
        // Decided by the stored row and not by the log, and before the two queries, as it needs
        // none.
        if (stored.extra != "S")
            Fail(code::kLocked, kOriginalMessage);
        // These two queries take the product as $4 and the shift as $5, so the key goes in by the
        // other helper.
        BindKeyByProduct(payables_, k);
        if (payables_.Run().Next())
            Fail(code::kLocked, kPayablesMessage);
        BindKeyByProduct(allocated_, k);
        db::Rows rows = allocated_.Run();
        if (std::string who = RowAllocationText(rows); !who.empty())
            Fail(code::kLocked,
                 "Não é possível alterar ou excluir a mão de obra, pois ela está alocada a " + who +
                     ". Operação bloqueada.");
    }

    // The new row is an extra row with a quantity, of a shift and a labour
    // that exist, that the budget's price base prices in that shift (when
    // the pair is new). Answers the product's group of totals.
    std::string Priced(const LogRow& row, const RowKey& k, bool pair_changed) {
        // Tests the new image of the row, so an update cannot turn an extra row into an original
        // one; NotLocked tests the stored row.
        if (row.Text("IDMOBRAEXTRA") != "S")
            Fail(code::kLocked, kOriginalMessage);
        auto qty = row.Number("QTPRODMOBRA");
        if (!qty)
            Fail(code::kRefusedChange, "Quantidade deve ser informada.");
        if (*qty <= 0)
            Fail(code::kRefusedChange, "Quantidade deve ser maior que 0.");
        shift_.Bind(1, k.turno);
        if (Count(shift_) == 0)
            Fail(code::kRefusedChange, "Turno não cadastrado.");
        product_.Bind(1, k.produto);
        db::Rows product = product_.Run();
        if (!product.Next())
            Fail(code::kRefusedChange, "Mão de obra não cadastrada.");
        std::string arv(product.Text(0).value_or(""));
        std::string group(product.Text(1).value_or(""));
        // The log may carry the labour's code beside the product's. If it does and the two
        // disagree, one of them is wrong, so the change is refused instead of trusting either.
        if (row.Has("CDARVPROD") && !row.Text("CDARVPROD").empty() && row.Text("CDARVPROD") != arv)
            Fail(code::kRefusedChange,
                 "O código da mão de obra não corresponde ao produto " + k.produto + ".");
        // An update that keeps its shift and product is not held to the price base again, so its
        // quantity can still be changed after the base has stopped pricing that labour.
        if (pair_changed) {
            BindKeyByProduct(priced_, k);
            if (Count(priced_) == 0)
                Fail(code::kRefusedChange,
                     "Mão de obra não cadastrada para o turno na base de preço do orçamento.");
        }
        return group;
    }

    // The budget does not hold the shift and labour code already.
    void NotDuplicate(const RowKey& k) {
        // Runs inside the transaction and so sees the log's earlier changes: deleting a row and
        // then adding the same key passes, while adding it first is refused. The plain read is
        // enough here, as the budget is already locked.
        if (Read(row_, k))
            Fail(code::kRefusedChange, kDuplicateMessage);
    }

    // Runs either of the two row statements, with or without the lock, and answers nothing when
    // the key is not there. The positions are those of kLabourRowSql.
    std::optional<StoredRow> Read(db::Statement& st, const RowKey& k) {
        BindKey(st, k);
        db::Rows rows = st.Run();
        if (!rows.Next())
            return std::nullopt;
        StoredRow r;
        r.qty = rows.Number(0).value_or(0);
        r.charge = rows.Number(1);
        r.pay = rows.Number(2);
        r.ocharge = rows.Number(3);
        r.opay = rows.Number(4);
        r.group = rows.Text(5).value_or("");
        r.extra = rows.Text(6).value_or("");
        return r;
    }

    // A write the database refuses by a key is a rule of the data.
    static void Write(db::Statement& st) {
        // Turns violations of a unique or foreign key into the same kind of refusal as the checks
        // before it; other database errors go out unchanged.
        try {
            st.Run();
        } catch (const db::EDbError& e) {
            if (e.Failure() == db::DbFailure::UniqueViolation)
                Fail(code::kRefusedChange, kDuplicateMessage);
            if (e.Failure() == db::DbFailure::ForeignKeyViolation)
                Fail(code::kRefusedChange, "A mão de obra refere um cadastro inexistente.");
            throw;
        }
    }

    static long long Count(db::Statement& st) {
        db::Rows rows = st.Run();
        return rows.Next() ? rows.Integer(0) : 0;
    }
    static void BindBudget(db::Statement& st, const std::string& filial, const std::string& nr,
                           const std::string& seq) {
        st.Bind(1, filial);
        st.Bind(2, nr);
        st.Bind(3, seq);
    }
    // The row's key as $first.. in the table's order: branch, budget,
    // sequence, shift, product.
    static void BindKey(db::Statement& st, const RowKey& k, int first = 1) {
        st.Bind(first, k.filial);
        st.Bind(first + 1, k.nr);
        st.Bind(first + 2, k.seq);
        st.Bind(first + 3, k.turno);
        st.Bind(first + 4, k.produto);
    }
    // The same with the product before the shift, as the lock queries take it.
    static void BindKeyByProduct(db::Statement& st, const RowKey& k) {
        BindBudget(st, k.filial, k.nr, k.seq);
        st.Bind(4, k.produto);
        st.Bind(5, k.turno);
    }

    // Must stay declared before the statements: members are made in the order of declaration, and
    // two of them use this text in their SQL.
    std::string lock_;
    db::Statement budget_, row_, locked_row_, payables_, allocated_, shift_, product_, priced_,
        delete_, insert_, update_, hist_;
};

}  // namespace

ChangeRules& MaoObra::Statements::rules() {
    if (!rules_)
        rules_ = std::make_unique<ChangeRules>(session_);
    return *rules_;
}

// Defined here because the statements own the change rules through a unique_ptr, whose destructor
// needs the complete class, and that is known only from this point of the file on.
MaoObra::Statements::~Statements() = default;
MaoObra::~MaoObra() = default;

// Applies a change log as a whole or not at all, and answers a packet with the labour fields and
// no rows. A refusal at any change leaves by an exception before the commit.
TDataPacket MaoObra::SetMaoObra(const TDeltaPacket& delta, const Author& author) {
    // Comes first, since the code below reads rows by field index and expects each row to match
    // the field list.
    CheckLogShape(delta);
    if (delta.Changes().empty())
        return TDataPacket(LabourFields());

    // The budgets the log touches, locked in a fixed order so that two logs
    // never wait for each other crosswise.
    std::set<BudgetKey> budgets;
    // Both images are taken, so an update that names two budgets locks both here and is refused
    // later in Apply.
    for (const auto& change : delta.Changes())
        for (const auto* row : {&change.Old, &change.New})
            if (!row->empty()) {
                RowKey k = RowKey::Of(LogRow(delta, *row));
                k.CheckFilled();
                budgets.insert(k.Budget());
            }

    ChangeRules& rules = st().rules();
    rules.For(author, NowText());
    // Everything that needs no database has been checked by now, so the locks are held only for
    // the rules and the writes.
    db::Transaction tx(session_);
    // The set is sorted by branch, number and sequence: two logs that touch budgets 10 and 20 in
    // opposite orders both lock 10 first, and the second simply waits.
    for (const BudgetKey& budget : budgets) rules.LockBudget(budget);
    // The log's own order is kept, because a later change may depend on an earlier one, such as a
    // key that is freed and then used again.
    for (const auto& change : delta.Changes()) rules.Apply(delta, change);
    tx.Commit();
    return TDataPacket(LabourFields());
}

}  // namespace orcev::server
