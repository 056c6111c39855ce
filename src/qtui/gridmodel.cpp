/*
 * Feeds a table view from a data grid and keeps the laid-out texts of the rows on the screen, so
 * that repainting needs no new reading. A change of columns or row count resets the model and
 * drops those texts; any other change of data marks them stale until CompareRows reads the grid
 * again and signals the cells that differ. DrawKeptText then paints from the kept cells, laying a
 * text out only when its width changed, and hands the result back to the model for reuse in the
 * same column.
 */
#include "qtui/gridmodel_p.h"

#include <algorithm>

#include <QPainter>

#include "data/dataset.h"
#include "data/field.h"
#include "forms/dbgrids.h"
#include "qtui/convert_p.h"
#include "rtl/utf8.h"

namespace orcev {

namespace {

std::vector<TShownColumn> ShownColumns(TDBGrid* grid, const QFontMetrics& fm) {
    std::vector<TShownColumn> out;
    // The wider of the field's display width and its label, in average characters, plus 4 pixels:
    // a width of 5 under an 8-letter label at 7 pixels a character gives 8 * 7 + 4 = 60. A column
    // without a field counts as 10 characters.
    auto widthOf = [&](TField* f) {
        int chars = f ? std::max(f->DisplayWidth(), int(Utf8Length(f->DisplayLabel()))) : 10;
        return chars * fm.averageCharWidth() + 4;
    };
    // Persistent columns rule even when all of them are hidden: the result is then empty, with no
    // fallback to the fields.
    if (grid->ColumnCount() > 0) {
        for (int i = 0; i < grid->ColumnCount(); ++i) {
            TColumn* c = grid->Columns(i);
            if (!c->Visible())
                continue;
            out.push_back(
                {c->Title(), c->Width() > 0 ? c->Width() : widthOf(c->Field()), c->Field()});
        }
        return out;
    }
    if (TDataSet* ds = grid->DataSet())
        for (int i = 0; i < ds->FieldCount(); ++i) {
            TField* f = ds->Field(i);
            if (f->Visible())
                out.push_back({f->DisplayLabel(), widthOf(f), f});
        }
    return out;
}

// A text of one line with no control characters, which the cutting would
// give back as it is when it fits.
bool PlainLine(const QString& text) {
    for (QChar c : text)
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() < 0xa0) ||
            c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return false;
    return true;
}

}  // namespace

QVariant TGridTableModel::data(const QModelIndex& index, int role) const {
    if (!grid_ || !index.isValid() || index.column() >= int(columns_.size()))
        return {};
    if (role == Qt::DisplayRole)
        return Q(grid_->CellText(index.row(), index.column()));
    if (role == Qt::TextAlignmentRole)
        return int(Alignment(index.column()));
    return {};
}

QVariant TGridTableModel::headerData(int section, Qt::Orientation o, int role) const {
    if (!grid_ || role != Qt::DisplayRole)
        return {};
    // Sections are columns here; in the vertical header, handled below, they are rows.
    if (o == Qt::Horizontal)
        return section < int(columns_.size()) ? Q(columns_[section].title) : QVariant();
    // The row indicator: the current row, and how it is being changed.
    if (section != grid_->CurrentRow())
        return QString();
    TDataSet* ds = grid_->DataSet();
    if (ds && ds->State() == TDataSetState::dsInsert)
        return QStringLiteral("*");
    if (ds && ds->State() == TDataSetState::dsEdit)
        return QStringLiteral("I");
    return QStringLiteral("▶");
}

