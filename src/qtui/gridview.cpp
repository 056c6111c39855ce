#include "qtui/gridmodel_p.h"
#include "qtui/gridview_p.h"
#include "qtui/widgets_p.h"

#include <cmath>
#include <optional>

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelection>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QStyleOptionToolButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVarLengthArray>

#include "data/dataset.h"
#include "forms/dbgrids.h"
#include "forms/forms.h"
#include "qtui/convert_p.h"
#include "qtui/formview_p.h"
#include "qtui/icons_p.h"
#include "qtui/qtdriver.h"
#include "qtui/widgets_p.h"

namespace orcev {

// Paints the current cell highlighted only while the grid has the focus,
// or always with dgAlwaysShowSelection, as the grid does on the old platform.
// A cell whose text the model keeps is drawn straight from it, cut to its
// width once; any other through the style's item painting.
class TGridDelegate : public QStyledItemDelegate {
public:
    TGridDelegate(TDBGrid*& grid, TGridTableModel& model, QObject* parent)
        : QStyledItemDelegate(parent), grid_(grid), model_(model) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt(option);
        opt.state &= ~QStyle::State_HasFocus;
        if (!grid_ || !(grid_->Focused() || grid_->HasOption(dgAlwaysShowSelection)))
            opt.state &= ~QStyle::State_Selected;
        else
            opt.state |= QStyle::State_Active;
        TCellText* cell = model_.KeptText(index.row(), index.column());
        if (!cell) {
            QStyledItemDelegate::paint(p, opt, index);
            return;
        }
        const QWidget* w = opt.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        opt.features |= QStyleOptionViewItem::HasDisplay;
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, p, w);
        const QPalette::ColorGroup cg =
            TextGroup(w ? w->isEnabled() : bool(opt.state & QStyle::State_Enabled),
                      opt.state & QStyle::State_Active);
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1;
        // The painter goes back to its caller as it came.
        const QPen pen = p->pen();
        DrawKeptText(
            p, opt.rect, *cell, model_.Alignment(index.column()), opt.font, opt.fontMetrics,
            opt.textElideMode, margin,
            opt.palette.color(cg, opt.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                     : QPalette::Text),
            model_, index.column());
        p->setPen(pen);
    }

private:
    TDBGrid*& grid_;
    TGridTableModel& model_;
};

// A scroll bar that paints again only when what it shows has changed: over
// many rows, a move of one row moves the slider by a pixel only every few
// moves, and painting the bar costs more than painting the rows.
class TGridScrollBar : public QScrollBar {
public:
    TGridScrollBar(Qt::Orientation orientation, QWidget* parent)
        : QScrollBar(orientation, parent) {}

protected:
    void sliderChange(SliderChange change) override {
        if (change != SliderValueChange || isSliderDown() || !painted_) {
            QScrollBar::sliderChange(change);
            return;
        }
        const TLook look = Look();
        if (look == *painted_)
            return;
        // Only the slider moved: the places it left and reached paint, the
        // rest of the groove stays (its fill is the bar's costliest part).
        if (look.atMinimum == painted_->atMinimum && look.atMaximum == painted_->atMaximum) {
            update(look.slider.united(painted_->slider));
            return;
        }
        QScrollBar::sliderChange(change);
    }
    void paintEvent(QPaintEvent* e) override {
        QScrollBar::paintEvent(e);
        painted_ = Look();
    }

private:
    // What the value decides of the bar's pixels: where the slider is, and
    // whether either end is reached (a style may draw its arrow disabled).
    struct TLook {
        QRect slider;
        bool atMinimum = false, atMaximum = false;
        bool operator==(const TLook&) const = default;
    };
    TLook Look() const {
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        return {
            style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, this),
            value() == minimum(), value() == maximum()};
    }
    std::optional<TLook> painted_;
};

