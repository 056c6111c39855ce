/*
 * Holds the working state of a data grid (columns, selected column, top row, in-place editor text)
 * and turns keys, clicks and data link events into changes of it, reported through NotifyChanged.
 * The current row is not stored here: it is asked of the data set, and lastRow_ only tells whether
 * it has moved. Link callbacks set in the constructor bring data changes in; HandleKeyDown,
 * HandleKeyPress and ClickCell bring in the user's. Typed text waits in editText_ with
 * editorModified_ set until WriteEditor puts it in the selected field, so it has to be written
 * before the selected column changes or the editor closes, or it is lost.
 */
#include "forms/dbgrids.h"

#include <algorithm>

#include "forms/application.h"
#include "forms/controllink_p.h"
#include "forms/forms.h"
#include "rtl/editmask.h"
#include "rtl/utf8.h"

namespace orcev {

// ---- TColumn ------------------------------------------------------------------

int TColumn::Index() const {
    const auto& cols = grid_->Cols();
    // Finds the column by address in the list in use. A default column gives -1 once explicit
    // columns have taken over, because Cols() then lists only those.
    auto it = std::find(cols.begin(), cols.end(), this);
    return it == cols.end() ? -1 : static_cast<int>(it - cols.begin());
}

void TColumn::SetFieldName(std::string name) {
    fieldName_ = std::move(name);
    Changed();
}

TField* TColumn::Field() const {
    // Looked up by name on each call, so a column never holds a field pointer that could go stale.
    // link_ is null while the grid is being destroyed.
    return grid_->link_ ? grid_->link_->FindField(fieldName_) : nullptr;
}

int TColumn::Width() const {
    // Zero or a negative width means none was set, so SetWidth(0) brings the computed default
    // back.
    if (width_ > 0) {
        return width_;
    }
    // The default: the field's display width (or size) in characters of
    // about 7 pixels, at least as wide as the title.
    TField* f = Field();
    int chars = 10;
    if (f) {
        // Display width wins, then size, then 10. A field with display width 0 and size 20 under a
        // 4-letter title gives 20 * 7 + 4 = 144 pixels; with no field and a 15-letter title it is
        // 15 * 7 + 4 = 109.
        chars = f->DisplayWidth() > 0 ? f->DisplayWidth() : f->Size() > 0 ? f->Size() : 10;
    }
    chars = std::max(chars, static_cast<int>(Utf8Length(Title())));
    return chars * 7 + 4;
}

void TColumn::SetWidth(int width) {
    width_ = width;
    Changed();
}

std::string TColumn::Title() const {
    // A separate flag rather than a test for empty text, so a title deliberately set to nothing
    // stays blank instead of falling back to the field's label.
    if (titleAssigned_) {
        return title_;
    }
    if (TField* f = Field()) {
        return f->DisplayLabel();
    }
    return fieldName_;
}

void TColumn::SetTitle(std::string caption) {
    title_ = std::move(caption);
    titleAssigned_ = true;
    Changed();
}

void TColumn::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    Changed();
}

void TColumn::SetButtonStyle(TColumnButtonStyle style) {
    if (style == buttonStyle_) {
        return;
    }
    buttonStyle_ = style;
    Changed();
}

void TColumn::SetVisible(bool visible) {
    visible_ = visible;
    Changed();
}

void TColumn::Changed() {
    grid_->ColumnsChanged();
}

// ---- TDBGrid: setup -----------------------------------------------------------------

TDBGrid::TDBGrid(TComponent* owner) : TWinControl(owner), link_(std::make_unique<TControlLink>()) {
    link_->OnActiveChanged = [this] { LayoutOrActiveChanged(); };
    link_->OnEditingChanged = [this] {
        // The editor closes without writing, so text still unwritten when the edit ends is
        // dropped.
        if (!link_->Editing()) {
            HideEditor();
        }
        NotifyChanged(TChange::GridData);
    };
    link_->OnDataSetChanged = [this] { Redraw(false); };
    // The scroll distance is ignored: CurrentChanged compares the data set's row with lastRow_
    // itself.
    link_->OnDataSetScrolled = [this](int) { CurrentChanged(); };
    link_->OnLayoutChanged = [this] { Redraw(true); };
    // A null field stands for the whole record. writing_ keeps out the grid's own WriteText, whose
    // SetText can come back here and would otherwise reload the editor in the middle of the write.
    link_->OnRecordChanged = [this](TField* field) {
        // A value written by code (a picker, a handler) replaces what the
        // editor shows of that field, typed text included, as in the class
        // library's grid.
        if (editorMode_ && !writing_ && (!field || field == SelectedField())) {
            ResetEditor();
        }
        NotifyChanged(TChange::GridData);
    };
    link_->OnUpdateData = [this] { WriteEditor(); };
    link_->OnFocusControl = [this](TField* field) {
        if (!field) {
            return;
        }
        // The move may not happen: no column may show the field, or an OnColExit handler may go
        // elsewhere. Hence the second look at SelectedField() before the focus is taken.
        SetSelectedField(field);
        if (SelectedField() == field && CanFocus()) {
            SetFocus();
        }
    };
    SetTabStop(true);
    SetColor(clWindow);
    SetBounds(0, 0, 320, 120);
}

