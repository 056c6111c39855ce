// The window's make-up compared as data: controls with their places and
// settings, the tab order, the grids' columns and the message table.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/accessible.h"
#include "support/module/module_test.h"

namespace orcev {
namespace {

// Compares the opened window, piece by piece, with literal tables of what it should be: geometry,
// tab order, grid columns, menu, query texts, accessible names and messages. The fixture supplies
// the window, and most checks only read it; the resizing test alone changes its size and then sets
// it back. Composite things such as a place, a grid's columns or a tab order are turned into one
// vector or string first, so a mismatch shows the whole value. A deliberate change to the window
// therefore needs the matching literal changed here as well.
class Layout : public testing::WindowTest {
protected:
    // Looks the control up by its component name. A name that is missing, or that belongs to
    // something other than a control, records a failure and returns null. EXPECT is used because
    // gtest's ASSERT macros return without a value and so cannot stand in a function that returns
    // one.
    TControl* Named(const std::string& name) const {
        auto* c = dynamic_cast<TControl*>(w->FindComponent(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
};

TEST_F(Layout, TheWindow) {
    EXPECT_EQ(w->Caption(), "Manutenção da Mão de Obra");
    EXPECT_EQ(w->Left(), 189);
    EXPECT_EQ(w->Top(), 172);
    EXPECT_EQ(w->ClientWidth(), 772);
    EXPECT_EQ(w->ClientHeight(), 536);
    // With this platform's frame (borders, caption and the window's menu bar).
    EXPECT_EQ(w->Width(), 788);
    // The frame adds 788 - 772 = 16 to the width and 595 - 536 = 59 to the height, so these two
    // totals change with the frame even when the client area does not.
    EXPECT_EQ(w->Height(), 595);
    EXPECT_EQ(w->lblCodTela->Caption(), "ZQT10300");
    EXPECT_EQ(w->lblCodTela->Width(), 53);
}

// Every control the window adds or moves, where it stands in its parent's
// client area once aligned.
struct TPlace {
    const char* Name;
    const char* Parent;
    int Left, Top, Width, Height;
};

TEST_F(Layout, ControlsStandAtTheirPlaces) {
    // The figures add up, which helps when one of them has to change. Down the window, the branch
    // panel ends at 28 + 37 = 65, the pages at 65 + 434 = 499 and the navigator at 499 + 37 = 536,
    // the client height. Inside scbFolhaDados the two grids and the splitter fill 208 + 4 + 206 =
    // 418.
    const TPlace places[] = {
        {"sbtFiltrar", "panMenu", 181, 4, 21, 21},
        {"sbtImprimir", "panMenu", 217, 4, 21, 21},
        {"sbtAjuda", "panMenu", 250, 4, 21, 21},
        {"sbtFechar", "panMenu", 284, 4, 21, 21},
        {"panFiltro", "frmManutencaoObra", 0, 28, 772, 37},
        {"medCdFilial", "panFiltro", 41, 8, 42, 21},
        {"btnFilial", "panFiltro", 86, 7, 21, 21},
        {"edtNmFilial", "panFiltro", 113, 8, 660, 21},
        {"pgcPadrao", "frmManutencaoObra", 0, 65, 772, 434},
        {"panDbgPadrao", "tshPadrao", 0, 0, 764, 424},
        {"scbFolhaDados", "panDbgPadrao", 3, 3, 758, 418},
        {"dbgPadrao", "scbFolhaDados", 0, 0, 758, 208},
        {"Splitter1", "scbFolhaDados", 0, 208, 758, 4},
        {"dbgMaoObra", "scbFolhaDados", 0, 212, 758, 206},
        {"panNavigator", "frmManutencaoObra", 0, 499, 772, 37},
    };
    for (const TPlace& p : places) {
        TControl* c = Named(p.Name);
        // Named has already recorded the failure, so the loop goes on and the other controls are
        // still compared.
        if (!c)
            continue;
        // Ends the test on a control without a parent, because the next line dereferences it.
        ASSERT_NE(c->Parent(), nullptr) << p.Name;
        EXPECT_EQ(c->Parent()->Name(), p.Parent) << p.Name;
        EXPECT_EQ(std::vector<int>({c->Left(), c->Top(), c->Width(), c->Height()}),
                  std::vector<int>({p.Left, p.Top, p.Width, p.Height}))
            << p.Name;
    }
    // The label sizes itself to its text: never narrower than drawn for.
    EXPECT_EQ(w->lblFilial->Left(), 8);
    EXPECT_EQ(w->lblFilial->Top(), 11);
    EXPECT_GE(w->lblFilial->Width(), 27);
}

// Larger than drawn for, the window's controls keep their distance to the
// edges they belong to: the screen code and the navigator at the right, the
// branch name and the captions stretched, both grids sharing the height.
TEST_F(Layout, ControlsFollowTheWindowsSize) {
    // The window grows by 1000 - 772 = 228 across and 700 - 536 = 164 down. A control tied to the
    // right edge has the 228 added to its Left, a stretched one to its Width, and sbtFechar and
    // medCdFilial get neither. The splitter stays 4 high, so the lower grid is left with 582 - 290
    // - 4 = 288.
    const TPlace grown[] = {
        {"lblCodTela", "panMenu", 711 + 228, 8, 53, 13},
        {"sbtFechar", "panMenu", 284, 4, 21, 21},
        {"panFiltro", "frmManutencaoObra", 0, 28, 1000, 37},
        {"medCdFilial", "panFiltro", 41, 8, 42, 21},
        {"edtNmFilial", "panFiltro", 113, 8, 660 + 228, 21},
        {"pgcPadrao", "frmManutencaoObra", 0, 65, 1000, 434 + 164},
        {"scbFolhaDados", "panDbgPadrao", 3, 3, 986, 418 + 164},
        // 208 of 418 is 290 of 582.
        {"dbgPadrao", "scbFolhaDados", 0, 0, 986, 290},
        {"Splitter1", "scbFolhaDados", 0, 290, 986, 4},
        {"dbgMaoObra", "scbFolhaDados", 0, 294, 986, 288},
        {"panNavigator", "frmManutencaoObra", 0, 499 + 164, 1000, 37},
        {"dbtNome", "panNavigator", 8, 4, 480 + 228, 13},
        {"lblMotivo", "panNavigator", 8, 20, 512 + 228, 13},
        {"dbnPadrao", "panNavigator", 524 + 228, 6, 240, 25},
    };
    // A missing control gives an empty vector, which cannot equal a place of four numbers.
    const auto bounds = [this](const char* name) {
        TControl* c = Named(name);
        return c ? std::vector<int>({c->Left(), c->Top(), c->Width(), c->Height()})
                 : std::vector<int>();
    };
    // Taken before the first resize and in the order of grown, since the last loop pairs the two
    // by index.
    std::vector<std::vector<int>> designed;
    for (const TPlace& p : grown) designed.push_back(bounds(p.Name));
    w->SetClientWidth(1000);
    w->SetClientHeight(700);
    for (const TPlace& p : grown) {
        EXPECT_EQ(Named(p.Name)->Parent()->Name(), p.Parent) << p.Name;
        EXPECT_EQ(bounds(p.Name), std::vector<int>({p.Left, p.Top, p.Width, p.Height})) << p.Name;
    }
    // Back at its normal size, everything is where it was drawn.
    w->SetClientWidth(772);
    // Going back must not leave a rounding error behind: 290 of 582 scaled to 418 is about 208.3,
    // and the upper grid has to stand at 208 again.
    w->SetClientHeight(536);
    for (size_t i = 0; i < std::size(grown); ++i)
        EXPECT_EQ(bounds(grown[i].Name), designed[i]) << grown[i].Name;
}

TEST_F(Layout, SettingsOfTheBranchPanelAndTheToolbar) {
    EXPECT_EQ(w->panFiltro->Align(), TAlign::alTop);
    EXPECT_EQ(w->panFiltro->BevelInner(), TBevelCut::bvRaised);
    EXPECT_EQ(w->panFiltro->BevelOuter(), TBevelCut::bvLowered);
    EXPECT_EQ(w->lblFilial->Caption(), "Filial");
    // Members left out of the initializer keep TFont's defaults, so only the name, the size and
    // the bold style are spelled out.
    EXPECT_EQ(w->lblFilial->Font(), (TFont{.Name = "MS Sans Serif", .Size = 8, .Bold = true}));
    EXPECT_EQ(w->lblFilial->Alignment(), TAlignment::taCenter);
    EXPECT_EQ(w->medCdFilial->Color(), clInfoBk);
    // In the VCL's mask notation the > turns letters to upper case, each a takes an optional
    // letter or digit, the 0 keeps literal characters out of the value, and the last part makes
    // the blank a space. Four places agree with the MaxLength below.
    EXPECT_EQ(w->medCdFilial->EditMask(), ">aaaa;0; ");
    EXPECT_EQ(w->medCdFilial->MaxLength(), 4);
    EXPECT_EQ(w->btnFilial->Hint(), "Pesquisar");
    EXPECT_EQ(w->btnFilial->Edit(), w->medCdFilial);
    EXPECT_EQ(w->btnFilial->Title(), "Filial");
    EXPECT_EQ(w->btnFilial->DataSource(), &w->dtsFilial);
    EXPECT_EQ(w->edtNmFilial->Color(), clBtnFace);
    EXPECT_FALSE(w->edtNmFilial->Enabled());
    EXPECT_TRUE(w->sbtFiltrar->Flat());
    EXPECT_EQ(w->sbtFiltrar->Hint(), "Filtrar");
    EXPECT_EQ(w->sbtFiltrar->NumGlyphs(), 2);
    // The state in which the fixture hands the window over; nothing has been clicked or loaded by
    // this test.
    EXPECT_FALSE(w->sbtFiltrar->Enabled());
    EXPECT_FALSE(w->sbtImprimir->Enabled());
    EXPECT_EQ(w->Splitter1->Cursor(), TCursor::crVSplit);
}

TEST_F(Layout, TabOrder) {
    // Joins the names in the order TabList gives them, so a swapped, added or lost control changes
    // the string.
    auto names = [](TWinControl* parent) {
        std::string s;
        for (TWinControl* c : parent->TabList()) s += (s.empty() ? "" : " ") + c->Name();
        return s;
    };
    EXPECT_EQ(names(w), "panMenu panFiltro pgcPadrao panNavigator");
    // edtNmFilial is listed although it is disabled: the list holds its place in the order, not
    // whether it can take the focus.
    EXPECT_EQ(names(w->panFiltro), "medCdFilial edtNmFilial");
    // Splitter1 shares this parent but is not in the list.
    EXPECT_EQ(names(w->scbFolhaDados), "dbgPadrao dbgMaoObra");
}

struct TColumnRow {
    const char* Field;
    int Width;  // 0: the grid's default
    const char* Title;
    bool ReadOnly;
    TColumnButtonStyle Button;
};

// Writes one line per column as field/width/title, followed by /ro for a read-only column and /...
// for one with an ellipsis button. NRTURNO/37/Turno/... is thus an editable column, 37 wide, with
// a button. Because the lines follow the grid's order, one string comparison covers the number of
// columns, their order and these settings.
std::string Render(TDBGrid* g) {
    std::string s;
    for (int i = 0; i < g->ColumnCount(); ++i) {
        TColumn* c = g->Columns(i);
        s += c->FieldName() + "/" + std::to_string(c->Width()) + "/" + c->Title() +
             (c->ReadOnly() ? "/ro" : "") +
             (c->ButtonStyle() == TColumnButtonStyle::cbsEllipsis ? "/..." : "") + "\n";
    }
    return s;
}

TEST_F(Layout, GridsShowTheirColumnsWithTheirOptions) {
    // Blanks count here, including the two in the first title.
    EXPECT_EQ(Render(w->dbgPadrao),
              "NRORCAEVENTO/77/Nº  Orçamento\n"
              "NRSEQORCAEVE/28/Seq.\n"
              "CLIENTE/247/Cliente\n"
              "IDSITUORCEVE/120/Situação\n"
              "DTEVENTO/126/Data do Evento\n"
              "DTINCLORCEVE/126/Data de Inclusão\n");
    EXPECT_EQ(w->dbgPadrao->DataSource(), &w->dtsDadosOrcamento);
    // The options are compared as a whole set, so an extra one fails as much as a missing one.
    // This grid has no dgEditing but keeps its selection visible; the lower grid has it the other
    // way round.
    EXPECT_EQ(w->dbgPadrao->Options(), dgTitles | dgColumnResize | dgColLines | dgRowLines |
                                           dgTabs | dgAlwaysShowSelection | dgConfirmDelete |
                                           dgCancelOnExit);
    EXPECT_EQ(w->dbgPadrao->Align(), TAlign::alTop);

    // The sixth column, counted from 0. Its width is read from the grid and put into the expected
    // text, so this comparison holds its field, title and read-only state but not its width.
    TColumn* extra = w->dbgMaoObra->Columns(5);
    EXPECT_EQ(Render(w->dbgMaoObra),
              "NRTURNO/37/Turno/...\n"
              "DSTURNO/111/Descrição do Turno/ro\n"
              "CDARVPROD/114/Mão de Obra/...\n"
              "NMPRODUTO/198/Descrição da Mão de Obra/ro\n"
              "QTPRODMOBRA/73/Quantidade\n"
              "IDMOBRAEXTRA/" +
                  std::to_string(extra->Width()) + "/Tipo de Mão de Obra/ro\n");
    EXPECT_EQ(w->dbgMaoObra->DataSource(), &w->dtsConteudoOrcamento);
    EXPECT_EQ(w->dbgMaoObra->Options(), dgEditing | dgTitles | dgColumnResize | dgColLines |
                                            dgRowLines | dgTabs | dgConfirmDelete | dgCancelOnExit);
    // With alClient it takes what the upper grid and the splitter leave: 418 - 208 - 4 = 206.
    EXPECT_EQ(w->dbgMaoObra->Align(), TAlign::alClient);
    EXPECT_EQ(w->dbgMaoObra->BorderStyle(), TBorderStyle::bsNone);
    EXPECT_EQ(w->dbgMaoObra->Color(), clInfoBk);
    EXPECT_EQ(w->dbgMaoObra->TitleFont(), (TFont{.Name = "MS Sans Serif", .Size = 8}));
}

TEST_F(Layout, NavigatorMenuAndConnection) {
    EXPECT_EQ(w->dbtNome->DataField(), "CDNMORCAMOBRA");
    EXPECT_EQ(w->dtsPadrao->DataSet(), &w->cdsDadosOrcamento);
    // The filter right after the base window's items, the history, then
    // the lists' ways out of the window.
    TMenuItem* m = w->mnuManutencao;
    // Positions are counted from mnuFechar, so items placed before it can change without touching
    // this test. The count of after + 6 also requires that nothing follows mnuImprimirPlano.
    const int after = m->IndexOf(w->mnuFechar) + 1;
    ASSERT_EQ(m->Count(), after + 6);
    EXPECT_EQ(m->Items(after), w->N1);
    EXPECT_EQ(w->N1->Caption(), "-");
    EXPECT_EQ(m->Items(after + 1), w->mnuFiltrar);
    EXPECT_EQ(w->mnuFiltrar->Caption(), "Fi&ltrar");
    // The shortcut codes here are 16384 for Ctrl plus the letter's character code: E is 69 and
    // gives 16453, H is 72 and gives 16456. By the same sum 16460 is 16384 + 76, Ctrl+L.
    EXPECT_EQ(w->mnuFiltrar->ShortCut(), 16460);
    // The history of the budget's labour rows.
    EXPECT_EQ(m->Items(after + 2), w->mnuHistorico);
    EXPECT_EQ(w->mnuHistorico->Caption(), "&Histórico");
    EXPECT_EQ(w->mnuHistorico->ShortCut(), 16456);  // Ctrl+H
    EXPECT_EQ(m->Items(after + 3), w->N2);
    EXPECT_TRUE(w->N2->IsLine());
    EXPECT_EQ(m->Items(after + 4), w->mnuExportar);
    EXPECT_EQ(w->mnuExportar->Caption(), "E&xportar…");
    EXPECT_EQ(w->mnuExportar->ShortCut(), 16453);  // Ctrl+E
    EXPECT_EQ(m->Items(after + 5), w->mnuImprimirPlano);
    EXPECT_EQ(w->mnuImprimirPlano->Caption(), "Imprimir pla&no…");
    EXPECT_EQ(w->mnuImprimirPlano->ShortCut(), 16464);  // Ctrl+P
    EXPECT_EQ(w->netManuObra->ServerName(), "ZQT10300.rdmManutencaoObra");
    EXPECT_FALSE(w->netManuObra->ThrowException());
}

TEST_F(Layout, QueriesHoldTheirTextsAndFields) {
    // The texts are compared line by line with their blanks. The general text ends in a line of
    // two blanks that the three dialect texts below do not have.
    EXPECT_EQ(w->qryFilial.SQL,
              (std::vector<std::string>{"SELECT CDFILIAL, NMFILIAL", "  FROM FILIAL",
                                        " ORDER BY CDFILIAL", "  "}));
    // Iterates over pointers, so the window's own lists are compared without being copied.
    for (const auto* dialect :
         {&w->qryFilial.SQLOracle, &w->qryFilial.SQLMSSQL, &w->qryFilial.SQLInterBase})
        EXPECT_EQ(*dialect, (std::vector<std::string>{"SELECT CDFILIAL, NMFILIAL", "  FROM FILIAL",
                                                      " ORDER BY CDFILIAL"}));
    EXPECT_EQ(w->qryVdFilial.SQL,
              (std::vector<std::string>{"SELECT CDFILIAL, NMFILIAL", "  FROM FILIAL",
                                        "WHERE CDFILIAL = :P_CDFILIAL", "  "}));
    EXPECT_TRUE(w->qryVdFilial.SQLOracle.empty());
    // One expected text serves both the general and the InterBase list, which have to stay alike.
    const std::vector<std::string> turno{"SELECT NRTURNO, DSTURNO", "  FROM TURNO",
                                         " WHERE NRTURNO = :P_NRTURNO"};
    EXPECT_EQ(w->qryTurno.SQL, turno);
    EXPECT_EQ(w->qryTurno.SQLInterBase, turno);
    EXPECT_NE(w->qryVdFilial.ParamByName("P_CDFILIAL"), nullptr);
    EXPECT_NE(w->qryTurno.ParamByName("P_NRTURNO"), nullptr);
    EXPECT_TRUE(w->qryFilial.FieldByName("CDFILIAL")->Required);
    EXPECT_EQ(w->qryFilial.FieldByName("NMFILIAL")->Size(), 30);
    EXPECT_EQ(w->qryFilial.FieldByName("NMFILIAL")->DisplayWidth(), 50);
    // The same column is 50 long here and 30 in qryFilial: each query has its own field object, so
    // changing one leaves the other as it is.
    EXPECT_EQ(w->qryVdFilial.FieldByName("NMFILIAL")->Size(), 50);
    EXPECT_EQ(w->qryTurno.FieldByName("DSTURNO")->DisplayLabel(), "Nome");
}

TEST_F(Layout, EveryControlAPersonReachesHasAName) {
    std::string unnamed;
    for (int i = 0; i < w->ComponentCount(); ++i) {
        // The cast gives null for a component that is not a control. The casts below give null for
        // null in turn, so such a component never counts as reached.
        auto* c = dynamic_cast<TControl*>(w->Components(i));
        bool reached = dynamic_cast<TCustomEdit*>(c) || dynamic_cast<TSpeedButton*>(c) ||
                       dynamic_cast<TDBGrid*>(c) || dynamic_cast<TRadioButton*>(c);
        if (reached && AccessibleName(c).empty())
            unnamed += c->Name() + " ";
    }
    EXPECT_EQ(unnamed, "");
    EXPECT_EQ(AccessibleName(w->medCdFilial), "Filial");
    // The button reads as its hint, while the edit above reads as the caption of the label beside
    // it.
    EXPECT_EQ(AccessibleName(w->btnFilial), "Pesquisar");
    EXPECT_EQ(AccessibleName(w->sbtFiltrar), "Filtrar");
    EXPECT_EQ(AccessibleName(w->edtNmFilial), "Nome da filial");
    // The grid reads as its column titles in display order, so renaming or moving a column changes
    // this text too.
    EXPECT_EQ(
        AccessibleName(w->dbgMaoObra),
        "Turno, Descrição do Turno, Mão de Obra, Descrição da Mão de Obra, Quantidade, Tipo de Mão de Obra");
}

TEST_F(Layout, MessageTableLineByLine) {
    // Each entry is a key, a bar and the text, and the order counts. Keys that look alike are
    // separate messages: Turno_N_Cad says that no shift exists at all, Turno_NCad that the shift
    // given is not registered. The two long messages are adjacent literals that the language joins
    // into one entry; a comma between the halves would make two entries of them and fail the size
    // check.
    const std::vector<std::string> expected = {
        "Excl|Confirma exclusão?",
        "FILI_N_INF|Filial deve ser informada.",
        "Verif_Server|Verificando registros no servidor.",
        "Turno_N_Cad|Não há turno cadastrado.",
        "TURNO|Turno",
        "MAOOBRA|Mão de Obra",
        "MObra_N_Cad|Não há mão de obra cadastrada.",
        "Nr_Turno_N_Info|Turno deve ser informado.",
        "Turno_NCad|Turno não cadastrado.",
        "CdProd_N_Info|Código da mão de obra deve ser informado.",
        "Produto_NCad|Mão de obra não cadastrada.",
        "Qtd_menor|Quantidade deve ser maior que 0.",
        "Qtd_NInfo|Quantidade deve ser informada.",
        "Turno_Info|Turno deve ser informado.",
        "Mao_Ja_Cad|Mão de obra já cadastrada para o orçamento.",
        "FILI_N_CAD|Filial não cadastrada.",
        "FC|Fechado",
        "EP|Executado pela Produção",
        "EM|Executado por Materiais",
        "ET|Executado Totalmente",
        "Fili_Empt|Não existe orçamento cadastrado para a filial informada.",
        "Original|Original",
        "Extra|Extra",
        "AP|Aprovado",
        "MOBRA_ORIG_ALTER|A mão deobra original foi alterada. Toda a mão de obra original passará a ser extra no "
        "orçamento. Deseja continuar?",
        "CANC_OPER|Deseja cancelar a operação?",
        "FATURAR|Deseja faturar a mão de obra?",
        "CNT_GERADA|Não é possível excluir a mão de obra, pois a conta a pagar já foi gerada para os profissionais. "
        "Operação bloqueada.",
    };
    const std::vector<std::string>& lines = w->msgPadrao->Lines();
    // Has to stop the test when the sizes differ, because the loop uses one index for both lists.
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "line " << i;
    // The base window's own table stays as it is.
    EXPECT_EQ(w->msgMensagensPadroes->Msg("SEM_REGISTROS"), "Não há registros.");
}

}  // namespace
}  // namespace orcev