// The cell button. On its own background it looks the same every time
// while its state, size and colours do not change: it is drawn once and
// then copied, which costs much less than the style's drawing.
class TCellButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent* e) override {
        // At a fractional pixel ratio a copy made at the pixmap's origin
        // does not land on the pixels the style's lines round to in place.
        if (!autoFillBackground() || devicePixelRatio() != std::floor(devicePixelRatio())) {
            QToolButton::paintEvent(e);
            return;
        }
        QStyleOptionToolButton opt;
        initStyleOption(&opt);
        const TLook look{opt.state,
                         opt.rect.size(),
                         opt.text,
                         opt.palette.cacheKey(),
                         palette().brush(backgroundRole()),
                         opt.font,
                         opt.features,
                         opt.subControls,
                         opt.activeSubControls,
                         opt.toolButtonStyle,
                         opt.arrowType,
                         devicePixelRatio()};
        if (!drawn_ || !(look == *drawn_)) {
            image_ = QPixmap(opt.rect.size() * look.ratio);
            image_.setDevicePixelRatio(look.ratio);
            QPainter p(&image_);
            p.fillRect(QRect(QPoint(0, 0), opt.rect.size()), look.background);
            opt.rect.moveTopLeft(QPoint(0, 0));
            style()->drawComplexControl(QStyle::CC_ToolButton, &opt, &p, this);
            drawn_ = look;
        }
        QPainter(this).drawPixmap(0, 0, image_);
    }

private:
    struct TLook {
        QStyle::State state;
        QSize size;
        QString text;
        qint64 palette;
        QBrush background;
        QFont font;  // compared as fonts: its key is a text built each time
        QStyleOptionToolButton::ToolButtonFeatures features;
        QStyle::SubControls sub, active;
        Qt::ToolButtonStyle buttonStyle;
        Qt::ArrowType arrow;
        qreal ratio;
        bool operator==(const TLook&) const = default;
    };
    std::optional<TLook> drawn_;
    QPixmap image_;
};

// The column titles. Without highlighted sections a title looks the same
// whichever cell is selected, so a move of the current cell does not paint
// it again, unless a whole column is or was selected (a style may draw the
// neighbours of a selected column apart).
class TGridHeader : public QHeaderView {
public:
    TGridHeader(Qt::Orientation orientation, QWidget* parent) : QHeaderView(orientation, parent) {}

protected:
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override {
        if (highlightSections() || WholeSection(selected) || WholeSection(deselected))
            QHeaderView::selectionChanged(selected, deselected);
    }

private:
    bool WholeSection(const QItemSelection& selection) const {
        const int rows = model() ? model()->rowCount(rootIndex()) : 0;
        const int columns = model() ? model()->columnCount(rootIndex()) : 0;
        for (const QItemSelectionRange& r : selection)
            if (orientation() == Qt::Horizontal ? r.top() == 0 && r.bottom() == rows - 1
                                                : r.left() == 0 && r.right() == columns - 1)
                return true;
        return false;
    }
};

