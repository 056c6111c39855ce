/*
 * Translates the forms model's values into Qt's and Qt's key events back into the model's.
 * Colours, fonts, hints and captions go one way, from model to widget. A key press goes the other
 * way in three independent parts: a key code, a shift state and a typed character, any of which
 * may be empty. The functions keep no state here; only the font substitutions last, in Qt's
 * process-wide table, which later font look-ups use.
 */
#include "qtui/convert_p.h"

#include <QKeyEvent>
#include <QPalette>

#include "forms/controls.h"

namespace orcev {

QColor ToQColor(TColor color, const QPalette& palette) {
    if (color == clDefault)
        return palette.color(QPalette::Window);
    // A system colour names a palette role, so it has to be resolved before the value is split
    // into bytes.
    if (IsSystemColor(color)) {
        switch (color) {
            case clWindow:
                return palette.color(QPalette::Base);
            case clWindowText:
                return palette.color(QPalette::Text);
            case clBtnFace:
                return palette.color(QPalette::Button);
            case clBtnText:
                return palette.color(QPalette::ButtonText);
            // The tooltip colours of the palette are the pale yellow of the
            // info background.
            case clInfoBk:
                return QColor(0xFF, 0xFF, 0xE1);
            case clInfoText:
                return QColor(0, 0, 0);
            case clScrollBar:
                return palette.color(QPalette::Mid);
            default:
                return palette.color(QPalette::Window);
        }
    }
    // Red is the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255.
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

void InstallFontSubstitutes() {
    // Faces of the same widths first, so that captions laid out for the old
    // faces still fit their labels.
    const QStringList sans{"Liberation Sans", "Arimo", "Nimbus Sans", "Arial", "DejaVu Sans"};
    for (const char* face :
         {"MS Sans Serif", "Microsoft Sans Serif", "Tahoma", "Arial", "Verdana", "Segoe UI"})
        QFont::insertSubstitutions(face, sans);
    QFont::insertSubstitutions("Courier New",
                               {"Liberation Mono", "Nimbus Mono PS", "DejaVu Sans Mono"});
}

QFont ToQFont(const TFont& font) {
    QFont f(Q(font.Name));
    // Qt refuses a point size of zero or less, so such a size becomes 8 points.
    f.setPointSizeF(font.Size > 0 ? font.Size : 8);
    f.setBold(font.Bold);
    f.setItalic(font.Italic);
    return f;
}

uint16_t ToVirtualKey(const QKeyEvent* e) {
    const int k = e->key();
    const bool keypad = e->modifiers() & Qt::KeypadModifier;
    // Qt gives keypad and main-row digits the same key, so the keypad test must come first: 5
    // gives 101 on the keypad and 53 on the main row.
    if (keypad && k >= Qt::Key_0 && k <= Qt::Key_9)
        return uint16_t(96 + (k - Qt::Key_0));  // VK_NUMPAD0..9
    // Qt's letter keys ignore case: "a" and "A" both give 65, and only ToShiftState tells them
    // apart.
    if (k >= Qt::Key_A && k <= Qt::Key_Z)
        return uint16_t('A' + (k - Qt::Key_A));
    if (k >= Qt::Key_0 && k <= Qt::Key_9)
        return uint16_t('0' + (k - Qt::Key_0));
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24)
        return uint16_t(VK_F1 + (k - Qt::Key_F1));
    switch (k) {
        case Qt::Key_Backspace:
            return VK_BACK;
        case Qt::Key_Tab:
        // Qt reports Shift+Tab as a key of its own; the direction survives only in the shift
        // state.
        case Qt::Key_Backtab:
            return VK_TAB;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return VK_RETURN;
        case Qt::Key_Shift:
            return VK_SHIFT;
        case Qt::Key_Control:
            return VK_CONTROL;
        case Qt::Key_Alt:
            return VK_MENU;
        case Qt::Key_Escape:
            return VK_ESCAPE;
        case Qt::Key_Space:
            return VK_SPACE;
        case Qt::Key_PageUp:
            return VK_PRIOR;
        case Qt::Key_PageDown:
            return VK_NEXT;
        case Qt::Key_End:
            return VK_END;
        case Qt::Key_Home:
            return VK_HOME;
        case Qt::Key_Left:
            return VK_LEFT;
        case Qt::Key_Up:
            return VK_UP;
        case Qt::Key_Right:
            return VK_RIGHT;
        case Qt::Key_Down:
            return VK_DOWN;
        case Qt::Key_Insert:
            return VK_INSERT;
        case Qt::Key_Delete:
            return VK_DELETE;
        // The keys of punctuation, by their key codes on the old platform.
        case Qt::Key_Comma:
            // The keypad's decimal key types a comma or a period depending on the layout; both
            // give 110.
            return keypad ? 110 : 188;
        case Qt::Key_Period:
            return keypad ? 110 : 190;
        case Qt::Key_Minus:
            return keypad ? 109 : 189;
        case Qt::Key_Plus:
            return keypad ? 107 : 187;
        case Qt::Key_Equal:
            return 187;
        case Qt::Key_Asterisk:
            return 106;
        case Qt::Key_Slash:
            return keypad ? 111 : 191;
        case Qt::Key_Semicolon:
            return 186;
        default:
            return 0;
    }
}

TShiftState ToShiftState(Qt::KeyboardModifiers m) {
    TShiftState s = ssNone;
    if (m & Qt::ShiftModifier)
        s |= ssShift;
    if (m & Qt::ControlModifier)
        s |= ssCtrl;
    if (m & Qt::AltModifier)
        s |= ssAlt;
    return s;
}

char32_t TypedChar(const QKeyEvent* e) {
    // Tested before the text, because Alt with a letter can still carry that letter as text and
    // would pass the range check below.
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return 0;
    const QString text = e->text();
    if (text.isEmpty())
        return 0;
    // Joins surrogate pairs, so a character outside the basic plane comes back whole.
    const auto ucs4 = text.toUcs4();
    if (ucs4.isEmpty())
        return 0;
    char32_t c = ucs4.front();
    // Backspace (8), Enter (13), Escape (27) and Delete (127) carry text too, but count as keys,
    // not characters.
    if (c < 32 || c == 127)
        return 0;
    return c;
}

QStaticText LaidOutLine(const QString& text, const QFont& font) {
    QStaticText line(text);
    line.setTextFormat(Qt::PlainText);
    // The layout holds for this font and an untransformed painter; drawing with another makes Qt
    // lay the text out again.
    line.prepare(QTransform(), font);
    return line;
}

QString ShortHint(const std::string& hint) {
    auto bar = hint.find('|');
    // "Save|Saves the row" gives "Save"; a hint that starts with the bar gives an empty string.
    return Q(bar == std::string::npos ? hint : hint.substr(0, bar));
}

QString MenuCaption(const std::string& caption) {
    return Q(caption);
}

}  // namespace orcev