TDBGrid::~TDBGrid() {
    BeginDestroy();
    // The link goes while the other members still exist, since its callbacks capture this grid.
    // DataSet() and TColumn::Field() test link_ for null for calls that arrive from here on.
    link_.reset();
}

TDataSource* TDBGrid::DataSource() const {
    return link_->DataSource();
}

void TDBGrid::SetDataSource(TDataSource* source) {
    link_->SetDataSource(source);
    LayoutOrActiveChanged();
}

TDataSet* TDBGrid::DataSet() const {
    return link_ ? link_->DataSet() : nullptr;
}

TColumn* TDBGrid::AddColumn(const std::string& fieldName) {
    columns_.push_back(std::unique_ptr<TColumn>(new TColumn(this)));
    // Set directly, not through SetFieldName, which would run ColumnsChanged before the cached
    // list is marked dirty. The first explicit column replaces all the default ones. The grid owns
    // the column, and the returned pointer is good until ClearColumns or the grid's end.
    columns_.back()->fieldName_ = fieldName;
    colsDirty_ = true;
    ColumnsChanged();
    return columns_.back().get();
}

void TDBGrid::ClearColumns() {
    HideEditor();
    // cols_ still holds raw pointers to the destroyed columns until colsDirty_ is set, so nothing
    // that calls Cols() may come between these two lines.
    columns_.clear();
    colsDirty_ = true;
    RebuildDefaultColumns();
    ColumnsChanged();
}

const std::vector<TColumn*>& TDBGrid::Cols() const {
    // The list is rebuilt on demand, so code that changes columns_ or defaultColumns_ must set
    // colsDirty_. Explicit columns and default ones are never mixed.
    if (colsDirty_) {
        cols_.clear();
        const auto& src = columns_.empty() ? defaultColumns_ : columns_;
        for (const auto& c : src) {
            cols_.push_back(c.get());
        }
        colsDirty_ = false;
    }
    return cols_;
}

void TDBGrid::RebuildDefaultColumns() {
    // Default columns are destroyed and made anew on each call, so a TColumn pointer to one must
    // not be kept across a layout change. With explicit columns or no data set, the list stays
    // empty.
    defaultColumns_.clear();
    colsDirty_ = true;
    TDataSet* ds = DataSet();
    if (!columns_.empty() || !ds) {
        return;
    }
    for (int i = 0; i < ds->FieldCount(); ++i) {
        TField* f = ds->Field(i);
        if (f->Visible()) {
            defaultColumns_.push_back(std::unique_ptr<TColumn>(new TColumn(this)));
            defaultColumns_.back()->fieldName_ = f->FieldName();
        }
    }
}

void TDBGrid::ColumnsChanged() {
    int n = static_cast<int>(Cols().size());
    // Index 4 with 3 columns left becomes 2. With no columns it becomes 0, which SelectedColumn
    // still answers with null.
    if (selectedIndex_ >= n) {
        selectedIndex_ = std::max(0, n - 1);
    }
    NotifyChanged(TChange::GridColumns);
}

void TDBGrid::LayoutOrActiveChanged() {
    // The editor closes before the columns are replaced, as its text belongs to the old ones. The
    // rows come last, when the selected index is valid again.
    HideEditor();
    RebuildDefaultColumns();
    ColumnsChanged();
    RowsChanged();
}

