#include "qtui/gridview_p.h"
#include "qtui/widgets_p.h"


#include <QAbstractTableModel>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>

#include "data/dataset.h"
#include "data/field.h"
#include "forms/dbgrids.h"
#include "forms/forms.h"
#include "qtui/convert_p.h"
#include "qtui/formview_p.h"
#include "qtui/qtdriver.h"
#include "qtui/widgets_p.h"
#include "rtl/utf8.h"

namespace orcev {

namespace {

// The columns the grid shows: its persistent ones, else one per visible
// field of the data set, as the grid itself makes them.
struct TShownColumn {
    std::string title;
    int width = 64;
    TField* field = nullptr;
};

std::vector<TShownColumn> ShownColumns(TDBGrid* grid, const QFontMetrics& fm) {
    std::vector<TShownColumn> out;
    auto widthOf = [&](TField* f) {
        int chars = f ? std::max(f->DisplayWidth(), int(Utf8Length(f->DisplayLabel()))) : 10;
        return chars * fm.averageCharWidth() + 4;
    };
    if (grid->ColumnCount() > 0) {
        for (int i = 0; i < grid->ColumnCount(); ++i) {
            TColumn* c = grid->Columns(i);
            if (!c->Visible()) continue;
            out.push_back({c->Title(), c->Width() > 0 ? c->Width() : widthOf(c->Field()), c->Field()});
        }
        return out;
    }
    if (TDataSet* ds = grid->DataSet())
        for (int i = 0; i < ds->FieldCount(); ++i) {
            TField* f = ds->Field(i);
            if (f->Visible()) out.push_back({f->DisplayLabel(), widthOf(f), f});
        }
    return out;
}

}  // namespace

// Reads the grid's rows only when the view paints them: data() asks the
// model for one cell of one row, so a data set of any size costs only the
// rows on the screen.
class TGridTableModel : public QAbstractTableModel {
public:
    explicit TGridTableModel(TDBGrid* grid) : grid_(grid) {}

    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : int(columns_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!grid_ || !index.isValid() || index.column() >= int(columns_.size())) return {};
        if (role == Qt::DisplayRole) {
            return Q(grid_->CellText(index.row(), index.column()));
        }
        if (role == Qt::TextAlignmentRole) {
            TField* f = columns_[index.column()].field;
            if (!f) return {};
            switch (f->Alignment()) {
            case orcev::TAlignment::taRightJustify: return int(Qt::AlignRight | Qt::AlignVCenter);
            case orcev::TAlignment::taCenter: return int(Qt::AlignCenter);
            default: return int(Qt::AlignLeft | Qt::AlignVCenter);
            }
        }
        return {};
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (!grid_ || role != Qt::DisplayRole) return {};
        if (o == Qt::Horizontal)
            return section < int(columns_.size()) ? Q(columns_[section].title) : QVariant();
        // The row indicator: the current row, and how it is being changed.
        if (section != grid_->CurrentRow()) return QString();
        TDataSet* ds = grid_->DataSet();
        if (ds && ds->State() == TDataSetState::dsInsert) return QStringLiteral("*");
        if (ds && ds->State() == TDataSetState::dsEdit) return QStringLiteral("I");
        return QStringLiteral("▶");
    }

    // Takes the grid's shape again; a reset only when the shape changed.
    void Refresh(const QFontMetrics& fm) {
        auto cols = ShownColumns(grid_, fm);
        int rows = grid_->RowCount();
        bool sameShape = rows == rows_ && cols.size() == columns_.size();
        if (sameShape) {
            for (size_t i = 0; i < cols.size() && sameShape; ++i)
                sameShape = cols[i].title == columns_[i].title && cols[i].width == columns_[i].width;
        }
        if (!sameShape) {
            beginResetModel();
            columns_ = std::move(cols);
            rows_ = rows;
            endResetModel();
            return;
        }
        if (rows_ > 0 && !columns_.empty())
            emit dataChanged(index(0, 0), index(rows_ - 1, int(columns_.size()) - 1), {Qt::DisplayRole});
        if (rows_ > 0) emit headerDataChanged(Qt::Vertical, 0, rows_ - 1);
    }
    const std::vector<TShownColumn>& Columns() const { return columns_; }
    // The grid is gone: show nothing more of it.
    void Detach() {
        beginResetModel();
        grid_ = nullptr;
        columns_.clear();
        rows_ = 0;
        endResetModel();
    }

private:
    TDBGrid* grid_;
    std::vector<TShownColumn> columns_;
    int rows_ = 0;
};

