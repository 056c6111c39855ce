#pragma once

// What every fuzz target shares. A target defines LLVMFuzzerTestOneInput
// over one parser and states what must hold for every input; a broken
// promise aborts, so libFuzzer (and the replay under CTest) reports it with
// the input that showed it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#define FUZZ_CHECK(cond)                                      \
    do {                                                      \
        if (!(cond))                                          \
            ::orcev::fuzz::Broken(#cond, __FILE__, __LINE__); \
    } while (0)

namespace orcev::fuzz {

[[noreturn]] inline void Broken(const char* what, const char* file, int line) {
    std::fprintf(stderr, "fuzz: %s:%d: broken: %s\n", file, line, what);
    std::abort();
}

// The input as text, and a cursor that takes leading bytes as small choices.
struct TInput {
    const uint8_t* data;
    size_t size;

    std::string_view Text() const { return {reinterpret_cast<const char*>(data), size}; }

    // One byte as a choice (0 when none is left), taken from the front.
    uint8_t Byte() {
        if (size == 0)
            return 0;
        --size;
        return *data++;
    }
    // Eight bytes as a double, as they lie (every bit pattern, NaN included).
    double Double() {
        double d = 0;
        if (size >= sizeof d) {
            std::memcpy(&d, data, sizeof d);
            data += sizeof d;
            size -= sizeof d;
        }
        return d;
    }
};

}  // namespace orcev::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
