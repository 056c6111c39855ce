// Labour rows: every post and delete saved to the server at once, the
// checks before a delete, cancelling, and the rows' derived texts.

#include "Cli_zqt10300/frmmanutencaoobra.h"

#include <exception>

#include "Cli_zqt10300/window_p.h"
#include "data/packet.h"
#include "rtl/editmask.h"

namespace orcev::Cli_zqt10300 {

// The one change that a post or a delete has just put in the labour rows'
// log, as the user made it: kept to be given back when the server does not
// confirm it.
struct TMudanca {
    bool Existe = false;
    TDeltaPacket::TOp Op = TDeltaPacket::TOp::Insert;
    std::vector<std::string> Campos;
    std::vector<Variant> Antes, Depois;  // the row before and after the change

    Variant Valor(const std::vector<Variant>& row, std::string_view campo) const {
        for (size_t i = 0; i < Campos.size(); ++i)
            if (Campos[i] == campo)
                return row[i];
        return {};
    }
};

namespace {

TMudanca MudancaDoLog(const TClientDataSet& ds) {
    TMudanca m;
    std::shared_ptr<const TDeltaPacket> log = ds.DeltaPacket();
    if (!log || log->Changes().size() != 1)
        return m;
    const TDeltaPacket::TChange& c = log->Changes().front();
    m.Existe = true;
    m.Op = c.Op;
    for (const TPacketField& f : log->Fields()) m.Campos.push_back(f.Name);
    m.Antes = c.Old;
    m.Depois = c.New;
    return m;
}

// Moves to the row of the budget with the shift and product of `row`.
bool LocalizaLinha(TClientDataSet& ds, const TMudanca& m, const std::vector<Variant>& row) {
    return !row.empty() && ds.Active() &&
           ds.Locate("NRTURNO;CDPRODUTO", {m.Valor(row, "NRTURNO"), m.Valor(row, "CDPRODUTO")});
}

// The current row holds what the user typed into the changed row.
bool TemOQueFoiDigitado(const TClientDataSet& ds, const TMudanca& m) {
    for (const char* campo : {"NRTURNO", "CDPRODUTO", "QTPRODMOBRA"})
        if (ds.FieldByName(campo)->AsString() != m.Valor(m.Depois, campo).AsString())
            return false;
    return true;
}

}  // namespace

void TfrmManutencaoObra::GravaMaoObra(bool merge) {
    const TMudanca mudanca = merge ? MudancaDoLog(cdsConteudoOrcamento) : TMudanca{};
    TAvi avi(1);
    Variant result;
    std::string semResposta;
    std::exception_ptr falha;
    try {
        result = netManuObra->AppServer().Call("SetMaoObra", {cdsConteudoOrcamento.Delta()});
    } catch (const EServerUnreachable& e) {
        semResposta = e.Message();
        falha = std::current_exception();
    }
    if (semResposta.empty() && result.IsPacket() && result.AsPacket()) {
        if (merge)
            cdsConteudoOrcamento.MergeChangeLog();
        return;
    }
    avi.Hide();
    if (!mudanca.Existe) {
        // The log of a budget-list post: nothing of it is the user's typing.
        cdsConteudoOrcamento.MergeChangeLog();
        try {
            CarregaMaoObra();
        } catch (...) {
        }
        if (falha)
            std::rethrow_exception(falha);
        CheckResultServ(result, true, 0);
        return;
    }
    // The grid never shows as stored what the server has not confirmed.
    // The change leaves the log, the rows are read back from the server, and
    // the user is on the changed row again: a refused or unconfirmed insert
    // or edit is back in insert or edit with what was typed, to be saved
    // again or cancelled; a delete not confirmed shows its row again. A row
    // that the server turns out to hold as typed is shown as stored.
    const bool guardada = RetomaMudanca(mudanca);
    if (!semResposta.empty()) {
        if (guardada)
            return;
        throw Exception((mudanca.Op == TDeltaPacket::TOp::Delete
                             ? "O servidor não confirmou a exclusão: a linha continua na grade; "
                               "exclua de novo quando o servidor responder.\n\n"
                             : "O servidor não confirmou a gravação: a linha continua pendente "
                               "na grade; grave de novo ou cancele.\n\n") +
                        semResposta);
    }
    CheckResultServ(result, true, 0);
}

bool TfrmManutencaoObra::RetomaMudanca(const TMudanca& m) {
    TClientDataSet& r = cdsConteudoOrcamento;
    // The rows move several times here; their locks are asked once, at the
    // end.
    boRetomando = true;
    struct TFim {
        bool& flag;
        ~TFim() { flag = false; }
    } fim{boRetomando};
    r.CancelUpdates();
    bool lida = false;
    try {
        Variant data = netManuObra->AppServer().Call(
            "GetConteudoOrcamento",
            {medCdFilial->Text(), RowText(cdsDadosOrcamento, "NRORCAEVENTO"),
             RowText(cdsDadosOrcamento, "NRSEQORCAEVE")});
        if (data.IsPacket() && data.AsPacket()) {
            r.SetData(data);
            lida = true;
        }
    } catch (const std::exception&) {
        // Unreachable, or an answer that does not load (which leaves the
        // rows untouched): the rows stay as they were last stored and the
        // change waits.
    }
    bool guardada = false;
    if (m.Op == TDeltaPacket::TOp::Delete) {
        guardada = !LocalizaLinha(r, m, m.Antes) && lida;
    } else if (lida && LocalizaLinha(r, m, m.Depois) && TemOQueFoiDigitado(r, m)) {
        guardada = true;
    } else {
        if (m.Op == TDeltaPacket::TOp::Update && LocalizaLinha(r, m, m.Antes))
            r.Edit();
        else
            r.Append();
        for (size_t i = 0; i < m.Campos.size(); ++i)
            if (TField* f = r.FindField(m.Campos[i]))
                f->SetAsVariant(m.Depois[i]);
    }
    boRetomando = false;
    if (lida && r.State() == TDataSetState::dsBrowse) {
        // A lock query that fails leaves the locks as they were; what the
        // user is told is the save's failure.
        try {
            cdsConteudoOrcamentoAfterScroll(&r);
        } catch (const std::exception&) {
        }
    }
    dbgMaoObraColEnter(dbgMaoObra);
    HabilitaBotao();
    return guardada;
}

void TfrmManutencaoObra::CarregaMaoObra() {
    Variant data;
    CheckResultServ(netManuObra->AppServer().Call(
                        "GetConteudoOrcamento",
                        {medCdFilial->Text(), RowText(cdsDadosOrcamento, "NRORCAEVENTO"),
                         RowText(cdsDadosOrcamento, "NRSEQORCAEVE")}),
                    true, 0, data);
    cdsConteudoOrcamento.SetData(data);
}

void TfrmManutencaoObra::PostaPendente() {
    if (Editing(cdsConteudoOrcamento.State()))
        cdsConteudoOrcamento.CheckBrowseMode();
}

// A post or a delete holds exactly its own change: the one before was saved
// and merged (or refused and dropped).
void TfrmManutencaoObra::cdsConteudoOrcamentoAfterPost(TDataSet*) {
    if (cdsConteudoOrcamento.ChangeCount() > 0)
        GravaMaoObra(true);
}

void TfrmManutencaoObra::cdsConteudoOrcamentoAfterDelete(TDataSet*) {
    if (cdsConteudoOrcamento.ChangeCount() > 0)
        GravaMaoObra(true);
}

// The labour rows' log goes whatever it holds, and stays unmerged.
void TfrmManutencaoObra::cdsDadosOrcamentoAfterPost(TDataSet*) {
    GravaMaoObra(false);
}

void TfrmManutencaoObra::sbtExcluirClick(TObject* Sender) {
    try {
        const TDataSet& r = cdsConteudoOrcamento;
        const std::string answer =
            netManuObra->AppServer()
                .Call("VerifCntGerada",
                      {RowText(r, "CDFILIAL"), RowText(r, "NRORCAEVENTO"),
                       RowText(r, "NRSEQORCAEVE"), RowText(r, "CDPRODUTO"), RowText(r, "NRTURNO")})
                .AsString();
        stHabAlteracao = answer == "OK" ? std::string() : answer;
        if (answer != "OK")
            MensErro(msgPadrao->Msg("CNT_GERADA"), true);
        // Labour allocated to professionals: whether to this row's shift,
        // and to whom, is asked before the question, which the server
        // would otherwise answer with its refusal.
        if (!EmptyString(stAlocado)) {
            const std::string who =
                netManuObra->AppServer()
                    .Call("VerifAlocMObra", {RowText(r, "CDFILIAL"), RowText(r, "NRORCAEVENTO"),
                                             RowText(r, "NRSEQORCAEVE"), RowText(r, "CDPRODUTO"),
                                             RowText(r, "NRTURNO")})
                    .AsString();
            if (!who.empty())
                MensErro("Não é possível excluir a mão de obra, pois ela está alocada a " + who +
                             ". Operação bloqueada.",
                         true);
        }
        TfrmPadraoGrid::sbtExcluirClick(Sender);
        HabilitaBotao();
    } catch (...) {
        DeactiveShowAvi();
        throw;
    }
}

std::string TfrmManutencaoObra::DescricaoRegistro() const {
    if (dtsPadrao->DataSet() != &cdsConteudoOrcamento || !cdsConteudoOrcamento.Active() ||
        cdsConteudoOrcamento.IsEmpty())
        return {};
    const TDataSet& r = cdsConteudoOrcamento;
    return "Turno " + r.FieldByName("NRTURNO")->AsString() + " (" +
           r.FieldByName("DSTURNO")->AsString() + "): " + dbtNome->Caption();
}

// Every delete is the delete command, with its check of the payables and
// its one question: the grids' own Ctrl+Delete and the navigator's delete
// run it when it is enabled, and delete nothing of their own.
void TfrmManutencaoObra::dbgPadraoKeyDown(TObject*, uint16_t& Key, TShiftState Shift) {
    if (Key == VK_DELETE && (Shift & ssCtrl)) {
        Key = 0;
        if (sbtExcluir->Enabled())
            sbtExcluirClick(sbtExcluir);
    }
}

void TfrmManutencaoObra::dbgMaoObraKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift) {
    dbgPadraoKeyDown(Sender, Key, Shift);
}

