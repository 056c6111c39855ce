#pragma once

// The packet codec over Boost.JSON values, for code that already holds a
// parsed document (the JSON-RPC client hands over the inner object of
// "$packet" / "$delta"). Same strict rules and errors as DecodePacket and
// DecodeDelta of data/packet.h.

#include <memory>

#include <boost/json/value.hpp>

#include "data/packet.h"

namespace orcev {

// Throws EPacketError for any shape that is not a packet / change log.
std::shared_ptr<TDataPacket> PacketFromJson(const boost::json::value& json);
std::shared_ptr<TDeltaPacket> DeltaFromJson(const boost::json::value& json);

boost::json::value PacketToJson(const TDataPacket& packet);
boost::json::value DeltaToJson(const TDeltaPacket& delta);

}  // namespace orcev
