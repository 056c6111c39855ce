// Data packets: the streaming decoder against the document one (both take a
// text or both refuse it, and agree on what it holds), and every decoded
// packet encodes to a text that decodes to the same packet, also through
// the document form.

#include <boost/json.hpp>

#include "data/packet.h"
#include "data/packet_json.h"
#include "fuzz_check.h"
#include "rtl/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orcev;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::shared_ptr<TDataPacket> streamed, tree;
    try {
        streamed = DecodePacket(text);
    } catch (const EPacketError&) {
    }
    try {
        boost::system::error_code ec;
        boost::json::value v = ParseJsonExact(text, 16, {}, ec);
        if (!ec)
            tree = PacketFromJson(v);
    } catch (const EPacketError&) {
    }
    FUZZ_CHECK((streamed == nullptr) == (tree == nullptr));
    if (!streamed)
        return 0;
    const std::string once = EncodePacket(*streamed);
    FUZZ_CHECK(once == EncodePacket(*tree));
    FUZZ_CHECK(EncodePacket(*DecodePacket(once)) == once);
    FUZZ_CHECK(EncodePacket(*PacketFromJson(PacketToJson(*streamed))) == once);
    return 0;
}