void TfrmManutencaoObra::dbnPadraoBeforeAction(TObject*, TNavigateBtn Button) {
    if (Button != TNavigateBtn::nbDelete)
        return;
    if (sbtExcluir->Enabled())
        sbtExcluirClick(sbtExcluir);
    throw EAbort();
}

void TfrmManutencaoObra::sbtIncluirClick(TObject* Sender) {
    TfrmPadraoGrid::sbtIncluirClick(Sender);
    dbgMaoObra->SetFocus();
    // The new row starts in the shift, the first column the user fills.
    if (Editing(dtsConteudoOrcamento.State()))
        dbgMaoObra->SetSelectedIndex(IndiceCol(dbgMaoObra, "NRTURNO"));
    dbgMaoObraColEnter(dbgMaoObra);
}

void TfrmManutencaoObra::sbtCancelarClick(TObject*) {
    auto confirma = [&] {
        return msgPadrao->ShowMsg("CANC_OPER", TMsgDlgType::mtConfirmation, mbYesNo, 0) == mrYes;
    };
    if (Editing(dtsDadosOrcamento.State()) && confirma())
        cdsDadosOrcamento.Cancel();
    if (Editing(dtsConteudoOrcamento.State()) && confirma())
        cdsConteudoOrcamento.Cancel();
}

