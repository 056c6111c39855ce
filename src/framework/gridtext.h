#pragma once

#include <string>
#include <string_view>

namespace orcev {

class TDBGrid;

// The index of the grid's column that shows the field (letter case not
// counted), or -1 when no column does.
int IndiceCol(TDBGrid* grid, std::string_view field);

// The text of the field's cell in the current row, as the user is typing
// it: the in-place editor's text while that cell is being edited, the
// field's edit text otherwise; "" when the grid has no such column or its
// data set is closed or empty. The flag selects the form:
//   false  the text exactly as it stands (a cell with nothing typed gives
//          the zero-length text);
//   true   the text made ready for the locale's number conversion: blanks
//          and the locale's thousands separators dropped ("1.234,5 " gives
//          "1234,5"); a text that is no number stays one.
std::string GridText(TDBGrid* grid, std::string_view field, bool forNumber);

}  // namespace orcev
