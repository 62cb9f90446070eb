// The disassembler's opcode table, DISAS_TABLE, and the index that finds a
// row by its (family, variant) pair. The assembler's table is not compiled
// into the disassembler; the two are compared row by row at compile time.
#pragma once

#include "hoxen_format.h"

#include <array>
#include <cstddef>
#include <cstdint>

struct disas_entry {
    std::uint8_t family;
    std::uint8_t variant;
    const char* name; // upper-case letters and underscores; null in the terminating row
};

// Counts the named rows only; the array has one more for the terminating row. It must change with
// the table: a row added without raising it gives the array too many initializers, and a value set
// too high leaves zeroed rows at the end, which the check of the terminating row rejects.
inline constexpr std::size_t DISAS_ROWS = 127;

// family, variant, name
inline constexpr std::array<disas_entry, DISAS_ROWS + 1> DISAS_TABLE{{
    { 0, 0, "STORE_EPH"},
    { 0, 1, "STORE_EPH_TRAIT"},
    { 0, 2, "STORE_EPH_FAST"},
    { 1, 0, "STORE_PER"},
    { 1, 1, "STORE_PER_SYNC"},
    { 1, 2, "STORE_PER_TRAIT"},
    { 1, 3, "STORE_PER_SEALED"},
    { 2, 0, "LOAD"},
    { 2, 1, "LOAD_TRAIT"},
    { 2, 2, "LOAD_RESONANT"},
    { 2, 3, "LOAD_BULK"},
    { 3, 0, "FREE"},
    { 3, 1, "FREE_CASCADE"},
    { 3, 2, "FREE_SEALED"},
    { 4, 0, "REGION_NEW"},
    { 4, 1, "REGION_NEW_TRAIT"},
    { 4, 2, "REGION_CLONE"},
    { 5, 0, "REGION_RESIZE"},
    { 5, 1, "REGION_SHRINK"},
    { 5, 2, "REGION_FILL_ASC"},
    { 5, 3, "REGION_FILL_NOISE"},
    { 5, 4, "REGION_FILL_CONST"},
    { 6, 0, "MEMCOPY"},
    { 6, 1, "MEMCOPY_TRAIT"},
    { 7, 0, "MEM_CHECK"},
    { 7, 1, "MEM_SEAL"},
    { 8, 0, "ADD"},
    { 8, 1, "ADD_F"},
    { 8, 2, "ADD_SAT"},
    { 9, 0, "SUB"},
    { 9, 1, "SUB_F"},
    {10, 0, "MUL"},
    {10, 1, "MUL_F"},
    {11, 0, "DIV"},
    {11, 1, "DIV_F"},
    {11, 2, "MOD"},
    {12, 0, "AND"},
    {12, 1, "OR"},
    {12, 2, "XOR"},
    {12, 3, "NOT"},
    {12, 4, "SHL"},
    {12, 5, "SHR"},
    {13, 0, "CMP_EQ"},
    {13, 1, "CMP_LT"},
    {13, 2, "CMP_GT"},
    {13, 3, "CMP_NEQ"},
    {14, 0, "NEURAL_ENERGY"},
    {14, 1, "RESONANCE_SCORE"},
    {14, 2, "STABILITY_SCORE"},
    {15, 0, "ITOF"},
    {15, 1, "FTOI"},
    {16, 0, "JMP"},
    {16, 1, "JMP_REL"},
    {17, 0, "BEQ"},
    {17, 1, "BNE"},
    {17, 2, "BLT"},
    {17, 3, "BGT"},
    {18, 0, "CALL"},
    {18, 1, "RET"},
    {19, 0, "YIELD"},
    {19, 1, "YIELD_IF"},
    {20, 0, "HALT"},
    {20, 1, "HALT_ERR"},
    {21, 0, "NOP"},
    {21, 1, "NOP_TRACE"},
    {21, 2, "LDI"},
    {22, 0, "LOOP"},
    {22, 1, "LOOP_TRAIT"},
    {23, 0, "TRAP"},
    {23, 1, "TRAP_RET"},
    {24, 0, "MSG_SEND"},
    {24, 1, "MSG_SEND_TRAIT"},
    {24, 2, "MSG_BROADCAST"},
    {25, 0, "MSG_RECV"},
    {25, 1, "MSG_RECV_WAIT"},
    {25, 2, "MSG_PEEK"},
    {26, 0, "CHAN_OPEN"},
    {26, 1, "CHAN_CLOSE"},
    {27, 0, "SIG_RAISE"},
    {27, 1, "SIG_WAIT"},
    {30, 0, "MUTEX_LOCK"},
    {30, 1, "MUTEX_UNLOCK"},
    {31, 0, "AGENT_BIND"},
    {31, 1, "AGENT_QUERY"},
    {32, 0, "HVM_NEW"},
    {33, 0, "HVM_KILL"},
    {34, 0, "SCHED_RR"},
    {34, 1, "SCHED_PRIORITY"},
    {35, 0, "HAL_CALL"},
    {35, 1, "HAL_QUERY"},
    {36, 0, "ENV_GET"},
    {36, 1, "ENV_SET"},
    {36, 2, "ENV_ARCH"},
    {37, 0, "SUB_QUERY"},
    {37, 1, "SUB_TUNE"},
    {38, 0, "TRAIT_DEFINE"},
    {38, 1, "TRAIT_QUERY"},
    {39, 0, "LINEAGE_QUERY"},
    {39, 1, "LINEAGE_BIND"},
    {40, 0, "TIMER_GET"},
    {40, 1, "TIMER_SET"},
    {40, 2, "TIMER_SLEEP"},
    {41, 0, "LOG_INFO"},
    {41, 1, "LOG_WARN"},
    {41, 2, "LOG_ERR"},
    {41, 3, "LOG_TRACE"},
    {42, 0, "BOOT_QUERY"},
    {43, 0, "PANIC"},
    {44, 0, "DBG_BREAK"},
    {44, 1, "DBG_DUMP"},
    {44, 2, "DBG_TRACE_ON"},
    {44, 3, "DBG_TRACE_OFF"},
    {45, 2, "PRIV_CHECK"},
    {46, 0, "HANDLE_ALLOC"},
    {46, 1, "HANDLE_FREE"},
    {46, 2, "HANDLE_TYPE"},
    {48, 0, "PRINT_INT"},
    {48, 1, "PRINT_STR"},
    {48, 2, "PRINT_HEX"},
    {48, 3, "PRINT_FLOAT"},
    {48, 4, "PRINT_NEWLINE"},
    {49, 0, "INPUT_INT"},
    {54, 0, "RAND_INT"},
    {54, 2, "RAND_SEED"},
    {56, 0, "MATH_SQRT"},
    {56, 5, "MATH_ABS"},
    {61, 0, "META_ISA_VER"},
    {0xFF, 0, nullptr},
}};

