/*
 * Lets the user pick one row, or mark several, from a data source in a modal dialog whose list can
 * be narrowed by typing. The constructor copies the source's rows as texts, and from then on a row
 * is known by its index in that copy: marks, filtered list and pick all hold this number.
 * Filtering reloads a small list of mark and row number, and the texts shown are calculated from
 * the copy. Pesquisar moves the source to the picked row, which needs its rows to keep their order
 * while the dialog is open; PesquisaLista hands back key codes instead.
 */
#include "framework/search.h"

#include <algorithm>

#include "data/dataset.h"
#include "data/datasource.h"
#include "data/field.h"
#include "data/packet.h"
#include "forms/application.h"
#include "forms/dbgrids.h"
#include "framework/keylist.h"
#include "rtl/utf8.h"

namespace orcev {

namespace {

// These two share a data set with fields named after the source's own and are looked up by name,
// so neither may equal the name of a listed field.
constexpr const char* kMark = "ORCEV_MARCA";
constexpr const char* kRow = "ORCEV_LINHA";
constexpr const char* kDefaultNoRows = "Nenhum registro encontrado.";

// Only the first bar splits: "Clientes|Nada achado" gives the caption "Clientes" and the text
// "Nada achado", while "A|B|C" gives "A" and "B|C". Without a bar, or with nothing after it, the
// default text stands in.
void SplitTitle(const std::string& title, std::string& caption, std::string& noRows) {
    size_t bar = title.find('|');
    if (bar == std::string::npos) {
        caption = title;
        noRows = kDefaultNoRows;
    } else {
        caption = title.substr(0, bar);
        noRows = title.substr(bar + 1);
        if (noRows.empty())
            noRows = kDefaultNoRows;
    }
}

// A null source, a source without a data set and a closed data set all count as having no rows.
bool HasRows(TDataSource* source) {
    TDataSet* ds = source ? source->DataSet() : nullptr;
    return ds && ds->Active() && ds->DisplayRowCount() > 0;
}

}  // namespace

TfrmPesquisa::TfrmPesquisa(TSetup setup) : TForm(nullptr), setup_(std::move(setup)) {
    SetName(setup_.Multiple ? "frmPesquisaLista" : "frmPesquisa");
    std::string caption;
    SplitTitle(setup_.Title, caption, noRowsText_);
    SetCaption(caption);
    SetBorderStyle(TFormBorderStyle::bsDialog);
    SetPosition(TPosition::poScreenCenter);
    // Marking several rows always comes with the filter box, whatever the caller set.
    if (setup_.Multiple)
        setup_.FilterBox = true;

    // What the list shows: the source's rows, read once, as display texts.
    TDataSet* ds = setup_.Source ? setup_.Source->DataSet() : nullptr;
    // Stays null when a single row is picked; codes_ is then left empty and ChosenCodes has
    // nothing to give.
    TField* key = nullptr;
    if (ds && ds->Active()) {
        for (int i = 0; i < ds->FieldCount(); ++i) {
            TField* f = ds->Field(i);
            if (setup_.ShowAll || f->Visible())
                listed_.push_back(f);
        }
        if (setup_.Multiple)
            key = ds->FieldByName(setup_.KeyField);
        // One pass fills texts_, folded_ and, with a key, codes_, so that the same index means the
        // same source row in each of them. Skipping a row in just one would shift marks and picks
        // onto other rows.
        int rows = ds->DisplayRowCount();
        for (int r = 0; r < rows; ++r) {
            std::vector<std::string> row;
            for (TField* f : listed_) row.push_back(ds->DisplayRowText(r, f, true));
            std::vector<std::string> folded;
            folded.reserve(row.size());
            for (const std::string& t : row) folded.push_back(UpperCase(t));
            texts_.push_back(std::move(row));
            folded_.push_back(std::move(folded));
            if (key)
                codes_.push_back(ds->DisplayRowText(r, key, false));
        }
    }
    // Rows whose code is in the caller's list start out marked: with codes 10, 20, 30 and an
    // initial 20, marked_ holds index 1. Codes compare as exact text, and rows sharing a code are
    // all marked. A code that no row has is dropped, so it is not in the answer either. If the
    // list cannot be split, nothing starts marked.
    if (setup_.Multiple) {
        std::vector<std::string> initial;
        if (SplitKeyList(setup_.InitialList, initial)) {
            for (size_t r = 0; r < codes_.size(); ++r)
                if (!codes_[r].empty() &&
                    std::find(initial.begin(), initial.end(), codes_[r]) != initial.end())
                    marked_.insert(static_cast<int>(r));
        }
    }

    // The list's own data set: a mark, the source row, and one text per
    // listed field, calculated from the source row when it is read (the grid
    // reads only the rows it shows), so that a keystroke in the filter box
    // loads two values per matching row.
    lista_ = std::make_unique<TClientDataSet>();
    lista_->Name = "cdsLista";
    // The order of the fields counts: mark first, source row second, then the listed texts, so
    // that listed column c is field c + 2. ApplyFilter writes its packet in the same order.
    lista_->AddField<TStringField>(kMark, 1)->SetVisible(setup_.Multiple);
    // A float field: the packet is written value by value, and its writer
    // takes numbers as floats. Row numbers are exact in a double.
    lista_->AddField<TFloatField>(kRow)->SetVisible(false);
    int totalWidth = 0;
    for (size_t c = 0; c < listed_.size(); ++c) {
        size_t longest = Utf8Length(listed_[c]->DisplayLabel());
        for (const auto& row : texts_) longest = std::max(longest, Utf8Length(row[c]));
        // A column whose title and texts are all empty still gets a size of 1.
        auto* f = lista_->AddCalcField<TStringField>(
            listed_[c]->FieldName(), static_cast<int>(std::max<size_t>(longest, 1)));
        f->SetDisplayLabel(listed_[c]->DisplayLabel());
        f->SetAlignment(listed_[c]->Alignment());
        // Seven pixels a character plus 8, for 4 to 50 characters: 20 characters make 148. The
        // grid's columns below use the same formula, so a change here belongs there too.
        int chars = std::max(listed_[c]->DisplayWidth(), static_cast<int>(longest));
        totalWidth += std::clamp(chars, 4, 50) * 7 + 8;
    }
    lista_->OnCalcFields = [this](TDataSet* list) {
        // A negative number turns into a huge one in this cast, so the range check below refuses
        // it as well.
        const auto r = static_cast<size_t>(list->FieldByName(kRow)->AsInteger());
        if (r >= texts_.size())
            return;
        for (size_t c = 0; c < listed_.size(); ++c)
            list->Field(static_cast<int>(c) + 2)->SetAsString(texts_[r][c]);
    };
    dtsLista_ = std::make_unique<TDataSource>();
    dtsLista_->SetDataSet(lista_.get());
    dtsLista_->AutoEdit = false;

    // Layout: the filter box on top, the list, the no-rows text, the buttons.
    const int width = std::clamp(totalWidth + (setup_.Multiple ? 28 : 0) + 24, 320, 760);
    // Two columns of 148 need 296 + 24 = 320, just the narrowest dialog; the mark column adds 28.
    SetClientWidth(width);
    SetClientHeight(360);
    int top = 8;
    lblFiltro = NewControl<TLabel>(this, this, "lblFiltro");
    lblFiltro->SetCaption("Procurar:");
    lblFiltro->SetBounds(8, top + 3, 60, 13);
    edtFiltro = NewControl<TEdit>(this, this, "edtFiltro");
    edtFiltro->SetBounds(72, top, width - 80, 21);
    edtFiltro->SetTabStop(true);
    // The box is created even when it is hidden, because ApplyFilter reads its text in either
    // case; left empty, it lets every row through.
    lblFiltro->SetVisible(setup_.FilterBox);
    edtFiltro->SetVisible(setup_.FilterBox);
    if (setup_.FilterBox)
        top += 29;

    dbgPesquisa = NewControl<TDBGrid>(this, this, "dbgPesquisa");
    // The height makes up for the top, so the grid ends at 296 with or without the filter box,
    // clear of the no-rows text at 306 and the buttons at 327.
    dbgPesquisa->SetBounds(8, top, width - 16, 360 - top - 64);
    dbgPesquisa->SetTabStop(true);
    dbgPesquisa->SetReadOnly(true);
    dbgPesquisa->SetOptions(dgTitles | dgColLines | dgRowLines | dgRowSelect |
                            dgAlwaysShowSelection | dgColumnResize);
    dbgPesquisa->SetDataSource(dtsLista_.get());
    if (setup_.Multiple) {
        TColumn* m = dbgPesquisa->AddColumn(kMark);
        m->SetTitle("");
        m->SetWidth(22);
    }
    for (TField* f : listed_) {
        TColumn* col = dbgPesquisa->AddColumn(f->FieldName());
        // Wide enough for the title and the longest text, or the field's
        // display width when that is wider.
        int chars = std::max(f->DisplayWidth(), lista_->FieldByName(f->FieldName())->Size());
        col->SetWidth(std::clamp(chars, 4, 50) * 7 + 8);
    }

    lblVazio = NewControl<TLabel>(this, this, "lblVazio");
    lblVazio->SetCaption(noRowsText_);
    lblVazio->SetBounds(8, 360 - 54, width - 16, 13);
    lblVazio->SetVisible(false);

    btnOk = NewControl<TButton>(this, this, "btnOk");
    btnOk->SetCaption("OK");
    btnOk->SetBounds(width - 168, 360 - 33, 75, 25);
    btnOk->SetDefault(true);
    btnCancelar = NewControl<TButton>(this, this, "btnCancelar");
    btnCancelar->SetCaption("Cancelar");
    btnCancelar->SetBounds(width - 85, 360 - 33, 75, 25);
    btnCancelar->SetCancel(true);

    btnOk->OnClick = [this](TObject*) { Confirm(); };
    btnCancelar->OnClick = [this](TObject*) { Cancel(); };
    edtFiltro->OnChange = [this](TObject*) { ApplyFilter(); };
    edtFiltro->OnKeyDown = [this](TObject*, uint16_t& k, TShiftState shift) {
        KeyCommand(k, shift, true);
    };
    dbgPesquisa->OnKeyDown = [this](TObject*, uint16_t& k, TShiftState shift) {
        KeyCommand(k, shift, false);
    };
    dbgPesquisa->OnKeyPress = [this](TObject*, char32_t& ch) {
        // Typing into the list types into the filter; Space marks instead.
        char32_t c = ch;
        // Cleared before anything is decided, so the grid gets no character whichever way this
        // ends. Space has already marked the row in KeyCommand, on key down; control characters
        // below 32 are dropped.
        ch = 0;
        if (c == U' ' && setup_.Multiple)
            return;
        if (!setup_.FilterBox || c < 32)
            return;
        std::string text = edtFiltro->Text();
        Utf8Append(text, c);
        edtFiltro->SetText(text);
    };
    // ToggleMark works on the list's current row; the click itself only tells the column.
    dbgPesquisa->OnCellClick = [this](TColumn* column) {
        if (setup_.Multiple && column && column->FieldName() == kMark)
            ToggleMark();
    };

    // The first load of the list. It reads the filter box and the marks and sets the no-rows text,
    // so it has to come after all of them are made.
    ApplyFilter();
    SetActiveControl(setup_.FilterBox ? static_cast<TWinControl*>(edtFiltro) : dbgPesquisa);
}

TfrmPesquisa::~TfrmPesquisa() {
    BeginDestroy();
    // The grid lets go of the list before the list goes.
    dbgPesquisa->SetDataSource(nullptr);
}

// Sets the key to 0 when it has dealt with it. The handlers above ignore the result, so that zero
// is what tells the control to do nothing more.
bool TfrmPesquisa::KeyCommand(uint16_t& key, TShiftState shift, bool fromFilter) {
    switch (key) {
        case VK_RETURN:
            Confirm();
            break;
        case VK_ESCAPE:
            Cancel();
            break;
        case VK_UP:
        case VK_DOWN:
        case VK_PRIOR:
        case VK_NEXT:
            if (!fromFilter)
                return false;  // the grid moves itself
            // Arrows and page keys pressed in the filter box move the list while the focus stays
            // in the box; a page is as many rows as the grid shows.
            MoveBy(key == VK_UP      ? -1
                   : key == VK_DOWN  ? 1
                   : key == VK_PRIOR ? -dbgPesquisa->VisibleRowCount()
                                     : dbgPesquisa->VisibleRowCount());
            break;
        case VK_SPACE:
            // In the filter box a plain Space is text to search for, so marking from there takes
            // Ctrl+Space.
            if (!setup_.Multiple || (fromFilter && !(shift & ssCtrl)))
                return false;
            ToggleMark();
            break;
        default:
            return false;
    }
    key = 0;
    return true;
}

void TfrmPesquisa::MoveBy(int rows) {
    if (lista_->Active() && !lista_->IsEmpty())
        lista_->MoveBy(rows);
}

// Runs at every change of the filter box: the list is loaded again with the
// rows that match, their mark and source row written straight into the
// packet. The rows' texts were read and folded to upper case once, when the
// search opened.
void TfrmPesquisa::ApplyFilter() {
    // Read before the load below replaces the rows it is read from.
    const int keep = CurrentSourceRow();
    const std::string want = UpperCase(Trim(edtFiltro->Text()));
    auto packet = std::make_shared<TDataPacket>(std::vector<TPacketField>{
        {kMark, TFieldType::String, 1},
        {kRow, TFieldType::Float, 0},
    });
    // A guess of one match in four, only to save growing; more matches still fit.
    packet->Reserve(want.empty() ? texts_.size() : texts_.size() / 4);
    int keepAt = -1;  // where the row that was current is listed now
    for (size_t r = 0; r < texts_.size(); ++r) {
        if (!want.empty()) {
            // Each column is searched on its own, so a text running over from one column into the
            // next does not match.
            const auto& folded = folded_[r];
            bool match = false;
            for (size_t c = 0; c < folded.size() && !match; ++c)
                match = folded[c].find(want) != std::string::npos;
            if (!match)
                continue;
        }
        if (static_cast<int>(r) == keep)
            keepAt = static_cast<int>(packet->RowCount());
        TDataPacket::TRowWriter row(*packet);
        row.Text(marked_.count(static_cast<int>(r)) ? "X" : "");
        row.Number(static_cast<double>(r));
        row.End();
    }
    lista_->LoadPacket(packet);
    // With source row 7 current and rows 2, 7 and 9 matching, keepAt is 1 and the record number 2.
    // If the row is first or no longer listed, the list stays where the load left it.
    if (keepAt > 0)
        lista_->SetRecNo(keepAt + 1);
    lblVazio->SetVisible(lista_->IsEmpty());
}

// Answers the index into the copied rows, not the position in the filtered list: with rows 2, 7
// and 9 listed and the second one current, it is 7. No current row gives -1.
int TfrmPesquisa::CurrentSourceRow() const {
    if (!lista_ || !lista_->Active() || lista_->IsEmpty())
        return -1;
    return static_cast<int>(lista_->FieldByName(kRow)->AsInteger());
}

void TfrmPesquisa::ToggleMark() {
    if (!setup_.Multiple)
        return;
    int r = CurrentSourceRow();
    if (r < 0)
        return;
    // marked_ is what counts and outlives each reload; the "X" only shows it. Writing both here
    // spares loading the list again for one mark.
    bool on = !marked_.count(r);
    if (on)
        marked_.insert(r);
    else
        marked_.erase(r);
    lista_->Edit();
    lista_->FieldByName(kMark)->SetAsString(on ? "X" : "");
    lista_->Post();
    // Folds the edit into the data, so that the mark does not linger as a pending change.
    lista_->MergeChangeLog();
}

// With several rows allowed, OK closes even when the filter lists nothing, since marks on rows
// filtered out still count.
void TfrmPesquisa::Confirm() {
    picked_ = CurrentSourceRow();
    if (!setup_.Multiple && picked_ < 0)
        return;  // nothing listed to pick
    SetModalResult(mrOk);
}

void TfrmPesquisa::Cancel() {
    picked_ = -1;
    SetModalResult(mrCancel);
}

// When nothing is marked, the row that was current at OK is taken as the choice. The set keeps the
// codes in source order, not in the order of marking: marks on row 5 and then row 2 give row 2's
// code first. Rows without a code are left out. Cancel does not clear the marks, so a caller has
// to look at the modal result first.
std::vector<std::string> TfrmPesquisa::ChosenCodes() const {
    std::vector<std::string> out;
    std::set<int> rows = marked_;
    if (rows.empty() && picked_ >= 0)
        rows.insert(picked_);
    for (int r : rows)
        if (r < static_cast<int>(codes_.size()) && !codes_[static_cast<size_t>(r)].empty())
            out.push_back(codes_[static_cast<size_t>(r)]);
    return out;
}

namespace {

// A search over no rows opens no dialog: the title's text for no rows is
// shown as information and the search answers false.
bool ReportNoRows(const std::string& title) {
    std::string caption, noRows;
    SplitTitle(title, caption, noRows);
    Application->MessageBox(noRows, caption, TMsgDlgType::mtInformation, mbOK);
    return false;
}

}  // namespace

// Answers true only when a row was picked, and then the source stands on it; otherwise the
// source's position is not touched.
bool Pesquisar(TDataSource* source, const std::string& title, bool ShowAll, bool FilterBox) {
    if (!HasRows(source))
        return ReportNoRows(title);
    TfrmPesquisa::TSetup setup;
    setup.Source = source;
    setup.Title = title;
    setup.ShowAll = ShowAll;
    setup.FilterBox = FilterBox;
    std::unique_ptr<TfrmPesquisa> form(Application->CreateForm<TfrmPesquisa>(setup));
    TModalResult r = form->ShowModal();
    // Taken while the form still exists; the reset below destroys it.
    int picked = form->PickedRow();
    form.reset();
    if (r != mrOk || picked < 0)
        return false;
    // Row indexes count from 0 and record numbers from 1, so index 4 is record 5. HasRows has
    // already made sure of the source and its data set.
    source->DataSet()->SetRecNo(picked + 1);
    return true;
}

// The list is both the initial marks and the answer. It is replaced only after OK; with no rows or
// after Cancel the caller's text stays as it was.
bool PesquisaLista(TDataSource* source, const std::string& keyField, const std::string& title,
                   bool ShowAll, std::string& list) {
    if (!HasRows(source))
        return ReportNoRows(title);
    TfrmPesquisa::TSetup setup;
    setup.Source = source;
    setup.Title = title;
    setup.ShowAll = ShowAll;
    setup.FilterBox = true;
    setup.Multiple = true;
    setup.KeyField = keyField;
    setup.InitialList = list;
    std::unique_ptr<TfrmPesquisa> form(Application->CreateForm<TfrmPesquisa>(setup));
    TModalResult r = form->ShowModal();
    std::vector<std::string> codes = form->ChosenCodes();
    form.reset();
    if (r != mrOk)
        return false;
    list = FormatKeyList(codes);
    return true;
}

}  // namespace orcev
