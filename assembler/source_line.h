// The pieces of one source line that the engine is built from, and that its
// tests and benchmarks call directly.
#pragma once

#include "assembler.h"

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t ASM_CHUNK_MAX = 511; // characters of one chunk, a line feed included
inline constexpr std::size_t ASM_MNEMONIC_MAX = 63;

// Space, tab, line feed, vertical tab, form feed, carriage return; nothing else.
constexpr bool is_white(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Optional white space, an optional sign, decimal digits; stops at the first
// other character. No digits read as 0; beyond 64 bits saturates.
std::int64_t read_decimal(const char* text);

struct source_token {
    char* text; // ended by a zero
    std::size_t length;
};

// Splits the statement part of text, up to its comment (a semicolon) or its
// end, in place at space, tab, comma, line feed and carriage return. Stores at
// most max_tokens tokens, each ended by a zero, and returns how many it stored.
std::size_t split_statement(char* text, source_token* tokens, std::size_t max_tokens);

// Writes the value of one operand (%rN, %hN, @label or a decimal number) to
// dest, cut to 8 bits. An undefined label in the emitting pass is reported
// and counted, and leaves dest as it was.
void parse_operand(asm_state& state, const char* token, std::uint8_t& dest);
