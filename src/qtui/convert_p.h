#pragma once

#include <QColor>
#include <QFont>
#include <QStaticText>
#include <QString>

#include <string>

#include "forms/types.h"

class QKeyEvent;
class QPalette;
class QWidget;

namespace orcev {

struct TFont;

inline QString Q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
inline std::string U(const QString& s) {
    return s.toUtf8().toStdString();
}

// A model colour as Qt's: plain colours are 0x00BBGGRR, system colours take
// the palette's matching role.
QColor ToQColor(TColor color, const QPalette& palette);

// The model's font, with the old bitmap face names mapped onto faces that
// exist here (see InstallFontSubstitutes). Points stay points.
QFont ToQFont(const TFont& font);
void InstallFontSubstitutes();

// The model's key code and shift state for a Qt key; 0 when it has none.
uint16_t ToVirtualKey(const QKeyEvent* event);
TShiftState ToShiftState(Qt::KeyboardModifiers modifiers);
// The character a key event types, 0 when it types none (a control key,
// Ctrl or Alt held).
char32_t TypedChar(const QKeyEvent* event);

// One line of plain text (never markup) laid out once in `font` by Qt's
// text engine, to be drawn again and again with QPainter::drawStaticText.
QStaticText LaidOutLine(const QString& text, const QFont& font);

// A hint shows its part before '|'.
QString ShortHint(const std::string& hint);

// "Fi&ltrar" keeps its access key in Qt as well; "&&" stays a literal.
QString MenuCaption(const std::string& caption);

}  // namespace orcev