// Paints the current cell highlighted only while the grid has the focus,
// or always with dgAlwaysShowSelection, as the grid does on the old platform.
class TGridDelegate : public QStyledItemDelegate {
public:
    explicit TGridDelegate(TDBGrid*& grid, QObject* parent) : QStyledItemDelegate(parent), grid_(grid) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt(option);
        opt.state &= ~QStyle::State_HasFocus;
        if (!grid_ || !(grid_->Focused() || grid_->HasOption(dgAlwaysShowSelection)))
            opt.state &= ~QStyle::State_Selected;
        else
            opt.state |= QStyle::State_Active;
        QStyledItemDelegate::paint(p, opt, index);
    }

private:
    TDBGrid*& grid_;
};

// The grid's widget: the table, the in-place editor and the cell button.
class TGridWidget : public QTableView {
public:
    TGridWidget(TFormView& view, TDBGrid* grid, QWidget* parent)
        : QTableView(parent), view_(view), grid_(grid), model_(grid) {
        setModel(&model_);
        setItemDelegate(new TGridDelegate(grid_, this));
        setFocusPolicy(Qt::NoFocus);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        setWordWrap(false);
        setTabKeyNavigation(false);
        setCornerButtonEnabled(false);
        horizontalHeader()->setHighlightSections(false);
        horizontalHeader()->setSectionsClickable(false);
        horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        verticalHeader()->setSectionsClickable(false);
        verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
        editor_ = new TEditWidget(viewport());
        editor_->setObjectName(QString::fromUtf8(grid->Name().c_str()) + "_editor");
        editor_->setFrame(false);
        editor_->hide();
        button_ = new QToolButton(viewport());
        button_->setObjectName(QString::fromUtf8(grid->Name().c_str()) + "_button");
        button_->setText("…");
        button_->setFocusPolicy(Qt::NoFocus);
        button_->hide();
        QObject::connect(button_, &QToolButton::clicked, button_, [this] {
            TDBGrid* g = grid_;
            view_.Driver().Deliver([g] { g->ClickEditButton(); });
        });
        QObject::connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int top) {
            if (syncing_ || !grid_ || top == grid_->TopRow()) return;
            // The user scrolled: the grid learns which rows are on the screen.
            TDBGrid* g = grid_;
            view_.Driver().Deliver([g, top] { g->SetTopRow(top); });
            PlaceEditor();
        });
    }

    TDBGrid* Grid() const { return grid_; }
    QLineEdit* Editor() const { return editor_; }
    // The grid is being destroyed; the widget goes later and must not
    // reach it again.
    void Detach() {
        grid_ = nullptr;
        model_.Detach();
        editor_->hide();
        button_->hide();
    }

    void SyncData() {
        if (!grid_) return;
        syncing_ = true;
        model_.Refresh(fontMetrics());
        const auto& cols = model_.Columns();
        for (int i = 0; i < int(cols.size()); ++i) setColumnWidth(i, view_.S(cols[i].width));
        syncing_ = false;
        SyncCurrent();
    }

    void SyncCurrent() {
        if (!grid_) return;
        syncing_ = true;
        const int row = grid_->CurrentRow();
        const int col = grid_->SelectedIndex();
        if (row >= 0 && row < model_.rowCount({}) && col >= 0 && col < model_.columnCount({})) {
            QModelIndex idx = model_.index(row, col);
            auto flags = grid_->HasOption(dgRowSelect) ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                                                       : QItemSelectionModel::ClearAndSelect;
            selectionModel()->setCurrentIndex(idx, flags);
            // The grid decides which rows are on the screen; a current row
            // among them is brought into view sideways only.
            if (verticalScrollBar()->value() != grid_->TopRow()) verticalScrollBar()->setValue(grid_->TopRow());
            if (row >= grid_->TopRow() && row < grid_->TopRow() + grid_->VisibleRowCount()) scrollTo(idx);
        } else {
            selectionModel()->clearSelection();
            if (verticalScrollBar()->value() != grid_->TopRow()) verticalScrollBar()->setValue(grid_->TopRow());
        }
        if (model_.rowCount({}) > 0) model_.headerDataChanged(Qt::Vertical, 0, model_.rowCount({}) - 1);
        syncing_ = false;
        SyncVisibleRows();
        PlaceEditor();
    }

    void SyncEditor() {
        if (!grid_) return;
        const QString text = Q(grid_->EditText());
        if (grid_->EditorMode()) {
            if (editor_->text() != text) editor_->setText(text);
            editor_->deselect();
            editor_->setCursorPosition(int(text.size()));
        }
        PlaceEditor();
        view_.Driver().SyncFocus();
    }

    void SyncOptions() {
        if (!grid_) return;
        horizontalHeader()->setVisible(grid_->HasOption(dgTitles));
        verticalHeader()->setVisible(grid_->HasOption(dgIndicator));
        verticalHeader()->setFixedWidth(view_.S(12));
        setShowGrid(grid_->HasOption(dgColLines) || grid_->HasOption(dgRowLines));
        setSelectionBehavior(grid_->HasOption(dgRowSelect) ? SelectRows : SelectItems);
        horizontalHeader()->setSectionResizeMode(grid_->HasOption(dgColumnResize) ? QHeaderView::Interactive
                                                                                : QHeaderView::Fixed);
    }

    void SyncFont() {
        if (!grid_) return;
        const int h = QFontMetrics(font()).height() + view_.S(3);
        verticalHeader()->setDefaultSectionSize(h);
        verticalHeader()->setMinimumSectionSize(h);
        horizontalHeader()->setFont(ToQFont(grid_->TitleFont()));
        SyncVisibleRows();
    }

    // The in-place editor sits over the current cell while it is open; the
    // ellipsis button at the cell's right end while the model shows it.
    void PlaceEditor() {
        if (!grid_) return;
        QModelIndex idx = model_.index(grid_->CurrentRow(), grid_->SelectedIndex());
        QRect cell = idx.isValid() ? visualRect(idx) : QRect();
        const bool onScreen = cell.isValid() && viewport()->rect().intersects(cell);
        const bool button = onScreen && grid_->EditButtonShown();
        const int bw = button ? std::min(cell.height(), view_.S(18)) : 0;
        if (button) {
            button_->setGeometry(cell.right() - bw + 1, cell.top(), bw, cell.height());
            button_->show();
            button_->raise();
        } else {
            button_->hide();
        }
        if (onScreen && grid_->EditorMode()) {
            editor_->setGeometry(cell.adjusted(0, 0, -bw, 0));
            editor_->show();
            editor_->raise();
        } else {
            editor_->hide();
        }
    }

