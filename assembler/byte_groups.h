// Text read eight bytes at a time: a group of bytes as one 64-bit number,
// in the host's byte order, and the tests that flag bytes in it with no
// carry or borrow from one byte into the next. The opcode table and the
// scans of a line share them.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

using byte_group = std::uint64_t;
inline constexpr std::size_t GROUP_BYTES = sizeof(byte_group);
constexpr byte_group every_byte(unsigned char c) { return byte_group{c} * 0x0101010101010101u; }

// The high bit of every zero byte of group, with no borrow between bytes.
constexpr byte_group zero_bytes(byte_group group)
{
    constexpr byte_group LOW_BITS = every_byte(0x7F);
    return ~(((group & LOW_BITS) + LOW_BITS) | group | LOW_BITS);
}

// The high bit of every byte of group below limit (at most 0x80).
constexpr byte_group bytes_below(byte_group group, unsigned char limit)
{
    constexpr byte_group HIGH_BITS = every_byte(0x80);
    return ~((group | HIGH_BITS) - every_byte(limit)) & ~group & HIGH_BITS;
}

// The high bit of every byte of group at or above limit (at most 0x80).
constexpr byte_group bytes_from(byte_group group, unsigned char limit)
{
    constexpr byte_group HIGH_BITS = every_byte(0x80);
    return (((group & every_byte(0x7F)) + every_byte(static_cast<unsigned char>(0x80 - limit))) | group) & HIGH_BITS;
}

static_assert(zero_bytes(0x4100000042000043u) == 0x0080808000808000u);
static_assert(bytes_from(0x7E7F80FF00417A01u, 0x7F) == 0x0080808000000000u);
static_assert(bytes_below(0x2120FF0009413A01u, 0x21) == 0x0080008080000080u);

// Where in the group the first flagged byte stands, counted in memory order.
constexpr std::size_t first_flagged(byte_group flags)
{
    const int bit = std::endian::native == std::endian::little ? std::countr_zero(flags) : std::countl_zero(flags);
    return static_cast<std::size_t>(bit) / 8;
}

// The first count bytes of group in memory order, the others made zero; count at most 8.
constexpr byte_group first_bytes(byte_group group, std::size_t count)
{
    if (count >= GROUP_BYTES)
        return group;
    const unsigned kept_bits = static_cast<unsigned>(count) * 8;
    const byte_group mask = std::endian::native == std::endian::little ? (byte_group{1} << kept_bits) - 1
                                                                       : ~(~byte_group{0} >> kept_bits);
    return group & mask;
}

// The group with its lower-case ASCII letters made upper case, as
// fold_letter makes each one: a byte from 'a' to 'z' loses 0x20.
constexpr byte_group fold_group(byte_group group)
{
    constexpr byte_group HIGH_BITS = every_byte(0x80);
    const byte_group low = group & every_byte(0x7F);
    const byte_group from_a = low + every_byte(0x80 - 'a');      // high bit set where low >= 'a'
    const byte_group past_z = low + every_byte(0x80 - 'z' - 1);  // high bit set where low > 'z'
    const byte_group lower = from_a & ~past_z & ~group & HIGH_BITS;
    return group - (lower >> 2);
}

// fold_group for a group whose every byte is 'A' or above, or zero: a
// lower-case letter becomes upper case as there, and no other byte becomes
// a letter (bytes from 0x80 keep their high bit). From 'A' to '~' no other
// byte becomes an underscore either ('`' and '{' to '~' turn into '@' and
// '[' to '^'); DEL does, so a name that may hold underscores is folded so
// only when it holds no DEL. One mask where fold_group takes a dozen steps.
constexpr byte_group fold_letters_group(byte_group group) { return group & every_byte(0xDF); }

// The group whose bytes in memory order are text[0..length), zeros after; length at most 8.
constexpr byte_group group_of(const char* text, std::size_t length)
{
    byte_group group = 0;
    for (std::size_t i = 0; i < length && i < GROUP_BYTES; ++i) {
        const unsigned shift = std::endian::native == std::endian::little ? static_cast<unsigned>(i) * 8
                                                                          : static_cast<unsigned>(GROUP_BYTES - 1 - i) * 8;
        group |= byte_group{static_cast<unsigned char>(text[i])} << shift;
    }
    return group;
}

namespace byte_groups_detail {

constexpr bool folds_as_letters()
{
    for (unsigned c = 0; c < 256; ++c) {
        const char byte = static_cast<char>(c);
        const char folded = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : byte;
        const char around[3] = {'z', byte, 'a'};
        const char expected[3] = {'Z', folded, 'A'};
        if (fold_group(group_of(around, 3)) != group_of(expected, 3))
            return false;
    }
    return true;
}

} // namespace byte_groups_detail

namespace byte_groups_detail {

// From 'A' up, fold_letters_group folds a letter as fold_group does and
// makes no letter of another byte; from 'A' to '~', no underscore either.
constexpr bool folds_letters_of_its_range()
{
    for (unsigned c = 'A'; c <= 0xFF; ++c) {
        const byte_group byte = c;
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const byte_group folded = fold_letters_group(byte);
        const bool folded_letter = folded >= 'A' && folded <= 'Z';
        if (letter ? folded != fold_group(byte) : folded_letter)
            return false;
        if (c <= '~' && c != '_' && folded == '_')
            return false;
    }
    return true;
}

} // namespace byte_groups_detail

static_assert(byte_groups_detail::folds_letters_of_its_range(), "fold_letters_group reads as fold_group for the bytes it is given");
static_assert(byte_groups_detail::folds_as_letters(), "fold_group folds each byte as fold_letter does, its neighbours untouched");
static_assert(first_bytes(group_of("ABCDEFGH", 8), 3) == group_of("ABC", 3) && first_bytes(group_of("AB", 2), 8) == group_of("AB", 2));
