#pragma once

// The JSON text writer that every encoder of the system uses (packets,
// change logs, the JSON-RPC wire): literals appended straight to a text,
// without a document tree in between.
//
// Thread-safety: free functions on the caller's own text.

#include <string>
#include <string_view>

#include "rtl/datetime.h"

namespace orcev {

// Appends `text` as a JSON string literal: quoted, with `"`, `\` and the
// control characters escaped; every other byte as it stands. Throws
// EConvertError for a text that is not UTF-8: no document goes out that its
// reader would refuse whole.
void AppendJsonString(std::string& out, std::string_view text);

// Appends DateTimeToISO's text of `value` as a JSON string literal.
// REQUIRES: !value.IsNoDate() (a date with no value has no text; the
// encoders write null for it).
void AppendJsonDate(std::string& out, TDateTime value);

}  // namespace orcev