protected:
    // The highlight of the current cell follows the focus.
    void focusInEvent(QFocusEvent* e) override {
        QTableView::focusInEvent(e);
        viewport()->update();
    }
    void focusOutEvent(QFocusEvent* e) override {
        QTableView::focusOutEvent(e);
        viewport()->update();
    }
    void resizeEvent(QResizeEvent* e) override {
        QTableView::resizeEvent(e);
        SyncVisibleRows();
        PlaceEditor();
    }
    void scrollContentsBy(int dx, int dy) override {
        QTableView::scrollContentsBy(dx, dy);
        PlaceEditor();
    }

private:
    void SyncVisibleRows() {
        if (!grid_) return;
        const int h = std::max(1, verticalHeader()->defaultSectionSize());
        const int rows = std::max(1, viewport()->height() / h);
        if (rows != grid_->VisibleRowCount()) grid_->SetVisibleRowCount(rows);
    }

    TFormView& view_;
    TDBGrid* grid_;
    TGridTableModel model_;
    TEditWidget* editor_ = nullptr;
    QToolButton* button_ = nullptr;
    bool syncing_ = false;
};

QWidget* CreateGridWidget(TFormView& view, TDBGrid* grid, QWidget* parent) {
    return new TGridWidget(view, grid, parent);
}

bool SyncGridWidget(TFormView& view, TDBGrid* grid, QWidget* widget, TChange what) {
    (void)view;
    (void)grid;
    auto* g = static_cast<TGridWidget*>(widget);
    switch (what) {
    case TChange::GridData:
    case TChange::GridColumns: g->SyncData(); return true;
    case TChange::GridCurrent: g->SyncCurrent(); return true;
    case TChange::GridEditor: g->SyncEditor(); return true;
    case TChange::GridOptions: g->SyncOptions(); return true;
    case TChange::Font:
        widget->setFont(ToQFont(grid->Font()));
        g->SyncFont();
        return true;
    case TChange::Color: {
        QPalette p = widget->palette();
        p.setColor(QPalette::Base, ToQColor(grid->Color(), QApplication::palette()));
        widget->setPalette(p);
        return true;
    }
    default: return false;
    }
}

