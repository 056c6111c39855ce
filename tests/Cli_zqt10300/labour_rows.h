#pragma once

// The labour rows' fixture: the window open on branch 0001 with the whole
// budget list loaded, the lower grid focused on budget 0000001001/01, whose
// rows (as the server orders them) are
//   0  1 01010001 Garçom      10 N  original
//   1  3 01010002 Maître       1 N  original
//   2  1 01020001 Cozinheiro   2 S  free extra
//   3  2 01010001 Garçom       4 S  payables generated
//   4  2 01040005 Monitor      3 S  allocated
// The window talks to the scripted server that hands every call on to the
// real one and records it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/packet.h"
#include "db/session.h"
#include "db/statement.h"
#include "forms/dbgrids.h"
#include "rtl/formats.h"
#include "support/module/module_test.h"
#include "support/rpc/scripted_server.h"

namespace orcev::testing {

class LabourRows : public ScriptedWindowTest {
protected:
    void SetUp() override {
        ScriptedWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        // Every budget of the branch.
        Cli_zqt10301::Filtro.Todos = {"T", "T", "T", "T", "T"};
        ASSERT_TRUE(ui_.Do([&] { w->sbtVerificarClick(w->sbtVerificar); })) << ui_.MessagesText();
        ASSERT_EQ(w->cdsDadosOrcamento.FieldByName("NRORCAEVENTO")->AsString(), "0000001001");
        // Leaving the branch panel opens the filter dialog; its cancel keeps
        // the list.
        ui_.OnModal("frmFiltroManuOrca",
                    [&](TForm* f) { ui_.Click(static_cast<TfrmFiltroPadrao*>(f)->sbtCancel); });
        ASSERT_TRUE(ui_.Focus(w->dbgMaoObra)) << ui_.MessagesText();
        ASSERT_EQ(w->ActiveControl(), w->dbgMaoObra);
        ASSERT_EQ(w->cdsConteudoOrcamento.RecordCount(), 5);
        // Reports are read back from MessagesText.
        ui_.AnswerEvery(TMsgDlgType::mtError, mrOk);
        Forget();
    }

    // Forgets the calls, messages and driver log so far.
    void Forget() {
        scripted_.ClearCalls();
        ui_.ClearMessages();
        ui_.ClearLog();
    }

    TClientDataSet& Rows() { return w->cdsConteudoOrcamento; }
    TDBGrid* Grid() { return w->dbgMaoObra; }
    int Col(const char* field) { return Grid()->ColumnIndexOf(field); }

    // The calls that went to the server, by method, with SetMaoObra's log
    // as its changes: "SetMaoObra(insert 2/7000003)".
    std::string Calls(bool withArgs = false) const {
        std::string s;
        for (const test::RecordedCall& c : scripted_.Calls()) {
            if (!s.empty())
                s += " | ";
            if (c.method == "SetMaoObra" && !c.args.empty() && c.args[0].IsDelta())
                s += "SetMaoObra(" + Changes(*c.args[0].AsDelta()) + ")";
            else
                s += withArgs ? c.ToString() : c.method;
        }
        return s;
    }

    static std::string Changes(const TDeltaPacket& d) {
        static const char* const kOps[] = {"insert", "update", "delete"};
        auto key = [&](const std::vector<Variant>& row) {
            return row[d.FieldIndex("NRTURNO")].AsString() + "/" +
                   row[d.FieldIndex("CDPRODUTO")].AsString();
        };
        std::string s;
        for (const TDeltaPacket::TChange& c : d.Changes()) {
            if (!s.empty())
                s += ", ";
            s += kOps[static_cast<int>(c.Op)];
            s += " ";
            s += c.Op == TDeltaPacket::TOp::Insert   ? key(c.New)
                 : c.Op == TDeltaPacket::TOp::Delete ? key(c.Old)
                                                     : key(c.Old) + "->" + key(c.New);
        }
        return s;
    }

    // The rows as the grid shows them: "shift code qty origin", one per
    // row, joined by " | ".
    std::string Shown() {
        std::string s;
        for (int i = 0; i < Grid()->RowCount(); ++i) {
            if (!s.empty())
                s += " | ";
            s += Grid()->CellText(i, Col("NRTURNO")) + " " + Grid()->CellText(i, Col("CDARVPROD")) +
                 " " + Grid()->CellText(i, Col("QTPRODMOBRA")) + " " +
                 Grid()->CellText(i, Col("IDMOBRAEXTRA"));
        }
        return s;
    }

    // The labour rows of budget 0001/0000001001/01 as the database holds
    // them: "shift product qty origin charged/paid", in key order.
    std::string Stored() {
        db::Session s(server_->Url());
        db::Statement st(s,
                         "SELECT NRTURNO, CDPRODUTO, QTPRODMOBRA, IDMOBRAEXTRA,"
                         " VRCOBRMOBRA, VRPAGOMOBRA"
                         " FROM ITORCAMOBRA WHERE CDFILIAL = '0001' AND NRORCAEVENTO = "
                         "'0000001001' AND NRSEQORCAEVE = '01' ORDER BY NRTURNO, CDPRODUTO");
        db::Rows r = st.Run();
        std::string out;
        while (r.Next()) {
            if (!out.empty())
                out += " | ";
            auto num = [&](int i) {
                if (r.IsNull(i))
                    return std::string("-");
                switch (r.TypeOf(i)) {
                    case db::ColumnType::Float:
                        return FloatToStr(*r.Number(i));
                    case db::ColumnType::Integer:
                        return std::to_string(r.Integer(i));
                    default:
                        return std::string("-");
                }
            };
            auto text = [&](int i) { return std::string(r.Text(i).value_or("")); };
            out += text(0) + " " + text(1) + " " + num(2) + " " + text(3) + " " + num(4) + "/" +
                   num(5);
        }
        return out;
    }

    // Moves the lower grid to a row as a click on its first column does.
    void GoToRow(int row) {
        ASSERT_TRUE(ui_.ClickCell(Grid(), row, Col("NRTURNO"))) << ui_.MessagesText();
    }
    // Moves to a column of the current row as the user's click does.
    bool GoToCol(const char* field) {
        return ui_.ClickCell(Grid(), Grid()->CurrentRow(), Col(field));
    }
};

}  // namespace orcev::testing
