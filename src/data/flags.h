#pragma once

// A set of the flags of one enum: the options of a grid, a Locate or a
// filter. Each flag is an enumerator of its own `enum class` whose value is
// one bit, and the enum opts in with `kIsFlagEnum`; then `a | b` of two of
// its flags is a set, and a flag of another enum (or a bare integer) does
// not compile where the set is expected.

#include <cstdint>
#include <type_traits>

namespace orcev {

template <class E>
inline constexpr bool kIsFlagEnum = false;

template <class E>
concept TFlagEnum = std::is_enum_v<E> && kIsFlagEnum<E>;

template <TFlagEnum E>
class TFlags {
public:
    using TBits = std::underlying_type_t<E>;

    constexpr TFlags() = default;
    constexpr TFlags(E flag) : bits_(static_cast<TBits>(flag)) {}  // NOLINT: a flag is a set of one

    constexpr bool Has(E flag) const { return (bits_ & static_cast<TBits>(flag)) != 0; }
    constexpr bool Empty() const { return bits_ == 0; }
    // This set with `flag` on or off.
    constexpr TFlags With(E flag, bool on) const {
        return FromBits(on ? bits_ | static_cast<TBits>(flag) : bits_ & ~static_cast<TBits>(flag));
    }
    constexpr TBits Bits() const { return bits_; }

    friend constexpr TFlags operator|(TFlags a, TFlags b) { return FromBits(a.bits_ | b.bits_); }
    friend constexpr TFlags operator&(TFlags a, TFlags b) { return FromBits(a.bits_ & b.bits_); }
    constexpr TFlags& operator|=(TFlags other) { return *this = *this | other; }
    constexpr TFlags& operator&=(TFlags other) { return *this = *this & other; }
    friend constexpr bool operator==(TFlags, TFlags) = default;

private:
    static constexpr TFlags FromBits(TBits bits) {
        TFlags f;
        f.bits_ = bits;
        return f;
    }
    TBits bits_ = 0;
};

// Two flags of one enum make a set.
template <TFlagEnum E>
constexpr TFlags<E> operator|(E a, E b) {
    return TFlags<E>(a) | b;
}

}  // namespace orcev
