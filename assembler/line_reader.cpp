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

// White space within a line: what skip_white passes over, but the line feed.
constexpr bool is_blank_in_line(char c) { return c != '\n' && has_class(c, WHITE); }

// The first character before end that is not white space within a line, or
// end; indentation of eight blanks goes in one step, as in skip_white.
const char* skip_blanks_in_line(const char* text, const char* end)
{
    constexpr byte_group EIGHT_BLANKS = every_byte(' ');
    for (byte_group group; text + GROUP_BYTES <= end && (std::memcpy(&group, text, GROUP_BYTES), group == EIGHT_BLANKS);)
        text += GROUP_BYTES;
    while (text < end && is_blank_in_line(*text))
        ++text;
    return text;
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

void release_held(source_reader& source)
{
    if (source.holding)
        source.block[source.begin] = source.held;
    source.holding = false;
}

void advance_to(source_reader& source, std::size_t offset)
{
    release_held(source);
    while (offset > source.origin + source.end && !source.drained) {
        source.begin = source.end;
        fill_block(source);
    }
    const std::size_t in_block = offset - source.origin;
    source.begin = in_block < source.end ? in_block : source.end;
}

char* next_chunk(source_reader& source)
{
    release_held(source);
    if (source.end - source.begin < ASM_CHUNK_MAX && !source.drained)
        fill_block(source);
    if (source.begin == source.end)
        return nullptr;
    char* chunk = source.block + source.begin;
    const std::size_t available = source.end - source.begin < ASM_CHUNK_MAX ? source.end - source.begin : ASM_CHUNK_MAX;
    auto* line_feed = static_cast<char*>(std::memchr(chunk, '\n', available));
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

std::size_t pass_quiet_chunks(source_reader& source)
{
    std::size_t passed = 0;
    while (!source.holding) {
        const std::size_t left = source.end - source.begin;
        if (left < ASM_CHUNK_MAX && !source.drained)
            break;
        const char* chunk = source.block + source.begin;
        const char* chunk_end = chunk + (left < ASM_CHUNK_MAX ? left : ASM_CHUNK_MAX);
        const char* first = skip_blanks_in_line(chunk, chunk_end);
        if (first == chunk_end || (*first != '\n' && !has_class(*first, END)))
            break;
        const auto* line_feed = static_cast<const char*>(std::memchr(first, '\n', static_cast<std::size_t>(chunk_end - first)));
        if (line_feed == nullptr)
            break;
        source.begin = static_cast<std::size_t>(line_feed + 1 - source.block);
        ++passed;
    }
    return passed;
}

} // namespace asm_engine
