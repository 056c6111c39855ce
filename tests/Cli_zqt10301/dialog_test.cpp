// The filter dialog played as a person uses it, against the real server over
// the test company: opening, the number and date fields, the radios and
// their searches, the checks of a confirmation, what a confirmation writes
// and reloads, and the saved options.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "db/session.h"
#include "filter_dialog.h"

namespace orcev {
namespace {

using Cli_zqt10301::Filtro;
using Cli_zqt10301::TfrmFiltroManuOrca;
namespace unit = Cli_zqt10301;

class FilterDialog : public testing::FilterDialogTest<testing::WindowTest> {
protected:
    void SetUp() override {
        FilterDialogTest::SetUp();
        ui_.ClearLog();
    }

    // Writes into the test company's database behind the server's back.
    void Exec(const std::string& statement) {
        db::Session s(server_->Url());
        s.Exec("PRAGMA foreign_keys = OFF");
        s.Exec(statement);
    }

    static std::string Marks() {
        const unit::TTodos& t = Filtro.Todos;
        return "[" + t.NrOrcamento + "," + t.DtEvento + "," + t.Vendedor + "," + t.Cliente + "," +
               t.TipoEvento + "]";
    }
    static std::string WorkingMarks() {
        return "[" + unit::stNrOrcamento + "," + unit::stTDtEvento + "," + unit::stTVendedor + "," +
               unit::stTCliente + "," + unit::stTTipoEvento + "]";
    }
};

std::string FocusedName(TForm& f) {
    return f.ActiveControl() ? f.ActiveControl()->Name() : "none";
}

// ---- Opening and closing ---------------------------------------------------------

void ExpectFresh(TfrmFiltroManuOrca& d) {
    for (TCustomEdit* e : std::initializer_list<TCustomEdit*>{d.medDeOrcamento, d.medAteOrcamento,
                                                              d.depDeEvento, d.depAteEvento})
        EXPECT_EQ(e->Text(), "") << e->Name();
    EXPECT_TRUE(d.rbtTVendedor->Checked());
    EXPECT_TRUE(d.rbtTCliente->Checked());
    EXPECT_TRUE(d.rbtTProduto->Checked());
    EXPECT_FALSE(d.rbtLVendedor->Checked() || d.rbtLCliente->Checked() || d.rbtLProduto->Checked());
    EXPECT_FALSE(d.sbtVendedor->Enabled());
    EXPECT_FALSE(d.sbtCliente->Enabled());
    EXPECT_FALSE(d.BtnTpEvento->Enabled());
    EXPECT_EQ(unit::stVendedor + unit::stCliente + unit::stTipoEvento, "");
    // Number range, date range, sellers, customers, event types.
    EXPECT_EQ("[" + unit::stNrOrcamento + "," + unit::stTDtEvento + "," + unit::stTVendedor + "," +
                  unit::stTCliente + "," + unit::stTTipoEvento + "]",
              "[T,,T,T,T]");
    EXPECT_EQ(d.Opcoes.Count(), 0);
}

TEST_F(FilterDialog, EveryOpeningIsANewInstanceAndTheCallerReadsTheClosedOnesResult) {
    // Two ways out, each ending as cancelled: the cancel command, the frame.
    const std::vector<std::function<void(TfrmFiltroManuOrca&)>> closes = {
        [&](TfrmFiltroManuOrca& d) { ui_.Click(d.sbtCancel); },
        [&](TfrmFiltroManuOrca& d) { ui_.Do([&] { d.Close(); }); },
    };
    for (size_t i = 0; i < closes.size(); ++i) {
        SCOPED_TRACE(i);
        ui_.OnModal("frmFiltroManuOrca", [&](TForm* f) {
            auto& d = *static_cast<TfrmFiltroManuOrca*>(f);
            EXPECT_EQ(unit::frmFiltroManuOrca, &d);
            EXPECT_TRUE(unit::boIdCriado);
            ExpectFresh(d);
            // Choices that the next opening must not see.
            ui_.Type(d.medDeOrcamento, "77");
            ui_.Click(d.rbtLVendedor);
            unit::stVendedor = "'0001'";
            closes[i](d);
        });
        bool returned = false;
        ASSERT_TRUE(ui_.Do([&] {
            unit::CriaFiltroEnco();
            returned = true;
            // Closed and its flag down, but not yet destroyed: the caller
            // reads its result.
            ASSERT_NE(unit::frmFiltroManuOrca, nullptr);
            EXPECT_EQ(unit::frmFiltroManuOrca->ModalResult(), mrCancel);
            EXPECT_FALSE(unit::boIdCriado);
            EXPECT_EQ(unit::frmFiltroManuOrca->medDeOrcamento->Text(), "0000000077");
        }));
        EXPECT_TRUE(returned);
        // Released once the action is over.
        EXPECT_EQ(unit::frmFiltroManuOrca, nullptr);
        EXPECT_EQ(Screen->FormCount(), 1);
    }
    // The hour-glass shows from before the dialog until it has closed.
    const std::string log = ui_.LogText();
    EXPECT_EQ(log.substr(0, log.find(" | modal")), "cursor hourglass") << log;
    EXPECT_NE(log.find("hide frmFiltroManuOrca | cursor default"), std::string::npos) << log;
    EXPECT_TRUE(Filtro.Todos.NrOrcamento.empty());  // nothing confirmed
}

// ---- Budget numbers ------------------------------------------------------------

TEST_F(FilterDialog, TypingTheFirstNumberEmptiesTheLastAndLeavingCopiesTheAdjustedNumber) {
    Open([&](TfrmFiltroManuOrca& d) {
        ui_.Type(d.medAteOrcamento, "99");
        ASSERT_EQ(d.medAteOrcamento->Text(), "99");  // adjusted only when left
        // Each typed character empties the last number.
        for (const char* c : {"1", "2"}) {
            d.medAteOrcamento->SetText("X");
            ui_.Type(d.medDeOrcamento, c);
            EXPECT_EQ(d.medAteOrcamento->Text(), "") << c;
        }
        // Leaving: adjusted to ten characters and copied.
        ui_.Focus(d.medAteOrcamento);
        EXPECT_EQ(d.medDeOrcamento->Text(), "0000000012");
        EXPECT_EQ(d.medAteOrcamento->Text(), "0000000012");
        // The last number is adjusted when left; a first number that is left
        // unaltered keeps the last one.
        ui_.Fill(d.medAteOrcamento, "20");
        ui_.Focus(d.medDeOrcamento);
        EXPECT_EQ(d.medAteOrcamento->Text(), "0000000020");
        ui_.Focus(d.rbtTVendedor);
        EXPECT_EQ(d.medDeOrcamento->Text(), "0000000012");
        EXPECT_EQ(d.medAteOrcamento->Text(), "0000000020");
        // Letters go in upper case and a code that is not all digits stays.
        ui_.Fill(d.medDeOrcamento, " ab7 ");
        ui_.Focus(d.rbtTVendedor);
        EXPECT_EQ(d.medDeOrcamento->Text(), "AB7");
        EXPECT_EQ(d.medAteOrcamento->Text(), "AB7");
        ui_.Click(d.sbtCancel);
    });
}

// The checks of a confirmation, with the texts as they stand (the focus is
// elsewhere, so no adjustment runs first).
struct TRangeCase {
    const char* Name;
    const char* De;
    const char* Ate;
    const char* Message;  // "" when the confirmation passes
    const char* Focus;
};

class NumberRange : public FilterDialog, public ::testing::WithParamInterface<TRangeCase> {};

TEST_P(NumberRange, ComparedAsText) {
    const TRangeCase& c = GetParam();
    if (*c.Message)
        ui_.ExpectMessage(c.Message);
    Open([&](TfrmFiltroManuOrca& d) {
        ui_.Focus(d.rbtTVendedor);
        d.medDeOrcamento->SetText(c.De);  // every change of the first empties the last
        d.medAteOrcamento->SetText(c.Ate);
        const bool passed = ui_.Click(d.sbtConfirma);
        EXPECT_EQ(passed, !*c.Message);
        if (*c.Message) {
            EXPECT_EQ(FocusedName(d), c.Focus);
            EXPECT_EQ(d.ModalResult(), mrNone);  // still open
            ui_.Click(d.sbtCancel);
        } else {
            EXPECT_EQ(d.ModalResult(), mrOk);
        }
    });
    if (*c.Message) {
        EXPECT_EQ(Filtro.Todos.NrOrcamento, "");  // untouched since the load
        EXPECT_EQ(Filtro.NrOrcamento.stDe, "");
    } else {
        EXPECT_EQ(Filtro.NrOrcamento.stDe, c.De);
        EXPECT_EQ(Filtro.NrOrcamento.stAte, c.Ate);
        EXPECT_EQ(Filtro.Todos.NrOrcamento, EmptyString(c.De) ? "T" : "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NumberRange,
    ::testing::Values(
        TRangeCase{"NineAfterTen", "9", "10",
                   "Número do orçamento inicial deve ser menor ou igual ao número do "
                   "orçamento final.",
                   "medDeOrcamento"},
        TRangeCase{"TenBeforeNine", "10", "9", "", ""},
        TRangeCase{"EqualNumbers", "0000001002", "0000001002", "", ""},
        TRangeCase{"AdjustedNumbers", "0000000009", "0000000010", "", ""},
        TRangeCase{"PrefixIsSmaller", "AB", "ABC", "", ""},
        TRangeCase{
            "LongerIsGreater", "ABC", "AB",
            "Número do orçamento inicial deve ser menor ou igual ao número do orçamento final.",
            "medDeOrcamento"},
        // "É" begins with the byte 0xC3: above "Z" unsigned, below it signed.
        TRangeCase{
            "BytesWithoutSign", "É", "Z",
            "Número do orçamento inicial deve ser menor ou igual ao número do orçamento final.",
            "medDeOrcamento"},
        TRangeCase{"LastWithoutFirst", "", "10", "Número do orçamento inicial deve ser informado.",
                   "medDeOrcamento"},
        TRangeCase{"FirstWithoutLast", "10", "", "Número do orçamento final deve ser informado.",
                   "medAteOrcamento"},
        TRangeCase{"BlankFirstIsNone", "  ", "", "", ""}, TRangeCase{"NoRange", "", "", "", ""}),
    [](const auto& p) { return std::string(p.param.Name); });

// ---- Event dates -----------------------------------------------------------------

class DateRange : public FilterDialog, public ::testing::WithParamInterface<TRangeCase> {};

TEST_P(DateRange, Checks) {
    const TRangeCase& c = GetParam();
    if (*c.Message)
        ui_.ExpectMessage(c.Message);
    Open([&](TfrmFiltroManuOrca& d) {
        ui_.Focus(d.rbtTVendedor);
        d.depDeEvento->SetText(c.De);
        d.depAteEvento->SetText(c.Ate);
        EXPECT_EQ(ui_.Click(d.sbtConfirma), !*c.Message);
        if (*c.Message) {
            EXPECT_EQ(FocusedName(d), c.Focus);
            ui_.Click(d.sbtCancel);
        }
    });
    if (!*c.Message) {
        EXPECT_EQ(Filtro.Todos.DtEvento, *c.De ? "" : "T");
        if (*c.De) {
            EXPECT_EQ(DateToStr(Filtro.DtEvento.dtDe), c.De);
            EXPECT_EQ(DateToStr(Filtro.DtEvento.dtAte), c.Ate);
        }
    } else {
        EXPECT_EQ(Filtro.Todos.DtEvento, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DateRange,
    ::testing::Values(TRangeCase{"EqualDates", "14/03/2026", "14/03/2026", "", ""},
                      TRangeCase{"LastBeforeFirst", "15/03/2026", "14/03/2026",
                                 "Data inicial deve ser menor ou igual à data final.",
                                 "depDeEvento"},
                      TRangeCase{"LastWithoutFirst", "", "14/03/2026",
                                 "Data do evento inicial deve ser informada.", "depDeEvento"},
                      TRangeCase{"FirstWithoutLast", "14/03/2026", "",
                                 "Data do evento final deve ser informada.", "depAteEvento"},
                      TRangeCase{"InvalidFirst", "31/02/2026", "01/03/2026",
                                 "Data inválida: 31/02/2026.", "depDeEvento"},
                      TRangeCase{"InvalidLast", "01/02/2026", "30/02/2026",
                                 "Data inválida: 30/02/2026.", "depAteEvento"},
                      TRangeCase{"NoDates", "", "", "", ""}),
    [](const auto& p) { return std::string(p.param.Name); });

TEST_F(FilterDialog, LeavingADateFieldChecksItsDate) {
    ui_.ExpectMessage("Data inválida: 31/02/2026.");
    Open([&](TfrmFiltroManuOrca& d) {
        ui_.Type(d.depDeEvento, "31022026");
        EXPECT_FALSE(ui_.Focus(d.depAteEvento));
        EXPECT_EQ(FocusedName(d), "depDeEvento");
        // A valid date leaves, and nothing is copied into the other field.
        ui_.Fill(d.depDeEvento, "28022026");
        EXPECT_TRUE(ui_.Focus(d.depAteEvento));
        EXPECT_EQ(d.depDeEvento->Text(), "28/02/2026");
        EXPECT_EQ(d.depAteEvento->Text(), "");
        EXPECT_EQ(d.depDeEvento->WeekDayName(), "Sábado");
        ui_.Click(d.sbtCancel);
    });
}

// ---- Radios, searches and F9 ---------------------------------------------------

struct TGroup {
    const char* Name;
    TRadioButton* TfrmFiltroManuOrca::*Todos;
    TRadioButton* TfrmFiltroManuOrca::*Lista;
    TControl* (*Button)(TfrmFiltroManuOrca&);
    std::string* List;
    std::string* Mark;
    const char* PickText;  // what the user types into the list's filter box
    const char* Codes;     // and the list it gives
};

const TGroup kGroups[] = {
    {"Vendedor", &TfrmFiltroManuOrca::rbtTVendedor, &TfrmFiltroManuOrca::rbtLVendedor,
     [](TfrmFiltroManuOrca& d) -> TControl* { return d.sbtVendedor; }, &unit::stVendedor,
     &unit::stTVendedor, "carlos", "'0002'"},
    {"Cliente", &TfrmFiltroManuOrca::rbtTCliente, &TfrmFiltroManuOrca::rbtLCliente,
     [](TfrmFiltroManuOrca& d) -> TControl* { return d.sbtCliente; }, &unit::stCliente,
     &unit::stTCliente, "primavera", "'100003'"},
    {"TipoEvento", &TfrmFiltroManuOrca::rbtTProduto, &TfrmFiltroManuOrca::rbtLProduto,
     [](TfrmFiltroManuOrca& d) -> TControl* { return d.BtnTpEvento; }, &unit::stTipoEvento,
     &unit::stTTipoEvento, "formatura", "'003'"},
};

TEST_F(FilterDialog, EachGroupsRadiosSwitchItsSearchAndF9OnListaRunsIt) {
    for (const TGroup& g : kGroups) {
        SCOPED_TRACE(g.Name);
        Open([&](TfrmFiltroManuOrca& d) {
            TRadioButton* todos = d.*g.Todos;
            TRadioButton* lista = d.*g.Lista;
            TControl* button = g.Button(d);
            ui_.Click(lista);
            EXPECT_TRUE(button->Enabled());
            ui_.Click(todos);
            EXPECT_FALSE(button->Enabled());
            // F9 on "Todos": nothing (no search would be expected).
            ui_.Key(&d, VK_F9);
            EXPECT_EQ(*g.Mark, "T");
            // F2 on "Lista": nothing either.
            ui_.Click(lista);
            ui_.Key(&d, VK_F2);
            EXPECT_EQ(*g.Mark, "T");
            // F9 on "Lista", with a shift key held: the search, which
            // empties the mark and writes the list.
            PickInList({g.PickText});
            EXPECT_TRUE(ui_.Key(&d, VK_F9, ssShift));
            EXPECT_EQ(*g.List, g.Codes);
            EXPECT_EQ(*g.Mark, "");
            // The button runs the same search; the codes chosen start marked.
            ui_.OnModal("frmPesquisaLista", [&](TForm* f) {
                auto* p = static_cast<TfrmPesquisa*>(f);
                EXPECT_EQ(p->ChosenCodes().size(), 1u);
                ui_.Key(p, VK_ESCAPE);
            });
            EXPECT_TRUE(ui_.Click(button));
            EXPECT_EQ(*g.List, g.Codes);  // a cancelled search keeps the list
            ui_.Click(d.sbtCancel);
        });
    }
}

TEST_F(FilterDialog, TheCustomerListShowsTheDocumentThroughItsPersonsMask) {
    std::vector<std::string> seen;
    Open([&](TfrmFiltroManuOrca& d) {
        ui_.Click(d.rbtLCliente);
        PickInList({"acme", "maria"}, &seen);
        ui_.Click(d.sbtCliente);
        // The edit text reads the same as the display.
        EXPECT_EQ(d.qryCliente.FieldByName("NRINSJURCLIE")->Text(), "11.222.333/0001-81");
        ui_.Click(d.sbtCancel);
    });
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "11.222.333/0001-81 | ACME EVENTOS | ACME Eventos Ltda",
                        "45.723.174/0001-10 | Buffet Primavera | Buffet Primavera Eventos Ltda",
                        "529.982.247-25 | Maria Oliveira | Maria Oliveira",
                    }));
    EXPECT_EQ(unit::stCliente, "'100001','100002'");
}

TEST_F(FilterDialog, ASearchOverAnEmptyTableSaysSoAndPutsTheFocusOnLista) {
    Exec("DELETE FROM VENDEDOR");
    Exec("DELETE FROM CLIENTE");
    ui_.ExpectMessage("Não há vendedor cadastrado.");
    ui_.ExpectMessage("Não há cliente cadastrado.");
    Open([&](TfrmFiltroManuOrca& d) {
        ui_.Click(d.rbtLVendedor);
        ui_.Click(d.rbtLCliente);
        ui_.Focus(d.rbtTProduto);
        EXPECT_FALSE(ui_.Click(d.sbtVendedor));
        EXPECT_EQ(FocusedName(d), "rbtLVendedor");
        EXPECT_FALSE(ui_.Click(d.sbtCliente));
        EXPECT_EQ(FocusedName(d), "rbtLCliente");
        EXPECT_EQ(WorkingMarks(), "[T,,,,T]");  // both marks emptied all the same
        ui_.Click(d.sbtCancel);
    });
    EXPECT_EQ(ui_.MessagesText(),
              "error: Não há vendedor cadastrado. | error: Não há cliente cadastrado.");
}

TEST_F(FilterDialog, TheEventTypeSearchAsksTheServerEachTimeUnderTheBusyAnimation) {
    Open([&](TfrmFiltroManuOrca& d) {
        ui_.Click(d.rbtLProduto);
        ui_.ClearLog();
        PickInList({"casamento"});
        ui_.Click(d.BtnTpEvento);
        EXPECT_EQ(unit::stTipoEvento, "'001'");
        EXPECT_EQ(d.cdsTpEvento.RecordCount(), 3);
        const std::string log = ui_.LogText();
        EXPECT_EQ(log.substr(0, log.find(" | modal")),
                  "busy 6 Verificando registros no servidor. | blocking | busy off")
            << log;
        // No rows now: the list search still runs, and says there is nothing.
        Exec("DELETE FROM TIPOEVENTO");
        ui_.ExpectMessage("Nenhum registro encontrado.");
        ui_.Click(d.BtnTpEvento);
        EXPECT_EQ(d.cdsTpEvento.RecordCount(), 0);
        EXPECT_EQ(unit::stTipoEvento, "'001'");
        ui_.Click(d.sbtCancel);
    });
}

// ---- Confirmation ------------------------------------------------------------------

TEST_F(FilterDialog, AllOnTodosWritesEmptyValuesAndFiveMarksAndReloads) {
    Filtro.Vendedor = {false, "'0009'"};  // a filter of before
    Open([&](TfrmFiltroManuOrca& d) {
        EXPECT_TRUE(ui_.Click(d.sbtConfirma));
        EXPECT_EQ(d.ModalResult(), mrOk);
        // The list was reloaded while the dialog was still up.
        EXPECT_EQ(Budgets(),
                  "0000001001/01 0000001002/01 0000001002/02 0000001003/01 0000001004/01");
        EXPECT_TRUE(d.Visible());
    });
    EXPECT_EQ(Marks(), "[T,T,T,T,T]");
    EXPECT_EQ(Filtro.NrOrcamento.stDe + Filtro.NrOrcamento.stAte, "");
    EXPECT_EQ(Filtro.Vendedor.stLista + Filtro.Cliente.stLista + Filtro.TipoEvento.stLista, "");
    EXPECT_TRUE(Filtro.Vendedor.boTodos && Filtro.Cliente.boTodos && Filtro.TipoEvento.boTodos);
    // The range flags are the window's reset's and nothing else's.
    EXPECT_TRUE(Filtro.NrOrcamento.boTodos && Filtro.DtEvento.boTodos);
    EXPECT_TRUE(Filtro.DtEvento.dtDe.IsNoDate() && Filtro.DtEvento.dtAte.IsNoDate());
    EXPECT_EQ(Filtro.DtEvento.dtDe.Val, TDateTime::NoDate().Val);
}

TEST_F(FilterDialog, AFailureOnLClienteHasAlreadyEmptiedTheSellerList) {
    ui_.ExpectMessage("Cliente deve ser informado.");
    Open([&](TfrmFiltroManuOrca& d) {
        unit::stVendedor = "'0001'";  // chosen, then "Todos" again
        d.medDeOrcamento->SetText("5");
        ui_.Focus(d.rbtTProduto);
        ui_.Click(d.rbtLCliente);
        ui_.Focus(d.rbtTProduto);
        EXPECT_FALSE(ui_.Click(d.sbtConfirma));
        EXPECT_EQ(FocusedName(d), "rbtLCliente");
        EXPECT_EQ(unit::stVendedor, "");
        EXPECT_EQ(unit::stNrOrcamento, "");  // the number range's mark too
        EXPECT_EQ(d.ModalResult(), mrNone);
        ui_.Click(d.sbtCancel);
    });
    EXPECT_EQ(Marks(), "[,,,,]");  // Filtro untouched
    EXPECT_EQ(Filtro.NrOrcamento.stDe, "");
}

TEST_F(FilterDialog, ListaWithAnEmptyListIsRefusedPerGroup) {
    const struct {
        TRadioButton* TfrmFiltroManuOrca::*Lista;
        const char* Message;
    } cases[] = {
        {&TfrmFiltroManuOrca::rbtLVendedor, "Vendedor deve ser informado."},
        {&TfrmFiltroManuOrca::rbtLCliente, "Cliente deve ser informado."},
        {&TfrmFiltroManuOrca::rbtLProduto, "Tipo de evento deve ser informado."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Message);
        ui_.ExpectMessage(c.Message);
        Open([&](TfrmFiltroManuOrca& d) {
            ui_.Click(d.*c.Lista);
            ui_.Focus(d.medDeOrcamento);
            EXPECT_FALSE(ui_.Click(d.sbtConfirma));
            EXPECT_EQ(FocusedName(d), (d.*c.Lista)->Name());
            ui_.Click(d.sbtCancel);
        });
    }
}

TEST_F(FilterDialog, ADateRangeAndACustomerListNarrowTheBudgetList) {
    Open([&](TfrmFiltroManuOrca& d) {
        ui_.Type(d.depDeEvento, "01032026");
        ui_.Type(d.depAteEvento, "30062026");
        ui_.Click(d.rbtLCliente);
        PickInList({"acme", "maria"});
        ui_.Key(&d, VK_F9);
        EXPECT_TRUE(ui_.Click(d.sbtConfirma));
    });
    // ACME in March and Maria Oliveira in May; ACME's December budget and
    // Buffet Primavera stay out.
    EXPECT_EQ(Budgets(), "0000001001/01 0000001002/01 0000001002/02");
    EXPECT_EQ(Marks(), "[T,,T,,T]");
    EXPECT_EQ(Filtro.Cliente.stLista, "'100001','100002'");
    EXPECT_FALSE(Filtro.Cliente.boTodos);
    // The labour rows of the first budget came with the reload.
    EXPECT_TRUE(w->cdsConteudoOrcamento.Active());
    EXPECT_EQ(w->cdsConteudoOrcamento.RecordCount(), 5);
}

// ---- Saved options ---------------------------------------------------------------

std::vector<std::string> FileLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

TEST_F(FilterDialog, SavingWithEmptyListsLeavesNoLine) {
    Open([&](TfrmFiltroManuOrca& d) {
        unit::stTipoEvento = "'002'";
        EXPECT_TRUE(ui_.Click(d.btfSaveOpc));
        unit::stTipoEvento.clear();
        EXPECT_TRUE(ui_.Click(d.btfSaveOpc));
        ui_.Click(d.sbtCancel);
    });
    const std::string file = OptionFilePath("ZQT10301");
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(FileLines(file), std::vector<std::string>{});
    Open([&](TfrmFiltroManuOrca& d) {
        EXPECT_TRUE(ui_.Click(d.btfLoadOpc));
        EXPECT_EQ(unit::stVendedor + unit::stCliente + unit::stTipoEvento, "");
        ui_.Click(d.sbtCancel);
    });
}

TEST_F(FilterDialog, SaveThenRestoreGivesEachListBackToItsOwnGroup) {
    Open([&](TfrmFiltroManuOrca& d) {
        for (const TGroup& g : kGroups) {
            ui_.Click(d.*g.Lista);
            PickInList({g.PickText});
            ui_.Click(g.Button(d));
        }
        EXPECT_TRUE(ui_.Click(d.btfSaveOpc));
        ui_.Click(d.sbtCancel);
    });
    EXPECT_EQ(FileLines(OptionFilePath("ZQT10301")),
              (std::vector<std::string>{"stCliente='100003'", "stTipoEvento='003'",
                                        "stVendedor='0002'"}));
    Open([&](TfrmFiltroManuOrca& d) {
        ExpectFresh(d);
        EXPECT_TRUE(ui_.Click(d.btfLoadOpc));
        for (const TGroup& g : kGroups) EXPECT_EQ(*g.List, g.Codes) << g.Name;
        // Only the lists come back: radios, marks and fields stay.
        EXPECT_EQ(WorkingMarks(), "[T,,T,T,T]");
        EXPECT_TRUE(d.rbtTVendedor->Checked() && d.rbtTCliente->Checked() &&
                    d.rbtTProduto->Checked());
        ui_.Click(d.sbtCancel);
    });
}

// A list restored from saved options and confirmed with "Lista", with no
// search in this dialog: the group restricts (its mark is emptied), as the
// user chose and the list check accepted.
TEST_F(FilterDialog, ARestoredListConfirmedWithListaRestricts) {
    Open([&](TfrmFiltroManuOrca& d) {
        unit::stCliente = "'100002'";
        unit::stVendedor = "'0001'";
        ui_.Click(d.btfSaveOpc);
        ui_.Click(d.sbtCancel);
    });
    Open([&](TfrmFiltroManuOrca& d) {
        ui_.Click(d.btfLoadOpc);
        ui_.Click(d.rbtLCliente);  // sellers stay on "Todos"
        EXPECT_EQ(unit::stTCliente, "T");
        EXPECT_TRUE(ui_.Click(d.sbtConfirma));
    });
    EXPECT_EQ(Marks(), "[T,T,T,,T]");
    EXPECT_EQ(Filtro.Cliente.stLista, "'100002'");
    EXPECT_EQ(Filtro.Vendedor.stLista, "");  // "Todos" drops the restored sellers
    EXPECT_EQ(Budgets(), "0000001002/01 0000001002/02");
}

// A bad options file, as a user's folder may hold one: each is said in
// plain Portuguese at the restore or the save, naming the file or folder at
// fault, and a restore that fails leaves the three lists as they were.
TEST_F(FilterDialog, ABadOptionsFileIsSaidAndChangesNoList) {
    namespace fs = std::filesystem;
    const fs::path file = OptionFilePath("ZQT10301");
    const fs::path userFolder = file.parent_path();
    const std::string damaged =
        "As opções salvas estão danificadas; nenhuma lista foi restaurada.\nLista de ";
    const struct {
        const char* Name;
        std::function<void()> Make;
        std::string Restore;  // the message of a restore; "" restores
        std::string Save;     // of a save; "" saves
    } cases[] = {
        {"a list cut short",
         [&] { std::ofstream(file) << "stCliente='100001\nstVendedor='0002'\n"; },
         damaged + "Cliente em " + file.string() + ".", ""},
        {"an empty code", [&] { std::ofstream(file) << "stTipoEvento='001',''\n"; },
         damaged + "Tipo de Evento em " + file.string() + ".", ""},
        {"a list written by hand", [&] { std::ofstream(file) << "stVendedor=0002,0003\n"; },
         damaged + "Vendedor em " + file.string() + ".", ""},
        {"a list in Latin-1", [&] { std::ofstream(file) << "stCliente='JO\xC3O'\n"; },
         damaged + "Cliente em " + file.string() + ".", ""},
        {"the file is a folder", [&] { fs::create_directories(file / "x"); },
         "Não foi possível restaurar as opções: " + file.string() + " é uma pasta, não um arquivo.",
         "Não foi possível salvar as opções: " + file.string() + " é uma pasta, não um arquivo."},
        {"the user's folder is a file",
         [&] {
             fs::remove(userFolder);
             std::ofstream(userFolder) << "not a folder";
         },
         "Não foi possível restaurar as opções: " + userFolder.string() +
             " é um arquivo, não uma pasta.",
         "Não foi possível salvar as opções: " + userFolder.string() +
             " é um arquivo, não uma pasta."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove_all(configDir_);
        fs::create_directories(userFolder);
        c.Make();
        if (!c.Restore.empty())
            ui_.ExpectMessage(c.Restore);
        if (!c.Save.empty())
            ui_.ExpectMessage(c.Save);
        Open([&](TfrmFiltroManuOrca& d) {
            unit::stCliente = "'100002'";
            unit::stTipoEvento = "'003'";
            unit::stVendedor = "'0001'";
            EXPECT_EQ(ui_.Click(d.btfLoadOpc), c.Restore.empty());
            EXPECT_EQ(unit::stCliente + unit::stTipoEvento + unit::stVendedor,
                      "'100002''003''0001'");
            EXPECT_EQ(d.Opcoes.Count(), 0);
            EXPECT_EQ(ui_.Click(d.btfSaveOpc), c.Save.empty());
            ui_.Click(d.sbtCancel);
        });
        ui_.ClearMessages();
    }
}

// An editor that marks its UTF-8 files puts three bytes before the first
// line: the line is read all the same.
TEST_F(FilterDialog, AnOptionsFileMarkedAsUtf8KeepsItsFirstLine) {
    std::filesystem::create_directories(
        std::filesystem::path(OptionFilePath("ZQT10301")).parent_path());
    std::ofstream(OptionFilePath("ZQT10301"))
        << "\xEF\xBB\xBFstCliente='100001'\r\nstVendedor='0002'\r\n";
    Open([&](TfrmFiltroManuOrca& d) {
        EXPECT_TRUE(ui_.Click(d.btfLoadOpc));
        EXPECT_EQ(unit::stCliente, "'100001'");
        EXPECT_EQ(unit::stVendedor, "'0002'");
        ui_.Click(d.sbtCancel);
    });
}

}  // namespace
}  // namespace orcev
