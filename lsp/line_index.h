// The one place where byte offsets meet the protocol's positions: a line
// number and a column in UTF-16 code units. Lines end at "\n", "\r\n" or a
// lone "\r", as the protocol counts them; the text is UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace hoxen_lsp {

struct Position {
    std::uint32_t line = 0;
    std::uint32_t character = 0; // UTF-16 code units from the start of the line
};

class LineIndex {
public:
    explicit LineIndex(std::string_view text = {});

    std::size_t line_count() const { return starts_.size(); }

    // The byte offset of position. A character past the end of its line
    // means the end of the line, and one inside a character its start, as
    // the protocol asks; a line past the last is no position of the text.
    std::optional<std::size_t> offset_of(Position position) const;

    // The position of the byte at offset (offsets past the end mean the end).
    Position position_of(std::size_t offset) const;
    // The same, looking first at line near_line and the one after it, and
    // leaving there the line found: offsets that come in order (the
    // diagnostics, the tokens) are each found in a step.
    Position position_of(std::size_t offset, std::size_t& near_line) const;

    // The UTF-16 code units of a line, its line end left out.
    std::uint32_t line_length(std::uint32_t line) const;

    // Brings the index to text, the old text with bytes [start, start +
    // removed) replaced by inserted bytes: only the lines the change touched
    // are read again, and the lines after them move by the difference.
    void replace(std::string_view text, std::size_t start, std::size_t removed, std::size_t inserted);

private:
    void scan(std::size_t from, std::size_t to, bool to_the_end);
    // The line that holds offset, looking first at near_line and the one after.
    std::size_t line_of(std::size_t offset, std::size_t near_line) const;

    // The bytes of a line without its line end.
    std::string_view line_text(std::size_t line) const;

    std::string_view text_;
    std::vector<std::size_t> starts_; // byte offset of each line's first byte
    // Whether each line holds a byte above 127. A line of ASCII alone, as
    // nearly every line of a program is, counts one code unit a byte, and
    // needs no counting.
    std::vector<bool> wide_;
};

} // namespace hoxen_lsp