namespace disas_table_detail {

constexpr bool equal(const char* a, const char* b)
{
    std::size_t i = 0;
    // Stops at the first difference or at the end of a. A shorter b ends the loop too, because its
    // terminator differs from a's letter, so neither string is read past its end.
    for (; a[i] != '\0' && a[i] == b[i]; ++i) {
    }
    // Equal only if both stopped at their terminators: "ADD" and "ADD_F" stop at index 3 with '\0'
    // against '_', which is false.
    return a[i] == b[i];
}

constexpr bool names_are_upper_case()
{
    for (std::size_t i = 0; i < DISAS_ROWS; ++i) {
        // An empty name needs its own test, since the loop over its characters would run zero
        // times and accept it.
        if (DISAS_TABLE[i].name == nullptr || DISAS_TABLE[i].name[0] == '\0')
            return false;
        for (const char* c = DISAS_TABLE[i].name; *c != '\0'; ++c)
            if (!((*c >= 'A' && *c <= 'Z') || *c == '_'))
                return false;
    }
    return true;
}

constexpr bool names_are_unique()
{
    // Each row is compared with the later ones only, so every pair of names is met once. Stopping
    // at DISAS_ROWS keeps the terminating row's null name out of equal, which would dereference
    // it.
    for (std::size_t i = 0; i < DISAS_ROWS; ++i)
        for (std::size_t j = i + 1; j < DISAS_ROWS; ++j)
            if (equal(DISAS_TABLE[i].name, DISAS_TABLE[j].name))
                return false;
    return true;
}

constexpr bool pairs_strictly_ascend()
{
    for (std::size_t i = 1; i < DISAS_ROWS; ++i) {
        const auto& a = DISAS_TABLE[i - 1];
        const auto& b = DISAS_TABLE[i];
        // The variant counts only within one family: {45, 2} may be followed by {46, 0}, but {8,
        // 1} only by a higher variant of 8 or a higher family. Rejecting equality also rules out
        // two rows with the same pair.
        if (a.family > b.family || (a.family == b.family && a.variant >= b.variant))
            return false;
    }
    return true;
}

constexpr bool pairs_fit_the_word()
{
    // A variant past the mask would land in the next family's slots: family 8 with variant 32
    // gives 8 * 32 + 32 = 288, the slot of (9, 0).
    for (std::size_t i = 0; i < DISAS_ROWS; ++i)
        if (DISAS_TABLE[i].family > 63 || DISAS_TABLE[i].variant > VARIANT_MASK)
            return false;
    return true;
}

} // namespace disas_table_detail

