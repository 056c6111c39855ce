// The window's client data sets: every field as declared, and each data set
// filled by the packet of the server method that fills it (the real server
// over the test company), or refusing a packet that lacks one of its fields.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "data/packet.h"
#include "support/module/module_test.h"

namespace orcev {
namespace {

// "NAME type size label [hidden] [calc] [format] [left]" per field, one a line.
std::string Render(const TDataSet& ds) {
    // The marks are appended in one fixed order and only when they apply, so a missing word in an
    // expected text is itself a check. A hidden two-character field labelled Seq gives
    // "NRSEQORCAEVE fixedchar 2 'Seq' hidden", with nothing about calculation or format.
    std::string s;
    for (int i = 0; i < ds.FieldCount(); ++i) {
        TField* f = ds.Field(i);
        s += f->FieldName() + " " + FieldTypeWireName(f->DataType());
        // A size of zero is left out, which is why the datetime and float lines go straight from
        // type to label.
        if (f->Size())
            s += " " + std::to_string(f->Size());
        s += " '" + f->DisplayLabel() + "'";
        if (!f->Visible())
            s += " hidden";
        if (f->Calculated())
            s += " calc";
        if (!f->DisplayFormat().empty())
            s += " " + f->DisplayFormat();
        // Alignment is reported for floats only, so a left-aligned field of another type prints no
        // mark and its alignment goes unchecked here.
        if (f->DataType() == TFieldType::Float && f->Alignment() == TAlignment::taLeftJustify)
            s += " left";
        s += "\n";
    }
    return s;
}

// Works on the window `w` that the base fixture provides, and adds a way to reach the server
// through that window's own connection.
class DataSets : public testing::WindowTest {
protected:
    Variant Call(const std::string& method, std::vector<Variant> args) {
        // The raw answer goes through CheckResultServ first, so the tests get what that returns
        // rather than the server's answer as it came.
        return CheckResultServ(w->netManuObra->AppServer().Call(method, std::move(args)), true, 0);
    }
};

// Compares whole texts, so an added, dropped, renamed or reordered field fails, as does a changed
// size, label or mark.
TEST_F(DataSets, FieldsAsDeclared) {
    EXPECT_EQ(Render(w->cdsDadosOrcamento),
              "NRORCAEVENTO string 10 'Nº  Orçamento'\n"
              "NRSEQORCAEVE fixedchar 2 'Seq' hidden\n"
              "CLIENTE string 50 'Cliente'\n"
              "IDSITUORCEVE string 1 'Situação' hidden\n"
              "DTEVENTO datetime 'Data do Evento' hidden\n"
              "DTINCLORCEVE datetime 'Data de Inclusão' hidden\n"
              "CDNMORCAMOBRA fixedchar 60 'CDNMORCAMOBRA' hidden calc\n"
              "CDPREBAMOBRA string 2 'CDPREBAMOBRA'\n");
    // Render does not print the display width, so it needs a check of its own.
    EXPECT_EQ(w->cdsDadosOrcamento.FieldByName("CDNMORCAMOBRA")->DisplayWidth(), 60);
    // CDNMORCAMOBRA is a string of 100 here but a fixedchar of 60 in cdsDadosOrcamento; the two
    // declarations are separate and must not be merged.
    EXPECT_EQ(Render(w->cdsConteudoOrcamento),
              "CDFILIAL string 4 'CDFILIAL' hidden\n"
              "NRORCAEVENTO string 10 'NRORCAEVENTO' hidden\n"
              "NRSEQORCAEVE fixedchar 2 'NRSEQORCAEVE' hidden\n"
              "NRTURNO string 2 'Turno'\n"
              "CDPRODUTO string 10 'CDPRODUTO' hidden\n"
              "QTPRODMOBRA float 'Quantidade' #,##0.00\n"
              "NMPRODUTO string 50 'Descrição da Mão de Obra'\n"
              "DSTURNO string 20 'Descrição do Turno'\n"
              "CDARVPROD string 20 'Mão de Obra'\n"
              "VRORIGMOBRAORCA float 'VRORIGMOBRAORCA' hidden\n"
              "VRORIGPAGMOBRA float 'VRORIGPAGMOBRA' hidden\n"
              "CDGRTOTAPROD string 3 'CDGRTOTAPROD' hidden\n"
              "CDNMORCAMOBRA string 100 'CDNMORCAMOBRA' hidden calc\n"
              "IDMOBRAEXTRA string 1 'Tipo de Mão de Obra'\n"
              "VRCOBRMOBRA float 'Valor' hidden #,##0.00\n"
              "VRPAGOMOBRA float 'VRPAGOMOBRA' hidden\n");
    EXPECT_EQ(Render(w->cdsPesqTurno),
              "NRTURNO string 2 'Código'\n"
              "DSTURNO string 20 'Descrição'\n");
    EXPECT_EQ(Render(w->cdsPesqMaoObra),
              "CDARVPROD string 20 'Código'\n"
              "CDPRODUTO string 10 'CDPRODUTO' hidden\n"
              "CDPRODESTO string 10 'CDPRODESTO' hidden\n"
              "NMPRODUTO string 50 'Nome'\n"
              "SGUNIDADE string 10 'UN.'\n"
              "CDNVPRODUTO string 1 'CDNVPRODUTO' hidden\n"
              "VRITEPREBASE float 'Valor' #,##0.00 left\n"
              "CDGRTOTAPROD string 3 'CDGRTOTAPROD' hidden\n"
              "VRPAGOMAOOBRA float 'VRPAGOMAOOBRA' hidden left\n");
    EXPECT_EQ(Render(w->cdsProduto),
              "CDPRODUTO string 10 'CDPRODUTO'\n"
              "CDARVPROD string 20 'Mão de Obra'\n"
              "NMPRODUTO string 50 'NMPRODUTO'\n"
              "NRTURNO string 2 'NRTURNO'\n"
              "CDGRTOTAPROD string 3 'CDGRTOTAPROD'\n");
    EXPECT_EQ(Render(w->cdsVd_MaoObra),
              "CDFILIAL string 4 'CDFILIAL'\n"
              "NRORCAEVENTO string 10 'NRORCAEVENTO'\n"
              "NRSEQORCAEVE fixedchar 2 'NRSEQORCAEVE'\n"
              "NRTURNO string 2 'NRTURNO'\n"
              "CDPRODUTO string 10 'CDPRODUTO'\n"
              "CDARVPROD string 20 'CDARVPROD'\n"
              "NMPRODUTO string 50 'NMPRODUTO'\n");
    EXPECT_EQ(Render(w->cdsPreMObra),
              "CDARVPROD string 20 'CDARVPROD'\n"
              "CDPRODUTO string 10 'CDPRODUTO'\n"
              "NMPRODUTO string 50 'NMPRODUTO'\n"
              "VRPAGOMAOOBRA float 'VRPAGOMAOOBRA'\n"
              "VRITEPREBASE float 'VRITEPREBASE'\n"
              "CDPRECOBASE string 2 'CDPRECOBASE'\n");
    // Data sources link each list to what shows it.
    EXPECT_EQ(w->dtsFilial.DataSet(), &w->qryFilial);
    // Addresses are compared, so a source linked to another data set with the same fields would
    // still fail.
    EXPECT_EQ(w->dtsDadosOrcamento.DataSet(), &w->cdsDadosOrcamento);
    EXPECT_EQ(w->dtsConteudoOrcamento.DataSet(), &w->cdsConteudoOrcamento);
    EXPECT_EQ(w->dtsPesqTurno.DataSet(), &w->cdsPesqTurno);
    EXPECT_EQ(w->dtsPesqMaoObra.DataSet(), &w->cdsPesqMaoObra);
}

// A data set, the call whose packet fills it with the rows it expects, and
// a packet that lacks one of its fields, with the field the refusal names.
struct TFill {
    // Must equal the Name of the data set at the same index in `sets`; it also labels failures.
    const char* DataSet;
    const char* Method;
    // A function rather than a list, so the arguments are built only when the case runs.
    std::function<std::vector<Variant>()> Args;
    // A lower bound, not an exact count: further rows in the test company do not break the case.
    int Rows;
    // Called with an empty argument list, so it has to be a method that takes none.
    const char* WrongMethod;
    // In each case below this is the first field the data set declares, so a data set whose first
    // field changes needs a new value here.
    const char* Missing;
};

std::vector<Variant> BudgetArgs() {
    const Variant none{TDateTime::NoDate()};
    // The server takes these thirteen values by position; the fifth and sixth are dates and carry
    // the no-date value.
    return {"0001", "", "", "T", none, none, "T", "", "T", "", "T", "", "T"};
}

TEST_F(DataSets, EachAcceptsThePacketOfItsMethodAndRefusesOneThatLacksAField) {
    // GetPesqTurno supplies the wrong packet for every set but its own; cdsPesqTurno is given the
    // event types instead, which have no NRTURNO.
    const TFill fills[] = {
        {"cdsDadosOrcamento", "GetDadosOrcamento", BudgetArgs, 5, "GetPesqTurno", "NRORCAEVENTO"},
        {"cdsConteudoOrcamento", "GetConteudoOrcamento",
         [] {
             return std::vector<Variant>{"0001", "0000001001", "01"};
         },
         5, "GetPesqTurno", "CDFILIAL"},
        {"cdsPesqTurno", "GetPesqTurno", [] { return std::vector<Variant>{}; }, 3, "getTpEvento",
         "NRTURNO"},
        {"cdsPesqMaoObra", "GetPesqMaoObra",
         [] {
             // Shift, budget number, sequence and then branch, whereas GetConteudoOrcamento and
             // GetVdMaoObra take the branch first.
             return std::vector<Variant>{"1", "0000001001", "01", "0001"};
         },
         4, "GetPesqTurno", "CDARVPROD"},
        {"cdsProduto", "GetProduto",
         [] {
             return std::vector<Variant>{"01010001", "1"};
         },
         1, "GetPesqTurno", "CDPRODUTO"},
        {"cdsVd_MaoObra", "GetVdMaoObra",
         [] {
             return std::vector<Variant>{"0001", "01010001", "0000001001", "01"};
         },
         2, "GetPesqTurno", "CDFILIAL"},
        {"cdsPreMObra", "GetPreMObra",
         [] { return std::vector<Variant>{"01010001", "01", "1", "0000001001", "01", "0001"}; }, 1,
         "GetPesqTurno", "CDARVPROD"},
    };
    // Runs parallel to `fills`: a new case needs its data set at the same index. The loop is
    // bounded by `fills`, so this array must not be the shorter one.
    TClientDataSet* sets[] = {&w->cdsDadosOrcamento, &w->cdsConteudoOrcamento, &w->cdsPesqTurno,
                              &w->cdsPesqMaoObra,    &w->cdsProduto,           &w->cdsVd_MaoObra,
                              &w->cdsPreMObra};
    for (size_t i = 0; i < std::size(fills); ++i) {
        const TFill& f = fills[i];
        TClientDataSet* ds = sets[i];
        SCOPED_TRACE(f.DataSet);
        // Catches the two arrays drifting apart before a packet is loaded into the wrong data set.
        ASSERT_EQ(ds->Name, f.DataSet);
        ASSERT_NO_THROW(ds->SetData(Call(f.Method, f.Args())));
        EXPECT_GE(ds->RecordCount(), f.Rows);
        // Fetched outside the try, so an EPacketError raised by the call itself cannot pass for
        // the data set's refusal.
        Variant wrong = Call(f.WrongMethod, {});
        try {
            ds->SetData(wrong);
            ADD_FAILURE() << "a packet of " << f.WrongMethod << " was taken";
        } catch (const EPacketError& e) {
            // The refusal has to name the field. For cdsPesqTurno, the event type packet must
            // produce a message containing NRTURNO, and the rows loaded before it, at least 3,
            // must still be there.
            EXPECT_NE(std::string(e.what()).find(f.Missing), std::string::npos) << e.what();
        }
        // The refused packet left the rows as they were.
        EXPECT_GE(ds->RecordCount(), f.Rows);
    }
}

TEST_F(DataSets, TheDialogsEventTypesAcceptTheServersPacket) {
    // Built directly, without an owner or being shown, and destroyed at the end of the test.
    Cli_zqt10301::TfrmFiltroManuOrca dialog(nullptr);
    dialog.cdsTpEvento.SetData(Call("getTpEvento", {}));
    EXPECT_GE(dialog.cdsTpEvento.RecordCount(), 1);
    // Rendered after the packet is loaded, so this also shows that filling the data set keeps its
    // declared sizes and labels.
    EXPECT_EQ(Render(dialog.cdsTpEvento),
              "IDMARCADO fixedchar 1 'IDMARCADO'\n"
              "CDTIPOEVENTO string 3 'Código'\n"
              "NMTIPOEVENTO string 30 'Nome'\n");
}

}  // namespace
}  // namespace orcev
