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
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    bool wide = false;
    for (const char* at = begin; at != end; ++at) {
        const auto byte = static_cast<unsigned char>(*at);
        wide = wide || byte >= 0x80;
        if (byte == '\n' || (byte == '\r' && (at + 1 == end || at[1] != '\n'))) {
            starts_.push_back(static_cast<std::size_t>(at + 1 - begin));
            wide_.push_back(wide);
            wide = false;
        }
    }
    wide_.push_back(wide);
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

Position LineIndex::position_of(std::size_t offset) const
{
    std::size_t line = 0;
    return position_of(offset, line);
}

Position LineIndex::position_of(std::size_t offset, std::size_t& near_line) const
{
    offset = std::min(offset, text_.size());
    const auto holds = [this, offset](std::size_t line) {
        return line < starts_.size() && starts_[line] <= offset && (line + 1 == starts_.size() || offset < starts_[line + 1]);
    };
    std::size_t line = near_line;
    if (!holds(line) && !holds(++line)) {
        const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
        line = static_cast<std::size_t>(after - starts_.begin()) - 1;
    }
    near_line = line;
    // An offset inside a line end belongs to the end of its line.
    const std::string_view text = line_text(line);
    const std::size_t bytes = std::min(offset - starts_[line], text.size());
    return {static_cast<std::uint32_t>(line),
            wide_[line] ? utf16_length(text.substr(0, bytes)) : static_cast<std::uint32_t>(bytes)};
}

std::uint32_t LineIndex::line_length(std::uint32_t line) const
{
    return line < starts_.size() ? utf16_length(line_text(line)) : 0;
}

} // namespace hoxen_lsp
