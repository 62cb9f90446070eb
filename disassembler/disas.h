// The disassembler engine: reads an object file whole into one heap block,
// then formats its listing a block at a time into the caller's buffers, each
// line from tables. Writing the blocks is the caller's (disas_write.h for the
// program; the library keeps the listing in memory or hands each block on).
#pragma once

#include "hoxen_format.h"

#include <array>
#include <cstddef>
#include <cstdint>

// "user", "kernel", "system", "reserved"; "unknown" above 3.
const char* hoxen_mode_str(std::uint8_t mode);

// Indexed by the word's category field.
inline constexpr std::array<const char*, CATEGORY_COUNT> CATEGORY_NAMES{
    "MEM", "CMP", "CTL", "IPC", "SYS", "APP", "EXT", "EXT2"};

// Room for one line: the longest is 73 bytes, and the formatter uses the
// rest as scratch beyond the line's end.
inline constexpr std::size_t DISAS_LINE_MAX = 96;

struct disas_line {
    std::size_t length;        // bytes written, the final line feed included
    std::uint32_t words_taken; // 1, or 2 when an LDI line took its value word
};

// Formats the line of index for words[0], the first of words_left (at least
// 1) words that remain in the code section, into out, which must hold
// DISAS_LINE_MAX bytes. No terminator is written.
disas_line disas_format_line(std::uint32_t index, const std::uint32_t* words, std::uint32_t words_left, char* out);

// Why an object file could not be read; each has its own message in main.
enum class disas_failure {
    none,
    cannot_open,
    short_header,
    bad_magic,
    no_memory,
    short_code,
};

// An object file in memory: its header and the code words as the file holds
// them, little-endian, 4 * code_count bytes. They lie in the object's own
// heap block (owned) when read from a file, and in the caller's bytes when
// taken from memory (owned null); code is null when code_count is 0.
struct disas_object {
    obj_header header;
    const unsigned char* code;
    unsigned char* owned;
    disas_failure failure;
};

// Word index of the code, in host order.
constexpr std::uint32_t disas_word(const disas_object& object, std::size_t index)
{
    return load_le32(object.code + OBJ_WORD_SIZE * index);
}

// Reads the header and all code_count words, then closes the file. 0 on
// success; -1 with object.failure set and nothing left allocated otherwise.
int disas_read_object(const char* path, disas_object& object);

// Takes an object file from size bytes in memory, with the checks and the
// failures of disas_read_object; the object's code is then a view of data,
// which must outlive it. Nothing is allocated.
int disas_parse_object(const unsigned char* data, std::size_t size, disas_object& object);

// Releases the code words read from a file; safe to call on a failed,
// released or memory-viewing object.
void disas_release_object(disas_object& object);

// A line number as text, counted up in place: the hundreds as the text of
// %02u, and the last two digits as a count.
struct disas_line_number {
    char hundreds[8]; // the hundreds of 4294967295 are 8 digits
    std::uint32_t hundreds_length;
    std::uint32_t last_two_digits;
};

// A listing under way: the comment lines, then the line of every word, each
// block of it formatted by disas_next_block. Plain data; nothing to release.
struct disas_listing {
    const disas_object* object;
    const char* shown_path;
    std::size_t path_length;
    std::size_t head_length; // the comment lines and the empty line
    std::size_t head_done;   // bytes of them already formatted
    std::uint32_t next_word; // index of the word that opens the next line
    disas_line_number number;
};

void disas_begin_listing(disas_listing& listing, const char* shown_path, const disas_object& object);

// Formats the next bytes of the listing into out, as many whole lines as its
// capacity (at least DISAS_LINE_MAX) holds; returns their length, 0 once
// the listing is complete. Allocates nothing and calls nothing per line.
std::size_t disas_next_block(disas_listing& listing, char* out, std::size_t capacity);

// The block a listing is formatted into and handed on from, by the program
// to its output and by the library to its caller.
inline constexpr std::size_t DISAS_OUTPUT_SIZE = std::size_t{1} << 20;

// A capacity for which disas_next_block formats the whole listing at once.
std::size_t disas_whole_listing_size(const char* shown_path, const disas_object& object);
