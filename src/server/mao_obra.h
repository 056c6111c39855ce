#pragma once

// The methods of "ZQT10300.rdmManutencaoObra" over one database
// session, and the splitter of the desktop's code lists.
//
// Thread-safety: a MaoObra belongs to one worker and its session;
// ParseCodeList is pure.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/packet.h"
#include "db/pipeline.h"
#include "db/session.h"
#include "db/statement.h"
#include "rpc/errors.h"
#include "rtl/datetime.h"

namespace orcev::server {

namespace code = rpc::code;

// The filter of the budget list, in the order the desktop sends it. Each
// criterion restricts only when its all-mark is empty; "T" lets every budget
// through. Lists are the multiple pick's text: codes in single quotes,
// separated by commas ("'0001','0002'").
struct BudgetFilter {
    std::string filial;
    std::string nr_de, nr_ate, todos_nr;
    TDateTime dt_de = TDateTime::NoDate(), dt_ate = TDateTime::NoDate();
    std::string todos_dt;
    std::string vendedores, todos_vendedor;
    std::string clientes, todos_cliente;
    std::string tipos, todos_tipo;
};

// Splits a multiple pick's list into its codes. An empty text is an empty
// list. Throws EServerError(code::kInvalidParams) for anything else that is not
// quoted codes separated by commas (blanks around the commas pass), and for
// more than kMaxListCodes codes.
std::vector<std::string> ParseCodeList(std::string_view list);
constexpr size_t kMaxListCodes = 1000;

// Who a change log is applied for, as its history lines record them: the
// login of the token the call carried (verified), or the one the desk said
// (not verified), or nobody (empty).
struct Author {
    std::string login;
    bool verified = false;
};

// The methods of "ZQT10300.rdmManutencaoObra" over one database
// session. Statements are prepared on first use and kept. One thread at a
// time: the server gives each worker its own instance.
class MaoObra {
public:
    explicit MaoObra(db::Session& session);
    ~MaoObra();
    MaoObra(const MaoObra&) = delete;
    MaoObra& operator=(const MaoObra&) = delete;

    TDataPacket GetTpEvento();
    TDataPacket GetDadosOrcamento(const BudgetFilter& filter);
    // The labour's sums of each budget GetDadosOrcamento lists for the same
    // filter, in its order: NRORCAEVENTO, NRSEQORCAEVE, QTPRODMOBRA (the
    // quantities), VRCOBRMOBRA and VRPAGOMOBRA (quantity times the charged
    // and the paid price, each row's value rounded to the cent, summed); 0
    // for a budget without labour.
    TDataPacket GetValoresOrcamento(const BudgetFilter& filter);
    TDataPacket GetConteudoOrcamento(const std::string& filial, const std::string& nr,
                                     const std::string& seq);
    TDataPacket GetPesqTurno();
    TDataPacket GetPesqMaoObra(const std::string& turno, const std::string& nr,
                               const std::string& seq, const std::string& filial);
    TDataPacket GetProduto(const std::string& cdarvprod, const std::string& turno);
    TDataPacket GetVdMaoObra(const std::string& filial, const std::string& cdarvprod,
                             const std::string& nr, const std::string& seq);
    TDataPacket GetPreMObra(const std::string& cdarvprod, const std::string& cdprebamobra,
                            const std::string& turno, const std::string& nr, const std::string& seq,
                            const std::string& filial);
    // "OK", or "GERADA" when payables were generated for the row.
    std::string VerifCntGerada(const std::string& filial, const std::string& nr,
                               const std::string& seq, const std::string& cdproduto,
                               const std::string& turno);
    // "" when no professional is allocated to the labour row (its shift
    // included: what SetMaoObra refuses a change for), else who: "Paulo
    // Mendes", "Paulo Mendes e mais 2".
    std::string VerifAlocMObra(const std::string& filial, const std::string& nr,
                               const std::string& seq, const std::string& cdproduto,
                               const std::string& turno);
    // "" when the labour is not allocated, else who holds it.
    std::string MObraAlocada(const std::string& filial, const std::string& nr,
                             const std::string& seq, const std::string& cdproduto);
    // The two lock queries' statements, for a caller that sends them down
    // the session's pipeline (PostgreSQL), and the answers their rows make
    // there (the same as the methods above). Parameters in the methods'
    // order.
    const db::Statement& CntStatement();
    const db::Statement& AlocStatement();
    static std::string CntAnswer(const db::PgRows& rows);
    static std::string AlocAnswer(const db::PgRows& rows);

    // Applies a change log of the labour rows in one transaction, all or
    // nothing. Throws EServerError: code::kConflict when a row no longer
    // holds its original values, kLocked for rows with payables, allocated
    // labour or original rows, kRefusedChange for a duplicate shift and
    // labour code or a value the data does not allow, kInvalidParams for a
    // log that does not fit the labour rows. Returns an empty packet of the labour fields.
    // Each change applied writes its line of the history in the same
    // transaction (HISTITORCAMOBRA), for `author` at the server's time; a
    // refused log writes none.
    TDataPacket SetMaoObra(const TDeltaPacket& delta, const Author& author = {});

    // The history of a budget's labour rows, newest first: one row per
    // change applied (HistFields()).
    TDataPacket GetHistMaoObra(const std::string& filial, const std::string& nr,
                               const std::string& seq);

    // The fields of each answer, as the desktop's data sets receive them.
    static std::vector<TPacketField> LabourFields();
    static std::vector<TPacketField> BudgetFields();
    static std::vector<TPacketField> HistFields();

    db::Session& session() { return session_; }

private:
    struct Statements;
    Statements& st();

    db::Session& session_;
    std::unique_ptr<Statements> st_;
};

}  // namespace orcev::server
