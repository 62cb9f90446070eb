// What the assembler writes, the disassembler lists under the same names:
// every row of the assembler's table once, with a mode suffix and two
// operands, and set statements as their XOR word and one LDI line.
#include "mnemonics.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Indexed by the mode number that pack_word takes, so the order must stay user 0, kernel 1, system
// 2.
constexpr const char* SUFFIXES[] = {"user", "kernel", "system"};

// The rows that assemble but list as unmatched words.
bool listed_as_unmatched(const char* name) { return std::strncmp(name, "FILE_", 5) == 0; }

// The source and the listing it should give grow together; words is the index of the next word and
// ends as the count in the listing's second line.
struct program_text {
    std::string source;
    std::string listing; // the lines after the two comment lines and the empty line
    unsigned words = 0;
};

// The format must begin with a conversion for program.words, which is passed before the other
// values. Text past 127 characters would be cut.
void add_line(program_text& program, const char* format, auto... values)
{
    char line[128];
    std::snprintf(line, sizeof line, format, program.words, values...);
    program.listing += line;
}

// Operands and mode follow from the row: row 1 gets .kernel, %r1 and %r254. The casts wrap, so row
// 256 would start again at %r0 and %r255.
void add_mnemonic_rows(program_text& program)
{
    for (std::size_t row = 0; row < MNEMONIC_ROWS; ++row) {
        const mnemonic_def& def = MNEMONICS[row];
        const unsigned mode = row % 3;
        const auto op_a = static_cast<std::uint8_t>(row);
        const auto op_b = static_cast<std::uint8_t>(255 - row);
        program.source += std::string(def.name) + "." + SUFFIXES[mode] + " %r" + std::to_string(op_a) + ", %r" +
                          std::to_string(op_b) + "\n";
        const std::uint32_t word = pack_word(def.family, def.variant, mode, def.category, op_a, op_b);
        // An unmatched line shows its mode even when it is user; a named line leaves user out.
        if (listed_as_unmatched(def.name))
            add_line(program, "%04u: [0x%08X] ??? F%02u.%u.%s.APP %%r%u, %%r%u\n", word, unsigned{def.family},
                     unsigned{def.variant}, SUFFIXES[mode], unsigned{op_a}, unsigned{op_b});
        else
            add_line(program, "%04u: [0x%08X] %s%s%s %%r%u, %%r%u\n", word, def.name, mode == 0 ? "" : ".",
                     mode == 0 ? "" : SUFFIXES[mode], unsigned{op_a}, unsigned{op_b});
        program.words += 1;
    }
}

// For %r3 and 1000 the words are 0x30410303, a marker whose low byte is 0xE8, and 0x000003E8.
void add_set_statement(program_text& program, unsigned reg, long long value)
{
    program.source += "set %r" + std::to_string(reg) + ", " + std::to_string(value) + "\n";
    const auto value_word = static_cast<std::uint32_t>(value);
    add_line(program, "%04u: [0x%08X] XOR %%r%u, %%r%u\n", 0x30410000u | (reg << 8) | reg, reg, reg);
    program.words += 1;
    add_line(program, "%04u: [0x%08X] LDI %%r%u, %d  ; [0x%08X]\n", ldi_marker_word(static_cast<std::uint8_t>(reg),
                                                                                      static_cast<std::uint8_t>(value)),
             reg, static_cast<std::int32_t>(value_word), value_word);
    // The marker and its value share one line but take two indices, so the next line's number is
    // two higher.
    program.words += 2;
}

TEST(DisassemblerRoundTrip, EveryAssemblerRowAndSetStatementsListUnderTheirNames)
{
    program_text program;
    add_mnemonic_rows(program);
    add_set_statement(program, 3, 1000);
    add_set_statement(program, 2, -1);
    add_set_statement(program, 255, -2147483648LL);

    scratch_dir dir;
    write_file(dir.path / "prog.hasm", program.source);
    // The run uses bare names inside the scratch directory because the listing repeats the path it
    // was given.
    const program_run assembled = run_program(ASSEMBLER_PATH, {"prog.hasm", "-o", "prog.hobj"}, dir.path);
    // Without an object there is nothing to list, so a failure here ends the test.
    ASSERT_EQ(assembled.status, 0) << assembled.err;
    ASSERT_EQ(assembled.err, "");

    const program_run listed = run_program(DISASSEMBLER_PATH, {"prog.hobj"}, dir.path);
    EXPECT_EQ(listed.out, "; HoxenOS Disassembly of prog.hobj\n; Version: 1, " + std::to_string(program.words) +
                              " instructions, 0 ext slots\n\n" + program.listing);
    EXPECT_EQ(listed.err, "");
    EXPECT_EQ(listed.status, 0);
}

} // namespace