// The grid's widget: the table, the in-place editor and the cell button.
class TGridWidget : public QTableView {
public:
    TGridWidget(TFormView& view, TDBGrid* grid, QWidget* parent)
        : QTableView(parent), view_(view), grid_(grid), model_(grid) {
        setHorizontalHeader(new TGridHeader(Qt::Horizontal, this));
        setVerticalScrollBar(new TGridScrollBar(Qt::Vertical, this));
        setHorizontalScrollBar(new TGridScrollBar(Qt::Horizontal, this));
        setModel(&model_);
        delegate_ = new TGridDelegate(grid_, model_, this);
        setItemDelegate(delegate_);
        setFocusPolicy(Qt::NoFocus);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        setWordWrap(false);
        setAutoScroll(false);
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
        button_ = new TCellButton(viewport());
        button_->setObjectName(QString::fromUtf8(grid->Name().c_str()) + "_button");
        button_->setText("…");
        button_->setFocusPolicy(Qt::NoFocus);
        button_->hide();
        QObject::connect(button_, &QToolButton::clicked, button_, [this] {
            TDBGrid* g = grid_;
            view_.Driver().Deliver([g] { g->ClickEditButton(); });
        });
        QObject::connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int top) {
            if (syncing_ || !grid_ || top == grid_->TopRow())
                return;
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

    // The columns changed (or the font did): their titles and widths again.
    void SyncColumns() {
        if (!grid_)
            return;
        syncing_ = true;
        if (model_.RefreshColumns(fontMetrics()))
            SetColumnWidths();
        syncing_ = false;
        SyncData();
    }

    // The data changed: rows that came or went reset the model at once; the
    // texts of the rows on the screen are compared again (see SyncCurrent),
    // and only the cells whose text changed paint.
    void SyncData() {
        if (!grid_)
            return;
        syncing_ = true;
        if (model_.RefreshRows())
            SetColumnWidths();
        syncing_ = false;
        model_.Invalidate();
        SyncCurrent();
    }

    // The current cell moved. Within a user action the view follows it in
    // the step before it paints (at the action's end at the latest): a call
    // the action makes to the server is then under way while the view
    // scrolls. Otherwise at once.
    void CurrentChanged() {
        if (!view_.Driver().InAction()) {
            SyncCurrent();
            return;
        }
        currentPending_ = true;
        PostBeforePaint();
    }

    void SyncCurrent() {
        currentPending_ = false;
        if (!grid_)
            return;
        syncing_ = true;
        const int row = grid_->CurrentRow();
        const int col = grid_->SelectedIndex();
        if (row >= 0 && row < model_.rowCount({}) && col >= 0 && col < model_.columnCount({})) {
            QModelIndex idx = model_.index(row, col);
            // The grid decides which rows are on the screen (the view does
            // not scroll to its current cell by itself): one scroll, before
            // the current cell moves.
            if (verticalScrollBar()->value() != grid_->TopRow())
                verticalScrollBar()->setValue(grid_->TopRow());
            auto flags = grid_->HasOption(dgRowSelect)
                             ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                             : QItemSelectionModel::ClearAndSelect;
            selectionModel()->setCurrentIndex(idx, flags);
            // A current row among them is brought into view sideways only,
            // when its cell is not wholly in view already.
            if (row >= grid_->TopRow() && row < grid_->TopRow() + grid_->VisibleRowCount()) {
                const QRect cell = visualRect(idx);
                if (cell.left() < 0 || cell.right() >= viewport()->width())
                    scrollTo(idx);
            }
        } else {
            selectionModel()->clearSelection();
            if (verticalScrollBar()->value() != grid_->TopRow())
                verticalScrollBar()->setValue(grid_->TopRow());
        }
        SyncIndicator();
        syncing_ = false;
        SyncVisibleRows();
        PlaceEditor();
        // The texts of rows that came on the screen (all of them after a
        // change of the data) are read once control is back in the event
        // loop, before the view paints: a burst of notifications within one
        // action ends in one reading.
        comparePending_ = true;
        PostBeforePaint();
    }

    void SyncEditor() {
        if (!grid_)
            return;
        const QString text = Q(grid_->EditText());
        if (grid_->EditorMode()) {
            if (editor_->text() != text)
                editor_->setText(text);
            editor_->deselect();
            editor_->setCursorPosition(int(text.size()));
        }
        PlaceEditor();
        view_.Driver().SyncFocus();
    }

    void SyncOptions() {
        if (!grid_)
            return;
        horizontalHeader()->setVisible(grid_->HasOption(dgTitles));
        verticalHeader()->setVisible(grid_->HasOption(dgIndicator));
        verticalHeader()->setFixedWidth(view_.S(12));
        setShowGrid(grid_->HasOption(dgColLines) || grid_->HasOption(dgRowLines));
        setSelectionBehavior(grid_->HasOption(dgRowSelect) ? SelectRows : SelectItems);
        horizontalHeader()->setSectionResizeMode(
            grid_->HasOption(dgColumnResize) ? QHeaderView::Interactive : QHeaderView::Fixed);
        SyncButtonBackground();
    }

    void SyncFont() {
        if (!grid_)
            return;
        const int h = QFontMetrics(font()).height() + view_.S(3);
        verticalHeader()->setDefaultSectionSize(h);
        verticalHeader()->setMinimumSectionSize(h);
        horizontalHeader()->setFont(ToQFont(grid_->TitleFont()));
        model_.ForgetLayouts();
        SyncVisibleRows();
        SyncColumns();
    }

    // The in-place editor sits over the current cell while it is open; the
    // ellipsis button at the cell's right end while the model shows it.
    void PlaceEditor() {
        if (!grid_)
            return;
        QModelIndex idx = model_.index(grid_->CurrentRow(), grid_->SelectedIndex());
        QRect cell = idx.isValid() ? visualRect(idx) : QRect();
        const bool onScreen = cell.isValid() && viewport()->rect().intersects(cell);
        const bool button = onScreen && grid_->EditButtonShown();
        const int bw = button ? std::min(cell.height(), view_.S(18)) : 0;
        if (button) {
            SyncButtonBackground();
            button_->setGeometry(cell.right() - bw + 1, cell.top(), bw, cell.height());
            button_->show();
            button_->raise();
        } else {
            button_->hide();
        }
        if (onScreen && grid_->EditorMode()) {
            // Typed as the column shows its values (numbers to the right).
            const Qt::Alignment align =
                (model_.Alignment(grid_->SelectedIndex()) & Qt::AlignHorizontal_Mask) |
                Qt::AlignVCenter;
            if (editor_->alignment() != align)
                editor_->setAlignment(align);
            editor_->setGeometry(cell.adjusted(0, 0, -bw, 0));
            editor_->show();
            editor_->raise();
        } else {
            editor_->hide();
        }
    }

    // Whether the cells whose texts are kept are painted by the grid itself
    // (the default) or all through the view's own item painting.
    void SetOwnPainting(bool own) {
        ownPainting_ = own;
        SyncButtonBackground();
        viewport()->update();
    }

    // The cell button fills its background with what the current cell shows
    // under it, so that it paints alone: a widget that lets what is under
    // it show through paints with everything under it, from the window down.
    void SyncButtonBackground() {
        if (!ownPainting_ || !grid_) {
            button_->setAutoFillBackground(false);
            return;
        }
        // The button sits on the current cell, which is selected (on its
        // own or with its row) and shows so while the grid has the focus.
        const bool lit = grid_->Focused() || grid_->HasOption(dgAlwaysShowSelection);
        const QBrush under =
            lit ? palette().brush(TextGroup(isEnabled(), true), QPalette::Highlight)
                : viewport()->palette().brush(viewport()->backgroundRole());
        if (button_->backgroundRole() != QPalette::Window)
            button_->setBackgroundRole(QPalette::Window);
        if (button_->palette().brush(QPalette::Window) != under) {
            QPalette p = button_->palette();
            p.setBrush(QPalette::Window, under);
            button_->setPalette(p);
        }
        button_->setAutoFillBackground(true);
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        if (!ownPainting_ || !PaintCells(e->region()))
            QTableView::paintEvent(e);
    }
    bool event(QEvent* e) override {
        if (e->type() != BeforePaintEvent())
            return QTableView::event(e);
        beforePaintPosted_ = false;
        if (currentPending_)
            SyncCurrent();
        if (comparePending_)
            CompareRows();
        return true;
    }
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
        if (dy != 0)
            KeepTopRowWhole();
        PlaceEditor();
    }
    void updateGeometries() override {
        QTableView::updateGeometries();
        KeepTopRowWhole();
    }

private:
    // The grid scrolls by rows: its top row is a whole one at the end of the
    // list too, where the view would align the last row with its bottom and
    // cut the top one (the last row still shows whole: the grid's rows on
    // the screen are the whole ones).
    void KeepTopRowWhole() {
        QScrollBar* bar = verticalScrollBar();
        QHeaderView* rows = verticalHeader();
        if (bar->maximum() <= 0 || bar->value() != bar->maximum() || bar->value() >= rows->count())
            return;
        const int offset = rows->sectionPosition(bar->value());
        if (rows->offset() == offset)
            return;
        rows->setOffset(offset);
        viewport()->update();
    }

