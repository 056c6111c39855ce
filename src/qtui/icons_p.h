#pragma once

#include <QIcon>
#include <QString>

namespace orcev {

// Commands shown as buttons without a glyph of their own (the toolbars, the
// navigator, the filter dialog's commands) get one recognisable icon each,
// by what their hint or name says they do: the icon of the desktop's icon
// theme under its freedesktop name, else one drawn here. `what` is the
// command's hint and name; letter case does not count.
QIcon CommandIcon(const QString& what);
// The text symbol of the same command, for where no icon can show.
QString CommandSymbol(const QString& what);

// Without an icon theme of the desktop's (no desktop session, or one that
// names none), Tango, the freedesktop theme that ./orcev deps installs; it
// also serves the names the desktop's theme lacks.
void UseIconTheme();

}  // namespace orcev
