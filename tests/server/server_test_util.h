#pragma once

#include <map>
#include <string>
#include <vector>

#include "data/packet.h"
#include "db/session.h"
#include "db/test_database.h"
#include "server/mao_obra.h"

namespace orcev::server::test {

// The rows of a packet as text, one row per "|", the named fields (all when
// none are named) joined by blanks: "1 01010001 | 3 01010002". Null is "~",
// numbers as %g, dates as ISO text.
std::string Rows(const TDataPacket& packet, const std::vector<std::string>& fields = {});

// "NAME:type:size,..." of a packet's fields.
std::string FieldList(const std::vector<TPacketField>& fields);

// Every labour row in the database, ordered, as one text.
std::string LabourTable(db::Session& session);

// Every line of the labour history in the order written, one per "|":
// operation, key, key before a move ("~" for none), quantity before and
// after, login and whether it was verified ("I 0001 0000001001 01 3 7000001
// ~ ~ ~ 2 maria S").
std::string HistoryTable(db::Session& session);
long long HistoryLines(db::Session& session);

// The code and message of the EServerError that `f` throws; code 0 when it
// throws none.
template <class F>
std::pair<int, std::string> ErrorOf(F&& f) {
    try {
        f();
    } catch (const EServerError& e) {
        return {e.Code(), e.what()};
    }
    return {0, ""};
}

// A suite over both backends with the schema and the small company loaded.
class CompanyTest : public testing::BackendTest {
protected:
    void SetUp() override;
    void TearDown() override;
    std::unique_ptr<db::Session> session_;
    std::unique_ptr<MaoObra> mo_;
};

// A labour row of the company's budget 0001/0000001001/01 as the desktop's
// data set holds it, read back from GetConteudoOrcamento.
std::vector<Variant> LabourRow(MaoObra& mo, const std::string& turno, const std::string& produto,
                               const std::string& nr = "0000001001", const std::string& seq = "01");

// Sets fields of a row by name.
std::vector<Variant> With(std::vector<Variant> row, const std::map<std::string, Variant>& values);

// A new extra row of budget filial/nr/seq for shift and product, quantity qty.
std::vector<Variant> NewRow(const std::string& turno, const std::string& produto, double qty,
                            const std::string& nr = "0000001001", const std::string& seq = "01",
                            const std::string& filial = "0001");

// A change log of labour rows, as the desktop sends it to SetMaoObra.
Variant LabourDelta(std::vector<TDeltaPacket::TChange> changes);

}  // namespace orcev::server::test
