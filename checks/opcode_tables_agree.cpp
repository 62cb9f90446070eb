// Compiled into every build and into nothing else: proves that the two opcode
// tables agree on every row they share and differ in exactly seven rows. The
// programs themselves never see each other's table.
#include "disas_table.h"
#include "mnemonics.h"

#include <cstddef>
#include <cstdint>

namespace {

struct table_row {
    std::uint8_t family;
    std::uint8_t variant;
    const char* name;
};

// Listed by name but not assembled by name: marker words come only from set.
constexpr table_row DISASSEMBLER_ONLY[] = {{19, 1, "YIELD_IF"}, {21, 2, "LDI"}, {22, 1, "LOOP_TRAIT"}};
// Assembled, but listed as unmatched words.
constexpr table_row ASSEMBLER_ONLY[] = {
    {50, 0, "FILE_OPEN"}, {50, 1, "FILE_READ"}, {50, 2, "FILE_WRITE"}, {50, 3, "FILE_CLOSE"}};

constexpr bool same_name(const char* a, const char* b)
{
    std::size_t i = 0;
    for (; a[i] != '\0' && a[i] == b[i]; ++i) {
    }
    return a[i] == b[i];
}

template <std::size_t N>
constexpr bool listed_in(const table_row (&rows)[N], std::uint8_t family, std::uint8_t variant, const char* name)
{
    for (const auto& row : rows)
        if (row.family == family && row.variant == variant && same_name(row.name, name))
            return true;
    return false;
}

constexpr const mnemonic_def* assembler_row_named(const char* name)
{
    for (std::size_t i = 0; i < MNEMONIC_ROWS; ++i)
        if (same_name(MNEMONICS[i].name, name))
            return &MNEMONICS[i];
    return nullptr;
}

constexpr const mnemonic_def* assembler_row_with_pair(std::uint8_t family, std::uint8_t variant)
{
    for (std::size_t i = 0; i < MNEMONIC_ROWS; ++i)
        if (MNEMONICS[i].family == family && MNEMONICS[i].variant == variant)
            return &MNEMONICS[i];
    return nullptr;
}

// Each disassembler row is either one of the three it alone holds (and then
// the assembler has neither its name nor its pair) or an assembler row with
// the same name and pair.
constexpr bool disassembler_rows_agree()
{
    std::size_t only_here = 0;
    for (std::size_t i = 0; i < DISAS_ROWS; ++i) {
        const auto& row = DISAS_TABLE[i];
        if (listed_in(DISASSEMBLER_ONLY, row.family, row.variant, row.name)) {
            ++only_here;
            if (assembler_row_named(row.name) != nullptr || assembler_row_with_pair(row.family, row.variant) != nullptr)
                return false;
            continue;
        }
        const mnemonic_def* twin = assembler_row_named(row.name);
        if (twin == nullptr || twin->family != row.family || twin->variant != row.variant)
            return false;
    }
    return only_here == std::size(DISASSEMBLER_ONLY);
}

// Each assembler row is either one of the four it alone holds (and then the
// disassembler has neither its name nor its pair) or a disassembler row.
constexpr bool assembler_rows_agree()
{
    std::size_t only_here = 0;
    for (std::size_t i = 0; i < MNEMONIC_ROWS; ++i) {
        const auto& row = MNEMONICS[i];
        const disas_entry* twin = find_disas_entry(row.family, row.variant);
        if (listed_in(ASSEMBLER_ONLY, row.family, row.variant, row.name)) {
            ++only_here;
            if (twin != nullptr)
                return false;
            continue;
        }
        if (twin == nullptr || !same_name(twin->name, row.name))
            return false;
    }
    return only_here == std::size(ASSEMBLER_ONLY);
}

static_assert(MNEMONIC_ROWS - std::size(ASSEMBLER_ONLY) == DISAS_ROWS - std::size(DISASSEMBLER_ONLY),
              "both tables share 124 rows");
static_assert(disassembler_rows_agree(), "the disassembler's rows are shared ones or its own three");
static_assert(assembler_rows_agree(), "the assembler's rows are shared ones or its own four");

} // namespace
