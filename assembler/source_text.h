// The character classes and scans that every part of the engine reads a
// line with: which bytes end a token or a statement, and the scans that
// pass white space and the first word eight bytes at a time.
#pragma once

#include "byte_groups.h"
#include "mnemonics.h"
#include "source_line.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace asm_engine {

// Character classes of the source text. A semicolon ends the statement part
// of a line just as the end of the text does, so no scan looks past it.
inline constexpr std::uint8_t WHITE = 1;     // space, tab, line feed, vertical tab, form feed, carriage return
inline constexpr std::uint8_t DELIMITER = 2; // space, tab, comma, line feed, carriage return
inline constexpr std::uint8_t END = 4;       // the terminating zero or a semicolon
inline constexpr std::uint8_t COLON = 8;
inline constexpr std::uint8_t SEPARATOR = 16; // space, tab, line feed, carriage return: white and a delimiter
inline constexpr std::uint8_t BLANK = 32;     // white space within a line: white, but the line feed
inline constexpr std::uint8_t QUIET = 64;     // opens a line with nothing to assemble: a line feed or an end
inline constexpr std::uint8_t LINE_FEED = 128; // the line feed alone, which ends a line left whole in the block

inline constexpr std::array<std::uint8_t, 256> CHAR_CLASS = [] {
    std::array<std::uint8_t, 256> table{};
    for (unsigned c = 0; c < 256; ++c)
        table[c] = is_white(static_cast<unsigned char>(c)) ? WHITE : 0;
    for (unsigned char c : {' ', '\t', ',', '\n', '\r'})
        table[c] |= DELIMITER;
    for (unsigned c = 0; c < 256; ++c)
        if ((table[c] & WHITE) != 0 && (table[c] & DELIMITER) != 0)
            table[c] |= SEPARATOR;
    for (unsigned c = 0; c < 256; ++c)
        if ((table[c] & WHITE) != 0 && c != '\n')
            table[c] |= BLANK;
    table['\0'] = END | QUIET;
    table[';'] = END | QUIET;
    table['\n'] |= QUIET | LINE_FEED;
    table[':'] = COLON;
    return table;
}();

constexpr bool has_class(char c, std::uint8_t classes) { return (CHAR_CLASS[static_cast<unsigned char>(c)] & classes) != 0; }

static_assert(has_class(' ', SEPARATOR) && has_class('\r', SEPARATOR) && !has_class('\v', SEPARATOR) &&
              !has_class(',', SEPARATOR) && !has_class(';', SEPARATOR));
static_assert(has_class('\t', BLANK) && has_class('\v', BLANK) && !has_class('\n', BLANK) && has_class('\n', QUIET) &&
              has_class('\0', QUIET) && has_class(';', QUIET) && !has_class(' ', QUIET));

// Makes start..end a token, ended by a zero in place of the character at end.
// Returns where the next token may begin, or null when that character ended
// the statement, as a character of the classes ends does.
inline char* close_token(char* start, char* end, source_token& token, std::uint8_t ends)
{
    token = {start, static_cast<std::size_t>(end - start)};
    const bool last = has_class(*end, ends);
    *end = '\0';
    return last ? nullptr : end + 1;
}

// Some scans of a chunk read eight characters at a time. A chunk lies in the
// read block, which holds eight bytes beyond the end of what was read, so
// that a read of eight at the chunk's terminating zero stays inside.
inline byte_group load_group(const char* text)
{
    byte_group group;
    std::memcpy(&group, text, GROUP_BYTES);
    return group;
}

// The first character that is not white space. Indentation of eight blanks
// goes in one step; text lies in the read block.
inline char* skip_white(char* text)
{
    constexpr byte_group EIGHT_BLANKS = every_byte(' ');
    for (byte_group group; std::memcpy(&group, text, GROUP_BYTES), group == EIGHT_BLANKS;)
        text += GROUP_BYTES;
    while (has_class(*text, WHITE))
        ++text;
    return text;
}

} // namespace asm_engine
