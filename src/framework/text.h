#pragma once

#include <string>
#include <string_view>

namespace orcev {

// True for a text with no characters, or with nothing but blanks (spaces,
// tabs, line breaks). A masked edit pads with blanks, so "    " is empty.
bool EmptyString(std::string_view text);

// Brings a code to its width: a code made only of the digits 0-9 is
// left-padded with zeros ("12", 4 -> "0012"). Blanks around the code are
// dropped first. Any other code (letters, signs, inner blanks) and a code
// already at or over the width come back trimmed but otherwise as they are;
// nothing is ever cut. An empty or blank text gives the empty text.
std::string Ajusta(std::string_view text, int width);

// The edit mask of a registration number by the person's kind: "F" (a
// person, CPF) gives "999.999.999-99;0;_", "J" (a company, CNPJ)
// "99.999.999/9999-99;0;_". The kind is read ignoring case and blanks; any
// other kind gives the empty mask, so the number shows as stored.
std::string PictPess(std::string_view kind);

}  // namespace orcev
