// Reading lines: the read block, filled from the file or from memory, and
// the chunks handed out of it in place.
#include "line_reader.h"

namespace asm_engine {

namespace {

// Up to wanted bytes of the source into to, from the file or from memory.
std::size_t read_source(source_reader& source, char* to, std::size_t wanted)
{
    if (source.file != nullptr)
        return std::fread(to, 1, wanted, source.file);
    const std::size_t got = wanted < source.memory_left ? wanted : source.memory_left;
    if (got != 0)
        std::memcpy(to, source.memory, got);
    source.memory += got;
    source.memory_left -= got;
    return got;
}

} // namespace

void start_reading(source_reader& source, std::FILE* file, char* block)
{
    source.file = file;
    source.memory = nullptr;
    source.memory_left = 0;
    source.block = block;
    source.origin = 0;
    source.begin = 0;
    source.end = 0;
    source.drained = false;
    source.holding = false;
}

void start_reading_memory(source_reader& source, const char* text, std::size_t size, char* block)
{
    start_reading(source, nullptr, block);
    source.memory = text;
    source.memory_left = size;
}

// A chunk stays in one piece: what is left of the block moves to the front
// and the rest of the block fills up behind it.
void fill_block(source_reader& source)
{
    const std::size_t left = source.end - source.begin;
    std::memmove(source.block, source.block + source.begin, left);
    source.origin += source.begin;
    const std::size_t wanted = SOURCE_BUFFER_SIZE - left;
    const std::size_t got = read_source(source, source.block + left, wanted);
    source.begin = 0;
    source.end = left + got;
    source.drained = got < wanted;
    std::memset(source.block + source.end, 0, GROUP_BYTES);
}

} // namespace asm_engine
