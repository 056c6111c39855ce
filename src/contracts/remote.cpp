/*
 * Holds the fixed table of server methods, each with its argument kinds, result kind and target
 * data set, and answers look-ups in it. Entries keep only spans over the argument arrays, so those
 * arrays have static storage too, and the spans and pointers handed out stay valid for the whole
 * run.
 */
#include "contracts/remote.h"

#include <array>

namespace orcev::contracts {

namespace {

using K = TArgKind;
using R = TResultKind;

constexpr std::array<TArgKind, 0> kNone{};
// Thirteen arguments: the first goes by value, the rest by reference, with dates fifth and sixth.
constexpr std::array kDadosOrcamento{K::Text,    K::TextRef, K::TextRef, K::TextRef, K::DateRef,
                                     K::DateRef, K::TextRef, K::TextRef, K::TextRef, K::TextRef,
                                     K::TextRef, K::TextRef, K::TextRef};
constexpr std::array kText2{K::Text, K::Text};
constexpr std::array kText3{K::Text, K::Text, K::Text};
constexpr std::array kText4{K::Text, K::Text, K::Text, K::Text};
constexpr std::array kText5{K::Text, K::Text, K::Text, K::Text, K::Text};
constexpr std::array kText6{K::Text, K::Text, K::Text, K::Text, K::Text, K::Text};
constexpr std::array kDelta{K::Delta};

// A list shorter than 14 would still compile and leave entries with an empty name.
constexpr std::array<TRemoteMethod, 14> kMethods{{
    {"getTpEvento", kNone, R::Packet, "cdsTpEvento"},
    {"GetDadosOrcamento", kDadosOrcamento, R::Packet, "cdsDadosOrcamento"},
    {"GetValoresOrcamento", kDadosOrcamento, R::Packet, ""},
    {"GetConteudoOrcamento", kText3, R::Packet, "cdsConteudoOrcamento"},
    {"GetPesqTurno", kNone, R::Packet, "cdsPesqTurno"},
    {"GetPesqMaoObra", kText4, R::Packet, "cdsPesqMaoObra"},
    {"GetProduto", kText2, R::Packet, "cdsProduto"},
    {"GetVdMaoObra", kText4, R::Packet, "cdsVd_MaoObra"},
    {"GetPreMObra", kText6, R::Packet, "cdsPreMObra"},
    {"VerifCntGerada", kText5, R::Text, ""},
    {"MObraAlocada", kText4, R::Text, ""},
    {"SetMaoObra", kDelta, R::DiscardPacket, ""},
    {"GetHistMaoObra", kText3, R::Packet, "cdsHistMaoObra"},
    {"VerifAlocMObra", kText5, R::Text, ""},
}};

}  // namespace

std::span<const TRemoteMethod> RdmManutencaoObraMethods() {
    return kMethods;
}

// The comparison is case-sensitive: "getTpEvento" is found, "GetTpEvento" gives nullptr.
const TRemoteMethod* FindRemoteMethod(std::string_view name) {
    for (const TRemoteMethod& m : kMethods)
        if (m.Name == name)
            return &m;
    return nullptr;
}

}  // namespace orcev::contracts
