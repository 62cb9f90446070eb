#include "line_index.h"

#include <algorithm>

namespace hoxen_lsp {

namespace {

bool continuation_byte(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// UTF-16 code units of the UTF-8 sequence that byte leads: two for the four-byte ones.
std::uint32_t utf16_units(unsigned char byte)
{
    if (continuation_byte(byte))
        return 0;
    return byte >= 0xF0 ? 2 : 1;
}

std::uint32_t utf16_length(std::string_view text)
{
    std::uint32_t units = 0;
    for (const char byte : text)
        units += utf16_units(static_cast<unsigned char>(byte));
    return units;
}

} // namespace

LineIndex::LineIndex(std::string_view text) : text_(text)
{
    starts_.push_back(0);
    scan(0, text.size(), true);
}

// Finds the lines that begin in (from, to) of the text, to included when it
// is the text's end: their starts, and the width of each line from the one
// at from to the last that ends by to.
void LineIndex::scan(std::size_t from, std::size_t to, bool to_the_end)
{
    const std::string_view text = text_;
    bool wide = false;
    for (std::size_t at = from; at < to; ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        wide = wide || byte >= 0x80;
        if (byte == '\n' || (byte == '\r' && (at + 1 == text.size() || text[at + 1] != '\n'))) {
            if (at + 1 < to || to_the_end)
                starts_.push_back(at + 1);
            wide_.push_back(wide);
            wide = false;
        }
    }
    if (to_the_end)
        wide_.push_back(wide);
}

void LineIndex::replace(std::string_view text, std::size_t start, std::size_t removed, std::size_t inserted)
{
    // The old text is gone (text may stand where it stood): only the old
    // line starts are read, and its length.
    const std::size_t old_size = text_.size();
    const std::size_t line = line_of(start, 0);
    // From the line before the change's (a lone carriage return there may meet
    // an inserted line feed) to the line after the one its end falls in, whose
    // bytes and line end the change leaves as they were.
    const std::size_t first = line > 0 ? line - 1 : 0;
    const std::size_t last = line_of(start + removed, line);
    const bool to_the_end = last + 2 >= starts_.size();
    const std::size_t old_end = to_the_end ? old_size : starts_[last + 2];
    const std::size_t new_end = old_end - removed + inserted;

    std::vector<std::size_t> tail_starts(starts_.begin() + static_cast<std::ptrdiff_t>(to_the_end ? starts_.size() : last + 2),
                                         starts_.end());
    std::vector<bool> tail_wide(wide_.begin() + static_cast<std::ptrdiff_t>(to_the_end ? wide_.size() : last + 2), wide_.end());
    last_line_ = 0;
    places_ = {};
    const std::size_t region_begin = starts_[first];
    starts_.resize(first + 1);
    wide_.resize(first);
    text_ = text;
    scan(region_begin, new_end, to_the_end);
    for (const std::size_t tail : tail_starts)
        starts_.push_back(tail - removed + inserted);
    wide_.insert(wide_.end(), tail_wide.begin(), tail_wide.end());
}

std::string_view LineIndex::line_text(std::size_t line) const
{
    const std::size_t start = starts_[line];
    std::size_t end = line + 1 < starts_.size() ? starts_[line + 1] : text_.size();
    while (end > start && (text_[end - 1] == '\n' || text_[end - 1] == '\r'))
        --end;
    return text_.substr(start, end - start);
}

std::optional<std::size_t> LineIndex::offset_of(Position position) const
{
    if (position.line >= starts_.size())
        return std::nullopt;
    const std::string_view line = line_text(position.line);
    std::uint32_t units = 0;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::uint32_t width = utf16_units(static_cast<unsigned char>(line[at]));
        if (units + width > position.character)
            break;
        units += width;
        ++at;
        while (at < line.size() && continuation_byte(static_cast<unsigned char>(line[at])))
            ++at;
    }
    return starts_[position.line] + at;
}

std::size_t LineIndex::line_of(std::size_t offset, std::size_t near_line) const
{
    const auto holds = [this, offset](std::size_t line) {
        return line < starts_.size() && starts_[line] <= offset && (line + 1 == starts_.size() || offset < starts_[line + 1]);
    };
    if (holds(near_line))
        return near_line;
    if (holds(near_line + 1))
        return near_line + 1;
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
    return static_cast<std::size_t>(after - starts_.begin()) - 1;
}

Position LineIndex::position_of(std::size_t offset) const
{
    offset = std::min(offset, text_.size());
    const std::size_t line = line_of(offset, last_line_);
    last_line_ = line;
    // An offset inside a line end belongs to the end of its line.
    const std::size_t start = starts_[line];
    const std::size_t bytes = std::min(offset - start, line_text(line).size());
    return {static_cast<std::uint32_t>(line),
            wide_[line] ? units_before(line, start + bytes) : static_cast<std::uint32_t>(bytes)};
}

std::uint32_t LineIndex::units_before(std::size_t line, std::size_t offset) const
{
    const auto distance = [offset](std::size_t from) { return from > offset ? from - offset : offset - from; };
    // The nearest of the line's start and the places known on the line; a
    // new place takes the older's slot.
    Place from{line, starts_[line], 0};
    std::size_t nearest = places_.size() - 1;
    for (std::size_t slot = 0; slot < places_.size(); ++slot) {
        const Place& place = places_[slot];
        if (place.line == line && distance(place.offset) < distance(from.offset)) {
            from = place;
            nearest = slot;
        }
    }
    // Each byte counts on its own, so the units between two places are
    // counted the same from either end.
    const std::uint32_t units = offset >= from.offset
                                    ? from.units + utf16_length(text_.substr(from.offset, offset - from.offset))
                                    : from.units - utf16_length(text_.substr(offset, from.offset - offset));
    for (std::size_t slot = nearest; slot > 0; --slot)
        places_[slot] = places_[slot - 1];
    places_[0] = {line, offset, units};
    return units;
}

std::uint32_t LineIndex::line_length(std::uint32_t line) const
{
    return line < starts_.size() ? position_of(starts_[line] + line_text(line).size()).character : 0;
}

} // namespace hoxen_lsp
