// Labour rows: the pickers, the key filter and the validation of a row.

#include "Cli_zqt10300/frmmanutencaoobra.h"

#include <algorithm>

#include "Cli_zqt10300/window_p.h"
#include "rtl/formats.h"
#include "rtl/utf8.h"

namespace orcev::Cli_zqt10300 {

namespace {

// Fills a working list with the packet of a server answer; a failed answer
// is reported and abandons the action.
void Carrega(TClientDataSet& ds, const Variant& result) {
    Variant data;
    CheckResultServ(result, true, 0, data);
    ds.SetData(data);
}

// A value as a quoted text of the filter language: a quote inside is
// written twice, so the value can only ever be compared with.
std::string Quoted(const std::string& value) {
    // For example 7'B becomes '7''B' and an empty value becomes '', so the filter built in
    // Vd_MaoObra stays well formed either way.
    std::string s = "'";
    for (char c : value) {
        if (c == '\'')
            s += '\'';
        s += c;
    }
    return s + "'";
}

}  // namespace

void TfrmManutencaoObra::dbgMaoObraEditButtonClick(TObject*) {
    TDataSet& r = cdsConteudoOrcamento;
    TField* selected = dbgMaoObra->SelectedField();
    if (!selected || RowText(r, "IDMOBRAEXTRA") != "S")
        return;
    // A pick writes into the row; a row being browsed goes into edit first.
    auto editaLinha = [&] {
        if (dtsConteudoOrcamento.State() == TDataSetState::dsBrowse)
            r.Edit();
    };
    if (SameText(selected->FieldName(), "NRTURNO")) {
        {
            TAvi avi(6, msgPadrao->Msg("Verif_Server"));
            Carrega(cdsPesqTurno, netManuObra->AppServer().Call("GetPesqTurno", {}));
        }
        if (!Pesquisar(&dtsPesqTurno, msgPadrao->Msg("TURNO") + "|" + msgPadrao->Msg("Turno_N_Cad"),
                       false, true))
            return;
        editaLinha();
        r.FieldByName("NRTURNO")->SetAsString(cdsPesqTurno.FieldByName("NRTURNO")->AsString());
        r.FieldByName("DSTURNO")->SetAsString(cdsPesqTurno.FieldByName("DSTURNO")->AsString());
    } else if (SameText(selected->FieldName(), "CDARVPROD")) {
        // Labour is priced and picked by shift: without one the list would
        // hold labour of every shift, and the pick would then be refused.
        if (EmptyString(r.FieldByName("NRTURNO")->AsString())) {
            r.FieldByName("NRTURNO")->FocusControl();
            MensErro(msgPadrao->Msg("Nr_Turno_N_Info"), true);
        }
        {
            TAvi avi(6, msgPadrao->Msg("Verif_Server"));
            Carrega(cdsPesqMaoObra, netManuObra->AppServer().Call(
                                        "GetPesqMaoObra",
                                        {r.FieldByName("NRTURNO")->AsString(),
                                         cdsDadosOrcamento.FieldByName("NRORCAEVENTO")->AsString(),
                                         cdsDadosOrcamento.FieldByName("NRSEQORCAEVE")->AsString(),
                                         medCdFilial->Text()}));
        }
        if (!Pesquisar(&dtsPesqMaoObra,
                       msgPadrao->Msg("MAOOBRA") + "|" + msgPadrao->Msg("MObra_N_Cad"), false,
                       true))
            return;
        editaLinha();
        const TDataSet& p = cdsPesqMaoObra;
        r.FieldByName("CDARVPROD")->SetAsString(p.FieldByName("CDARVPROD")->AsString());
        r.FieldByName("NMPRODUTO")->SetAsString(p.FieldByName("NMPRODUTO")->AsString());
        r.FieldByName("VRCOBRMOBRA")->SetAsVariant(p.FieldByName("VRITEPREBASE")->AsVariant());
        r.FieldByName("VRPAGOMOBRA")->SetAsVariant(p.FieldByName("VRPAGOMAOOBRA")->AsVariant());
        r.FieldByName("CDGRTOTAPROD")->SetAsString(p.FieldByName("CDGRTOTAPROD")->AsString());
        // The prices that stay are those the validation fetches again.
        Vd_MaoObra(true);
    }
}

// Checks the cell being left with Required false, so the user may leave it empty and come back
// later; the same checks run with true before the post. Columns other than these three have no
// check on leaving.
void TfrmManutencaoObra::dbgMaoObraColExit(TObject*) {
    TDataSet* ds = dtsPadrao->DataSet();
    TField* left = dbgMaoObra->SelectedField();
    if (!ds || !Editing(ds->State()) || !left)
        return;
    if (SameText(left->FieldName(), "NRTURNO"))
        Vd_Turno(false);
    else if (SameText(left->FieldName(), "CDARVPROD"))
        Vd_MaoObra(false);
    else if (SameText(left->FieldName(), "QTPRODMOBRA"))
        Vd_Quantidade(false);
}

// Looks the shift up with qryTurno and writes the stored code and its description back, so DSTURNO
// follows a code typed by hand. An empty code passes unless Required is set.
void TfrmManutencaoObra::Vd_Turno(bool Required) {
    TField* turno = cdsConteudoOrcamento.FieldByName("NRTURNO");
    try {
        if (EmptyString(turno->AsString())) {
            if (Required)
                MensErro(msgPadrao->Msg("Nr_Turno_N_Info"), true);
            return;
        }
        // Closed first, so that Open runs again with the new parameter instead of keeping the rows
        // of the previous shift.
        qryTurno.Close();
        qryTurno.ParamByName("P_NRTURNO")->SetAsString(turno->AsString());
        qryTurno.Open();
        if (qryTurno.IsEmpty())
            MensErro(msgPadrao->Msg("Turno_NCad"), true);
        TControlsOff quiet(cdsConteudoOrcamento);
        turno->SetAsString(qryTurno.FieldByName("NRTURNO")->AsString());
        cdsConteudoOrcamento.FieldByName("DSTURNO")->SetAsString(
            qryTurno.FieldByName("DSTURNO")->AsString());
    } catch (...) {
        // Whatever failed, the cursor returns to the shift and the exception travels on, which
        // also stops a post that called this check.
        turno->FocusControl();
        throw;
    }
}

// Resolves the labour code on the server, fetches the budget's rows and the prices for it,
// refreshes the row and then looks for a duplicate. The picker, the column exit and the post all
// come through here, so the row ends with the server's values whichever way the code was entered.
void TfrmManutencaoObra::Vd_MaoObra(bool Required) {
    TDataSet& r = cdsConteudoOrcamento;
    if (!Editing(dtsConteudoOrcamento.State()))
        return;
    TField* arv = r.FieldByName("CDARVPROD");
    try {
        if (EmptyString(arv->AsString())) {
            if (Required)
                MensErro(msgPadrao->Msg("CdProd_N_Info"), true);
            return;
        }
        {
            TAvi avi(6, msgPadrao->Msg("Verif_Server"));
            const TAppServer& srv = netManuObra->AppServer();
            const std::string turno = r.FieldByName("NRTURNO")->AsString();
            const std::string orcamento = cdsDadosOrcamento.FieldByName("NRORCAEVENTO")->AsString();
            const std::string sequencia = cdsDadosOrcamento.FieldByName("NRSEQORCAEVE")->AsString();
            Carrega(cdsProduto, srv.Call("GetProduto", {arv->AsString(), turno}));
            // The code as the server found it; empty when it found none.
            const std::string produto =
                cdsProduto.IsEmpty() ? "" : cdsProduto.FieldByName("CDARVPROD")->AsString();
            // The budget's rows of that code and its prices are independent
            // reads of the code found: asked together, in one wait, and
            // loaded (each through the result check) in this order.
            const std::vector<Variant> found = srv.CallTogether({
                {"GetVdMaoObra", {medCdFilial->Text(), produto, orcamento, sequencia}},
                {"GetPreMObra",
                 {produto, cdsDadosOrcamento.FieldByName("CDPREBAMOBRA")->AsString(), turno,
                  orcamento, sequencia, medCdFilial->Text()}},
            });
            Carrega(cdsVd_MaoObra, found[0]);
            Carrega(cdsPreMObra, found[1]);
        }
        // A code the server does not find has no stop of its own: the prices are then asked for
        // with an empty produto, and an empty price list is what reports the labour as not
        // registered.
        if (cdsPreMObra.IsEmpty())
            MensErro(msgPadrao->Msg("Produto_NCad"), true);

        auto copia = [&](const char* field, const TDataSet& from, const char* source) {
            r.FieldByName(field)->SetAsVariant(from.FieldByName(source)->AsVariant());
        };
        // The shift is not among the values sent to GetVdMaoObra, so rows found here mean no more
        // than that the code is in the budget; the pair with the shift is tested further down.
        const bool held = !cdsVd_MaoObra.IsEmpty();
        {
            TControlsOff quiet(r);
            if (!held) {
                copia("CDARVPROD", cdsProduto, "CDARVPROD");
                copia("NMPRODUTO", cdsProduto, "NMPRODUTO");
                copia("CDPRODUTO", cdsProduto, "CDPRODUTO");
                copia("VRCOBRMOBRA", cdsPreMObra, "VRITEPREBASE");
                copia("VRPAGOMOBRA", cdsPreMObra, "VRPAGOMAOOBRA");
                copia("CDGRTOTAPROD", cdsProduto, "CDGRTOTAPROD");
            } else {
                copia("VRCOBRMOBRA", cdsPreMObra, "VRITEPREBASE");
                copia("VRPAGOMOBRA", cdsPreMObra, "VRPAGOMAOOBRA");
                copia("CDGRTOTAPROD", cdsProduto, "CDGRTOTAPROD");
                copia("CDPRODUTO", cdsProduto, "CDPRODUTO");
                copia("NMPRODUTO", cdsProduto, "NMPRODUTO");
                copia("CDARVPROD", cdsProduto, "CDARVPROD");
            }
        }
        if (!held)
            return;

        // Is the pair held by a stored row of the budget?
        const std::string turno = r.FieldByName("NRTURNO")->AsString();
        // The filter is off while its text changes. With shift 01 and code 10.5 the conditions
        // read NRTURNO = '01' AND CDARVPROD = '10.5'.
        cdsVd_MaoObra.SetFiltered(false);
        cdsVd_MaoObra.SetFilter(" NRTURNO   = " + Quoted(turno) +
                                " AND CDARVPROD = " + Quoted(arv->AsString()));
        cdsVd_MaoObra.SetFiltered(true);
        if (cdsVd_MaoObra.Locate("NRTURNO;CDARVPROD", {Variant(turno), Variant(arv->AsString())},
                                 loCaseInsensitive)) {
            // A null old value counts as an empty text. Changing 10.1 to 10.2 in a row under edit
            // is refused when the budget already holds 10.2 in that shift.
            const Variant old = arv->OldValue();
            const bool codeChanged =
                (old.IsNull() ? std::string() : old.AsString()) != arv->AsString();
            if (codeChanged && r.State() == TDataSetState::dsEdit) {
                arv->FocusControl();
                MensErro(msgPadrao->Msg("Mao_Ja_Cad"), true);
            } else if (r.State() == TDataSetState::dsInsert) {
                MensErro(msgPadrao->Msg("Mao_Ja_Cad"), true);
            }
            // An edited row that kept its code is the stored row itself.
        }
        cdsVd_MaoObra.SetFiltered(false);
    } catch (...) {
        cdsVd_MaoObra.SetFiltered(false);
        arv->FocusControl();
        throw;
    }
}

void TfrmManutencaoObra::Vd_Quantidade(bool Required) {
    TField* qtd = cdsConteudoOrcamento.FieldByName("QTPRODMOBRA");
    // Emptiness is read from the text because an empty field reads as 0 through AsFloat, and would
    // then be reported as too small even when it is not required.
    if (EmptyString(qtd->Text())) {
        if (Required) {
            qtd->FocusControl();
            MensErro(msgPadrao->Msg("Qtd_NInfo"), true);
        }
        return;
    }
    // The negated test turns away a value that is not a number as well as 0 and negatives; 0.01
    // passes.
    if (!(qtd->AsFloat() > 0)) {
        qtd->FocusControl();
        MensErro(msgPadrao->Msg("Qtd_menor"), true);
    }
}

// The last gate before a row is stored. The shift comes first because the labour check sends it to
// the server, and an exception from any of the three checks prevents the post. After them the
// branch and budget keys are stamped on the row.
void TfrmManutencaoObra::cdsConteudoOrcamentoBeforePost(TDataSet*) {
    Vd_Turno(true);
    Vd_MaoObra(true);
    Vd_Quantidade(true);
    TDataSet& r = cdsConteudoOrcamento;
    TControlsOff quiet(r);
    r.FieldByName("CDFILIAL")->SetAsString(medCdFilial->Text());
    r.FieldByName("NRORCAEVENTO")
        ->SetAsString(cdsDadosOrcamento.FieldByName("NRORCAEVENTO")->AsString());
    r.FieldByName("NRSEQORCAEVE")
        ->SetAsString(cdsDadosOrcamento.FieldByName("NRSEQORCAEVE")->AsString());
    // Relies on the Vd_MaoObra call above having just loaded cdsProduto with this row's code.
    if (r.State() == TDataSetState::dsInsert)
        r.FieldByName("CDPRODUTO")->SetAsString(cdsProduto.FieldByName("CDPRODUTO")->AsString());
}

void TfrmManutencaoObra::dbgMaoObraKeyPress(TObject*, char32_t& Key) {
    const TDataSet& r = cdsConteudoOrcamento;
    TField* selected = dbgMaoObra->SelectedField();
    const bool quantidade = selected && SameText(selected->FieldName(), "QTPRODMOBRA");
    // A row the grid does not let change says why, instead of taking the
    // key without a word.
    if (Key >= 32 && !Editing(r.State()) && !dbgMaoObra->HasOption(dgEditing)) {
        const std::string why =
            MotivoBloqueio(RowText(r, "IDMOBRAEXTRA"), stHabAlteracao, stAlocado);
        if (!why.empty()) {
            Key = 0;
            Application->MessageBox(why + ".", Application->Title(), TMsgDlgType::mtInformation,
                                    mbOK);
            return;
        }
    }
    if (RowText(r, "IDMOBRAEXTRA").empty() && !stHabAlteracao.empty()) {
        Key = 0;
        return;
    }
    if (!quantidade && !stAlocado.empty()) {
        Key = 0;
        return;
    }
    if (quantidade)
        Vd_Virgula(dbgMaoObra, "QTPRODMOBRA", Key);
    TDataSet* padrao = dtsPadrao->DataSet();
    if (padrao && padrao->Active() && (Key == U'e' || Key == U'E'))
        Key = 0;
    if (Key == U'+' || Key == U'-')
        Key = 0;
}

namespace {

// The cell's text that stays beside a typed character: the editor's
// selection gives way to it, and a key typed over a value opens the editor
// empty.
std::string TextBesideKey(const TDBGrid* grid, const std::string& text) {
    if (!grid->EditorMode())
        return {};
    std::u32string s = Utf8ToUtf32(text);
    const size_t start = std::min(grid->EditSelStart(), s.size());
    s.erase(start, std::min(grid->EditSelLength(), s.size() - start));
    return Utf32ToUtf8(s);
}

}  // namespace

void TfrmManutencaoObra::Vd_Virgula(TDBGrid* Grid, const std::string& FieldName, char32_t& Key) {
    TField* selected = Grid->SelectedField();
    const bool here = selected && SameText(selected->FieldName(), FieldName);
    // The point, of the main keyboard or of the keypad, is the decimal comma
    // in a number typed here.
    if (here && Key == U'.')
        Key = U',';
    if (here && Key == U',') {
        const std::string text = TextBesideKey(Grid, GridText(Grid, FieldName, false));
        if (text.empty()) {
            Key = 0;
            return;
        }
        if (std::count(text.begin(), text.end(), ',') > 0)
            Key = 0;
    }
    // The digit counts as typed at the end, wherever the caret stands; a
    // text that is no number stops the key with the conversion's error.
    if (Key >= U'0' && Key <= U'9' &&
        StrToFloat(GridText(Grid, FieldName, true) + static_cast<char>(Key)) > 999999999)
        Key = 0;
}

}  // namespace orcev::Cli_zqt10300
