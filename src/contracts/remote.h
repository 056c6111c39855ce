#pragma once

// What the module relies on from the application server object
// "ZQT10300.rdmManutencaoObra": its methods, their arguments in order with
// their kinds, and what each answers.

#include <span>
#include <string_view>

namespace orcev::contracts {

inline constexpr std::string_view kRdmManutencaoObra = "ZQT10300.rdmManutencaoObra";

// How an argument is handed over. By-reference arguments are sent as their
// value; nothing ever comes back through them.
enum class TArgKind {
    Text,     // text by value (the default)
    TextRef,  // S&: text by reference
    DateRef,  // D&: date by reference
    Delta,    // V: a Variant holding a change log (SetMaoObra's)
};

enum class TResultKind {
    Packet,         // goes through CheckResultServ; its packet fills Target
    Text,           // taken as it comes
    DiscardPacket,  // goes through CheckResultServ; the packet is not used
};

struct TRemoteMethod {
    std::string_view Name;
    std::span<const TArgKind> Args;
    TResultKind Result;
    std::string_view Target;  // the client data set the packet fills, if any
};

// The methods, in the order of the contract: the eleven the window was
// built on, with the budget list's labour values (for the export) after the
// list itself, then the history of a budget's labour rows and the
// allocation of one labour row, its shift included.
std::span<const TRemoteMethod> RdmManutencaoObraMethods();

// The method of that exact name, or nullptr.
const TRemoteMethod* FindRemoteMethod(std::string_view name);

}  // namespace orcev::contracts
