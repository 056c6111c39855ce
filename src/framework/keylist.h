#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orcev {

// The list of codes that PesquisaLista writes and the server splits: each
// code in single quotes, a quote inside a code doubled, the codes separated
// by commas with no blanks: "'0001','0002','O''NEIL'". No codes give the
// empty text. The server binds each code as a parameter; the list is never
// spliced into SQL.
std::string FormatKeyList(const std::vector<std::string>& codes);

// Reads a list back. Blanks between the items are allowed. Returns false,
// leaving codes empty, for a text that is not such a list.
bool SplitKeyList(std::string_view list, std::vector<std::string>& codes);

// True for a list that PesquisaLista could have written: a text SplitKeyList
// reads, with no empty code. The empty text (no codes) is one.
bool IsKeyList(std::string_view list);

}  // namespace orcev
