#include "physical_lines.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// The bytes of one of the assembler's lines, a line feed included.
constexpr std::size_t CHUNK_MAX = 511;

// The last line feed of length bytes at text, or null.
const char* last_feed(const char* text, std::size_t length)
{
    for (const char* at = text + length; at != text;)
        if (*--at == '\n')
            return at;
    return nullptr;
}

std::uint32_t column_of(std::size_t offset, std::size_t line_start)
{
    const std::size_t column = offset - line_start + 1;
    return column <= std::numeric_limits<std::uint32_t>::max() ? static_cast<std::uint32_t>(column)
                                                               : std::numeric_limits<std::uint32_t>::max();
}

} // namespace

physical_lines::physical_lines(std::string_view source)
{
    // From the start of a line the assembler reads, CHUNK_MAX bytes: with a
    // line feed among them, every line that starts before the last is read
    // whole, and the next look starts after it; without one, the assembler
    // cuts the line there.
    std::size_t line_start = 0;
    for (std::size_t at = 0; source.size() - at >= CHUNK_MAX;) {
        if (const char* feed = last_feed(source.data() + at, CHUNK_MAX)) {
            at = line_start = static_cast<std::size_t>(feed - source.data()) + 1;
            continue;
        }
        at += CHUNK_MAX;
        if (at < source.size())
            cuts_.push_back({at, line_start});
    }
}

physical_lines::line_place physical_lines::physical(std::size_t line, std::size_t chunk_start) const
{
    const auto after = std::upper_bound(cuts_.begin(), cuts_.end(), chunk_start,
                                        [](std::size_t offset, const cut& c) { return offset < c.offset; });
    const auto before = static_cast<std::size_t>(after - cuts_.begin());
    const bool continued = before != 0 && after[-1].offset == chunk_start;
    return {line - before, continued ? after[-1].line_start : chunk_start};
}

void physical_lines::place(hoxen_diagnostic& d) const
{
    if (cuts_.empty())
        return; // the assembler's lines are the file's
    const line_place own = physical(d.line, d.offset - (d.column - 1));
    d.line = own.line;
    d.column = column_of(d.offset, own.start);
    d.end_column = column_of(d.end_offset, own.start);
    if (d.has_related) {
        const line_place related = physical(d.related_line, d.related_offset - (d.related_column - 1));
        d.related_line = related.line;
        d.related_column = column_of(d.related_offset, related.start);
    }
}