// Rows came or went (an insert takes the current row's place), or the
// fields' display changed. Text the user typed into the row still being
// edited stays in the editor when its column still shows that field, and is
// written to its field when it does not; only Escape, a cancel, a write of
// that field by code or another row drop it. Otherwise the editor closes: it
// no longer shows what it showed (a post has written it first).
void TDBGrid::Redraw(bool layout) {
    // Set only when there is unwritten text in a row being edited. The text and selection are
    // copied because the notifications below may run code that changes the editor.
    TField* typed = editorMode_ && editorModified_ && link_->Editing() ? SelectedField() : nullptr;
    int row = CurrentRow();
    std::string text = editText_;
    size_t selStart = editSelStart_, selLength = editSelLength_;
    if (layout) {
        RebuildDefaultColumns();
        ColumnsChanged();
    }
    // The index alone is not enough: after a layout change the same index may show another field.
    // If column 1 showed field A and now shows B, kept is false and the text is written to A
    // below.
    bool kept = typed && link_->Editing() && CurrentRow() == row && SelectedField() == typed;
    if (!kept) {
        // Closed first: a text its field refuses goes on as the error, and
        // the editor does not stay over a column that no longer holds it.
        HideEditor();
        if (typed && link_->Editing() && CurrentRow() == row) {
            WriteText(typed, text);
        }
    }
    RowsChanged();
    // Put back after RowsChanged, so the typed text and its selection outlast whatever the row
    // update did to them.
    if (kept) {
        editText_ = std::move(text);
        editSelStart_ = selStart;
        editSelLength_ = selLength;
        NotifyChanged(TChange::GridEditor);
    }
}

