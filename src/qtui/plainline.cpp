#include "qtui/plainline_p.h"

#include <algorithm>
#include <array>
#include <vector>

#include <QCoreApplication>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <QTextOption>

namespace orcev {

namespace {

// The characters a line from the font's tables may hold: printable ASCII
// and Latin-1, which hold every letter of Portuguese; not the soft hyphen,
// which the engine shows only where it breaks a line.
bool Common(char16_t c) {
    return (c >= 0x20 && c < 0x7f) || (c >= 0xa0 && c <= 0xff && c != 0xad);
}

// What a font's tables give for the common characters, once checked
// against the text engine.
struct TFontTables {
    QFont font;
    QRawFont raw;
    bool usable = false;
    QRawFont::LayoutFlags flags = QRawFont::KernedAdvances;
    qreal baseline = 0;  // the glyphs' vertical position below the top
    // By character: whether its lines may come from the tables, and how far
    // its ink reaches past its advance when it ends a line (the engine
    // counts that in the line's width).
    std::array<bool, 256> allowed{};
    std::array<qreal, 256> overhang{};
};

// The engine's layout of `text` in one line: its glyphs and their places,
// false when they are not all of `raw`.
bool EngineLayout(const QString& text, const QFont& font, const QRawFont& raw,
                  QList<quint32>& glyphs, QList<QPointF>& positions, qreal* width = nullptr) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid())
        return false;
    line.setLineWidth(1e6);
    layout.endLayout();
    if (width)
        *width = line.naturalTextWidth();
    for (const QGlyphRun& run : layout.glyphRuns()) {
        if (!(run.rawFont() == raw) || run.overline() || run.underline() || run.strikeOut())
            return false;
        glyphs += run.glyphIndexes();
        positions += run.positions();
    }
    return true;
}

// The first glyph of `positions` not at the advances of `glyphs` laid end
// to end from the first (all on one baseline), or -1.
qsizetype FirstMisplaced(const QRawFont& raw, const QList<quint32>& glyphs,
                         const QList<QPointF>& positions, QRawFont::LayoutFlags flags) {
    const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs, flags);
    qreal x = 0;
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        if (qAbs(positions[i].x() - x) > 1e-3 ||
            qAbs(positions[i].y() - positions.front().y()) > 1e-3)
            return i;
        x += advances[i].x();
    }
    return -1;
}

// Which common characters the engine places as the font's tables do: the
// glyph of the character map (no ligature, no other form) at the advances
// kerned pair by pair. Checked once per font, on one text that holds every
// ordered pair of the characters the font has; a character where the
// engine differs is left to the engine, and the check runs again without
// it (ligatures of "f" in some faces).
TFontTables Check(const QFont& font) {
    TFontTables t{font, QRawFont::fromFont(font)};
    if (!t.raw.isValid() || font.letterSpacing() != 0 || font.wordSpacing() != 0 ||
        font.capitalization() != QFont::MixedCase || font.underline() || font.overline() ||
        font.strikeOut())
        return t;
    QString chars;
    for (char16_t c = 0x20; c <= 0xff; ++c)
        if (Common(c) && t.raw.supportsCharacter(QChar(c)))
            chars += QChar(c);
    constexpr int kAttempts = 8;
    for (int attempt = 0; attempt < kAttempts && !chars.isEmpty(); ++attempt) {
        // For each character, itself and then itself before each one after
        // it: every ordered pair follows once, the last back to the first.
        QString pairs;
        pairs.reserve(chars.size() * chars.size() + 1);
        for (qsizetype i = 0; i < chars.size(); ++i) {
            pairs += chars[i];
            for (qsizetype j = i + 1; j < chars.size(); ++j) {
                pairs += chars[i];
                pairs += chars[j];
            }
        }
        pairs += chars[0];
        QList<quint32> glyphs;
        QList<QPointF> positions;
        if (!EngineLayout(pairs, font, t.raw, glyphs, positions) || positions.isEmpty() ||
            positions.front().x() != 0)
            return t;
        const QList<quint32> mapped = t.raw.glyphIndexesForString(pairs);
        qsizetype odd = 0;
        while (odd < glyphs.size() && odd < mapped.size() && glyphs[odd] == mapped[odd]) ++odd;
        if (odd == glyphs.size() && odd == mapped.size()) {
            odd = -1;
            for (QRawFont::LayoutFlags flags :
                 {QRawFont::LayoutFlags(QRawFont::KernedAdvances),
                  QRawFont::LayoutFlags(QRawFont::SeparateAdvances)}) {
                const qsizetype misplaced = FirstMisplaced(t.raw, glyphs, positions, flags);
                if (misplaced < 0) {
                    t.flags = flags;
                    odd = -1;
                    break;
                }
                // The pair before the misplaced glyph is the one kerned apart.
                odd = std::max(odd, misplaced - 1);
            }
        }
        if (odd >= 0) {
            chars.remove(chars.indexOf(pairs[odd]), 1);
            continue;
        }
        t.baseline = positions.front().y();
        for (QChar c : chars) {
            QList<quint32> one;
            QList<QPointF> at;
            qreal width = 0;
            if (!EngineLayout(QString(c), font, t.raw, one, at, &width) || one.size() != 1)
                continue;
            t.allowed[c.unicode()] = true;
            t.overhang[c.unicode()] =
                width - t.raw.advancesForGlyphIndexes(one, t.flags).front().x();
        }
        t.usable = true;
        return t;
    }
    return t;
}

