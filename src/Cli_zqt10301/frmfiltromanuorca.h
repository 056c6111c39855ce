#pragma once

// The budget filter dialog (screen ZQT10301): narrows the maintenance
// window's budget list by budget numbers, event dates, sellers, customers
// and event types. Each opening is a fresh instance (CriaFiltroEnco); the
// closing releases it.

#include <cstdint>
#include <string>

#include "Cli_zqt10301/filtro.h"
#include "contracts/framework.h"

namespace orcev::Cli_zqt10301 {

class TfrmFiltroManuOrca : public TfrmFiltroPadrao {
public:
    explicit TfrmFiltroManuOrca(TComponent* owner);
    ~TfrmFiltroManuOrca() override;

    TGroupBox* grbNrOrcamento;
    TLabel* lblDeOrcamento;
    TLabel* lblAteOrcamento;
    TMaskEdit* medDeOrcamento;
    TMaskEdit* medAteOrcamento;

    TGroupBox* grbdtEvento;
    TLabel* lblDeEvento;
    TLabel* lblAteEvento;
    TDateEditPlus* depDeEvento;
    TDateEditPlus* depAteEvento;

    TGroupBox* grbVendedor;
    TRadioButton* rbtTVendedor;
    TRadioButton* rbtLVendedor;
    TButtonFlat* sbtVendedor;

    TGroupBox* grbCliente;
    TRadioButton* rbtTCliente;
    TRadioButton* rbtLCliente;
    TButtonFlat* sbtCliente;

    TGroupBox* grbTpEvento;
    TRadioButton* rbtTProduto;
    TRadioButton* rbtLProduto;
    TBtnPesquisa* BtnTpEvento;

    // Look-ups of the database and the event types of the server. The dialog
    // owns them; they live as long as it does.
    TADOIBQuery qryVendedor;
    TADOIBQuery qryCliente;
    TClientDataSet cdsTpEvento;
    TDataSource dtsVendedor;
    TDataSource dtsCliente;
    TDataSource dstTpEvento;

    void FormCreate(TObject* Sender) override;
    void FormClose(TObject* Sender, TCloseAction& Action) override;
    void sbtConfirmaClick(TObject* Sender) override;
    void sbtCancelClick(TObject* Sender) override;
    void btfSaveOpcClick(TObject* Sender) override;
    void btfLoadOpcClick(TObject* Sender) override;

    void medDeOrcamentoChange(TObject* Sender);
    void medDeOrcamentoExit(TObject* Sender);
    void medAteOrcamentoExit(TObject* Sender);
    void depDeEventoExit(TObject* Sender);
    void depAteEventoExit(TObject* Sender);
    void rbtTVendedorClick(TObject* Sender);
    void rbtLVendedorKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift);
    void sbtVendedorClick(TObject* Sender);
    void rbtTClienteClick(TObject* Sender);
    void rbtLClienteKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift);
    void sbtClienteClick(TObject* Sender);
    void rbtTProdutoClick(TObject* Sender);
    void rbtLProdutoKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift);
    void BtnTpEventoClick(TObject* Sender);
    void qryClienteNRINSJURCLIEGetText(TField* Sender, std::string& Text, bool DisplayText);

    void Vd_OrcaEven();
    void Vd_DtEvento();
    void Vd_Lista();

private:
    void PesquisaCadastro(std::string& allMark, TADOIBQuery& query, const char* noRowsKey,
                          TRadioButton* lista, TDataSource& source, const char* keyField,
                          const char* titleKey, std::string& list);
    void Refuse(TWinControl* control, const char* key);
};

// Creates the dialog unless one exists, shows it modally and returns once it
// has closed; the caller then reads frmFiltroManuOrca->ModalResult() (1
// confirmed, 2 cancelled): the closed dialog is destroyed only when control
// is back in the event loop.
void CriaFiltroEnco();

}  // namespace orcev::Cli_zqt10301
