#pragma once

// One line of plain text laid out once and drawn many times. A text of the
// common Latin characters in a font known to place them as the text engine
// does is laid out from the font's own tables (its character map and its
// kerned advances), which costs a small part of the engine's layout; any
// other text is laid out by the engine. Both draw the same pixels.

#include <optional>

#include <QFont>
#include <QGlyphRun>
#include <QStaticText>
#include <QString>

class QPainter;
class QPointF;

namespace orcev {

class TShownLine {
public:
    TShownLine() = default;
    // Lays out `text` (one line, no markup) in `font`.
    TShownLine(const QString& text, const QFont& font);

    // The text's width, as QStaticText::size() gives it.
    qreal Width() const { return run_ ? width_ : text_.size().width(); }
    // Draws the line with its top left at `topLeft`, in the painter's pen,
    // as QPainter::drawStaticText would. The painter's font is the one the
    // line was laid out in.
    void Draw(QPainter* p, const QPointF& topLeft) const;
    // Whether the line came from the font's tables (for tests).
    bool FromFontTables() const { return run_.has_value(); }

private:
    std::optional<QGlyphRun> run_;
    qreal width_ = 0;
    QStaticText text_;
};

}  // namespace orcev
