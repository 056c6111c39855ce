#pragma once

#include <memory>

#include "forms/dbctrls.h"
#include "forms/dbgrids.h"
#include "forms/forms.h"
#include "forms/menus.h"
#include "forms/stdctrls.h"
#include "framework/components.h"
#include "framework/messages.h"

namespace orcev {

class TDataSource;

// The base of the grid maintenance windows: a child window of the host's
// multiple-document area with
//   panMenu        the toolbar (top), with the commands below and the
//                  screen-code label lblCodTela at its right end (it
//                  stays there as the window's width changes);
//   pgcPadrao      the page control (the rest of the window), page
//                  tshPadrao, holding the upper grid dbgPadrao;
//   panNavigator   the navigator panel (bottom): the caption label dbtNome
//                  and the navigator dbnPadrao at the right end, both on
//                  dtsPadrao; the label takes the width the window gains;
//   mnuMenu        the main menu, with mnuManutencao holding one item per
//                  command, in the order of the commands;
//   dtsPadrao      the data source whose data set the navigator, dbtNome
//                  and the base commands act on; derived windows point it
//                  at the list the user works on;
//   msgPadrao      the window's message table, and msgMensagensPadroes the
//                  base window's own texts.
//
// The commands, none taking the focus, each with its menu item:
//   1 sbtIncluir    insert: a new row in dtsPadrao's data set
//   2 sbtAlterar    edit: puts the current row into edit
//   3 sbtExcluir    delete: asks "Excl" (naming the row, No the default)
//                   and deletes the current row on Yes
//   4 sbtLocalizar  locate: Pesquisar over dtsPadrao; the picked row
//                   becomes current
//   5 sbtVerificar  reload: the derived window's refresh of its lists
//   further sbtGravar    post: posts the edit or insert of dtsPadrao's
//                        data set; enabled by the base window while one
//                        is in progress
//   further sbtConsultar view: shows the current row's visible fields,
//                        label and text, in a message; enabled by the base
//                        window while dtsPadrao's data set browses a row
//   sbtCancelar   cancel: asks "CANC_OPER" and cancels the edit or insert
//   sbtImprimir, sbtAjuda, sbtFechar: print (no report in the base window),
//                 help (names the screen), close.
// The enabled state of commands 1 to 5 is the derived window's to set.
//
// Handlers are virtual and bound once here; a derived window overrides one
// and may call the base one explicitly. FormClose sets the close action to
// free: the window is destroyed once the close is complete.
class TfrmPadraoGrid : public TForm {
public:
    explicit TfrmPadraoGrid(TComponent* owner);
    ~TfrmPadraoGrid() override;

    TDataSource* dtsPadrao;
    TMessages* msgPadrao;
    TMessages* msgMensagensPadroes;

    TPanel* panMenu;
    TLabel* lblCodTela;
    TButtonFlat* sbtIncluir;
    TButtonFlat* sbtAlterar;
    TButtonFlat* sbtExcluir;
    TButtonFlat* sbtLocalizar;
    TButtonFlat* sbtVerificar;
    TButtonFlat* sbtGravar;
    TButtonFlat* sbtConsultar;
    TButtonFlat* sbtCancelar;
    TButtonFlat* sbtImprimir;
    TButtonFlat* sbtAjuda;
    TButtonFlat* sbtFechar;

    TPageControl* pgcPadrao;
    TTabSheet* tshPadrao;
    TDBGrid* dbgPadrao;

    TPanel* panNavigator;
    TDBText* dbtNome;
    TDBNavigator* dbnPadrao;

    TMainMenu* mnuMenu;
    TMenuItem* mnuManutencao;
    TMenuItem* mnuIncluir;
    TMenuItem* mnuAlterar;
    TMenuItem* mnuExcluir;
    TMenuItem* mnuLocalizar;
    TMenuItem* mnuVerificar;
    TMenuItem* mnuGravar;
    TMenuItem* mnuConsultar;
    TMenuItem* mnuCancelar;
    TMenuItem* mnuImprimir;
    TMenuItem* mnuAjuda;
    TMenuItem* mnuFechar;

    virtual void FormCreate(TObject* Sender);
    virtual void FormClose(TObject* Sender, TCloseAction& Action);
    virtual void sbtIncluirClick(TObject* Sender);
    virtual void sbtAlterarClick(TObject* Sender);
    virtual void sbtExcluirClick(TObject* Sender);
    virtual void sbtLocalizarClick(TObject* Sender);
    virtual void sbtVerificarClick(TObject* Sender);
    virtual void sbtGravarClick(TObject* Sender);
    virtual void sbtConsultarClick(TObject* Sender);
    virtual void sbtCancelarClick(TObject* Sender);
    virtual void sbtImprimirClick(TObject* Sender);
    virtual void sbtAjudaClick(TObject* Sender);
    virtual void sbtFecharClick(TObject* Sender);

    // Sets the two further commands (and their items) from the state of
    // dtsPadrao's data set. Runs on each of its state and row changes.
    void AtualizaBotoesPadrao();

    // The row that the delete command's question names, as the window
    // describes its current row of dtsPadrao; empty (the default) names none.
    virtual std::string DescricaoRegistro() const;

    // The text of a key from msgPadrao, or from msgMensagensPadroes when
    // msgPadrao has no line for it.
    std::string Texto(const std::string& key) const;

private:
    std::unique_ptr<TDataSource> dtsPadraoOwned_;
};

}  // namespace orcev
