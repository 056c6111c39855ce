/*
 * Reads what a grid cell currently shows: the column lookup gates the read, the text then comes
 * from the grid's editor or the data set's field, and can be stripped for number conversion.
 */
#include "framework/gridtext.h"

#include "data/dataset.h"
#include "data/field.h"
#include "forms/dbgrids.h"
#include "rtl/formats.h"
#include "rtl/utf8.h"

namespace orcev {

int IndiceCol(TDBGrid* grid, std::string_view field) {
    if (!grid)
        return -1;
    return grid->ColumnIndexOf(std::string(field));
}

std::string GridText(TDBGrid* grid, std::string_view field, bool forNumber) {
    if (IndiceCol(grid, field) < 0)
        return {};
    TDataSet* ds = grid->DataSet();
    if (!ds || !ds->Active())
        return {};
    std::string text;
    TField* selected = grid->SelectedField();
    if (selected && SameText(selected->FieldName(), field)) {
        text = grid->EditText();
    } else {
        TField* f = ds->FindField(field);
        if (!f || ds->IsEmpty())
            return {};
        text = f->Text();
    }
    if (!forNumber)
        return text;
    const char thousands = FormatSettings().ThousandSeparator;
    std::string out;
    for (char c : text) {
        // Dropped wherever they stand, not just at the ends, while sign and decimal separator
        // pass: with '.' as thousands separator, "- 1.200,50" gives "-1200,50".
        if (c == ' ' || c == '\t' || c == thousands)
            continue;
        out.push_back(c);
    }
    return out;
}

}  // namespace orcev
