// Reading lines: the source, from a file or from memory, read a block at a
// time and handed out in chunks of at most 511 characters, each a line as
// the assembler counts lines.
#pragma once

#include "source_text.h"

#include <cstdio>

namespace asm_engine {

inline constexpr std::size_t SOURCE_BUFFER_SIZE = 64 * 1024;

// The source as it is read: a block of the file, handed out chunk by chunk
// in place. A chunk that ends with a line feed is ended by a zero in its
// place, which reads the same: a line feed only ever ends a token or white
// space, as the end of the text does. A chunk cut short is ended by a zero
// over the first byte of the next, held until that chunk is handed out.
// A source held in memory is read into the block as a file would be.
struct source_reader {
    std::FILE* file;       // null for a source held in memory
    const char* memory;    // the source held in memory, and what of it is not read yet
    std::size_t memory_left;
    char* block;           // room for SOURCE_BUFFER_SIZE bytes and GROUP_BYTES more
    std::size_t origin;  // the offset in the source of block[0]
    std::size_t begin;   // where the next chunk starts
    std::size_t end;     // the end of the bytes read
    std::size_t chunk_length; // the last chunk's bytes, a line feed that ended it not counted
    bool ends_with_line_feed;
    bool drained;        // the file has given all it will: its end, or a read error
    bool holding;        // block[begin] is a zero over the byte in held
    char held;
};

static_assert(ASM_READ_BLOCK_SIZE == SOURCE_BUFFER_SIZE + GROUP_BYTES,
              "the caller's block holds a block of the source, its terminating zero and a group read at it");

// Kept out of line even where the program is optimised across its parts, so
// that a profile can be cut at the start of each pass (bench/assembler_bench.sh).
[[gnu::noinline]] void start_reading(source_reader& source, std::FILE* file, char* block);
void start_reading_memory(source_reader& source, const char* text, std::size_t size, char* block);

// Moves what is left of the block to its front and reads the source behind it.
void fill_block(source_reader& source);

// The functions below run for every chunk, so the passes' loop has them inline.

// Puts back the byte that the last chunk's terminating zero covers.
inline void release_held(source_reader& source)
{
    if (source.holding)
        source.block[source.begin] = source.held;
    source.holding = false;
}

// Moves the reader on to offset in the source, at or after where the next
// chunk would start, reading blocks as it must; nothing it passes is looked at.
inline void advance_to(source_reader& source, std::size_t offset)
{
    release_held(source);
    while (offset > source.origin + source.end && !source.drained) {
        source.begin = source.end;
        fill_block(source);
    }
    const std::size_t in_block = offset - source.origin;
    source.begin = in_block < source.end ? in_block : source.end;
}

// Ends the chunk at block[begin] of available bytes at its line feed, or
// when line_feed is null, after the available bytes, holding the byte there.
inline char* hand_out(source_reader& source, char* line_feed, std::size_t available)
{
    char* chunk = source.block + source.begin;
    if (line_feed != nullptr) {
        *line_feed = '\0';
        source.chunk_length = static_cast<std::size_t>(line_feed - chunk);
        source.ends_with_line_feed = true;
        source.begin += source.chunk_length + 1;
        return chunk;
    }
    source.chunk_length = available;
    source.ends_with_line_feed = false;
    source.begin += available;
    source.held = source.block[source.begin];
    source.holding = true;
    source.block[source.begin] = '\0';
    return chunk;
}

// Makes the block hold the next chunk whole; its bytes, at most 511, or 0
// at the end of the file or on a read error, which ferror then tells apart.
inline std::size_t bytes_of_next_chunk(source_reader& source)
{
    release_held(source);
    if (source.end - source.begin < ASM_CHUNK_MAX && !source.drained)
        fill_block(source);
    const std::size_t left = source.end - source.begin;
    return left < ASM_CHUNK_MAX ? left : ASM_CHUNK_MAX;
}

// The next chunk: the text up to and including the next line feed, but never
// more than 511 characters, ended by a zero. Null at the end of the source.
inline char* next_chunk(source_reader& source)
{
    const std::size_t available = bytes_of_next_chunk(source);
    if (available == 0)
        return nullptr;
    auto* line_feed = static_cast<char*>(std::memchr(source.block + source.begin, '\n', available));
    return hand_out(source, line_feed, available);
}

// The first character before end that is not white space within a line, or
// end; indentation of eight blanks goes in one step, as in skip_white. The
// scan may look past end, as far as the zeros behind the bytes read.
inline char* skip_blanks_in_line(char* text, char* end)
{
    constexpr byte_group EIGHT_BLANKS = every_byte(' ');
    while (load_group(text) == EIGHT_BLANKS)
        text += GROUP_BYTES;
    while (has_class(*text, BLANK))
        ++text;
    return text < end ? text : end;
}

// The line at block[begin], which the caller knows is one chunk ended by its
// line feed, left as the source has it, with text set to its first character
// that is not white space. Why it is fast: no look for its line feed. The
// block holds the whole line, as it would the chunk, and its line feed ends
// it for the splitting of a line (split_line); nothing after the line is
// read but by scans that stop there. Null at the end of the source.
inline char* whole_line(source_reader& source, char*& text)
{
    const std::size_t available = bytes_of_next_chunk(source);
    if (available == 0)
        return nullptr;
    char* line = source.block + source.begin;
    text = skip_blanks_in_line(line, line + available);
    return line;
}

// whole_line for the line at offset in the source, after advance_to there.
// Why it is fast: where the block already holds a whole chunk from offset
// on and holds no byte back, as it nearly always does from one statement
// to the next, neither is needed: no block is read and no byte put back.
inline char* whole_line_at(source_reader& source, std::size_t offset, char*& text)
{
    const std::size_t in_block = offset - source.origin;
    if (source.holding || in_block > source.end || source.end - in_block < ASM_CHUNK_MAX) {
        advance_to(source, offset);
        return whole_line(source, text);
    }
    source.begin = in_block;
    char* line = source.block + in_block;
    text = skip_blanks_in_line(line, line + ASM_CHUNK_MAX);
    return line;
}

// The line feed of the chunk at block[begin] of available bytes, or null
// when it has none, with text set to the chunk's first character that is
// not white space within its line (its line feed, when it is blank).
inline char* line_feed_of_chunk(source_reader& source, std::size_t available, char*& text)
{
    char* chunk = source.block + source.begin;
    char* chunk_end = chunk + available;
    text = skip_blanks_in_line(chunk, chunk_end);
    return static_cast<char*>(std::memchr(text, '\n', static_cast<std::size_t>(chunk_end - text)));
}

// Moves the reader past the chunk that line_feed ends, left as it stands,
// and returns the bytes of the next chunk as bytes_of_next_chunk does.
// Nothing is held after a chunk passed over; the block is filled again only
// when it may not hold the next chunk whole.
inline std::size_t pass_line(source_reader& source, const char* line_feed)
{
    source.begin = static_cast<std::size_t>(line_feed + 1 - source.block);
    const std::size_t left = source.end - source.begin;
    return left >= ASM_CHUNK_MAX ? ASM_CHUNK_MAX : source.drained ? left : bytes_of_next_chunk(source);
}

// The next chunk as next_chunk hands it out, with text set to its first
// character that is not white space. With pass_quiet, the chunks before it
// that hold nothing to assemble, each a whole line of at most 511
// characters, are passed over and counted in passed: empty, white space
// only, or white space and then a comment or a zero, which is where
// assemble_line stops reading too. Why it is fast: the look for the first
// character and the one memchr for the line feed serve the chunk whether it
// is passed or handed out.
inline char* next_busy_chunk(source_reader& source, bool pass_quiet, std::uint64_t& passed, char*& text)
{
    std::size_t available = bytes_of_next_chunk(source);
    while (available != 0) {
        char* line_feed = line_feed_of_chunk(source, available, text);
        const bool quiet = text != source.block + source.begin + available && has_class(*text, QUIET);
        if (!(quiet && pass_quiet && line_feed != nullptr))
            return hand_out(source, line_feed, available);
        ++passed;
        available = pass_line(source, line_feed);
    }
    return nullptr;
}

} // namespace asm_engine