    // One step before painting for whatever is left for it.
    void PostBeforePaint() {
        if (beforePaintPosted_)
            return;
        beforePaintPosted_ = true;
        QCoreApplication::postEvent(this, new QEvent(BeforePaintEvent()));
    }

    void SetColumnWidths() {
        const auto& cols = model_.Columns();
        for (int i = 0; i < int(cols.size()); ++i) setColumnWidth(i, view_.S(cols[i].width));
    }

    // The texts of the rows on the screen (and the one cut at its foot)
    // against those last painted.
    void CompareRows() {
        comparePending_ = false;
        if (!grid_)
            return;
        const int top = std::max(0, rowAt(0));
        int bottom = rowAt(viewport()->height() - 1);
        if (bottom < 0)
            bottom = model_.rowCount({}) - 1;
        model_.CompareRows(top, bottom);
        SyncIndicator();
    }

    // The row indicator moves with the current row and shows its state:
    // only the row it left and the row it is on paint again. (A change of
    // the header's data would lay the whole table out and paint it again.)
    void SyncIndicator() {
        const int rows = model_.rowCount({});
        const int row = grid_ ? grid_->CurrentRow() : -1;
        QHeaderView* header = verticalHeader();
        auto repaint = [&](int section) {
            if (section < 0 || section >= rows)
                return;
            header->viewport()->update(0, header->sectionViewportPosition(section),
                                       header->viewport()->width(), header->sectionSize(section));
        };
        if (!header->isHidden()) {
            if (indicatorRow_ != row)
                repaint(indicatorRow_);
            repaint(row);
        }
        indicatorRow_ = row;
    }

