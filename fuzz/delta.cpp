// Change logs: every decoded log encodes to a text that decodes to the same
// log, also through the document form.

#include <boost/json.hpp>

#include "data/packet.h"
#include "data/packet_json.h"
#include "fuzz_check.h"
#include "rtl/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orcev;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::shared_ptr<TDeltaPacket> delta;
    try {
        delta = DecodeDelta(text);
    } catch (const EPacketError&) {
        return 0;
    }
    const std::string once = EncodeDelta(*delta);
    FUZZ_CHECK(EncodeDelta(*DecodeDelta(once)) == once);
    FUZZ_CHECK(EncodeDelta(*DeltaFromJson(DeltaToJson(*delta))) == once);
    return 0;
}
