#pragma once

// The packet codec over Boost.JSON values, for code that already holds a
// parsed document (the JSON-RPC client hands over the inner object of
// "$packet" / "$delta"). Same strict rules and errors as DecodePacket and
// DecodeDelta of data/packet.h.

#include <cstddef>
#include <memory>
#include <string_view>

#include <boost/json/value.hpp>

#include "data/packet.h"

namespace orcev {

// Throws EPacketError for any shape that is not a packet / change log.
std::shared_ptr<TDataPacket> PacketFromJson(const boost::json::value& json);
std::shared_ptr<TDeltaPacket> DeltaFromJson(const boost::json::value& json);

boost::json::value PacketToJson(const TDataPacket& packet);
boost::json::value DeltaToJson(const TDeltaPacket& delta);

// Parses one JSON document as boost::json::parse does, nested at most
// `maxDepth` deep, except for numbers: a number with a fraction or an
// exponent (or too large for a whole number) is read by a correctly rounded
// conversion, so that every double's shortest text reads back bit for bit,
// a number with no finite value (1e400) is a syntax error, and one too small
// for a double (1e-400) reads as the zero of its sign, its nearest double.
// Every decoder of the system reads its documents through here.
boost::json::value ParseJsonExact(std::string_view text, size_t maxDepth,
                                  boost::json::storage_ptr storage, boost::system::error_code& ec);

}  // namespace orcev