Qt::Alignment TGridTableModel::Alignment(int column) const {
    TField* f = column < int(columns_.size()) ? columns_[column].field : nullptr;
    if (!f)
        return Qt::AlignLeft | Qt::AlignVCenter;
    switch (f->Alignment()) {
        case orcev::TAlignment::taRightJustify:
            return Qt::AlignRight | Qt::AlignVCenter;
        case orcev::TAlignment::taCenter:
            return Qt::AlignCenter;
        default:
            return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// Needs a grid that is still there, since grid_ is used unchecked. The row count is compared too,
// so one reset covers both kinds of change.
bool TGridTableModel::RefreshColumns(const QFontMetrics& fm) {
    auto cols = ShownColumns(grid_, fm);
    bool same = cols.size() == columns_.size();
    for (size_t i = 0; i < cols.size() && same; ++i)
        same = cols[i].title == columns_[i].title && cols[i].width == columns_[i].width &&
               cols[i].field == columns_[i].field;
    if (same && grid_->RowCount() == rows_)
        return false;
    beginResetModel();
    columns_ = std::move(cols);
    rows_ = grid_->RowCount();
    ClearTexts();
    endResetModel();
    return true;
}

// Compares the count only; rows replaced by as many others are found by CompareRows after
// Invalidate.
bool TGridTableModel::RefreshRows() {
    if (grid_->RowCount() == rows_)
        return false;
    beginResetModel();
    rows_ = grid_->RowCount();
    ClearTexts();
    endResetModel();
    return true;
}

// With rows 10 to 19 kept and nothing stale, a call for 12 to 21 moves 12 to 19 over and reads
// only 20 and 21 from the grid. When stale, all ten are read, and the kept ones serve for
// comparison.
void TGridTableModel::CompareRows(int first, int last) {
    const bool readAll = stale_;
    stale_ = false;
    const int cols = int(columns_.size());
    first = std::max(first, 0);
    last = std::min(last, rows_ - 1);
    // Stays empty without a grid, columns or rows in range; the loop is then skipped and the kept
    // texts end up empty as well.
    std::vector<std::vector<TCellText>> texts;
    if (grid_ && cols > 0 && first <= last)
        texts.resize(size_t(last - first + 1));
    for (int r = first; r <= last && !texts.empty(); ++r) {
        auto& row = texts[size_t(r - first)];
        // The kept texts move over; the old list goes once this is done.
        std::vector<TCellText>* kept = r >= textsTop_ && r < textsTop_ + int(texts_.size())
                                           ? &texts_[size_t(r - textsTop_)]
                                           : nullptr;
        if (kept && !readAll) {
            row = std::move(*kept);
            continue;
        }
        row.resize(size_t(cols));
        for (int c = 0; c < cols; ++c) {
            TCellText& cell = row[size_t(c)];
            cell.text = Q(grid_->CellText(r, c));
            if (kept && (*kept)[size_t(c)].text == cell.text) {
                cell = std::move((*kept)[size_t(c)]);  // its cut text with it
            } else {
                // A text another cell of the column showed is laid out
                // already.
                if (size_t(c) < shownByText_.size())
                    if (auto it = shownByText_[size_t(c)].constFind(cell.text);
                        it != shownByText_[size_t(c)].cend())
                        cell = *it;
                // One cell at a time: the view repaints that cell only.
                // A row that was not on the screen at the last reading
                // came there since by a scroll, a resize or a reset,
                // which paint it anyway.
                if (kept) {
                    const QModelIndex at = index(r, c);
                    // Sent before texts_ is replaced below, so a listener must only schedule its
                    // painting, not ask for the kept text at once.
                    emit dataChanged(at, at, {Qt::DisplayRole});
                }
            }
        }
    }
    texts_ = std::move(texts);
    textsTop_ = first;
}

// The pointer holds until the next CompareRows or reset. Checking against columns_ is enough,
// because every kept row has one cell per column and a change of columns drops the rows.
TCellText* TGridTableModel::KeptText(int row, int column) {
    if (stale_ || row < textsTop_ || row >= textsTop_ + int(texts_.size()) || column < 0 ||
        column >= int(columns_.size()))
        return nullptr;
    return &texts_[size_t(row - textsTop_)][size_t(column)];
}

void TGridTableModel::Remember(int column, const TCellText& cell) {
    if (column < 0 || column >= int(columns_.size()))
        return;
    // ClearTexts leaves this list empty, so it gets its size back at the first text remembered.
    if (shownByText_.size() != columns_.size())
        shownByText_.assign(columns_.size(), {});
    // The copy carries the width it was cut for, so a cell of another width lays the text out
    // again and replaces the entry.
    auto& shown = shownByText_[size_t(column)];
    if (shown.size() >= kShownPerColumn)
        shown.clear();
    shown.insert(cell.text, cell);
}

// The texts themselves stay, so the next comparison does not take a new font for changed data.
void TGridTableModel::ForgetLayouts() {
    shownByText_.clear();
    for (auto& row : texts_)
        for (TCellText& cell : row) cell.shownFor = -1;
}

void TGridTableModel::Detach() {
    beginResetModel();
    grid_ = nullptr;
    columns_.clear();
    rows_ = 0;
    ClearTexts();
    endResetModel();
}

// Called between beginResetModel and endResetModel. The remembered layouts go too, as they are
// found by column number, which may now mean another column.
void TGridTableModel::ClearTexts() {
    texts_.clear();
    textsTop_ = 0;
    stale_ = true;
    shownByText_.clear();
}

void DrawKeptText(QPainter* p, const QRect& cell, TCellText& text, Qt::Alignment align,
                  const QFont& font, const QFontMetrics& fm, Qt::TextElideMode elide, int margin,
                  const QPen& pen, TGridTableModel& model, int column) {
    if (text.text.isEmpty())
        return;
    // A cell 100 pixels wide with a margin of 3 leaves 94 for the text.
    const QRect r = cell.adjusted(margin, 0, -margin, 0);
    if (text.shownFor != r.width()) {
        // Most texts fit their cell: laid out whole once, and cut (laid out
        // again) only when they do not.
        bool whole = PlainLine(text.text);
        if (whole) {
            text.shown = LaidOutLine(text.text, font);
            whole = text.shown.size().width() <= r.width();
        }
        if (!whole)
            text.shown = LaidOutLine(fm.elidedText(text.text, elide, r.width()), font);
        text.shownFor = r.width();
        model.Remember(column, text);
    }
    const qreal width = text.shown.size().width();
    // QRect::right() is the last pixel inside, hence the + 1: with r from 3 to 96, a text 80 wide
    // starts at 97 - 80 = 17.
    const qreal x = align & Qt::AlignRight     ? r.right() + 1 - width
                    : align & Qt::AlignHCenter ? r.left() + (r.width() - width) / 2
                                               : r.left();
    // Centred by the font's height, not the text's, so that all cells of a row share one baseline.
    const int y = r.top() + (r.height() - fm.height()) / 2;
    // The painter has the view's font; only the pen changes.
    p->setPen(pen);
    p->drawStaticText(QPointF(x, y), text.shown);
}

QPalette::ColorGroup TextGroup(bool enabled, bool active) {
    if (!enabled)
        return QPalette::Disabled;
    return active ? QPalette::Normal : QPalette::Inactive;
}

}  // namespace orcev