std::vector<TFontTables>& Known() {
    static std::vector<TFontTables> known;
    return known;
}
bool gForgetPosted = false;

// The checked tables of `font`. The few fonts a window uses are kept, while
// the application lives: its fonts go with it.
const TFontTables& TablesOf(const QFont& font) {
    std::vector<TFontTables>& known = Known();
    for (const TFontTables& t : known)
        if (t.font == font)
            return t;
    if (known.size() >= 16)
        known.clear();
    if (!gForgetPosted) {
        gForgetPosted = true;
        qAddPostRoutine([] {
            Known().clear();
            gForgetPosted = false;
        });
    }
    known.push_back(Check(font));
    return known.back();
}

bool FitsTables(const QString& text, const TFontTables& t) {
    if (!t.usable || text.isEmpty() || text.front() == QLatin1Char(' ') ||
        text.back() == QLatin1Char(' '))
        return false;  // the engine's width leaves trailing spaces out
    for (QChar c : text)
        if (c.unicode() > 0xff || !t.allowed[c.unicode()])
            return false;
    return true;
}

}  // namespace

TShownLine::TShownLine(const QString& text, const QFont& font) {
    text_.setTextFormat(Qt::PlainText);
    text_.setText(text);
    const TFontTables& t = TablesOf(font);
    if (FitsTables(text, t)) {
        const QList<quint32> glyphs = t.raw.glyphIndexesForString(text);
        if (glyphs.size() == text.size()) {
            const QList<QPointF> advances = t.raw.advancesForGlyphIndexes(glyphs, t.flags);
            QList<QPointF> positions;
            positions.reserve(glyphs.size());
            qreal x = 0;
            for (const QPointF& a : advances) {
                positions.push_back(QPointF(x, t.baseline));
                x += a.x();
            }
            QGlyphRun run;
            run.setRawFont(t.raw);
            run.setGlyphIndexes(glyphs);
            run.setPositions(positions);
            run_ = std::move(run);
            width_ = x + t.overhang[text.back().unicode()];
            return;
        }
    }
    text_.prepare(QTransform(), font);
}

void TShownLine::Draw(QPainter* p, const QPointF& topLeft) const {
    // A scaled painter (a device pixel ratio other than 1) lays glyphs out
    // at the device's size, which only the engine does.
    if (run_ && p->deviceTransform().type() <= QTransform::TxTranslate)
        p->drawGlyphRun(topLeft, *run_);
    else
        p->drawStaticText(topLeft, text_);
}

}  // namespace orcev
