// The disassembler engine: reads an object file whole into one heap block,
// then formats its listing line by line into a bounded output buffer. Every
// line comes from disas_format_line, which writes into the caller's buffer
// and allocates nothing.
#pragma once

#include "hoxen_format.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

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

// An object file in memory: its header and the code words, converted to host
// order. code is the one heap block, null when code_count is 0.
struct disas_object {
    obj_header header;
    std::uint32_t* code;
    disas_failure failure;
};

// Reads the header and all code_count words, then closes the file. 0 on
// success; -1 with object.failure set and nothing left allocated otherwise.
int disas_read_object(const char* path, disas_object& object);

// Takes an object file from size bytes in memory, with the checks and the
// failures of disas_read_object; a header that announces more words than
// the bytes hold fails before anything is allocated.
int disas_parse_object(const unsigned char* data, std::size_t size, disas_object& object);

// Releases the code words; safe to call on a failed or released object.
void disas_release_object(disas_object& object);

// Room for the listing between two writes; the listing goes out in blocks
// of this size.
inline constexpr std::size_t DISAS_OUTPUT_SIZE = std::size_t{1} << 20;

// Where the listing goes, a block at a time: write returns false when the
// bytes could not be taken, which ends the listing.
struct disas_sink {
    void* context;
    bool (*write)(void* context, const char* bytes, std::size_t length);
};

// Writes the two comment lines, the empty line and every word's line to sink
// through buffer, of buffer_size bytes (more than DISAS_LINE_MAX). 0 when
// every write succeeded, -1 otherwise.
int disas_list(const char* shown_path, const disas_object& object, const disas_sink& sink, char* buffer,
               std::size_t buffer_size);

// A buffer_size for which disas_list formats the whole listing in the buffer
// and hands it to the sink in one write, at the end.
std::size_t disas_whole_listing_size(const char* shown_path, const disas_object& object);

// disas_list to stream, then flushes it.
int disas_write_listing(const char* shown_path, const disas_object& object, std::FILE* stream, char* buffer);
