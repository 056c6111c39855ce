#pragma once

// The labour maintenance window (screen ZQT10300): the branch panel, the
// budget list of the branch in the upper grid and the labour rows of the
// current budget in the lower grid, saved to the application server as
// they are posted. One window per process (CriaManuObra); closing it
// discards it.

#include <cstdint>
#include <string>
#include <vector>

#include "contracts/framework.h"
#include "contracts/remote.h"

namespace orcev::Cli_zqt10300 {

struct TMudanca;

class TfrmManutencaoObra : public TfrmPadraoGrid {
public:
    explicit TfrmManutencaoObra(TComponent* owner);
    ~TfrmManutencaoObra() override;

    // ---- Controls (the form owns them) ---------------------------------------
    TSpeedButton* sbtFiltrar;

    TPanel* panFiltro;
    TLabel* lblFilial;
    TMaskEdit* medCdFilial;
    TBtnPesquisa* btnFilial;
    TEdit* edtNmFilial;

    TPanel* panDbgPadrao;
    TScrollBox* scbFolhaDados;
    TSplitter* Splitter1;
    TDBGrid* dbgMaoObra;

    // Beside the navigator: why the current labour row cannot be changed
    // or deleted; empty for a free row and away from the lower grid.
    TLabel* lblMotivo;

    TMenuItem* N1;
    TMenuItem* mnuFiltrar;
    TMenuItem* mnuHistorico;  // the current budget's history (Ctrl+H)
    TMenuItem* N2;
    TMenuItem* mnuExportar;
    TMenuItem* mnuImprimirPlano;

    TNetConnection* netManuObra;

    // ---- Data (members, destroyed with the window) -----------------------------
    TADOIBQuery qryFilial;
    TADOIBQuery qryVdFilial;
    TADOIBQuery qryTurno;

    TClientDataSet cdsDadosOrcamento;
    TClientDataSet cdsConteudoOrcamento;
    TClientDataSet cdsPesqTurno;
    TClientDataSet cdsPesqMaoObra;
    TClientDataSet cdsProduto;
    TClientDataSet cdsVd_MaoObra;
    TClientDataSet cdsPreMObra;

    TDataSource dtsFilial;
    TDataSource dtsDadosOrcamento;
    TDataSource dtsConteudoOrcamento;
    TDataSource dtsPesqTurno;
    TDataSource dtsPesqMaoObra;

    // ---- Life -----------------------------------------------------------------------
    void FormCreate(TObject* Sender) override;
    void FormClose(TObject* Sender, TCloseAction& Action) override;
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void FormActivate(TObject* Sender);
    void netManuObraBeforeConnect(TObject* Sender);
    void netManuObraReconnect(TObject* Sender);

    // ---- Branch and budget list -----------------------------------------------------
    void panFiltroEnter(TObject* Sender);
    void panFiltroExit(TObject* Sender);
    void medCdFilialChange(TObject* Sender);
    void btnFilialBeforePesq(TObject* Sender, bool& Continue);
    void btnFilialAfterPesq(TObject* Sender);
    void sbtFiltrarClick(TObject* Sender);
    void mnuFiltrarClick(TObject* Sender);
    void sbtVerificarClick(TObject* Sender) override;
    void dbgPadraoEnter(TObject* Sender);
    void dtsDadosOrcamentoStateChange(TDataSource* Sender);
    void cdsDadosOrcamentoBeforeScroll(TDataSet* DataSet);
    void cdsDadosOrcamentoAfterScroll(TDataSet* DataSet);
    void cdsDadosOrcamentoCalcFields(TDataSet* DataSet);
    void cdsDadosOrcamentoIDSITUORCEVEGetText(TField* Sender, std::string& Text, bool DisplayText);
    void Vd_Filial();
    void Vd_Orcamento();

    // ---- Labour rows: entry and validation --------------------------------------
    void dbgMaoObraColExit(TObject* Sender);
    void dbgMaoObraEditButtonClick(TObject* Sender);
    void dbgMaoObraKeyPress(TObject* Sender, char32_t& Key);
    void cdsConteudoOrcamentoBeforePost(TDataSet* DataSet);
    void Vd_Turno(bool Required);
    void Vd_MaoObra(bool Required);
    void Vd_Quantidade(bool Required);
    void Vd_Virgula(TDBGrid* Grid, const std::string& FieldName, char32_t& Key);

