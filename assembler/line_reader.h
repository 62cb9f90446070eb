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

void start_reading(source_reader& source, std::FILE* file, char* block);
void start_reading_memory(source_reader& source, const char* text, std::size_t size, char* block);

// Puts back the byte that the last chunk's terminating zero covers.
void release_held(source_reader& source);

// Moves the reader on to offset in the source, at or after where the next
// chunk would start, reading blocks as it must; nothing it passes is looked at.
void advance_to(source_reader& source, std::size_t offset);

// The next chunk: the text up to and including the next line feed, but never
// more than 511 characters, ended by a zero. Null at the end of the file or
// on a read error, which ferror then tells apart.
char* next_chunk(source_reader& source);

// Passes over the chunks ahead that hold nothing to assemble, each a whole
// line of at most 511 characters: empty, white space only, or white space
// and then a comment or a zero, which is where assemble_line stops reading
// too. Why it is fast: such a chunk costs a look at its first characters and
// one memchr for its line feed, and none of the work of handing a chunk out
// and reading it. Stops before any other chunk: one with a statement, one cut
// short, one the block does not yet hold whole. Returns the chunks passed.
std::size_t pass_quiet_chunks(source_reader& source);

} // namespace asm_engine
