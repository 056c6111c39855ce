// A stand-in screen module: its entry counts its calls and throws on the
// third, so the loader's tests see state kept across calls and a failing entry.
#include <stdexcept>

extern "C" {

__attribute__((visibility("default"))) int host_test_calls = 0;

#ifdef ORCEV_WITH_ENTRY
__attribute__((visibility("default"))) void IniProc() {
    if (++host_test_calls == 3)
        throw std::runtime_error("entry failed");
}
#endif
}