bool GridMousePress(TFormView& view, TDBGrid* grid, QObject* watched, QMouseEvent* event) {
    auto* g = dynamic_cast<TGridWidget*>(view.WidgetFor(grid));
    if (!g) return true;
    if (watched == g->Editor()) {
        // A click in the open editor stays in the current cell.
        TForm* form = view.Form();
        view.Driver().Deliver([form, grid] { form->FocusControl(grid); });
        return true;
    }
    if (watched != g->viewport()) {
        // Headers and scroll bars: a click there brings the focus to the grid
        // and lets the scroll bar work.
        if (watched == g->verticalScrollBar() || watched == g->horizontalScrollBar()) return false;
        return true;
    }
    QModelIndex idx = g->indexAt(event->position().toPoint());
    if (!idx.isValid()) {
        TForm* form = view.Form();
        view.Driver().Deliver([form, grid] { form->FocusControl(grid); });
        return true;
    }
    const int row = idx.row(), col = idx.column();
    view.Driver().Deliver([grid, row, col] { grid->ClickCell(row, col); });
    return true;
}

QWidget* GridFocusTarget(QWidget* widget) {
    auto* g = dynamic_cast<TGridWidget*>(widget);
    if (!g) return nullptr;
    return g->Editor()->isVisible() ? static_cast<QWidget*>(g->Editor()) : g;
}

// ---- Navigator --------------------------------------------------------------

namespace {

// The navigator's buttons, drawn with text symbols in the order of the old
// platform's glyphs.
const char* const kNavSymbols[kNavigateBtnCount] = {"|◀", "◀", "▶", "▶|", "+", "−", "▲", "✓", "✕", "↻"};
const char* const kNavHints[kNavigateBtnCount] = {"Primeiro", "Anterior", "Próximo", "Último", "Incluir",
                                                  "Excluir",  "Alterar",  "Gravar",  "Cancelar", "Atualizar"};

class TNavigatorWidget : public QWidget {
public:
    TNavigatorWidget(TFormView& view, TDBNavigator* nav, QWidget* parent) : QWidget(parent), nav_(nav) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        for (int i = 0; i < kNavigateBtnCount; ++i) {
            auto* b = new QToolButton(this);
            b->setText(QString::fromUtf8(kNavSymbols[i]));
            b->setToolTip(QString::fromUtf8(kNavHints[i]));
            b->setAccessibleName(QString::fromUtf8(kNavHints[i]));  // not the symbol
            b->setObjectName(NavigateBtnName(TNavigateBtn(i)));
            b->setFocusPolicy(Qt::NoFocus);
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            layout->addWidget(b);
            buttons_[i] = b;
            QObject::connect(b, &QToolButton::clicked, b, [&view, nav, i] {
                view.Driver().Deliver([nav, i] { nav->BtnClick(TNavigateBtn(i)); });
            });
        }
    }
    void Detach() { nav_ = nullptr; }
    void SyncButtons() {
        if (!nav_) return;
        for (int i = 0; i < kNavigateBtnCount; ++i) {
            buttons_[i]->setVisible(nav_->ButtonVisible(TNavigateBtn(i)));
            buttons_[i]->setEnabled(nav_->ButtonEnabled(TNavigateBtn(i)));
        }
    }

private:
    TDBNavigator* nav_;
    QToolButton* buttons_[kNavigateBtnCount] = {};
};

}  // namespace

QWidget* CreateNavigatorWidget(TFormView& view, TDBNavigator* nav, QWidget* parent) {
    return new TNavigatorWidget(view, nav, parent);
}

bool SyncNavigatorWidget(TFormView& view, TDBNavigator* nav, QWidget* widget, TChange what) {
    (void)view;
    (void)nav;
    // Any change may be a change of the data set's state: the buttons again.
    static_cast<TNavigatorWidget*>(widget)->SyncButtons();
    return what != TChange::Bounds && what != TChange::Visible && what != TChange::Enabled &&
           what != TChange::Hint;
}

void DetachDataWidget(QWidget* widget) {
    if (auto* g = dynamic_cast<TGridWidget*>(widget)) g->Detach();
    if (auto* n = dynamic_cast<TNavigatorWidget*>(widget)) n->Detach();
}

void RepaintGridCells(QWidget* widget) {
    if (auto* g = dynamic_cast<TGridWidget*>(widget)) g->viewport()->update();
}

}  // namespace orcev