int TDBGrid::ColumnIndexOf(const std::string& fieldName) const {
    const auto& cols = Cols();
    for (size_t i = 0; i < cols.size(); ++i) {
        // When two columns show the same field, the first one is returned.
        if (SameText(cols[i]->FieldName(), fieldName)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void TDBGrid::SetOptions(TDBGridOptions options) {
    if (options == options_) {
        return;
    }
    options_ = options;
    // Typed text is not written here; taking editing away drops it.
    if (!HasOption(dgEditing)) {
        HideEditor();
    }
    NotifyChanged(TChange::GridOptions);
}

void TDBGrid::SetReadOnly(bool readOnly) {
    SetProperty(readOnly_, readOnly, TChange::GridOptions);
}

void TDBGrid::SetTitleFont(const TFont& font) {
    titleFont_ = font;
    NotifyChanged(TChange::GridColumns);
}

void TDBGrid::SetBorderStyle(TBorderStyle b) {
    border_ = b;
    NotifyChanged(TChange::Style);
}

// ---- Current cell --------------------------------------------------------------

TColumn* TDBGrid::SelectedColumn() const {
    const auto& cols = Cols();
    return selectedIndex_ >= 0 && selectedIndex_ < static_cast<int>(cols.size())
               ? cols[selectedIndex_]
               : nullptr;
}

TField* TDBGrid::SelectedField() const {
    TColumn* c = SelectedColumn();
    return c ? c->Field() : nullptr;
}

void TDBGrid::SetSelectedIndex(int index) {
    MoveColumn(index);
}

void TDBGrid::SetSelectedField(TField* field) {
    const auto& cols = Cols();
    for (size_t i = 0; i < cols.size(); ++i) {
        // The first column showing the field wins. When none does, the selection stays as it is.
        if (cols[i]->Field() == field) {
            MoveColumn(static_cast<int>(i));
            return;
        }
    }
}

void TDBGrid::MoveColumn(int index) {
    int n = static_cast<int>(Cols().size());
    if (n == 0) {
        return;
    }
    // Written even when the column turns out to be the same, and before OnColExit, so the handler
    // sees the new field value. If the field refuses the text, the throw leaves the selection in
    // place.
    WriteEditor();
    // Callers pass neighbours unchecked: Left in column 0 asks for -1, which becomes 0 and returns
    // below without any exit or enter event.
    index = std::clamp(index, 0, n - 1);
    int old = selectedIndex_;
    if (index == old) {
        return;
    }
    // The flag stops a handler that moves the column from setting off OnColExit again. ToOtherRow
    // also sets it to say that the exit has already run. It has to be cleared on a throw too, or
    // later moves would skip the event.
    if (!inColExit_) {
        inColExit_ = true;
        try {
            if (OnColExit) {
                OnColExit(this);
            }
        } catch (...) {
            inColExit_ = false;
            throw;
        }
        inColExit_ = false;
        if (selectedIndex_ != old) {
            return;  // the handler moved the column itself
        }
    }
    // With dgAlwaysShowEditor the editor stays open across columns and is reloaded below, once
    // selectedIndex_ has changed, because ResetEditor reads the newly selected field.
    if (!HasOption(dgAlwaysShowEditor)) {
        HideEditor();
    }
    selectedIndex_ = index;
    if (editorMode_) {
        ResetEditor();
    }
    NotifyChanged(TChange::GridCurrent);
    if (OnColEnter) {
        OnColEnter(this);
    }
}

// ---- In-place editor ---------------------------------------------------------------

void TDBGrid::ToOtherRow(const std::function<void()>& move, int column) {
    // The column is left first, as for a move within the row (its exit
    // checks what was typed before the row posts); then the row moves and
    // the column changes without a second exit.
    WriteEditor();
    // Tab from column 3 of row 0 to column 1 of row 1 runs the exit of 3, moves the row, then runs
    // the enter of 1. A throw from the handler leaves both row and column where they were. When
    // the column stays the same, neither event runs.
    if (column != selectedIndex_ && OnColExit && !inColExit_) {
        inColExit_ = true;
        try {
            OnColExit(this);
        } catch (...) {
            inColExit_ = false;
            throw;
        }
        inColExit_ = false;
    }
    move();
    // Makes MoveColumn skip OnColExit, which has already run above.
    inColExit_ = true;
    try {
        MoveColumn(column);
    } catch (...) {
        inColExit_ = false;
        throw;
    }
    inColExit_ = false;
}

int TDBGrid::TabStopColumn(int from, int step) const {
    const auto& cols = Cols();
    const int n = static_cast<int>(cols.size());
    // A column without a field counts as read-only only by its own flag.
    auto readOnly = [&](int i) {
        const TField* f = cols[static_cast<size_t>(i)]->Field();
        return cols[static_cast<size_t>(i)]->ReadOnly() || (f && (f->ReadOnly || f->Calculated()));
    };
    bool any = false;
    for (int i = 0; i < n; ++i) any = any || !readOnly(i);
    // The starting column is itself a candidate. A start outside the list, such as selectedIndex_
    // - 1 from column 0, skips the loop and gives -1. With only columns 1 and 3 editable, starting
    // at 2 gives 3 going forward and 1 going back.
    for (int i = from; i >= 0 && i < n; i += step)
        if (!any || !readOnly(i))
            return i;
    return -1;
}

bool TDBGrid::CanEditShow() const {
    // Enough to open the editor, even over a read-only column whose text the user may want to
    // select. Typing needs the stricter CanEditModify.
    return HasOption(dgEditing) && !readOnly_ && link_->Active() && SelectedColumn() != nullptr;
}

bool TDBGrid::CanEditModify() const {
    if (!CanEditShow() || link_->ReadOnly) {
        return false;
    }
    TColumn* c = SelectedColumn();
    TField* f = c->Field();
    TDataSet* ds = DataSet();
    return !c->ReadOnly() && f && !f->ReadOnly && !f->Calculated() && ds && ds->CanModify();
}

bool TDBGrid::EditButtonShown() const {
    TColumn* c = SelectedColumn();
    // Depends on CanEditShow, not CanEditModify, so the button also shows on a read-only column.
    return c && c->ButtonStyle() == TColumnButtonStyle::cbsEllipsis && CanEditShow();
}

std::string TDBGrid::EditText() const {
    if (editorMode_) {
        return editText_;
    }
    TField* f = SelectedField();
    return f && link_->Active() ? f->Text() : std::string();
}

namespace {

TEditMask MaskOf(const TField* f) {
    // Takes a null field, so callers can pass SelectedField() as it comes.
    return TEditMask(f ? f->EditMask() : std::string());
}

}  // namespace

// Without text, the editor opens blank or with the empty mask, ready for a first character that
// replaces the old value. Nothing reaches the field until EditorChanged marks the text as
// modified.
void TDBGrid::ShowEditor(bool withText) {
    if (!CanEditShow()) {
        return;
    }
    editorMode_ = true;
    editorModified_ = false;
    if (withText) {
        ResetEditor();
    } else {
        TEditMask mask = MaskOf(SelectedField());
        editText_ = mask.IsMasked() ? mask.EmptyText() : std::string();
        editSelStart_ = mask.IsMasked() ? mask.NextSlot(0) : 0;
        editSelLength_ = 0;
        NotifyChanged(TChange::GridEditor);
    }
}

void TDBGrid::HideEditor() {
    if (!editorMode_) {
        return;
    }
    // Never writes: a caller that wants the typed text kept calls WriteEditor first.
    editorMode_ = false;
    editorModified_ = false;
    NotifyChanged(TChange::GridEditor);
}

void TDBGrid::ResetEditor() {
    TField* f = SelectedField();
    std::string text = f && link_->Active() ? f->Text() : std::string();
    TEditMask mask = MaskOf(f);
    editText_ = mask.IsMasked() ? mask.ShownText(text) : text;
    // The editor opens with its whole text selected.
    editSelStart_ = 0;
    // Counted in characters, not bytes: "ação" has a length of 4 though it takes 6 bytes in UTF-8.
    // With all of it selected, the next typed character replaces the whole text.
    editSelLength_ = Utf8Length(editText_);
    editorModified_ = false;
    NotifyChanged(TChange::GridEditor);
}

void TDBGrid::WriteEditor() {
    // Does nothing unless there is typed text, so it can be called before every move.
    if (!editorMode_ || !editorModified_) {
        return;
    }
    if (TField* f = SelectedField()) {
        // If the field refuses the text and throws, editorModified_ stays true: the text remains
        // in the editor and the caller's move stops.
        WriteText(f, editText_);
    }
    editorModified_ = false;
}

void TDBGrid::WriteText(TField* field, const std::string& text) {
    TEditMask mask = MaskOf(field);
    // Clears writing_ on every way out, including a throw from SetText. Left set, it would keep
    // later changes by code from reaching the open editor.
    struct Writing {
        bool& w;
        explicit Writing(bool& flag) : w(flag) { w = true; }
        ~Writing() { w = false; }
    } writing(writing_);
    // The editor holds the masked form made by ShownText; StoredText turns it back into the
    // field's value.
    field->SetText(mask.IsMasked() ? mask.StoredText(text) : text);
}

bool TDBGrid::BeginTyping() {
    if (!CanEditModify()) {
        return false;
    }
    if (!link_->Editing()) {
        if (!link_->Edit()) {
            return false;  // refused, or a state handler ended the edit at once
        }
        // Edit can run handlers that change the column, the options or the data set, so the
        // conditions are tested again.
        if (!CanEditModify()) {
            return false;
        }
    }
    if (!editorMode_) {
        // An editor already open keeps its text; a closed one opens blank, so typing over a cell
        // replaces its value.
        ShowEditor(false);
    }
    return editorMode_;
}

void TDBGrid::EditorChanged(std::string text, size_t caret) {
    // The common end of typing, deleting and SetEditText. The caret is a character position, and
    // setting editorModified_ is what makes WriteEditor act.
    editText_ = std::move(text);
    editSelStart_ = caret;
    editSelLength_ = 0;
    editorModified_ = true;
    NotifyChanged(TChange::GridEditor);
}

void TDBGrid::TypeInto(char32_t key) {
    TField* f = SelectedField();
    TEditMask mask = MaskOf(f);
    if (mask.IsMasked()) {
        std::string text = editText_;
        size_t caret = editSelStart_;
        // Works on copies, and a refused character skips EditorChanged, so the editor is not
        // marked as modified.
        if (mask.TypeChar(text, caret, editSelLength_, key)) {
            EditorChanged(std::move(text), caret);
        }
        return;
    }
    // Selection positions count characters, so the text is edited as UTF-32, one element per code
    // point.
    std::u32string s = Utf8ToUtf32(editText_);
    size_t start = std::min(editSelStart_, s.size());
    size_t len = std::min(editSelLength_, s.size() - start);
    bool sized = f &&
                 (f->DataType() == TFieldType::String || f->DataType() == TFieldType::FixedChar) &&
                 f->Size() > 0;
    // The selection makes room: with size 5 and 5 characters, typing with nothing selected would
    // give 6 and is refused, while with 2 selected it gives 4. Other field types have no limit
    // here.
    if (sized && s.size() - len + 1 > static_cast<size_t>(f->Size())) {
        return;  // the field takes no more characters
    }
    // In "abcd" with "bc" selected, typing x gives "axd" with the caret at 2.
    s.replace(start, len, 1, key);
    EditorChanged(Utf32ToUtf8(s), start + 1);
}

bool TDBGrid::SetEditText(const std::string& text) {
    if (!BeginTyping()) {
        return false;
    }
    // The text is taken whole, without the per-character checks of HandleKeyPress, and the caret
    // goes to its end.
    EditorChanged(text, Utf8Length(text));
    return true;
}

void TDBGrid::HandleKeyPress(char32_t key) {
    // Control characters are ignored here; Backspace, Enter and Escape act through HandleKeyDown.
    if (key < 32) {
        return;
    }
    // A character the field cannot hold is refused before anything else,
    // as the class library's grid does: no edit starts for it.
    TField* f = SelectedField();
    if (f && !f->IsValidChar(key)) {
        Application->Beep();
        return;
    }
    if (BeginTyping()) {
        TypeInto(key);
    }
}

void TDBGrid::DeleteInEditor(bool back) {
    if (!BeginTyping()) {
        return;
    }
    TEditMask mask = MaskOf(SelectedField());
    std::string text = editText_;
    size_t caret = editSelStart_;
    if (mask.IsMasked()) {
        if (back) {
            mask.Backspace(text, caret, editSelLength_);
        } else {
            mask.Delete(text, caret, editSelLength_);
        }
        EditorChanged(std::move(text), caret);
        return;
    }
    // When nothing was deleted, the editor is left unmodified.
    if (Utf8DeleteAtCaret(text, caret, editSelLength_, back)) {
        EditorChanged(std::move(text), caret);
    }
}

bool TDBGrid::MoveEditorCaret(uint16_t key) {
    if (!editorMode_) {
        return false;
    }
    size_t len = Utf8Length(editText_);
    size_t start = editSelStart_, end = editSelStart_ + editSelLength_;
    // As the class library's in-place editor: at the edge of its text (or
    // with all of it selected) the key goes on to the grid.
    bool leftSide = start == 0 && (end == 0 || end == len);
    // With "abc" fully selected, both sides are true and either arrow leaves the editor. With the
    // caret at 0, only Left does. With "bc" selected, Right stays and puts the caret at 3.
    bool rightSide = (start == 0 || end == start) && end == len;
    size_t to;
    switch (key) {
        case VK_LEFT:
            if (leftSide)
                return false;
            // A selection collapses to its edge instead of moving on by one. start - 1 cannot
            // wrap: a caret at 0 has already returned as leftSide.
            to = editSelLength_ ? start : start - 1;
            break;
        case VK_HOME:
            if (leftSide)
                return false;
            to = 0;
            break;
        case VK_RIGHT:
            if (rightSide)
                return false;
            to = editSelLength_ ? end : end + 1;
            break;
        case VK_END:
            if (rightSide)
                return false;
            to = len;
            break;
        default:
            return false;
    }
    editSelStart_ = std::min(to, len);
    editSelLength_ = 0;
    NotifyChanged(TChange::GridEditor);
    return true;
}

void TDBGrid::SetEditSel(size_t start, size_t length) {
    size_t len = Utf8Length(editText_);
    editSelStart_ = std::min(start, len);
    // Cut to what is left after the start: 4 characters with start 3 and length 10 select one.
    editSelLength_ = std::min(length, len - editSelStart_);
    NotifyChanged(TChange::GridEditor);
}

// ---- Rows ----------------------------------------------------------------------------

int TDBGrid::RowCount() const {
    TDataSet* ds = DataSet();
    return ds && link_->Active() ? ds->DisplayRowCount() : 0;
}

int TDBGrid::CurrentRow() const {
    TDataSet* ds = DataSet();
    return ds && link_->Active() ? ds->DisplayRowIndex() : -1;
}

std::string TDBGrid::CellText(int row, int column) const {
    TDataSet* ds = DataSet();
    const auto& cols = Cols();
    if (!ds || !link_->Active() || column < 0 || column >= static_cast<int>(cols.size()) ||
        row < 0 || row >= ds->DisplayRowCount()) {
        return "";
    }
    TField* f = cols[column]->Field();
    return f ? ds->DisplayRowText(row, f, true) : std::string();
}

void TDBGrid::SetTopRow(int row) {
    // The inner max keeps the upper bound at 0 when there are no rows; std::clamp is undefined
    // when its upper bound is below its lower one.
    row = std::clamp(row, 0, std::max(0, RowCount() - 1));
    SetProperty(topRow_, row, TChange::GridCurrent);
}

void TDBGrid::KeepCurrentVisible() {
    int cur = CurrentRow();
    int top = topRow_;
    if (cur >= 0) {
        if (cur < top) {
            top = cur;
        } else if (cur >= top + visibleRows_) {
            // Scrolls just far enough: with 5 visible rows from 0, current row 7 gives a top of 3,
            // showing rows 3 to 7.
            top = cur - visibleRows_ + 1;
        }
    }
    top = std::clamp(top, 0, std::max(0, RowCount() - 1));
    topRow_ = top;
}

void TDBGrid::RowsChanged() {
    // Runs first, so the top row is already within range when the data change is announced.
    CurrentChanged();
    NotifyChanged(TChange::GridData);
}

void TDBGrid::CurrentChanged() {
    int row = CurrentRow();
    // The rows on the screen first, so that the view shows the new current
    // row where it will stay, in one scroll.
    const int top = topRow_;
    KeepCurrentVisible();
    if (row != lastRow_) {
        // Another row: whatever the editor held was written by the post.
        HideEditor();
        lastRow_ = row;
        NotifyChanged(TChange::GridCurrent);
    } else if (topRow_ != top) {
        // Same row but a new top, as when SetTopRow had scrolled the current row out of view. One
        // GridCurrent notice covers either case.
        NotifyChanged(TChange::GridCurrent);
    }
}

bool TDBGrid::UntouchedInsert() const {
    TDataSet* ds = DataSet();
    // A new row in which nothing has been entered; text still waiting in the editor counts as
    // entered.
    return ds && ds->State() == TDataSetState::dsInsert && !ds->Modified() && !editorModified_;
}

bool TDBGrid::CanAppend() const {
    // Also the test for Insert and Ctrl+Delete, which rely on it to rule out a null data set.
    TDataSet* ds = DataSet();
    return ds && link_->Active() && ds->CanModify() && !readOnly_ && !link_->ReadOnly &&
           HasOption(dgEditing);
}

void TDBGrid::NextRow() {
    TDataSet* ds = DataSet();
    if (!ds || !link_->Active()) {
        return;
    }
    // A blank new row at the end stays put, so repeated Down presses do not add more. A blank row
    // elsewhere is cancelled, with no further move.
    if (UntouchedInsert()) {
        if (ds->Eof()) {
            return;
        }
        ds->Cancel();
        return;
    }
    ds->MoveBy(1);
    // Eof after the move means there was no next row, so Down on the last row starts a new one if
    // the grid may add rows.
    if (ds->Eof() && CanAppend()) {
        ds->Append();
    }
}

void TDBGrid::PriorRow() {
    TDataSet* ds = DataSet();
    if (!ds || !link_->Active()) {
        return;
    }
    // Cancelling a blank row at the end already counts as the step up; another MoveBy would go one
    // too far.
    if (UntouchedInsert() && ds->Eof()) {
        ds->Cancel();
    } else {
        ds->MoveBy(-1);
    }
}

void TDBGrid::MoveRows(int distance) {
    TDataSet* ds = DataSet();
    if (ds && link_->Active()) {
        ds->MoveBy(distance);
    }
}

// ---- Keys, clicks, focus -------------------------------------------------------------

bool TDBGrid::HandleKeyDown(uint16_t key, TShiftState shift) {
    if (key == 'A' && shift == ssCtrl && editorMode_) {
        SetEditSel(0, Utf8Length(editText_));  // the open editor's whole text, as an edit
        return true;
    }
    TDataSet* ds = DataSet();
    bool ctrl = (shift & ssCtrl) != 0;
    // This is -1 when there are no columns; MoveColumn and TabStopColumn both accept that.
    int last = static_cast<int>(Cols().size()) - 1;
    switch (key) {
        case VK_UP:
            PriorRow();
            return true;
        case VK_DOWN:
            NextRow();
            return true;
        case VK_PRIOR:
            MoveRows(-visibleRows_);
            return true;
        case VK_NEXT:
            MoveRows(visibleRows_);
            return true;
        case VK_HOME:
            // Plain Home goes to the editor's text first and then to the first column; with Ctrl
            // it goes to the first row. End mirrors this.
            if (!ctrl && MoveEditorCaret(key))
                return true;
            if (ctrl) {
                if (ds && link_->Active())
                    ds->First();
            } else {
                MoveColumn(0);
            }
            return true;
        case VK_END:
            if (!ctrl && MoveEditorCaret(key))
                return true;
            if (ctrl) {
                if (ds && link_->Active())
                    ds->Last();
            } else {
                MoveColumn(last);
            }
            return true;
        case VK_LEFT:
            // Counts as used even in the first column, so the arrow does not go on to the form.
            if (!MoveEditorCaret(key))
                MoveColumn(selectedIndex_ - 1);
            return true;
        case VK_RIGHT:
            if (!MoveEditorCaret(key))
                MoveColumn(selectedIndex_ + 1);
            return true;
        case VK_TAB: {
            if (!HasOption(dgTabs) || (shift & (ssAlt | ssCtrl))) {
                return false;
            }
            // Tab stops on the columns the user types in: read-only ones are
            // passed over (all of them stop when every column is read-only).
            const int first = TabStopColumn(0, 1), lastStop = TabStopColumn(last, -1);
            if (shift & ssShift) {
                // With columns 1 and 2 editable out of 0 to 3, Shift+Tab in column 1 finds no
                // earlier stop and goes to column 2 of the row above. In row 0 it leaves the grid.
                const int prior = TabStopColumn(selectedIndex_ - 1, -1);
                if (prior >= 0 && selectedIndex_ > first) {
                    MoveColumn(prior);
                } else if (ds && link_->Active() && CurrentRow() > 0) {
                    ToOtherRow([this] { PriorRow(); }, lastStop);
                } else {
                    return false;  // out of the grid
                }
            } else {
                // In the same layout, Tab in column 2 goes to column 1 of the next row, appending
                // one after the last row if allowed. From a blank new row it leaves the grid
                // instead.
                const int next = TabStopColumn(selectedIndex_ + 1, 1);
                if (next >= 0 && selectedIndex_ < lastStop) {
                    MoveColumn(next);
                } else if (ds && link_->Active() &&
                           (CurrentRow() < RowCount() - 1 || CanAppend()) && !UntouchedInsert()) {
                    ToOtherRow([this] { NextRow(); }, first);
                } else {
                    return false;
                }
            }
            return true;
        }
        case VK_INSERT:
            if (!ctrl && !(shift & ssShift) && CanAppend()) {
                ds->Insert();
                // A new row starts in the first column the user fills.
                MoveColumn(TabStopColumn(0, 1));
            }
            return true;
        case VK_DELETE:
            if (ctrl) {
                if (CanAppend() && !ds->IsEmpty()) {
                    bool go = !HasOption(dgConfirmDelete) ||
                              Application->MessageBox("Excluir registro?", Application->Title(),
                                                      TMsgDlgType::mtConfirmation,
                                                      mbOKCancel) != mrCancel;
                    if (go) {
                        ds->Delete();
                    }
                }
                return true;
            }
            // Delete needs an open editor, while Backspace opens one through BeginTyping.
            if (editorMode_) {
                DeleteInEditor(false);
            }
            return true;
        case VK_BACK:
            DeleteInEditor(true);
            return true;
        case VK_ESCAPE:
            // Works in two stages: the first Escape drops the typed text, the next cancels the
            // row's edit.
            if (editorMode_ && editorModified_) {
                ResetEditor();
                if (!HasOption(dgAlwaysShowEditor)) {
                    HideEditor();
                }
            } else if (ds && link_->Editing()) {
                ds->Cancel();
            }
            return true;
        case VK_RETURN:
            if (ctrl) {
                ClickEditButton();
            } else if (editorMode_) {
                // Written before closing, since HideEditor clears editorModified_. If the field
                // refuses the text, the throw leaves the editor open.
                WriteEditor();
                HideEditor();
            } else {
                ShowEditor(true);
            }
            return true;
        case VK_F2:
            ShowEditor(true);
            return true;
        default:
            return false;
    }
}

void TDBGrid::ClickCell(int row, int column) {
    if (!Focused()) {
        // SetFocus throws on a control that cannot take the focus, so CanFocus is asked first.
        // When a handler keeps the focus elsewhere, the click is dropped.
        if (!CanFocus() || !SetFocus()) {
            return;
        }
    }
    TDataSet* ds = DataSet();
    int cur = CurrentRow();
    // Taken after the focus change, whose handlers may move the row, and before the moves below.
    // So the first click on a cell selects it and a second one opens the editor.
    bool sameCell = row == cur && column == selectedIndex_;
    if (ds && link_->Active() && row >= 0 && row < RowCount() && row != cur) {
        ds->MoveBy(row - cur);
    }
    if (column >= 0 && column < static_cast<int>(Cols().size()) && column != selectedIndex_) {
        MoveColumn(column);
    }
    if (sameCell && !editorMode_) {
        ShowEditor(true);
    }
    if (OnCellClick) {
        // Reports the column selected after the moves, which differs from the clicked one if a
        // handler redirected the selection.
        if (TColumn* c = SelectedColumn()) {
            OnCellClick(c);
        }
    }
}

void TDBGrid::ClickEditButton() {
    if (EditButtonShown() && OnEditButtonClick) {
        OnEditButtonClick(this);
    }
}

void TDBGrid::DoExit() {
    TDataSet* ds = DataSet();
    if (ds && link_->Active()) {
        // A blank new row is cancelled rather than kept. Otherwise the text is written, and a
        // refusal throws before the editor closes, so the focus and the text both stay.
        if (HasOption(dgCancelOnExit) && UntouchedInsert()) {
            ds->Cancel();
        } else {
            WriteEditor();
        }
    }
    HideEditor();
    // Comes last, so the base class's exit handling finds the typed text already in its field.
    TWinControl::DoExit();
}

}  // namespace orcev
