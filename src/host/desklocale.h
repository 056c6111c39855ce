#pragma once

#include <string>

namespace orcev {

// Puts the desk's locale (the configuration's `locale`, pt_BR) in place once
// the QApplication exists: the formats of every number and date, Qt's
// default locale, and Qt's own texts in its language (an edit's context menu,
// a window's system menu, the standard buttons) from Qt's translations
// (Debian's qt6-translations-l10n). Answers what could not be put in place,
// for a line on stderr: the window runs all the same, with Qt's texts in
// English. Called again, it replaces what it put in place before.
std::string ApplyDeskLocale(const std::string& name);

}  // namespace orcev
