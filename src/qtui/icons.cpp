#include "qtui/icons_p.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

#include <unordered_map>
#include <vector>

namespace orcev {

namespace {

struct TCommandLook {
    const char* word;    // a part of the hint or name, in lower case
    const char* themed;  // the freedesktop icon name
    const char* symbol;  // what the drawn icon shows
    QRgb color;
};

// The first entry whose word the command's hint or name holds.
const TCommandLook kLooks[] = {
    {"primeiro", "go-first", "|◀", 0x204a87},   {"anterior", "go-previous", "◀", 0x204a87},
    {"próximo", "go-next", "▶", 0x204a87},      {"último", "go-last", "▶|", 0x204a87},
    {"inclu", "list-add", "+", 0x4e9a06},       {"alter", "accessories-text-editor", "✎", 0x5c3566},
    {"exclu", "edit-delete", "✕", 0xa40000},    {"locali", "edit-find", "⚲", 0x2e3436},
    {"pesquis", "edit-find", "⚲", 0x2e3436},    {"atualiz", "view-refresh", "↻", 0x204a87},
    {"verific", "view-refresh", "↻", 0x204a87}, {"grav", "document-save", "✓", 0x4e9a06},
    {"confirm", "dialog-ok", "✓", 0x4e9a06},    {"consult", "document-properties", "☰", 0x2e3436},
    {"cancel", "process-stop", "↶", 0xcc0000},  {"imprim", "document-print", "▤", 0x2e3436},
    {"ajuda", "help-browser", "?", 0x204a87},   {"fech", "system-log-out", "⇥", 0x2e3436},
    {"filtr", "view-filter", "", 0x204a87},  // drawn as a funnel
    {"salv", "document-save", "⤓", 0x4e9a06},   {"restaur", "document-open", "⤒", 0xc4a000},
};

const TCommandLook* LookOf(const QString& what) {
    const QByteArray key = what.toLower().toUtf8();
    for (const TCommandLook& l : kLooks)
        if (key.contains(l.word))
            return &l;
    return nullptr;
}

// The icon drawn here: the command's symbol in its colour, or a funnel for
// the filter, at the sizes a button asks for. Kept as images, which may
// outlive the application object (pixmaps may not).
const std::vector<QImage>& DrawnImages(const TCommandLook& look) {
    static std::unordered_map<const TCommandLook*, std::vector<QImage>> drawn;
    auto it = drawn.find(&look);
    if (it != drawn.end())
        return it->second;
    std::vector<QImage> images;
    for (int size : {16, 24, 32, 48}) {
        QImage im(size, size, QImage::Format_ARGB32_Premultiplied);
        im.fill(Qt::transparent);
        QPainter p(&im);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor color(look.color);
        if (*look.symbol == '\0') {
            const qreal u = size / 16.0;
            QPainterPath funnel;
            funnel.moveTo(1.5 * u, 2.5 * u);
            funnel.lineTo(14.5 * u, 2.5 * u);
            funnel.lineTo(9.5 * u, 8.5 * u);
            funnel.lineTo(9.5 * u, 14 * u);
            funnel.lineTo(6.5 * u, 12.5 * u);
            funnel.lineTo(6.5 * u, 8.5 * u);
            funnel.closeSubpath();
            p.setPen(QPen(color.darker(130), u));
            p.setBrush(color.lighter(150));
            p.drawPath(funnel);
        } else {
            QFont f = QGuiApplication::font();
            f.setPixelSize(qRound(size * 0.8));
            f.setBold(true);
            p.setFont(f);
            p.setPen(color);
            p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QString::fromUtf8(look.symbol));
        }
        p.end();
        images.push_back(std::move(im));
    }
    return drawn.emplace(&look, std::move(images)).first->second;
}

}  // namespace

QIcon CommandIcon(const QString& what) {
    const TCommandLook* look = LookOf(what);
    if (!look)
        return {};
    const QString themed = QString::fromUtf8(look->themed);
    if (QIcon::hasThemeIcon(themed))
        return QIcon::fromTheme(themed);
    QIcon drawn;
    for (const QImage& im : DrawnImages(*look)) drawn.addPixmap(QPixmap::fromImage(im));
    return drawn;
}

QString CommandSymbol(const QString& what) {
    const TCommandLook* look = LookOf(what);
    if (!look)
        return QStringLiteral("…");
    return *look->symbol ? QString::fromUtf8(look->symbol) : QStringLiteral("▼");
}

void UseIconTheme() {
    // The folders of the freedesktop icon themes, as every desktop has them
    // (Qt's own platforms without a desktop theme, such as the offscreen
    // one, look only in the application's resources).
    QStringList paths = QIcon::themeSearchPaths();
    QStringList data =
        QString::fromLocal8Bit(qgetenv("XDG_DATA_DIRS")).split(':', Qt::SkipEmptyParts);
    if (data.isEmpty())
        data = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
    QString home = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    if (home.isEmpty())
        home = QDir::homePath() + QStringLiteral("/.local/share");
    data.prepend(home);
    for (const QString& dir : data) {
        const QString icons = dir + QStringLiteral("/icons");
        if (!paths.contains(icons) && QDir(icons).exists())
            paths.append(icons);
    }
    QIcon::setThemeSearchPaths(paths);
    const QString theme = QIcon::themeName();
    if (theme.isEmpty() || theme == QLatin1String("hicolor"))
        QIcon::setThemeName(QStringLiteral("Tango"));
    QIcon::setFallbackThemeName(QStringLiteral("Tango"));
}

}  // namespace orcev
