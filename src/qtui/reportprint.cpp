/*
 * Lays a report out as pages and paints them on a printer, be it paper, a PDF file or the preview.
 * The layout object does its measuring when it is built: it flattens the report into lines, sizes
 * the columns, then cuts the lines into pages, and later draws any page from those results.
 * PrintReport is the one path to it; the PDF writer and the preview dialog only set up a printer
 * and call it. The layout keeps references to the report and the device, so both must outlive it,
 * and a printer that cannot start ends in an exception.
 */
#include "qtui/reportprint.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QToolBar>

#include <algorithm>
#include <vector>

#include "forms/report.h"
#include "qtui/convert_p.h"
#include "qtui/qtdriver.h"
#include "rtl/exceptions.h"

namespace orcev {

namespace {

// The faces ./orcev deps installs, so that a page looks (and its text
// reads back) the same on every desk.
QFont Face(double points, bool bold = false) {
    QFont f(QStringLiteral("Liberation Sans"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// The kind picks the face a line is measured and drawn in, and the rules drawn above it. Widths()
// and DrawLine() must agree on it, or text is cut.
enum class TKind { GroupTitle, Row, Total, GrandTotal, Empty };

// One line of the table, of the same height whatever its kind. Rows and totals point at their
// cells inside the report and leave Text empty; titles and the empty notice carry Text and a null
// Cells.
struct TLine {
    TKind Kind;
    const TReportLine* Cells = nullptr;
    QString Text;       // group title, empty text
    int Group = -1;     // the group it belongs to
    bool Last = false;  // the group's last line
};

// Holds every measure in the printer's device units, so a layout fits only the device it was built
// for. Drawing changes none of the computed results.
class TLayout {
public:
    // The order matters: Widths() and Paginate() read the lines that Lines() makes, and both need
    // the padding and line height set first.
    TLayout(const TReport& report, QPaintDevice& device, double width, double height)
        : r_(report),
          device_(device),
          width_(width),
          height_(height),
          title_(Face(14, true)),
          label_(Face(9, true)),
          text_(Face(9)),
          cell_(Face(8.5)),
          bold_(Face(8.5, true)),
          note_(Face(7.5)) {
        const QFontMetricsF cm(cell_, &device_);
        pad_ = cm.averageCharWidth();
        // Every table line gets this one height, which lets a page break be found by counting
        // lines. A spacing of 100 units gives lines of 135.
        lineH_ = cm.lineSpacing() * 1.35;
        Lines();
        Widths();
        Paginate();
    }

    // At least 1, since Lines() leaves at least one line even for a report without groups.
    int Pages() const { return static_cast<int>(pages_.size()); }

    // `page` counts from 0 and must be below Pages(); it is not checked. Pages can be drawn in any
    // order, as each one draws its own header and foot.
    void DrawPage(QPainter& p, int page) {
        double y = DrawHeader(p);
        const auto& [from, to] = pages_[page];
        // A page that starts inside a group says again which group it is.
        if (from < lines_.size() && lines_[from].Kind != TKind::GroupTitle &&
            lines_[from].Group >= 0) {
            DrawGroupTitle(p, y, Q(r_.Groups[lines_[from].Group].Title) + " (continuação)");
            y += lineH_;
        }
        for (size_t i = from; i < to; ++i) {
            DrawLine(p, y, lines_[i]);
            y += lineH_;
        }
        // Foot.
        p.setFont(note_);
        // Set again because drawing total lines replaces the pen.
        p.setPen(Qt::black);
        const QFontMetricsF nm(note_, &device_);
        QString foot = QStringLiteral("Página %1 de %2").arg(page + 1).arg(Pages());
        p.drawText(QPointF(width_ - nm.horizontalAdvance(foot), height_ - nm.descent()), foot);
    }

private:
    // Puts groups, rows and totals into one list in reading order. A group of two rows and one
    // total, followed by one grand total, makes five lines. Grand totals carry group -1, so a page
    // that starts with one repeats no group title.
    void Lines() {
        for (size_t g = 0; g < r_.Groups.size(); ++g) {
            const TReportGroup& group = r_.Groups[g];
            const int gi = static_cast<int>(g);
            lines_.push_back({TKind::GroupTitle, nullptr, Q(group.Title), gi});
            for (const TReportLine& row : group.Rows) lines_.push_back({TKind::Row, &row, {}, gi});
            for (const TReportLine& t : group.Totals) lines_.push_back({TKind::Total, &t, {}, gi});
            lines_.back().Last = true;
        }
        for (const TReportLine& t : r_.Totals) lines_.push_back({TKind::GrandTotal, &t, {}, -1});
        if (r_.Groups.empty())
            lines_.push_back({TKind::Empty, nullptr, Q(r_.EmptyText), -1});
    }

    // Every column but the stretching one is as wide as its widest text;
    // that one takes what is left.
    void Widths() {
        // Needs lines_ filled. Lines with fewer cells than columns are accepted, and cells beyond
        // the last column are ignored.
        const size_t n = r_.Columns.size();
        widths_.assign(n, 0);
        const QFontMetricsF cm(cell_, &device_), bm(bold_, &device_);
        for (size_t c = 0; c < n; ++c) widths_[c] = bm.horizontalAdvance(Q(r_.Columns[c].Title));
        for (const TLine& l : lines_) {
            if (!l.Cells)
                continue;
            // Totals are measured in the bold face they are drawn in; the regular one would come
            // out too narrow.
            const QFontMetricsF& m = l.Kind == TKind::Row ? cm : bm;
            for (size_t c = 0; c < n && c < l.Cells->size(); ++c) {
                // A total's label runs over the empty cells after it.
                if (l.Kind != TKind::Row && c == 0)
                    continue;
                widths_[c] = std::max(widths_[c], m.horizontalAdvance(Q((*l.Cells)[c])));
            }
        }
        double fixed = 0;
        size_t stretch = n;
        for (size_t c = 0; c < n; ++c) {
            widths_[c] += 2 * pad_;
            if (r_.Columns[c].Stretch)
                stretch = c;
            else
                fixed += widths_[c];
        }
        // With a page 1000 wide and 700 taken by the others, the stretching column gets 300. When
        // the others leave too little, it still keeps four paddings, so its width never turns
        // negative.
        if (stretch < n)
            widths_[stretch] = std::max(width_ - fixed, 4 * pad_);
    }

    // Must add up at least what DrawHeader() uses, step by step. A line added there and not here
    // pushes the last table lines into the foot.
    double HeaderHeight() const {
        const QFontMetricsF tm(title_, &device_), hm(text_, &device_);
        double h =
            tm.lineSpacing() * 1.5 + hm.lineSpacing() * static_cast<double>(r_.Header.size());
        if (!r_.Note.empty())
            h += hm.lineSpacing();
        return h + lineH_ * 0.5 + lineH_;  // a gap, then the column titles
    }

    // With 10 lines a page, a group title and 24 rows are cut into [0, 10), [10, 19) and [19, 25):
    // the later pages give one line to the repeated title.
    void Paginate() {
        const double foot = QFontMetricsF(note_, &device_).lineSpacing() * 2;
        const double room = std::max(height_ - HeaderHeight() - foot, lineH_ * 3);
        // The fraction is dropped, so 20.7 lines count as 20. The floor of three keeps the loop
        // moving: less one line for a repeated title and one for a title pushed on, a page still
        // takes a line.
        const auto perPage = std::max<size_t>(3, static_cast<size_t>(room / lineH_));
        size_t from = 0;
        while (from < lines_.size() || pages_.empty()) {
            // The continued group's title takes a line of a later page.
            size_t fit = perPage;
            if (from < lines_.size() && from > 0 && lines_[from].Kind != TKind::GroupTitle &&
                lines_[from].Group >= 0)
                --fit;
            size_t to = std::min(lines_.size(), from + fit);
            // A group's title is not left alone at the foot of a page.
            if (to < lines_.size() && to > from + 1 && lines_[to - 1].Kind == TKind::GroupTitle)
                --to;
            pages_.emplace_back(from, to);
            // A page that takes no line would never get further, so the loop stops here.
            if (to == from)
                break;
            from = to;
        }
    }

    // Answers the top of the first table line. Text is placed by its baseline, so each step adds
    // the ascent before drawing and the rest of the line after it.
    double DrawHeader(QPainter& p) {
        p.setPen(Qt::black);
        const QFontMetricsF tm(title_, &device_), hm(text_, &device_), lm(label_, &device_);
        double y = tm.ascent();
        p.setFont(title_);
        p.drawText(QPointF(0, y), Q(r_.Title));
        y += tm.descent() + tm.lineSpacing() * 0.5;
        // The widest label, colon included and in its bold face, sets where all values start, so
        // they stand in one column.
        double labelW = 0;
        for (const auto& [label, value] : r_.Header)
            labelW = std::max(labelW, lm.horizontalAdvance(Q(label) + ":"));
        for (const auto& [label, value] : r_.Header) {
            y += hm.ascent();
            p.setFont(label_);
            p.drawText(QPointF(0, y), Q(label) + ":");
            p.setFont(text_);
            p.drawText(QPointF(labelW + pad_ * 2, y), Q(value));
            y += hm.lineSpacing() - hm.ascent();
        }
        if (!r_.Note.empty()) {
            y += hm.ascent();
            p.setFont(note_);
            p.drawText(QPointF(0, y), Q(r_.Note));
            y += hm.lineSpacing() - hm.ascent();
        }
        y += lineH_ * 0.5;
        // Column titles on a shaded band.
        p.fillRect(QRectF(0, y, width_, lineH_), QColor(0xE4, 0xE4, 0xE4));
        TReportLine titles;
        for (const TReportColumn& c : r_.Columns) titles.push_back(c.Title);
        DrawCells(p, y, titles, bold_);
        return y + lineH_;
    }

    void DrawGroupTitle(QPainter& p, double y, const QString& text) {
        p.setFont(label_);
        const QFontMetricsF m(label_, &device_);
        // Centres the text in the line. With a line of 27, an ascent of 16 and a descent of 4 the
        // baseline is at 19.5, leaving 3.5 above and below.
        p.drawText(QPointF(pad_, y + (lineH_ + m.ascent() - m.descent()) / 2), text);
    }

    // Draws one line of cells. With `label` set, the first cell is drawn uncut from the left
    // padding, whatever its column's width or alignment.
    void DrawCells(QPainter& p, double y, const TReportLine& cells, const QFont& font,
                   bool label = false) {
        p.setFont(font);
        const QFontMetricsF m(font, &device_);
        const double base = y + (lineH_ + m.ascent() - m.descent()) / 2;
        double x = 0;
        for (size_t c = 0; c < r_.Columns.size() && c < cells.size(); ++c) {
            const double w = widths_[c];
            QString t = Q(cells[c]);
            if (label && c == 0) {
                // A total's label may run over the empty cells after it.
                p.drawText(QPointF(x + pad_, base), t);
            } else if (!t.isEmpty()) {
                // Shortened first and measured after, so the alignment uses the text really drawn.
                // For x 100, width 80, padding 5 and text 30 wide, right-justified text starts at
                // 145, centred at 125 and left at 105.
                t = m.elidedText(t, Qt::ElideRight, w - 2 * pad_);
                const double tw = m.horizontalAdvance(t);
                const double tx =
                    r_.Columns[c].Alignment == TAlignment::taRightJustify ? x + w - pad_ - tw
                    : r_.Columns[c].Alignment == TAlignment::taCenter     ? x + (w - tw) / 2
                                                                          : x + pad_;
                p.drawText(QPointF(tx, base), t);
            }
            // Empty cells move on too, or the later cells would slide under the wrong titles.
            x += w;
        }
    }

    void DrawLine(QPainter& p, double y, const TLine& l) {
        switch (l.Kind) {
            case TKind::GroupTitle:
                DrawGroupTitle(p, y, l.Text);
                break;
            case TKind::Row:
                DrawCells(p, y, *l.Cells, cell_);
                break;
            case TKind::Total:
                // Width 0 is Qt's cosmetic pen: one device pixel at any resolution.
                p.setPen(QPen(Qt::black, 0));
                p.drawLine(QPointF(0, y), QPointF(width_, y));
                DrawCells(p, y, *l.Cells, bold_, true);
                break;
            case TKind::GrandTotal: {
                const double gap = lineH_ * 0.12;
                p.setPen(QPen(Qt::black, 0));
                p.drawLine(QPointF(0, y), QPointF(width_, y));
                p.drawLine(QPointF(0, y + gap), QPointF(width_, y + gap));
                DrawCells(p, y, *l.Cells, bold_, true);
                break;
            }
            case TKind::Empty: {
                p.setFont(text_);
                const QFontMetricsF m(text_, &device_);
                p.drawText(QPointF(pad_, y + (lineH_ + m.ascent() - m.descent()) / 2), l.Text);
                break;
            }
        }
    }

    const TReport& r_;
    QPaintDevice& device_;
    double width_, height_;
    QFont title_, label_, text_, cell_, bold_, note_;
    double pad_ = 0, lineH_ = 0;
    std::vector<TLine> lines_;
    std::vector<double> widths_;
    std::vector<std::pair<size_t, size_t>> pages_;  // [from, to) of lines_
};

// To be called before painting begins: the page rectangle follows from this layout. The margins
// leave 180 by 267 millimetres of an A4 page.
void SetUpPrinter(QPrinter& printer, const TReport& report) {
    printer.setDocName(Q(report.DocumentName));
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
}

}  // namespace

int PrintReport(const TReport& report, QPrinter& printer) {
    QPainter p;
    if (!p.begin(&printer))
        throw Exception("Não foi possível imprimir \"" + report.DocumentName + "\".");
    // The area inside the margins. The painter's origin is its top left corner, so the layout
    // draws from 0, 0.
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    // Built anew for each call, because font measures depend on the device's resolution and the
    // preview may hand over another printer.
    TLayout layout(report, printer, page.width(), page.height());
    for (int i = 0; i < layout.Pages(); ++i) {
        // Called between pages only; the painter's start already opened the first, and a call
        // after the last would add a blank one.
        if (i > 0)
            printer.newPage();
        layout.DrawPage(p, i);
    }
    p.end();
    return layout.Pages();
}

int WriteReportPdf(const TReport& report, const std::string& path) {
    QPrinter printer(QPrinter::HighResolution);
    SetUpPrinter(printer, report);
    // Named outright, so the format does not hang on the suffix of the path.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(Q(path));
    printer.setPdfVersion(QPagedPaintDevice::PdfVersion_1_6);
    printer.setCreator(QStringLiteral("orcev"));
    return PrintReport(report, printer);
}

// Returns only once the preview is closed. That is what lets the handlers below hold the report
// and the dialog by reference.
void TQtDriver::PreviewReport(const TReport& report) {
    // An open modal dialog becomes the parent, so the preview belongs to it and not to the window
    // it blocks.
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent)
        parent = main_;
    QPrinter printer(QPrinter::HighResolution);
    SetUpPrinter(printer, report);
    QPrintPreviewDialog preview(&printer, parent);
    preview.setObjectName("orcevPrintPreview");
    preview.setWindowTitle(Q(report.Title) + " - " + Q(report.DocumentName));
    preview.resize(900, 700);
    // Qt calls this for the preview and for the printer the user picks;
    // what fails there is said, never thrown into Qt.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, [this, &report](QPrinter* p) {
        try {
            PrintReport(report, *p);
        } catch (const std::exception& e) {
            MessageBox(e.what(), {}, TMsgDlgType::mtError, mbOK, mrNone);
        }
    });
    // Beside the printer, a PDF file straight away.
    if (auto* bar = preview.findChild<QToolBar*>()) {
        bar->addSeparator();
        QAction* pdf = bar->addAction(QStringLiteral("Salvar PDF…"));
        pdf->setObjectName("orcevSavePdf");
        QObject::connect(pdf, &QAction::triggered, &preview, [&] {
            QString name = QFileDialog::getSaveFileName(
                &preview, QStringLiteral("Salvar PDF"),
                QDir(Q(report.Folder)).filePath(Q(report.DocumentName) + ".pdf"),
                QStringLiteral("Arquivos PDF (*.pdf)"));
            // Empty when the user cancelled.
            if (name.isEmpty())
                return;
            // "orc" becomes "orc.pdf", while a name with any suffix stays as typed.
            if (QFileInfo(name).suffix().isEmpty())
                name += ".pdf";
            try {
                WriteReportPdf(report, U(name));
            } catch (const std::exception& e) {
                MessageBox(e.what(), {}, TMsgDlgType::mtError, mbOK, mrNone);
            }
        });
    }
    preview.exec();
}

}  // namespace orcev
