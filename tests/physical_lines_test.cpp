// Where the reports put a diagnostic: the file's own line and column, for
// every line the assembler reads, over sources whose lines run to and past
// the length at which it cuts them.
#include "physical_lines.h"
#include "library_handles.h"

#include <hoxen/hoxen.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// Each of the assembler's lines as the library numbers it: the unknown
// mnemonic "x" starts every line of the source and every part the assembler
// cuts off a long one.
struct read_line {
    std::size_t line;
    std::uint32_t column;
    std::size_t offset;
};

std::vector<read_line> lines_read(const std::string& source)
{
    hoxen_assembly* handle = nullptr;
    EXPECT_EQ(hoxen_check(source.data(), source.size(), "p.hasm", &handle), HOXEN_OK);
    const assembly_ptr assembly(handle);
    std::vector<read_line> lines;
    for (std::size_t i = 0; i < hoxen_assembly_diagnostic_count(handle); ++i) {
        const hoxen_diagnostic& d = *hoxen_assembly_diagnostic(handle, i);
        if (std::string_view(d.code) == "unknown-mnemonic" && d.severity == HOXEN_SEVERITY_ERROR)
            lines.push_back({d.line, d.column, d.offset});
    }
    return lines;
}

TEST(PhysicalLines, EveryLineTheAssemblerReadsIsPlacedOnTheFilesOwn)
{
    std::mt19937 random(20270102);
    // Lengths about each multiple of the cut, which a line feed may follow or not.
    const std::size_t lengths[] = {1, 509, 510, 511, 512, 1021, 1022, 1023, 1533, 2000};
    for (int round = 0; round < 40; ++round) {
        std::string source;
        const int count = 1 + static_cast<int>(random() % 6);
        for (int i = 0; i < count; ++i) {
            // "x" and blanks: every line the assembler reads starts a statement "x".
            const std::size_t length = lengths[random() % std::size(lengths)];
            std::string line(length, ' ');
            for (std::size_t at = 0; at < length; at += 511)
                line[at] = 'x';
            source += line;
            if (i + 1 < count || random() % 2)
                source += random() % 3 ? "\n" : "\r\n";
        }
        const physical_lines lines(source);
        for (const read_line& read : lines_read(source)) {
            hoxen_diagnostic d{};
            d.line = read.line;
            d.offset = read.offset;
            d.end_offset = read.offset + 1;
            d.column = read.column; // from the start of the line the assembler read
            d.end_column = read.column + 1;
            lines.place(d);
            const std::size_t line_start = read.offset == 0 || source.rfind('\n', read.offset - 1) == std::string::npos
                                               ? 0
                                               : source.rfind('\n', read.offset - 1) + 1;
            const std::size_t file_line = 1 + static_cast<std::size_t>(std::count(source.begin(), source.begin() +
                                                                                   static_cast<std::ptrdiff_t>(read.offset), '\n'));
            EXPECT_EQ(d.line, file_line) << "round " << round << " at " << read.offset;
            EXPECT_EQ(d.column, read.offset - line_start + 1) << "round " << round << " at " << read.offset;
            EXPECT_EQ(d.end_column, d.column + 1);
        }
    }
}

} // namespace
