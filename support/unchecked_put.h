// Pieces put into a buffer already reserved at the line's greatest size, with
// no check each: hoxen-check's report and the language server's diagnostics
// run to tens of thousands of lines, each built this way and appended at once.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace unchecked_put {

inline constexpr std::size_t NUMBER_DIGITS = 20; // of a 64-bit number: a line of any source

inline char* put(char* at, std::string_view piece)
{
    std::memcpy(at, piece.data(), piece.size());
    return at + piece.size();
}

inline char* put_number(char* at, std::uint64_t number) { return std::to_chars(at, at + NUMBER_DIGITS, number).ptr; }

} // namespace unchecked_put