    // ---- Labour rows: saving, deleting, cancelling --------------------------------
    void sbtIncluirClick(TObject* Sender) override;
    void sbtExcluirClick(TObject* Sender) override;
    void sbtCancelarClick(TObject* Sender) override;
    std::string DescricaoRegistro() const override;
    void dbgPadraoKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift);
    void dbgMaoObraKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift);
    void dbnPadraoBeforeAction(TObject* Sender, TNavigateBtn Button);
    void cdsDadosOrcamentoAfterPost(TDataSet* DataSet);
    void cdsConteudoOrcamentoAfterPost(TDataSet* DataSet);
    void cdsConteudoOrcamentoAfterDelete(TDataSet* DataSet);
    void cdsConteudoOrcamentoAfterCancel(TDataSet* DataSet);
    void cdsConteudoOrcamentoCalcFields(TDataSet* DataSet);
    void cdsConteudoOrcamentoIDMOBRAEXTRAGetText(TField* Sender, std::string& Text,
                                                 bool DisplayText);
    void dtsConteudoOrcamentoStateChange(TDataSource* Sender);

    // ---- The lists outside the window: CSV export and the printed plan ------------
    void mnuExportarClick(TObject* Sender);
    void mnuImprimirPlanoClick(TObject* Sender);

    // ---- Row locks and commands ----------------------------------------------------
    void cdsConteudoOrcamentoAfterScroll(TDataSet* DataSet);
    void dbgMaoObraEnter(TObject* Sender);
    void dbgMaoObraColEnter(TObject* Sender);
    void HabilitaBotao();

    // ---- History of the labour rows ------------------------------------------------
    // Shows who changed the current budget's labour rows, and when.
    void mnuHistoricoClick(TObject* Sender);

private:
    void FocaFilial();
    // The budget list's arguments: the branch, then the filter record's
    // twelve fields (GetDadosOrcamento, GetValoresOrcamento).
    std::vector<Variant> ArgsOrcamentos() const;
    // A labour row being edited or inserted is posted (with its checks and
    // its save) before the lists move, close or the window goes; a refusal
    // throws and leaves the user on the row. An untouched new row goes
    // quietly.
    void PostaPendente();
    // Sends the labour rows' change log to the server; merges it after a
    // save when `merge` is set. A save that the server refuses or does not
    // confirm leaves nothing in the log: the rows are read back and the
    // change is the user's again (RetomaMudanca).
    void GravaMaoObra(bool merge);
    // Gives the change of a save that failed back to the user; answers
    // whether the rows read back show it stored as it was made.
    bool RetomaMudanca(const TMudanca& m);
    bool boRetomando = false;  // RetomaMudanca is moving the rows
    // Replaces the labour rows with those the server holds for the current
    // budget.
    void CarregaMaoObra();
    void BuildLayout();
    void BuildData();
    void BindEvents();
};

// ---- The unit's process-wide values -------------------------------------------------

// The one maintenance window; valid while boIdCriado is true.
extern TfrmManutencaoObra* frmManutencaoObra;
// Create-once flag: from the window's creation until its close.
extern bool boIdCriado;
// The server's lock answers for the current labour row ("OK" is kept as the
// empty text).
extern std::string stHabAlteracao;
extern std::string stAlocado;

// Why a labour row cannot be changed or deleted, in one line, from its
// IDMOBRAEXTRA and the two lock texts as the window keeps them; empty for a
// row that may be (and for no row).
std::string MotivoBloqueio(const std::string& extra, const std::string& habAlteracao,
                           const std::string& alocado);

// Creates the window unless it exists, restores it to its normal size and
// shows it in front.
void CriaManuObra();

// The unit's start-up and shut-down, once per load and unload of the module.
void Initialization();
void Finalization();

}  // namespace orcev::Cli_zqt10300

// The module's entry, found by the host under this plain name.
extern "C" __attribute__((visibility("default"))) void IniProc();
