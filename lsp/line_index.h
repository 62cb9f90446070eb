// The one place where byte offsets meet the protocol's positions: a line
// number and a column in UTF-16 code units. Lines end at "\n", "\r\n" or a
// lone "\r", as the protocol counts them; the text is UTF-8.
#pragma once

#include <array>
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

// Lookups remember where they were, so an index is for one thread at a time.
class LineIndex {
public:
    explicit LineIndex(std::string_view text = {});

    std::size_t line_count() const { return starts_.size(); }

    // The byte offset of position. A character past the end of its line
    // means the end of the line, and one inside a character its start, as
    // the protocol asks; a line past the last is no position of the text.
    std::optional<std::size_t> offset_of(Position position) const;

    // The position of the byte at offset (offsets past the end mean the end).
    // Offsets that come in order, as a publication's or a token list's do,
    // are each found in a step from the one before: the line next to its
    // line, the column by counting only the bytes between the two. A list
    // of them costs one pass over each line, whatever the lines hold.
    Position position_of(std::size_t offset) const;

    // The UTF-16 code units of a line, its line end left out.
    std::uint32_t line_length(std::uint32_t line) const;

    // Brings the index to text, the old text with bytes [start, start +
    // removed) replaced by inserted bytes: only the lines the change touched
    // are read again, and the lines after them move by the difference.
    void replace(std::string_view text, std::size_t start, std::size_t removed, std::size_t inserted);

private:
    // A byte of a line with wide characters, and the UTF-16 code units of
    // the line before it.
    struct Place {
        std::size_t line = 0;
        std::size_t offset = 0;
        std::uint32_t units = 0;
    };

    void scan(std::size_t from, std::size_t to, bool to_the_end);
    // The line that holds offset, looking first at near_line and the one after.
    std::size_t line_of(std::size_t offset, std::size_t near_line) const;

    // The bytes of a line without its line end.
    std::string_view line_text(std::size_t line) const;
    // The UTF-16 code units before the byte at offset of a line with wide
    // characters, counted from the nearest place known on that line.
    std::uint32_t units_before(std::size_t line, std::size_t offset) const;

    std::string_view text_;
    std::vector<std::size_t> starts_; // byte offset of each line's first byte
    // Whether each line holds a byte above 127. A line of ASCII alone, as
    // nearly every line of a program is, counts one code unit a byte, and
    // needs no counting.
    std::vector<bool> wide_;

    // Where the last lookups were: the line of the last one, and the last
    // two places on lines with wide characters, the newer first. Two, so
    // that a diagnostic's related place on an earlier line leaves the place
    // of the diagnostics where it was.
    mutable std::size_t last_line_ = 0;
    mutable std::array<Place, 2> places_{};
};

} // namespace hoxen_lsp
