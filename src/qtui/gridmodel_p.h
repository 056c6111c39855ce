#pragma once

// The table model under a data grid's view: the grid's shown columns, the
// texts of the rows on the screen as last painted, and how a kept text is
// drawn in its cell.

#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QHash>
#include <QPalette>
#include <QStaticText>
#include <QString>

class QFont;
class QFontMetrics;
class QPainter;
class QPen;
class QRect;

namespace orcev {

class TDBGrid;
class TField;

// The columns the grid shows: its persistent ones, else one per visible
// field of the data set, as the grid itself makes them.
struct TShownColumn {
    std::string title;
    int width = 64;
    TField* field = nullptr;
};

// The text of one cell as last painted, and the same text cut to the width
// it was last painted in, laid out once.
struct TCellText {
    QString text;
    QStaticText shown;
    int shownFor = -1;
};

// Reads the grid's rows only when the view paints them: data() asks the
// model for one cell of one row, so a data set of any size costs only the
// rows on the screen. The texts of the rows on the screen are kept, so that
// a notification repaints only the rows whose text changed and the delegate
// paints them without asking the grid again.
class TGridTableModel : public QAbstractTableModel {
public:
    explicit TGridTableModel(TDBGrid* grid) : grid_(grid) {}

    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : int(columns_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::Alignment Alignment(int column) const;

    // Takes the grid's columns again (they changed, or the font did).
    // Answers true when the model was reset.
    bool RefreshColumns(const QFontMetrics& fm);
    // Rows came or went: a reset. Answers true when the model was reset.
    bool RefreshRows();

    // The grid's data changed: the kept texts are not to be trusted until
    // they are compared again.
    void Invalidate() { stale_ = true; }
    // Takes the texts of the rows first..last: after a change of the data it
    // reads them all again, otherwise only those of rows that came on the
    // screen; it tells the view of the cells whose text changed since it
    // last painted them.
    void CompareRows(int first, int last);
    // The kept text of a cell, or null when it is not kept or not current.
    TCellText* KeptText(int row, int column);

    // A cell's text as the delegate cut and laid it out, for other cells of
    // the column that come to show the same text.
    void Remember(int column, const TCellText& cell);
    // The font changed: every text is laid out again.
    void ForgetLayouts();

    const std::vector<TShownColumn>& Columns() const { return columns_; }
    // The grid is gone: show nothing more of it.
    void Detach();

private:
    void ClearTexts();

    // How many laid-out texts a column keeps before it starts again.
    static constexpr qsizetype kShownPerColumn = 256;

    TDBGrid* grid_;
    std::vector<TShownColumn> columns_;
    int rows_ = 0;
    // The texts of rows textsTop_.. as the view last painted them.
    std::vector<std::vector<TCellText>> texts_;
    int textsTop_ = 0;
    bool stale_ = true;
    std::vector<QHash<QString, TCellText>> shownByText_;  // by column
};

// Draws a kept cell text in `cell` (the cell's rectangle less its grid
// line) with `pen`, which it leaves set: cut to the width once (the model
// remembers the cut text for the column), then drawn as laid out.
void DrawKeptText(QPainter* p, const QRect& cell, TCellText& text, Qt::Alignment align,
                  const QFont& font, const QFontMetrics& fm, Qt::TextElideMode elide, int margin,
                  const QPen& pen, TGridTableModel& model, int column);

// The colour group a cell's text is drawn in.
QPalette::ColorGroup TextGroup(bool enabled, bool active);

}  // namespace orcev
