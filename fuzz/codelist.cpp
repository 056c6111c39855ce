// The server's split of a multiple pick's list: any text is a list of codes
// or a refusal with invalid params, and a list written back in the pick's
// own form splits into the same codes.

#include "fuzz_check.h"
#include "rpc/errors.h"
#include "server/mao_obra.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orcev;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> codes;
    try {
        codes = server::ParseCodeList(text);
    } catch (const EServerError& e) {
        FUZZ_CHECK(e.Code() == rpc::code::kInvalidParams);
        return 0;
    }
    FUZZ_CHECK(codes.size() <= server::kMaxListCodes);
    std::string written;
    for (const std::string& code : codes) {
        FUZZ_CHECK(!code.empty());
        if (!written.empty())
            written += ',';
        written += '\'';
        for (char c : code) written += c == '\'' ? "''" : std::string(1, c);
        written += '\'';
    }
    FUZZ_CHECK(server::ParseCodeList(written) == codes);
    return 0;
}
