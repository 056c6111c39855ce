#pragma once

// The Variant on the wire: text as a JSON string, numbers, null, booleans,
// {"$date":"ISO"}, {"$packet":{...}} and {"$delta":{...}}.
//
// Thread-safety: pure functions.

#include <string>
#include <string_view>

#include <boost/json/fwd.hpp>

#include "rtl/exceptions.h"
#include "rtl/jsonwriter.h"  // AppendJsonString, for the message encoders
#include "rtl/variant.h"

namespace orcev::rpc {

// A JSON value that is no Variant (an array, an unknown object, a bad date or
// packet), or a Variant that has no JSON form (an error, a non-finite number).
class EWireError : public Exception {
public:
    using Exception::Exception;
};

// Appends the JSON form of the value. A date with no value goes as null.
// Throws EWireError for an error Variant and for NaN or infinity.
void AppendValue(std::string& out, const Variant& value);

// Integral JSON numbers read as Integer, others as Float. Throws EWireError.
Variant ValueFromJson(const boost::json::value& json);

}  // namespace orcev::rpc