void TfrmManutencaoObra::cdsConteudoOrcamentoAfterCancel(TDataSet*) {
    HabilitaBotao();
    CarregaMaoObra();
}

void TfrmManutencaoObra::dtsConteudoOrcamentoStateChange(TDataSource*) {
    // A row that came with the budget is never edited: the edit ends at
    // once, and the cancel reloads the rows (its own state change runs in
    // between; what follows sees the state as it is now).
    if (dtsConteudoOrcamento.State() == TDataSetState::dsEdit &&
        RowText(cdsConteudoOrcamento, "IDMOBRAEXTRA") == "N")
        cdsConteudoOrcamento.Cancel();
    HabilitaBotao();
    const TDataSetState state = dtsConteudoOrcamento.State();
    if (state == TDataSetState::dsInsert)
        cdsConteudoOrcamento.FieldByName("IDMOBRAEXTRA")->SetAsString("S");
    if (Editing(state))
        SetChildEnabled(panFiltro, false);
    else if (!ModuFili())
        SetChildEnabled(panFiltro, true);
}

void TfrmManutencaoObra::cdsConteudoOrcamentoCalcFields(TDataSet*) {
    const TDataSet& r = cdsConteudoOrcamento;
    const std::string code = r.FieldByName("CDARVPROD")->AsString();
    const std::string name = r.FieldByName("NMPRODUTO")->AsString();
    // A row with neither (one just inserted) has no caption yet.
    if (code.empty() && name.empty())
        return;
    r.FieldByName("CDNMORCAMOBRA")
        ->SetAsString((code.empty() ? code : FormatMaskText(DBPict(0), code)) + " - " + name);
}

void TfrmManutencaoObra::cdsConteudoOrcamentoIDMOBRAEXTRAGetText(TField* Sender, std::string& Text,
                                                                 bool) {
    const std::string mark = Sender->AsString();
    if (mark == "N")
        Text = msgPadrao->Msg("Original");
    else if (mark == "S")
        Text = msgPadrao->Msg("Extra");
    else
        Text.clear();
}

}  // namespace orcev::Cli_zqt10300
