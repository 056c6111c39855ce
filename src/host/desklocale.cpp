#include "host/desklocale.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "rtl/formats.h"

namespace orcev {

std::string ApplyDeskLocale(const std::string& name) {
    // The formats' defaults are the Brazilian ones, the desk's one locale.
    FormatSettings() = TFormatSettings();
    const QLocale locale(QString::fromStdString(name));
    QLocale::setDefault(locale);

    static QTranslator* installed = nullptr;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* qt = new QTranslator(QCoreApplication::instance());
    if (!qt->load(locale, "qtbase", "_", folder)) {
        delete qt;
        return "Qt's own texts stay in English: no translation qtbase_" + name + ".qm in " +
               folder.toStdString() + " (Debian package qt6-translations-l10n)";
    }
    QCoreApplication::installTranslator(qt);
    installed = qt;
    return {};
}

}  // namespace orcev
