// hasm(5) lists every row of both opcode tables with its family, variant,
// category and the tables that hold it. The page is written by hand, so this
// test reads its table back and holds it against MNEMONICS and DISAS_TABLE.
#include "disas_table.h"
#include "mnemonics.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char* CATEGORY_NAMES[] = {"MEM", "CMP", "CTL", "IPC", "SYS", "APP", "EXT", "EXT2"};

// One row as the page prints it: family, variant, name, category, tables.
std::string row_text(unsigned family, unsigned variant, const std::string& name, const std::string& category,
                     const std::string& tables)
{
    return std::to_string(family) + "\t" + std::to_string(variant) + "\t" + name + "\t" + category + "\t" + tables;
}

// The rows that the two tables make together, in ascending (family, variant).
std::vector<std::string> rows_of_the_tables()
{
    struct merged {
        std::string name;
        bool assembler = false;
        bool disassembler = false;
    };
    std::map<std::pair<unsigned, unsigned>, merged> rows;
    std::map<unsigned, unsigned> family_category;
    for (std::size_t i = 0; i < MNEMONIC_ROWS; ++i) {
        const auto& row = MNEMONICS[i];
        auto& entry = rows[{row.family, row.variant}];
        entry.name = row.name;
        entry.assembler = true;
        family_category[row.family] = row.category;
    }
    for (std::size_t i = 0; i < DISAS_ROWS; ++i) {
        const auto& row = DISAS_TABLE[i];
        auto& entry = rows[{row.family, row.variant}];
        entry.name = row.name;
        entry.disassembler = true;
    }
    std::vector<std::string> texts;
    for (const auto& [pair, entry] : rows) {
        const auto category = family_category.find(pair.first);
        const std::string category_name =
            category == family_category.end() ? "none" : CATEGORY_NAMES[category->second];
        const char* tables = entry.assembler && entry.disassembler ? "both"
                             : entry.assembler                      ? "assembler"
                                                                    : "disassembler";
        texts.push_back(row_text(pair.first, pair.second, entry.name, category_name, tables));
    }
    return texts;
}

bool all_digits(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The data rows of the tbl table that follows the marker comment.
std::vector<std::string> rows_of_the_page(const std::string& page)
{
    std::vector<std::string> rows;
    std::istringstream lines(page);
    std::string line;
    bool in_table = false;
    bool marked = false;
    while (std::getline(lines, line)) {
        if (line.rfind(".\\\" The rows below are compared", 0) == 0)
            marked = true;
        else if (marked && line == ".TS")
            in_table = true;
        else if (in_table && line == ".TE")
            break;
        else if (in_table) {
            std::vector<std::string> fields;
            std::istringstream cells(line);
            for (std::string cell; std::getline(cells, cell, '\t');)
                fields.push_back(cell);
            if (fields.size() == 5 && all_digits(fields[0]) && all_digits(fields[1]))
                rows.push_back(line);
        }
    }
    return rows;
}

TEST(ManualPages, HasmTableHoldsEveryRowOfBothOpcodeTables)
{
    const std::string page = read_file(std::string(MAN_DIR) + "/hasm.5");
    ASSERT_FALSE(page.empty()) << "man/hasm.5 is missing";
    EXPECT_EQ(rows_of_the_page(page), rows_of_the_tables());
}

} // namespace