    void SyncVisibleRows() {
        if (!grid_)
            return;
        const int h = std::max(1, verticalHeader()->defaultSectionSize());
        const int rows = std::max(1, viewport()->height() / h);
        if (rows != grid_->VisibleRowCount())
            grid_->SetVisibleRowCount(rows);
    }

    // Paints the cells of `region`, those whose texts are kept straight from
    // them (the view sets up an item option and calls the style twice for
    // every cell, which costs more than the text itself), any other through
    // the delegate. Unlike the view's painting, which fills a selected cell
    // before the delegate is asked, the current cell shows highlighted only
    // as the delegate says. Answers false, with nothing painted, when the
    // table is laid out in a way this does not follow; the view paints then.
    bool PaintCells(const QRegion& region) {
        const int rows = model_.rowCount({}), cols = model_.columnCount({});
        QHeaderView* vh = verticalHeader();
        QHeaderView* hh = horizontalHeader();
        if (!grid_ || rows == 0 || cols == 0 || isRightToLeft() || alternatingRowColors() ||
            vh->sectionsHidden() || hh->sectionsHidden() || vh->sectionsMoved() ||
            hh->sectionsMoved() || itemDelegate() != delegate_)
            return false;
        const int line = showGrid() ? 1 : 0;
        // The last pixels the cells cover.
        const int xEnd = hh->length() - hh->offset() - 1;
        const int yEnd = vh->length() - vh->offset() - 1;
        struct TArea {
            QRect dirty;
            int top, bottom, left, right;
        };
        QVarLengthArray<TArea, 8> areas;
        for (const QRect& rect : region) {
            QRect dirty = rect;
            dirty.setBottom(std::min(dirty.bottom(), yEnd));
            dirty.setRight(std::min(dirty.right(), xEnd));
            int top = rowAt(dirty.top()), bottom = rowAt(dirty.bottom());
            if (bottom < 0)
                bottom = rows - 1;
            if (top < 0 || top > bottom)
                continue;
            int left = columnAt(dirty.left()), right = columnAt(dirty.right());
            if (left < 0)
                left = 0;
            if (right < 0)
                right = cols - 1;
            areas.push_back({dirty, top, bottom, left, right});
        }

        QPainter p(viewport());
        const QPalette& palette = this->palette();
        const QFontMetrics fm = fontMetrics();
        QStyle* style = this->style();
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
        const bool enabled = isEnabled();
        // The current cell shows as selected only while the grid has the
        // focus (or always shows it), as the delegate paints it.
        const bool highlight = grid_->Focused() || grid_->HasOption(dgAlwaysShowSelection);
        const bool active = highlight || window()->isActiveWindow();
        const QPen text(palette.color(TextGroup(enabled, active), QPalette::Text));
        const QPen selectedText(palette.color(TextGroup(enabled, true), QPalette::HighlightedText));
        const QBrush selectedBrush = palette.brush(TextGroup(enabled, true), QPalette::Highlight);
        QItemSelectionModel* selection = selectionModel();
        // A cell in two of the region's rectangles paints once.
        const int firstRow = areas.empty() ? 0 : std::max(0, rowAt(0));
        int lastRow = rowAt(viewport()->height() - 1);
        if (lastRow < 0)
            lastRow = rows - 1;
        std::vector<bool> drawn(size_t(std::max(0, lastRow - firstRow + 1)) * size_t(cols));
        QVarLengthArray<QRect, 64> lines;            // one pixel wide
        std::optional<QStyleOptionViewItem> option;  // for the delegate and the style
        auto viewOption = [&]() -> const QStyleOptionViewItem& {
            if (!option) {
                option.emplace();
                initViewItemOption(&*option);
            }
            return *option;
        };
        for (const TArea& a : areas) {
            for (int r = a.top; r <= a.bottom; ++r) {
                const int y = rowViewportPosition(r);
                const int h = rowHeight(r) - line;
                for (int c = a.left; c <= a.right; ++c) {
                    if (r >= firstRow && r <= lastRow) {
                        const size_t bit = size_t(r - firstRow) * size_t(cols) + size_t(c);
                        if (drawn[bit])
                            continue;
                        drawn[bit] = true;
                    }
                    const QRect cell(columnViewportPosition(c), y, columnWidth(c) - line, h);
                    const QModelIndex index = model_.index(r, c);
                    const bool selected = selection && selection->isSelected(index);
                    TCellText* kept = model_.KeptText(r, c);
                    if (!kept) {
                        QStyleOptionViewItem o(viewOption());
                        o.rect = cell;
                        if (selected)
                            o.state |= QStyle::State_Selected;
                        delegate_->paint(&p, o, index);
                        continue;
                    }
                    const bool shown = selected && highlight;
                    if (shown)
                        p.fillRect(cell, selectedBrush);
                    DrawKeptText(&p, cell, *kept, model_.Alignment(c), font(), fm, textElideMode(),
                                 margin, shown ? selectedText : text, model_, c);
                }
            }
            if (line) {
                for (int r = a.top; r <= a.bottom; ++r) {
                    const int y = rowViewportPosition(r) + rowHeight(r) - line;
                    lines.append(QRect(a.dirty.left(), y, a.dirty.width(), 1));
                }
                for (int c = a.left; c <= a.right; ++c) {
                    const int x = columnViewportPosition(c) + columnWidth(c) - line;
                    lines.append(QRect(x, a.dirty.top(), 1, a.dirty.height()));
                }
                if (hh->isHidden())
                    lines.append(QRect(a.dirty.left(), 0, a.dirty.width(), 1));
            }
        }
        if (!lines.isEmpty()) {
            const QColor color = static_cast<QRgb>(
                style->styleHint(QStyle::SH_Table_GridLineColor, &viewOption(), this));
            if (gridStyle() == Qt::SolidLine) {
                // A solid line a pixel wide is a rectangle a pixel wide.
                for (const QRect& l : lines) p.fillRect(l, color);
            } else {
                p.setPen(QPen(color, 0, gridStyle()));
                for (const QRect& l : lines) p.drawLine(l.topLeft(), l.bottomRight());
            }
        }
        return true;
    }

