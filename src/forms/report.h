#pragma once

// A printed report as plain data: what each page says, never how it is
// drawn. The module fills one (every value already a text in the user's
// formats); the driver lays it out on pages (TUIDriver::PreviewReport), so
// the report's content is built and tested without a display.
//
// Each page shows the title, the header's lines, the column titles and as
// many table lines as fit; the table runs group after group (a group's
// title, its rows, its total lines), then the report's total lines. A page
// that continues a group repeats its title. A report with no group prints
// EmptyText in place of the table. Every page ends with "Página n de m".

#include <string>
#include <vector>

#include "data/field.h"

namespace orcev {

struct TReportColumn {
    std::string Title;
    TAlignment Alignment = TAlignment::taLeftJustify;
    // The one column that takes the width the others leave (its texts are
    // cut to fit); the others are as wide as their widest text.
    bool Stretch = false;
};

// One line of the table: a text per column ("" leaves a cell empty).
using TReportLine = std::vector<std::string>;

struct TReportGroup {
    std::string Title;
    std::vector<TReportLine> Rows;
    std::vector<TReportLine> Totals;  // drawn in bold under a rule
};

struct TReport {
    // The print job's name and the name proposed for a PDF file, and the
    // folder proposed for it (empty: the driver's choice).
    std::string DocumentName;
    std::string Folder;
    std::string Title;
    // Label and value, one per line of the header.
    std::vector<std::pair<std::string, std::string>> Header;
    // Printed under the header (when it was issued, say); may be empty.
    std::string Note;
    std::vector<TReportColumn> Columns;
    std::vector<TReportGroup> Groups;
    std::vector<TReportLine> Totals;  // after the last group, in bold
    std::string EmptyText;
};

}  // namespace orcev
