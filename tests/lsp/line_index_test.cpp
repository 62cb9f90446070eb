// The line index after an edit: brought up to date in place, it must equal
// an index built anew from the edited text, for every offset and every line.
#include "line_index.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using hoxen_lsp::LineIndex;
using hoxen_lsp::Position;

void expect_same(const LineIndex& updated, const std::string& text)
{
    const LineIndex fresh(text);
    ASSERT_EQ(updated.line_count(), fresh.line_count()) << text;
    for (std::size_t offset = 0; offset <= text.size(); ++offset) {
        const Position a = updated.position_of(offset);
        const Position b = fresh.position_of(offset);
        ASSERT_EQ(a.line, b.line) << "offset " << offset << " of " << testing::PrintToString(text);
        ASSERT_EQ(a.character, b.character) << "offset " << offset << " of " << testing::PrintToString(text);
    }
    for (std::uint32_t line = 0; line < fresh.line_count(); ++line)
        ASSERT_EQ(updated.line_length(line), fresh.line_length(line)) << "line " << line;
}

// Edits where line ends meet and part: a line feed typed after a lone
// carriage return, one taken from between them, lines joined and split,
// text put before the first line and after the last, wide characters.
TEST(LineIndexReplace, EditsWhereLineEndsMeetAndPart)
{
    struct edit {
        const char* before;
        std::size_t start;
        std::size_t removed;
        const char* inserted;
    };
    const edit edits[] = {
        {"a\rb\nc", 2, 0, "\n"},    {"a\r\nb", 2, 1, ""},      {"a\r\nb", 1, 1, ""},      {"ab\ncd\nef", 2, 1, ""},
        {"ab\ncd\nef", 1, 0, "\n"}, {"ab\ncd", 0, 0, "x\r"},   {"ab\ncd\n", 6, 0, "ef"},  {"ab\ncd\n", 5, 1, ""},
        {"", 0, 0, "a\nb"},         {"a\nb\nc\nd\ne", 2, 4, "\r"}, {"é\n😀x\ny", 3, 4, "z"}, {"a\r", 2, 0, "\n"},
        {"l1\nl2\nl3\nl4\nl5", 6, 0, "\r"}, {"x\r\r\ny", 2, 0, "\n"},
    };
    for (const edit& e : edits) {
        std::string text = e.before;
        LineIndex lines(text);
        text.replace(e.start, e.removed, e.inserted);
        lines.replace(text, e.start, e.removed, std::string(e.inserted).size());
        expect_same(lines, text);
    }
}

TEST(LineIndexReplace, RandomEditsOneAfterAnother)
{
    std::mt19937 random(20261230);
    const std::string pieces[] = {"\n", "\r", "\r\n", "a", "bc", "é", "😀", "  ", ";x\n"};
    for (int document = 0; document < 200; ++document) {
        std::string text;
        for (int i = 0; i < 12; ++i)
            text += pieces[random() % std::size(pieces)];
        LineIndex lines(text);
        for (int change = 0; change < 20; ++change) {
            const std::size_t start = random() % (text.size() + 1);
            const std::size_t removed = random() % (text.size() - start + 1) % 4;
            std::string inserted;
            for (std::size_t i = random() % 3; i > 0; --i)
                inserted += pieces[random() % std::size(pieces)];
            text.replace(start, removed, inserted);
            lines.replace(text, start, removed, inserted.size());
            expect_same(lines, text);
        }
    }
}

// UTF-16 code units of the UTF-8 text, as the protocol counts a column: a
// character past U+FFFF takes two, a byte inside a character none.
std::uint32_t utf16_units(std::string_view text)
{
    std::uint32_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        units += (byte & 0xC0) == 0x80 ? 0 : byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

// Lookups in any order, forward and back along a line, from one line to
// another and back (as a diagnostic's related place does), each give the
// column counted from the start of its line.
TEST(LineIndexPositions, LookupsInAnyOrderCountFromTheLineStart)
{
    std::string wide_line;
    for (int i = 0; i < 300; ++i)
        wide_line += i % 7 == 0 ? "é" : i % 11 == 0 ? "😀" : "ab";
    const std::string text = "x😀y\n" + wide_line + "\r\nplain\r" + wide_line + "\n";
    const LineIndex lines(text);
    std::vector<std::size_t> starts = {0};
    for (std::size_t at = 0; at < text.size(); ++at)
        if (text[at] == '\n' || (text[at] == '\r' && text[at + 1] != '\n'))
            starts.push_back(at + 1);
    const auto expected = [&](std::size_t offset) {
        std::size_t line = starts.size() - 1;
        while (starts[line] > offset)
            --line;
        std::size_t end = line + 1 < starts.size() ? starts[line + 1] : text.size();
        while (end > starts[line] && (text[end - 1] == '\n' || text[end - 1] == '\r'))
            --end;
        return Position{static_cast<std::uint32_t>(line),
                        utf16_units(std::string_view(text).substr(starts[line], std::min(offset, end) - starts[line]))};
    };
    std::mt19937 random(20261230);
    for (int lookup = 0; lookup < 5000; ++lookup) {
        const std::size_t offset = lookup % 3 == 2 ? random() % 8 : random() % (text.size() + 2);
        const Position found = lines.position_of(offset);
        const Position want = expected(std::min(offset, text.size()));
        ASSERT_EQ(found.line, want.line) << "offset " << offset;
        ASSERT_EQ(found.character, want.character) << "offset " << offset;
    }
    EXPECT_EQ(lines.line_length(1), utf16_units(wide_line));
    EXPECT_EQ(lines.line_length(2), 5u);
}

} // namespace