    TFormView& view_;
    TDBGrid* grid_;
    TGridTableModel model_;
    QAbstractItemDelegate* delegate_ = nullptr;
    bool ownPainting_ = true;
    TEditWidget* editor_ = nullptr;
    QToolButton* button_ = nullptr;
    bool syncing_ = false;
    bool comparePending_ = false;
    bool currentPending_ = false;
    bool beforePaintPosted_ = false;
    int indicatorRow_ = -1;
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
            g->SyncData();
            return true;
        case TChange::GridColumns:
            g->SyncColumns();
            return true;
        case TChange::GridCurrent:
            g->CurrentChanged();
            return true;
        case TChange::GridEditor:
            g->SyncEditor();
            return true;
        case TChange::GridOptions:
            g->SyncOptions();
            return true;
        case TChange::Font:
            widget->setFont(ToQFont(grid->Font()));
            g->SyncFont();
            return true;
        case TChange::Color: {
            QPalette p = widget->palette();
            p.setColor(QPalette::Base, ToQColor(grid->Color(), QApplication::palette()));
            widget->setPalette(p);
            g->SyncButtonBackground();
            return true;
        }
        default:
            return false;
    }
}

bool GridMousePress(TFormView& view, TDBGrid* grid, QObject* watched, QMouseEvent* event) {
    auto* g = dynamic_cast<TGridWidget*>(view.WidgetFor(grid));
    if (!g)
        return true;
    if (watched == g->Editor()) {
        // A click in the open editor stays in the current cell.
        TForm* form = view.Form();
        view.Driver().Deliver([form, grid] { form->FocusControl(grid); });
        return true;
    }
    if (watched != g->viewport()) {
        // Headers and scroll bars: a click there brings the focus to the grid
        // and lets the scroll bar work.
        if (watched == g->verticalScrollBar() || watched == g->horizontalScrollBar())
            return false;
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
    if (!g)
        return nullptr;
    return g->Editor()->isVisible() ? static_cast<QWidget*>(g->Editor()) : g;
}

// ---- Navigator --------------------------------------------------------------

namespace {

// The navigator's buttons, in the order of the old platform's glyphs, each
// with its command's icon.
const char* const kNavHints[kNavigateBtnCount] = {"Primeiro", "Anterior", "Próximo", "Último",
                                                  "Incluir",  "Excluir",  "Alterar", "Gravar",
                                                  "Cancelar", "Atualizar"};

class TNavigatorWidget : public QWidget {
public:
    TNavigatorWidget(TFormView& view, TDBNavigator* nav, QWidget* parent)
        : QWidget(parent), nav_(nav) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        for (int i = 0; i < kNavigateBtnCount; ++i) {
            auto* b = new QToolButton(this);
            b->setIcon(CommandIcon(QString::fromUtf8(kNavHints[i])));
            b->setIconSize(QSize(view.S(16), view.S(16)));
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
        if (!nav_)
            return;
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
    if (auto* g = dynamic_cast<TGridWidget*>(widget))
        g->Detach();
    if (auto* n = dynamic_cast<TNavigatorWidget*>(widget))
        n->Detach();
}

void SetGridOwnPainting(QWidget* widget, bool own) {
    if (auto* g = dynamic_cast<TGridWidget*>(widget))
        g->SetOwnPainting(own);
}

void RepaintGridCells(QWidget* widget) {
    if (auto* g = dynamic_cast<TGridWidget*>(widget)) {
        g->SyncButtonBackground();
        g->viewport()->update();
    }
}

}  // namespace orcev
