#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "forms/forms.h"
#include "forms/stdctrls.h"

namespace orcev {

class TClientDataSet;
class TDataSource;
class TDBGrid;
class TField;

// Single pick: a modal list of the rows of the data source's data set, under
// the fields' labels. The title is the caption, a vertical bar and the text
// shown when there are no rows ("Turno|Não há turno cadastrado."); without
// a bar the caption is the whole title and the text a default one.
//   ShowAll      false lists the visible fields only; true every field.
//   FilterBox    true shows the filter box: the list keeps the rows in which
//                any listed column contains what was typed, letter case not
//                counted, as the user types. false hides it.
// Keys: Up, Down, PgUp, PgDn move; Enter picks the current row; Escape
// cancels; characters typed into the list go to the filter box. A data set
// with no rows shows the no-rows text as a message and answers false
// without opening the list. Answers true when the user picked a row, and
// leaves that row current in the data set; a cancel leaves the data set as
// it was.
bool Pesquisar(TDataSource* source, const std::string& title, bool ShowAll = false,
               bool FilterBox = true);

// Multiple pick over the same kind of list, with a mark column. Space marks
// or unmarks the current row (in the list; Ctrl+Space from the filter box),
// and so does a click on its mark cell; marks stay when the filter changes.
// The codes already in `list` start marked. Enter (or OK) confirms: the
// key field's codes of the marked rows, in the data set's order, are
// written into `list` as FormatKeyList makes them ("'0001','0002'"); with
// no row marked, the current row is the one chosen. Rows whose code is
// empty are never written. Escape cancels and leaves `list` unchanged.
// Answers true on a confirmation. The filter box is always shown.
bool PesquisaLista(TDataSource* source, const std::string& keyField, const std::string& title,
                   bool ShowAll, std::string& list);

// The dialog behind both searches, exposed so that tests and the
// presentation can play it: it is named "frmPesquisa" for a single pick
// and "frmPesquisaLista" for a multiple one.
class TfrmPesquisa : public TForm {
public:
    struct TSetup {
        TDataSource* Source = nullptr;
        std::string Title;
        bool ShowAll = false;
        bool FilterBox = true;
        bool Multiple = false;
        std::string KeyField;     // Multiple only
        std::string InitialList;  // Multiple only: codes marked at the start
    };
    explicit TfrmPesquisa(TSetup setup);
    ~TfrmPesquisa() override;

    TLabel* lblFiltro;
    TEdit* edtFiltro;
    TDBGrid* dbgPesquisa;
    TLabel* lblVazio;
    TButton* btnOk;
    TButton* btnCancelar;

    // The rows as listed now (after the filter), and the text for none.
    TClientDataSet* Lista() const { return lista_.get(); }
    const std::string& NoRowsText() const { return noRowsText_; }
    bool HasRows() const { return !texts_.empty(); }

    // The current listed row's position in the source (0-based), or -1.
    int CurrentSourceRow() const;
    // Marks or unmarks the current listed row (Multiple only).
    void ToggleMark();
    void Confirm();
    void Cancel();

    // After a confirmation: the source row picked (single), or the codes
    // chosen in the source's order (multiple).
    int PickedRow() const { return picked_; }
    std::vector<std::string> ChosenCodes() const;

private:
    void ApplyFilter();
    bool KeyCommand(uint16_t& key, TShiftState shift, bool fromFilter);
    void MoveBy(int rows);

    TSetup setup_;
    std::string noRowsText_;
    std::vector<TField*> listed_;
    std::vector<std::vector<std::string>> texts_;   // per source row, per listed field
    std::vector<std::vector<std::string>> folded_;  // the same in upper case, for the filter box
    std::vector<std::string> codes_;                // per source row (Multiple)
    std::set<int> marked_;                          // source rows
    std::unique_ptr<TClientDataSet> lista_;
    std::unique_ptr<TDataSource> dtsLista_;
    int picked_ = -1;
};

}  // namespace orcev
