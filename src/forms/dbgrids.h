#pragma once

// The data-aware grid: one row per row of a data set, one column per field
// in its column list, and in-place editing of the current cell.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/flags.h"
#include "forms/controls.h"
#include "forms/stdctrls.h"

namespace orcev {

class TControlLink;
class TDataSet;
class TDataSource;
class TDBGrid;
class TField;

enum class TColumnButtonStyle { cbsAuto, cbsEllipsis, cbsNone };

// One column of a grid. Created and destroyed by the grid (TDBGrid::Columns).
class TColumn {
public:
    TDBGrid* Grid() const { return grid_; }
    int Index() const;

    const std::string& FieldName() const { return fieldName_; }
    void SetFieldName(std::string name);
    // The field of that name in the grid's data set; null when there is none.
    TField* Field() const;

    // Pixels; 0 gives the default width (from the field's display width).
    int Width() const;
    void SetWidth(int width);
    // The title: the caption set here, else the field's label, else the
    // field name.
    std::string Title() const;
    void SetTitle(std::string caption);
    bool TitleAssigned() const { return titleAssigned_; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);
    // Ellipsis shows a button in the current cell (TDBGrid::OnEditButtonClick);
    // Auto shows one only for a pick list, which these columns never have.
    TColumnButtonStyle ButtonStyle() const { return buttonStyle_; }
    void SetButtonStyle(TColumnButtonStyle style);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);

private:
    friend class TDBGrid;
    explicit TColumn(TDBGrid* grid) : grid_(grid) {}
    void Changed();

    TDBGrid* grid_;
    std::string fieldName_;
    int width_ = 0;
    std::string title_;
    bool titleAssigned_ = false;
    bool readOnly_ = false;
    TColumnButtonStyle buttonStyle_ = TColumnButtonStyle::cbsAuto;
    bool visible_ = true;
};

enum class TDBGridOption : uint32_t {
    dgEditing = 1u << 0,
    dgAlwaysShowEditor = 1u << 1,
    dgTitles = 1u << 2,
    dgIndicator = 1u << 3,
    dgColumnResize = 1u << 4,
    dgColLines = 1u << 5,
    dgRowLines = 1u << 6,
    dgTabs = 1u << 7,
    dgRowSelect = 1u << 8,
    dgAlwaysShowSelection = 1u << 9,
    dgConfirmDelete = 1u << 10,
    dgCancelOnExit = 1u << 11,
};
using enum TDBGridOption;
template <>
inline constexpr bool kIsFlagEnum<TDBGridOption> = true;
using TDBGridOptions = TFlags<TDBGridOption>;
constexpr TDBGridOptions dgDefaultOptions = dgEditing | dgTitles | dgIndicator | dgColumnResize |
                                            dgColLines | dgRowLines | dgTabs | dgConfirmDelete |
                                            dgCancelOnExit;

// The grid over a data source. The current row is the data set's current
// row; the current column is SelectedIndex. Keys, as the class library's
// grid takes them:
//   a character    OnKeyPress first (it may swallow the key); then, unless
//                  editing is off (no dgEditing, grid, column or field
//                  read-only), the data set goes into edit (insert when it
//                  is empty) and the in-place editor opens with that
//                  character replacing the cell's text; later characters
//                  go in at the editor's caret (over its selection), within
//                  the field's size and edit mask. A character the field
//                  cannot hold (TField::IsValidChar) is refused after
//                  OnKeyPress, before any edit starts
//   Left, Right, Home, End
//                  inside an open editor they move its caret; at the edge of
//                  its text (or with all of it selected) they move the column
//   Backspace, Delete
//                  edit the editor's text (Backspace opens it empty)
//   Tab, Shift+Tab (with dgTabs), and the column moves above:
//                  the editor's text is written to the field,
//                  OnColExit runs (a throw keeps the column), then the
//                  column changes and OnColEnter runs. Tab and Shift+Tab
//                  pass over read-only columns (TabStopColumn). Tab past
//                  the last such column goes to the next row's first one,
//                  Shift+Tab before the first to the prior row's last one
//   Up, Down, PgUp, PgDn, Ctrl+Home, Ctrl+End
//                  row moves: the text is written and the data set posts
//                  the row (or cancels it when untouched). Down on the last
//                  row appends a row when editing is allowed; Down on an
//                  untouched appended row does nothing and Up cancels it
//   Insert         inserts a row before the current one, starting in its
//                  first column that Tab stops on
//   Ctrl+Delete    deletes the current row; with dgConfirmDelete after the
//                  confirmation "Excluir registro?" (OK and Cancel buttons)
//   Escape         with typed text in the editor: drops the text; without:
//                  cancels the row's edit or insert
//   Enter          writes the editor's text and closes it, or opens it
//   Ctrl+Enter     the current cell's ellipsis button (OnEditButtonClick)
// A value of the selected field written by code (a picker) replaces what the
// editor shows, typed text included. Typed text outlives a redraw and a
// layout change of the row being edited (a mask set again, another field
// written by code); when its field is no longer shown, it is written first.
// Leaving the grid writes the editor's text, or cancels an appended row
// that was never touched when dgCancelOnExit is set; then OnExit runs. A
// throw on the way keeps the focus in the grid.
class TDBGrid : public TWinControl {
public:
    explicit TDBGrid(TComponent* owner);
    ~TDBGrid() override;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const;

    // ---- Columns ------------------------------------------------------------
    // The persistent columns, in order. Without any, the grid shows one
    // column per visible field of the data set (default columns).
    int ColumnCount() const { return static_cast<int>(columns_.size()); }
    TColumn* Columns(int index) const { return columns_.at(index).get(); }
    TColumn* AddColumn(const std::string& fieldName = {});
    void ClearColumns();
    // Index of the column of that field (letter case not counted); -1.
    int ColumnIndexOf(const std::string& fieldName) const;

