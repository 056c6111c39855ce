/*
 * Fills a caller's ObjectRegistry with handlers that a test can reach by direct or remote call.
 * They keep no state, so an answer depends on the arguments alone or is a fixed failure.
 */
#pragma once

// A small registry the protocol tests call into: object "Obj" with methods
// that echo, check kinds and fail in each way a handler can.

#include <stdexcept>

#include "rpc/registry.h"

namespace orcev::rpc::testing {

inline void AddTestObject(ObjectRegistry& r) {
    using K = ArgKind;
    // Added without a kind list, so the handler itself must cope with no arguments: front() on an
    // empty vector is undefined.
    r.AddVariadic("Obj", "Echo", [](const CallContext&, std::vector<Variant>& a) {
        return a.empty() ? Variant() : a.front();
    });
    // The body indexes a[0] to a[2] unchecked and relies on the three kinds declared here.
    r.Add("Obj", "Join", {K::Text, K::Date, K::Number},
          [](const CallContext&, std::vector<Variant>& a) {
              return Variant(a[0].AsString() + "|" + a[1].DebugString() + "|" + a[2].DebugString());
          });
    r.Add("Obj", "Conflict", {}, [](const CallContext&, std::vector<Variant>&) -> Variant {
        throw EServerError(code::kConflict, "O registro foi alterado por outro usuário.");
    });
    // Returns its error as a value, where Conflict throws one.
    r.Add("Obj", "Refused", {}, [](const CallContext&, std::vector<Variant>&) {
        return Variant::Error(code::kRefusedChange, "Turno e mão de obra já cadastrados.");
    });
    r.Add("Obj", "Plain", {}, [](const CallContext&, std::vector<Variant>&) -> Variant {
        throw Exception("Banco de dados indisponível");
    });
    r.Add("Obj", "Crash", {}, [](const CallContext&, std::vector<Variant>&) -> Variant {
        throw std::runtime_error("secret detail");
    });
    r.Add("Obj", "NaN", {}, [](const CallContext&, std::vector<Variant>&) {
        return Variant(std::numeric_limits<double>::quiet_NaN());
    });
}

}  // namespace orcev::rpc::testing
