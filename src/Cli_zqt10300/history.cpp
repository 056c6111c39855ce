// The history dialog of the current budget's labour rows.

#include "Cli_zqt10300/frmhistmaoobra.h"

#include <algorithm>

#include "Cli_zqt10300/frmmanutencaoobra.h"
#include "Cli_zqt10300/window_p.h"

namespace orcev::Cli_zqt10300 {

namespace {

// Builds and opens the read-only dialog that lists the changes made to one budget's labour rows.
// The menu handler takes the key of the current budget, asks the server for its history and hands
// the answer to the dialog's constructor. The constructor declares the fields, hooks the text
// functions to them, loads the rows and only then sizes and fills the window, because the caption
// and the empty notice depend on the row count. The column table drives the field labels, the grid
// columns and the window width together, so a column is added or resized there.
struct THistColumn {
    const char* Field;
    const char* Title;
    int Width;
};

// The grid's columns, in order.
constexpr THistColumn kColumns[] = {
    {"DTHISTMOBRA", "Data e hora", 126}, {"NMUSUARIO", "Usuário", 150},
    {"IDOPERACAO", "Alteração", 190},    {"NRTURNO", "Turno", 40},
    {"CDARVPROD", "Mão de obra", 84},    {"NMPRODUTO", "Descrição da Mão de Obra", 170},
    {"QTANTERIOR", "Antes", 64},         {"QTNOVA", "Depois", 64},
};

}  // namespace

std::string HistChangeText(const std::string& op, const std::string& turnoAnt,
                           const std::string& labourAnt) {
    if (op == "I")
        return "Inclusão";
    if (op == "E")
        return "Exclusão";
    // A code other than the three known ones is shown as it came, so the row still appears with
    // something to read.
    if (op != "A")
        return op;
    if (turnoAnt.empty() && labourAnt.empty())
        return "Alteração";
    // An empty code skips the picture and stays empty. With shift "01" and a labour code, the text
    // reads "Alteração (era turno 01, " followed by the formatted code and a closing bracket.
    std::string code = labourAnt.empty() ? labourAnt : FormatMaskText(DBPict(0), labourAnt);
    return "Alteração (era turno " + turnoAnt + ", " + code + ")";
}

// An empty login wins over the flag: it gives "(não informado)" whether verified or not. Login
// "ANA" gives "ANA" when verified and "ANA (não verificado)" otherwise.
std::string HistUserText(const std::string& login, bool verified) {
    if (login.empty())
        return "(não informado)";
    return verified ? login : login + " (não verificado)";
}

TfrmHistMaoObra::TfrmHistMaoObra(const Variant& history, const std::string& budget)
    : TForm(nullptr) {
    SetName("frmHistMaoObra");
    SetCaption("Histórico da Mão de Obra");
    SetBorderStyle(TFormBorderStyle::bsDialog);
    SetPosition(TPosition::poScreenCenter);

    cdsHistMaoObra.Name = "cdsHistMaoObra";
    cdsHistMaoObra.AddField<TDateTimeField>("DTHISTMOBRA")->SetDisplayFormat("dd/mm/yyyy hh:nn:ss");
    cdsHistMaoObra.AddField<TStringField>("NMUSUARIO", 64);
    cdsHistMaoObra.AddField<TStringField>("IDUSUVERIF", 1)->SetVisible(false);
    cdsHistMaoObra.AddField<TStringField>("IDOPERACAO", 1);
    cdsHistMaoObra.AddField<TStringField>("NRTURNO", 2);
    cdsHistMaoObra.AddField<TStringField>("CDPRODUTO", 10)->SetVisible(false);
    cdsHistMaoObra.AddField<TStringField>("CDARVPROD", 20)->SetEditMask(DBPict(0));
    cdsHistMaoObra.AddField<TStringField>("NMPRODUTO", 50);
    cdsHistMaoObra.AddField<TStringField>("NRTURNOANT", 2)->SetVisible(false);
    cdsHistMaoObra.AddField<TStringField>("CDARVPRODANT", 20)->SetVisible(false);
    for (const char* q : {"QTANTERIOR", "QTNOVA"})
        cdsHistMaoObra.AddField<TFloatField>(q)->SetDisplayFormat("#,##0.00");
    for (const THistColumn& c : kColumns)
        cdsHistMaoObra.FieldByName(c.Field)->SetDisplayLabel(c.Title);
    // The handler changes only the displayed text and reads IDUSUVERIF from the same row, which is
    // why that field exists although it is hidden. A flag other than "S" counts as not verified.
    cdsHistMaoObra.FieldByName("NMUSUARIO")->OnGetText = [this](TField* f, std::string& t, bool) {
        t = HistUserText(f->AsString(),
                         cdsHistMaoObra.FieldByName("IDUSUVERIF")->AsString() == "S");
    };
    cdsHistMaoObra.FieldByName("IDOPERACAO")->OnGetText = [this](TField* f, std::string& t, bool) {
        t = HistChangeText(f->AsString(), cdsHistMaoObra.FieldByName("NRTURNOANT")->AsString(),
                           cdsHistMaoObra.FieldByName("CDARVPRODANT")->AsString());
    };
    cdsHistMaoObra.SetData(history);
    dtsHistMaoObra.SetDataSet(&cdsHistMaoObra);
    dtsHistMaoObra.AutoEdit = false;

    // Each column takes its width plus one pixel for the grid line. The present table gives 888 +
    // 8 + 16 = 912, so the minimum of 400 matters only if columns are removed.
    int width = 16;
    for (const THistColumn& c : kColumns) width += c.Width + 1;
    width = std::max(width, 400);
    SetClientWidth(width);
    SetClientHeight(420);

    lblOrcamento = NewControl<TLabel>(this, this, "lblOrcamento");
    // Must be read after SetData; the count picks singular or plural and decides whether the empty
    // notice shows. The rows keep the order received, on which the caption's "most recent first"
    // wording rests.
    const int lines = cdsHistMaoObra.RecordCount();
    lblOrcamento->SetCaption("Orçamento " + budget + ": " + std::to_string(lines) +
                             (lines == 1 ? " alteração" : " alterações") +
                             ", da mais recente à mais antiga.");
    lblOrcamento->SetBounds(8, 10, width - 16, 13);

    dbgHistorico = NewControl<TDBGrid>(this, this, "dbgHistorico");
    dbgHistorico->SetBounds(8, 30, width - 16, 420 - 30 - 44);
    dbgHistorico->SetTabStop(true);
    dbgHistorico->SetReadOnly(true);
    dbgHistorico->SetOptions(dgTitles | dgColLines | dgRowLines | dgRowSelect |
                             dgAlwaysShowSelection | dgColumnResize);
    dbgHistorico->SetDataSource(&dtsHistMaoObra);
    for (const THistColumn& c : kColumns) {
        TColumn* col = dbgHistorico->AddColumn(c.Field);
        col->SetTitle(c.Title);
        col->SetWidth(c.Width);
    }

    lblVazio = NewControl<TLabel>(this, this, "lblVazio");
    lblVazio->SetCaption("Nenhuma alteração registrada para este orçamento.");
    lblVazio->SetBounds(8, 420 - 34, width - 100, 13);
    lblVazio->SetVisible(lines == 0);

    btnFechar = NewControl<TButton>(this, this, "btnFechar");
    btnFechar->SetCaption("Fechar");
    btnFechar->SetBounds(width - 83, 420 - 33, 75, 25);
    btnFechar->SetDefault(true);
    btnFechar->SetCancel(true);
    btnFechar->SetModalResult(mrCancel);
    // Escape and Enter close it from the list as from the button.
    dbgHistorico->OnKeyDown = [this](TObject*, uint16_t& key, TShiftState shift) {
        // Only the bare keys close the dialog; with Shift, Ctrl or Alt held they pass on. Zeroing
        // the key marks it as handled.
        if ((key == VK_ESCAPE || key == VK_RETURN) && shift == ssNone) {
            key = 0;
            SetModalResult(mrCancel);
        }
    };
    SetActiveControl(dbgHistorico);
}

TfrmHistMaoObra::~TfrmHistMaoObra() {
    BeginDestroy();
}

void TfrmManutencaoObra::mnuHistoricoClick(TObject*) {
    if (!cdsDadosOrcamento.Active() || cdsDadosOrcamento.IsEmpty())
        return;
    const std::string nr = RowText(cdsDadosOrcamento, "NRORCAEVENTO");
    const std::string seq = RowText(cdsDadosOrcamento, "NRSEQORCAEVE");
    Variant history;
    {
        // The local notice is destroyed at the end of this block, also when the call throws, so it
        // is gone before the modal dialog opens.
        TAvi avi(6, msgPadrao->Msg("Verif_Server"));
        history = CheckResultServ(
            netManuObra->AppServer().Call("GetHistMaoObra", {medCdFilial->Text(), nr, seq}), true,
            0);
    }
    std::unique_ptr<TfrmHistMaoObra> dialog(
        Application->CreateForm<TfrmHistMaoObra>(history, nr + "/" + seq));
    dialog->ShowModal();
}

}  // namespace orcev::Cli_zqt10300