    TDBGridOptions Options() const { return options_; }
    void SetOptions(TDBGridOptions options);
    bool HasOption(TDBGridOption o) const { return options_.Has(o); }
    void SetOption(TDBGridOption o, bool on) { SetOptions(options_.With(o, on)); }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);
    TFont TitleFont() const { return titleFont_; }
    void SetTitleFont(const TFont& font);
    TBorderStyle BorderStyle() const { return border_; }
    void SetBorderStyle(TBorderStyle b);

    // ---- Current cell -------------------------------------------------------
    int SelectedIndex() const { return selectedIndex_; }
    // A column move as the keys make it (text written, OnColExit, OnColEnter).
    void SetSelectedIndex(int index);
    // The column Tab stops on from `from` on, going by `step` (1 or -1):
    // one the user types in (neither it nor its field read-only); any
    // column when all are read-only. -1 when there is none that way.
    int TabStopColumn(int from, int step) const;
    TColumn* SelectedColumn() const;
    TField* SelectedField() const;
    void SetSelectedField(TField* field);

    // ---- In-place editor ------------------------------------------------------
    bool EditorMode() const { return editorMode_; }
    // The text of the cell being typed: the editor's text while it is open,
    // the selected field's edit text otherwise.
    std::string EditText() const;
    // Typed text not yet written to the field.
    bool EditorModified() const { return editorModified_; }
    // Replaces the editor's text as the user would by typing (opens the
    // editor and puts the data set into edit); false when editing is off.
    bool SetEditText(const std::string& text);
    // The editor's caret and selection, in characters; the driver sets them
    // for a click or drag inside the editor.
    size_t EditSelStart() const { return editSelStart_; }
    size_t EditSelLength() const { return editSelLength_; }
    void SetEditSel(size_t start, size_t length);
    // Whether the current cell shows its ellipsis button.
    bool EditButtonShown() const;
    // Whether a character typed now may change the cell.
    bool CanEditModify() const;

    // ---- What the view reads ---------------------------------------------------
    // Rows as shown (the rows that pass the filter, the row being inserted
    // among them); reading a row does not move the data set's cursor.
    int RowCount() const;
    int CurrentRow() const;  // -1 without a current row
    std::string CellText(int row, int column) const;
    // Rows the view shows at once (PgUp, PgDn move by it); set by the driver.
    int VisibleRowCount() const { return visibleRows_; }
    void SetVisibleRowCount(int rows) { visibleRows_ = rows > 0 ? rows : 1; }
    // The first row the view shows; the view sets it as it scrolls, and the
    // grid keeps the current row within [TopRow, TopRow + VisibleRowCount).
    int TopRow() const { return topRow_; }
    void SetTopRow(int row);

    // ---- Input from the driver (through Application->Dispatch) ----------------
    // A click on a cell: the focus comes to the grid, the row and then the
    // column move there; a click on the current cell opens the editor.
    void ClickCell(int row, int column);
    // A click on the ellipsis button of the current cell.
    void ClickEditButton();

    TNotifyEvent OnColEnter;
    TNotifyEvent OnColExit;
    TNotifyEvent OnEditButtonClick;
    std::function<void(TColumn* column)> OnCellClick;

    void DoExit() override;
    bool HandleKeyDown(uint16_t key, TShiftState shift) override;
    void HandleKeyPress(char32_t key) override;

private:
    friend class TColumn;

    const std::vector<TColumn*>& Cols() const;  // persistent or default columns
    void RebuildDefaultColumns();
    void ColumnsChanged();
    void LayoutOrActiveChanged();
    void Redraw(bool layout);
    bool CanEditShow() const;
    // Tab past the row's last column (Shift+Tab before its first): leaves
    // the column, runs `move` and selects `column` of the row it reached.
    void ToOtherRow(const std::function<void()>& move, int column);
    void ShowEditor(bool withText);
    void HideEditor();
    void ResetEditor();
    void WriteEditor();  // the text goes into the field (the link's UpdateData)
    void WriteText(TField* field, const std::string& text);
    bool BeginTyping();  // the data set into edit, the editor open
    void TypeInto(char32_t key);
    void DeleteInEditor(bool back);
    bool MoveEditorCaret(uint16_t key);
    void EditorChanged(std::string text, size_t caret);
    void MoveColumn(int index);
    void MoveRows(int distance);
    void NextRow();
    void PriorRow();
    void KeepCurrentVisible();
    // The data changed: the rows, their texts and perhaps the current row.
    void RowsChanged();
    // The cursor moved: the same rows and texts, another current row (and
    // perhaps other rows on the screen).
    void CurrentChanged();
    bool UntouchedInsert() const;
    bool CanAppend() const;

    std::unique_ptr<TControlLink> link_;
    std::vector<std::unique_ptr<TColumn>> columns_;
    std::vector<std::unique_ptr<TColumn>> defaultColumns_;
    mutable std::vector<TColumn*> cols_;
    mutable bool colsDirty_ = true;
    TDBGridOptions options_ = dgDefaultOptions;
    bool readOnly_ = false;
    TFont titleFont_;
    TBorderStyle border_ = TBorderStyle::bsSingle;
    int selectedIndex_ = 0;
    bool editorMode_ = false;
    bool editorModified_ = false;
    std::string editText_;
    size_t editSelStart_ = 0;  // the editor's caret and selection, in characters
    size_t editSelLength_ = 0;
    bool inColExit_ = false;
    bool writing_ = false;  // WriteEditor is storing the text: no echo into the editor
    int lastRow_ = -1;
    int visibleRows_ = 10;
    int topRow_ = 0;
};

}  // namespace orcev