static_assert(DISAS_TABLE[DISAS_ROWS].name == nullptr && DISAS_TABLE[DISAS_ROWS].family == 0xFF &&
                  DISAS_TABLE[DISAS_ROWS].variant == 0,
              "the table ends with the terminating row (0xFF, 0)");
static_assert(disas_table_detail::names_are_upper_case(), "names are upper-case letters and underscores");
static_assert(disas_table_detail::names_are_unique(), "no name occurs twice");
static_assert(disas_table_detail::pairs_strictly_ascend(), "rows ascend strictly by (family, variant)");
static_assert(disas_table_detail::pairs_fit_the_word(), "every pair is one a word can carry");

// Index by pair: one entry for each of the 64 x 32 pairs a word can carry,
// holding the first row with that pair, or null.
inline constexpr std::size_t DISAS_PAIRS = 64 * 32;

// Gives the same number as the top 11 bits of a word, family above variant, so a table laid out by
// pair_slot can be indexed by the shifted word directly. ADD_F, (8, 1), is slot 257.
constexpr std::size_t pair_slot(std::uint32_t family, std::uint32_t variant) { return family * 32 + variant; }

inline constexpr std::array<const disas_entry*, DISAS_PAIRS> DISAS_PAIR_INDEX = [] {
    std::array<const disas_entry*, DISAS_PAIRS> index{};
    // Runs from the last named row down to row 0, so that if a pair occurred twice the earlier row
    // would be stored last and win. The terminating row is left out: its family 0xFF would give
    // slot 8160, far beyond the 2048 entries.
    for (std::size_t row = DISAS_ROWS; row-- > 0;)
        index[pair_slot(DISAS_TABLE[row].family, DISAS_TABLE[row].variant)] = &DISAS_TABLE[row];
    return index;
}();

// The first row whose pair is (family, variant), or nullptr when the table lacks it.
constexpr const disas_entry* find_disas_entry(std::uint32_t family, std::uint32_t variant)
{
    // The masks keep the slot inside the index for any arguments, but out-of-range values wrap
    // instead of giving null: family 64 is looked up as family 0.
    return DISAS_PAIR_INDEX[pair_slot(family & 63, variant & VARIANT_MASK)];
}

static_assert(find_disas_entry(8, 0) != nullptr && disas_table_detail::equal(find_disas_entry(8, 0)->name, "ADD"));
// One pair from the gap between families 49 and 54, and the pair of the very last slot, 2047.
static_assert(find_disas_entry(50, 0) == nullptr && find_disas_entry(63, 31) == nullptr);
