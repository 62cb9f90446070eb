// The assembler's opcode table, MNEMONICS, and the index that finds a row by
// name. Only the assembler compiles this table in; the disassembler carries
// its own, and the two are compared row by row at compile time.
#pragma once

#include "byte_groups.h"
#include "hoxen_format.h"

#include <array>
#include <cstddef>
#include <cstdint>

struct mnemonic_def {
    const char* name; // upper-case letters and underscores; null in the terminating row
    std::uint8_t family;
    std::uint8_t variant;
    std::uint8_t category;
    std::int32_t attr; // 0 to 4; neither program consults it
};

inline constexpr std::size_t MNEMONIC_ROWS = 128;

// name, family, variant, category, attr
inline constexpr std::array<mnemonic_def, MNEMONIC_ROWS + 1> MNEMONICS{{
    {"STORE_EPH",          0, 0, CATEGORY_MEM, 1},
    {"STORE_EPH_TRAIT",    0, 1, CATEGORY_MEM, 1},
    {"STORE_EPH_FAST",     0, 2, CATEGORY_MEM, 0},
    {"STORE_PER",          1, 0, CATEGORY_MEM, 1},
    {"STORE_PER_SYNC",     1, 1, CATEGORY_MEM, 1},
    {"STORE_PER_TRAIT",    1, 2, CATEGORY_MEM, 1},
    {"STORE_PER_SEALED",   1, 3, CATEGORY_MEM, 1},
    {"LOAD",               2, 0, CATEGORY_MEM, 0},
    {"LOAD_TRAIT",         2, 1, CATEGORY_MEM, 3},
    {"LOAD_RESONANT",      2, 2, CATEGORY_MEM, 0},
    {"LOAD_BULK",          2, 3, CATEGORY_MEM, 0},
    {"FREE",               3, 0, CATEGORY_MEM, 0},
    {"FREE_CASCADE",       3, 1, CATEGORY_MEM, 0},
    {"FREE_SEALED",        3, 2, CATEGORY_MEM, 0},
    {"REGION_NEW",         4, 0, CATEGORY_MEM, 1},
    {"REGION_NEW_TRAIT",   4, 1, CATEGORY_MEM, 1},
    {"REGION_CLONE",       4, 2, CATEGORY_MEM, 0},
    {"REGION_RESIZE",      5, 0, CATEGORY_MEM, 1},
    {"REGION_SHRINK",      5, 1, CATEGORY_MEM, 0},
    {"REGION_FILL_ASC",    5, 2, CATEGORY_MEM, 0},
    {"REGION_FILL_NOISE",  5, 3, CATEGORY_MEM, 0},
    {"REGION_FILL_CONST",  5, 4, CATEGORY_MEM, 0},
    {"MEMCOPY",            6, 0, CATEGORY_MEM, 0},
    {"MEMCOPY_TRAIT",      6, 1, CATEGORY_MEM, 3},
    {"MEM_CHECK",          7, 0, CATEGORY_MEM, 0},
    {"MEM_SEAL",           7, 1, CATEGORY_MEM, 0},
    {"ADD",                8, 0, CATEGORY_CMP, 0},
    {"ADD_F",              8, 1, CATEGORY_CMP, 0},
    {"ADD_SAT",            8, 2, CATEGORY_CMP, 0},
    {"SUB",                9, 0, CATEGORY_CMP, 0},
    {"SUB_F",              9, 1, CATEGORY_CMP, 0},
    {"MUL",               10, 0, CATEGORY_CMP, 0},
    {"MUL_F",             10, 1, CATEGORY_CMP, 0},
    {"DIV",               11, 0, CATEGORY_CMP, 0},
    {"DIV_F",             11, 1, CATEGORY_CMP, 0},
    {"MOD",               11, 2, CATEGORY_CMP, 0},
    {"AND",               12, 0, CATEGORY_CMP, 0},
    {"OR",                12, 1, CATEGORY_CMP, 0},
    {"XOR",               12, 2, CATEGORY_CMP, 0},
    {"NOT",               12, 3, CATEGORY_CMP, 0},
    {"SHL",               12, 4, CATEGORY_CMP, 0},
    {"SHR",               12, 5, CATEGORY_CMP, 0},
    {"CMP_EQ",            13, 0, CATEGORY_CMP, 0},
    {"CMP_LT",            13, 1, CATEGORY_CMP, 0},
    {"CMP_GT",            13, 2, CATEGORY_CMP, 0},
    {"CMP_NEQ",           13, 3, CATEGORY_CMP, 0},
    {"NEURAL_ENERGY",     14, 0, CATEGORY_CMP, 2},
    {"RESONANCE_SCORE",   14, 1, CATEGORY_CMP, 2},
    {"STABILITY_SCORE",   14, 2, CATEGORY_CMP, 2},
    {"ITOF",              15, 0, CATEGORY_CMP, 0},
    {"FTOI",              15, 1, CATEGORY_CMP, 0},
    {"JMP",               16, 0, CATEGORY_CTL, 0},
    {"JMP_REL",           16, 1, CATEGORY_CTL, 0},
    {"BEQ",               17, 0, CATEGORY_CTL, 0},
    {"BNE",               17, 1, CATEGORY_CTL, 0},
    {"BLT",               17, 2, CATEGORY_CTL, 0},
    {"BGT",               17, 3, CATEGORY_CTL, 0},
    {"CALL",              18, 0, CATEGORY_CTL, 0},
    {"RET",               18, 1, CATEGORY_CTL, 0},
    {"YIELD",             19, 0, CATEGORY_CTL, 0},
    {"HALT",              20, 0, CATEGORY_CTL, 0},
    {"HALT_ERR",          20, 1, CATEGORY_CTL, 4},
    {"NOP",               21, 0, CATEGORY_CTL, 0},
    {"NOP_TRACE",         21, 1, CATEGORY_CTL, 4},
    {"LOOP",              22, 0, CATEGORY_CTL, 0},
    {"TRAP",              23, 0, CATEGORY_CTL, 4},
    {"TRAP_RET",          23, 1, CATEGORY_CTL, 0},
    {"MSG_SEND",          24, 0, CATEGORY_IPC, 0},
    {"MSG_SEND_TRAIT",    24, 1, CATEGORY_IPC, 3},
    {"MSG_BROADCAST",     24, 2, CATEGORY_IPC, 0},
    {"MSG_RECV",          25, 0, CATEGORY_IPC, 0},
    {"MSG_RECV_WAIT",     25, 1, CATEGORY_IPC, 0},
    {"MSG_PEEK",          25, 2, CATEGORY_IPC, 0},
    {"CHAN_OPEN",         26, 0, CATEGORY_IPC, 0},
    {"CHAN_CLOSE",        26, 1, CATEGORY_IPC, 0},
    {"SIG_RAISE",         27, 0, CATEGORY_IPC, 4},
    {"SIG_WAIT",          27, 1, CATEGORY_IPC, 4},
    {"MUTEX_LOCK",        30, 0, CATEGORY_IPC, 0},
    {"MUTEX_UNLOCK",      30, 1, CATEGORY_IPC, 0},
    {"AGENT_BIND",        31, 0, CATEGORY_IPC, 4},
    {"AGENT_QUERY",       31, 1, CATEGORY_IPC, 0},
    {"HVM_NEW",           32, 0, CATEGORY_SYS, 4},
    {"HVM_KILL",          33, 0, CATEGORY_SYS, 0},
    {"SCHED_RR",          34, 0, CATEGORY_SYS, 0},
    {"SCHED_PRIORITY",    34, 1, CATEGORY_SYS, 4},
    {"HAL_CALL",          35, 0, CATEGORY_SYS, 4},
    {"HAL_QUERY",         35, 1, CATEGORY_SYS, 0},
    {"ENV_GET",           36, 0, CATEGORY_SYS, 0},
    {"ENV_SET",           36, 1, CATEGORY_SYS, 0},
    {"ENV_ARCH",          36, 2, CATEGORY_SYS, 0},
    {"SUB_QUERY",         37, 0, CATEGORY_SYS, 0},
    {"SUB_TUNE",          37, 1, CATEGORY_SYS, 4},
    {"TRAIT_DEFINE",      38, 0, CATEGORY_SYS, 3},
    {"TRAIT_QUERY",       38, 1, CATEGORY_SYS, 0},
    {"LINEAGE_QUERY",     39, 0, CATEGORY_SYS, 0},
    {"LINEAGE_BIND",      39, 1, CATEGORY_SYS, 0},
    {"TIMER_GET",         40, 0, CATEGORY_SYS, 0},
    {"TIMER_SET",         40, 1, CATEGORY_SYS, 4},
    {"TIMER_SLEEP",       40, 2, CATEGORY_SYS, 0},
    {"LOG_INFO",          41, 0, CATEGORY_SYS, 4},
    {"LOG_WARN",          41, 1, CATEGORY_SYS, 4},
    {"LOG_ERR",           41, 2, CATEGORY_SYS, 4},
    {"LOG_TRACE",         41, 3, CATEGORY_SYS, 4},
    {"BOOT_QUERY",        42, 0, CATEGORY_SYS, 0},
    {"PANIC",             43, 0, CATEGORY_SYS, 4},
    {"DBG_BREAK",         44, 0, CATEGORY_SYS, 0},
    {"DBG_DUMP",          44, 1, CATEGORY_SYS, 0},
    {"DBG_TRACE_ON",      44, 2, CATEGORY_SYS, 0},
    {"DBG_TRACE_OFF",     44, 3, CATEGORY_SYS, 0},
    {"PRIV_CHECK",        45, 2, CATEGORY_SYS, 0},
    {"HANDLE_ALLOC",      46, 0, CATEGORY_SYS, 4},
    {"HANDLE_FREE",       46, 1, CATEGORY_SYS, 0},
    {"HANDLE_TYPE",       46, 2, CATEGORY_SYS, 0},
    {"PRINT_INT",         48, 0, CATEGORY_APP, 0},
    {"PRINT_STR",         48, 1, CATEGORY_APP, 0},
    {"PRINT_HEX",         48, 2, CATEGORY_APP, 0},
    {"PRINT_FLOAT",       48, 3, CATEGORY_APP, 0},
    {"PRINT_NEWLINE",     48, 4, CATEGORY_APP, 0},
    {"INPUT_INT",         49, 0, CATEGORY_APP, 0},
    {"FILE_OPEN",         50, 0, CATEGORY_APP, 0},
    {"FILE_READ",         50, 1, CATEGORY_APP, 0},
    {"FILE_WRITE",        50, 2, CATEGORY_APP, 0},
    {"FILE_CLOSE",        50, 3, CATEGORY_APP, 0},
    {"RAND_INT",          54, 0, CATEGORY_APP, 0},
    {"RAND_SEED",         54, 2, CATEGORY_APP, 0},
    {"MATH_SQRT",         56, 0, CATEGORY_APP, 0},
    {"MATH_ABS",          56, 5, CATEGORY_APP, 0},
    {"META_ISA_VER",      61, 0, CATEGORY_APP, 0},
    {nullptr,               0, 0, CATEGORY_MEM, 0},
}};

namespace mnemonic_table_detail {

constexpr std::size_t length(const char* text)
{
    std::size_t n = 0;
    while (text[n] != '\0')
        ++n;
    return n;
}

constexpr bool equal(const char* a, const char* b)
{
    std::size_t i = 0;
    for (; a[i] != '\0' && a[i] == b[i]; ++i) {
    }
    return a[i] == b[i];
}

constexpr bool is_name_char(char c) { return (c >= 'A' && c <= 'Z') || c == '_'; }

constexpr bool names_are_upper_case()
{
    for (std::size_t i = 0; i < MNEMONIC_ROWS; ++i) {
        if (MNEMONICS[i].name == nullptr || MNEMONICS[i].name[0] == '\0')
            return false;
        for (const char* c = MNEMONICS[i].name; *c != '\0'; ++c)
            if (!is_name_char(*c))
                return false;
    }
    return true;
}

// Upper-case names without digits or other letters: exact uniqueness is
// uniqueness whatever the case.
constexpr bool names_are_unique()
{
    for (std::size_t i = 0; i < MNEMONIC_ROWS; ++i)
        for (std::size_t j = i + 1; j < MNEMONIC_ROWS; ++j)
            if (equal(MNEMONICS[i].name, MNEMONICS[j].name))
                return false;
    return true;
}

constexpr bool pairs_strictly_ascend()
{
    for (std::size_t i = 1; i < MNEMONIC_ROWS; ++i) {
        const auto& a = MNEMONICS[i - 1];
        const auto& b = MNEMONICS[i];
        if (a.family > b.family || (a.family == b.family && a.variant >= b.variant))
            return false;
    }
    return true;
}

// The packed word keeps every field in its place only for these ranges.
constexpr bool fields_fit()
{
    for (std::size_t i = 0; i < MNEMONIC_ROWS; ++i) {
        const auto& row = MNEMONICS[i];
        if (row.family > 61 || row.variant > 5 || row.category > CATEGORY_APP || row.attr < 0 || row.attr > 4)
            return false;
    }
    return true;
}

// Every family's rows share one category, and the families fall in the
// category ranges of the instruction set.
constexpr std::uint8_t category_of_family(std::uint8_t family)
{
    if (family <= 7)
        return CATEGORY_MEM;
    if (family <= 15)
        return CATEGORY_CMP;
    if (family <= 23)
        return CATEGORY_CTL;
    if (family <= 31)
        return CATEGORY_IPC;
    if (family <= 47)
        return CATEGORY_SYS;
    return CATEGORY_APP;
}

constexpr bool categories_follow_families()
{
    for (std::size_t i = 0; i < MNEMONIC_ROWS; ++i)
        if (MNEMONICS[i].category != category_of_family(MNEMONICS[i].family))
            return false;
    return true;
}

constexpr std::size_t longest_name()
{
    std::size_t longest = 0;
    for (std::size_t i = 0; i < MNEMONIC_ROWS; ++i)
        longest = length(MNEMONICS[i].name) > longest ? length(MNEMONICS[i].name) : longest;
    return longest;
}

} // namespace mnemonic_table_detail

static_assert(MNEMONICS[MNEMONIC_ROWS].name == nullptr && MNEMONICS[MNEMONIC_ROWS].family == 0 &&
                  MNEMONICS[MNEMONIC_ROWS].variant == 0 && MNEMONICS[MNEMONIC_ROWS].category == 0 &&
                  MNEMONICS[MNEMONIC_ROWS].attr == 0,
              "the table ends with one terminating row of zeros");
static_assert(mnemonic_table_detail::names_are_upper_case(), "names are upper-case letters and underscores");
static_assert(mnemonic_table_detail::names_are_unique(), "no name occurs twice");
static_assert(mnemonic_table_detail::pairs_strictly_ascend(), "rows ascend strictly by (family, variant)");
static_assert(mnemonic_table_detail::fields_fit(), "no field reaches into its neighbour");
static_assert(mnemonic_table_detail::categories_follow_families(), "a family's rows share its category");

inline constexpr std::size_t MNEMONIC_NAME_MAX = mnemonic_table_detail::longest_name();

// Mnemonics and mode suffixes are matched without regard to the case of
// ASCII letters: both sides are compared in upper case.
constexpr char fold_letter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Index by name: an open-addressed hash of the case-folded name. Names are
// unique whatever the case, so the one row an exact match finds is the first
// row a walk from the top would find. A name is hashed and compared as three
// groups of eight bytes, zeros after its end, so a lookup never walks it a
// letter at a time.
inline constexpr std::size_t NAME_GROUPS = 3;
static_assert(MNEMONIC_NAME_MAX <= NAME_GROUPS * GROUP_BYTES, "every name fits its groups");
using name_groups = std::array<byte_group, NAME_GROUPS>;

namespace mnemonic_index_detail {

inline constexpr std::size_t SLOTS = 512;
inline constexpr unsigned SLOT_BITS = 9;
static_assert(SLOTS == std::size_t{1} << SLOT_BITS);
inline constexpr std::uint16_t EMPTY = 0xFFFF;

// The groups mixed by one multiplication each, the slot taken from the top
// bits of the product, where every byte of the name has reached.
constexpr std::size_t hash_groups(const name_groups& groups, std::size_t length)
{
    const std::uint64_t mixed = (groups[0] * 0x9E3779B97F4A7C15u) ^ (groups[1] * 0xC2B2AE3D27D4EB4Fu) ^
                                (groups[2] * 0x165667B19E3779F9u) ^ length;
    return static_cast<std::size_t>((mixed * 0xD6E8FEB86659FD93u) >> (64 - SLOT_BITS));
}

// An upper-case name as its groups.
constexpr name_groups groups_of_name(const char* name, std::size_t length)
{
    name_groups groups{};
    for (std::size_t i = 0; i < NAME_GROUPS && i * GROUP_BYTES < length; ++i)
        groups[i] = group_of(name + i * GROUP_BYTES, length - i * GROUP_BYTES);
    return groups;
}

inline constexpr std::array<name_groups, MNEMONIC_ROWS> ROW_GROUPS = [] {
    std::array<name_groups, MNEMONIC_ROWS> rows{};
    for (std::size_t row = 0; row < MNEMONIC_ROWS; ++row)
        rows[row] = groups_of_name(MNEMONICS[row].name, mnemonic_table_detail::length(MNEMONICS[row].name));
    return rows;
}();

inline constexpr std::array<std::uint8_t, MNEMONIC_ROWS> NAME_LENGTHS = [] {
    std::array<std::uint8_t, MNEMONIC_ROWS> lengths{};
    for (std::size_t row = 0; row < MNEMONIC_ROWS; ++row)
        lengths[row] = static_cast<std::uint8_t>(mnemonic_table_detail::length(MNEMONICS[row].name));
    return lengths;
}();

constexpr std::array<std::uint16_t, SLOTS> build()
{
    std::array<std::uint16_t, SLOTS> slots{};
    for (auto& slot : slots)
        slot = EMPTY;
    for (std::size_t row = 0; row < MNEMONIC_ROWS; ++row) {
        std::size_t slot = hash_groups(ROW_GROUPS[row], NAME_LENGTHS[row]);
        while (slots[slot] != EMPTY)
            slot = (slot + 1) % SLOTS;
        slots[slot] = static_cast<std::uint16_t>(row);
    }
    return slots;
}

inline constexpr std::array<std::uint16_t, SLOTS> SLOT_ROWS = build();

// Group by group, which the compiler keeps inline: the arrays' own
// comparison is a call of memcmp for every lookup.
static_assert(NAME_GROUPS == 3, "same_groups compares three groups");
constexpr bool same_groups(const name_groups& a, const name_groups& b)
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

} // namespace mnemonic_index_detail

// The row whose name is length bytes long and has these groups, folded to
// upper case with zeros after the name, or nullptr when the table lacks it.
constexpr const mnemonic_def* find_mnemonic_groups(const name_groups& groups, std::size_t length)
{
    using namespace mnemonic_index_detail;
    for (std::size_t slot = hash_groups(groups, length);; slot = (slot + 1) % SLOTS) {
        const std::uint16_t row = SLOT_ROWS[slot];
        if (row == EMPTY)
            return nullptr;
        if (NAME_LENGTHS[row] == length && same_groups(ROW_GROUPS[row], groups))
            return &MNEMONICS[row];
    }
}

// The row whose name equals name[0..length) with ASCII letters matched in
// either case, or nullptr when the table lacks it.
constexpr const mnemonic_def* find_mnemonic(const char* name, std::size_t length)
{
    if (length == 0 || length > MNEMONIC_NAME_MAX)
        return nullptr;
    char upper[NAME_GROUPS * GROUP_BYTES] = {};
    for (std::size_t i = 0; i < length; ++i)
        upper[i] = fold_letter(name[i]);
    return find_mnemonic_groups(mnemonic_index_detail::groups_of_name(upper, length), length);
}

namespace mnemonic_index_detail {

constexpr bool every_row_finds_itself()
{
    for (std::size_t row = 0; row < MNEMONIC_ROWS; ++row)
        if (find_mnemonic(MNEMONICS[row].name, mnemonic_table_detail::length(MNEMONICS[row].name)) != &MNEMONICS[row])
            return false;
    return true;
}

// The most slots a lookup reads: the longest run of filled slots, plus the
// free slot that ends a miss.
constexpr std::size_t longest_probe()
{
    std::size_t longest = 0;
    for (std::size_t start = 0; start < SLOTS; ++start) {
        std::size_t run = 0;
        while (SLOT_ROWS[(start + run) % SLOTS] != EMPTY)
            ++run;
        longest = run + 1 > longest ? run + 1 : longest;
    }
    return longest;
}

} // namespace mnemonic_index_detail

// Each row's word with mode and operands zero, packed once here: a
// statement's word is then its row's and three fields more.
inline constexpr std::array<std::uint32_t, MNEMONIC_ROWS> ROW_WORDS = [] {
    std::array<std::uint32_t, MNEMONIC_ROWS> words{};
    for (std::size_t row = 0; row < MNEMONIC_ROWS; ++row)
        words[row] = pack_word(MNEMONICS[row].family, MNEMONICS[row].variant, 0, MNEMONICS[row].category, 0, 0);
    return words;
}();

// The word of a statement of row with this mode and these operands.
constexpr std::uint32_t row_word(const mnemonic_def* row, std::uint32_t mode, std::uint8_t op_a, std::uint8_t op_b)
{
    return ROW_WORDS[static_cast<std::size_t>(row - MNEMONICS.data())] | pack_word(0, 0, mode, 0, op_a, op_b);
}

namespace mnemonic_index_detail {

constexpr bool row_words_pack_as_fields()
{
    for (std::size_t row = 0; row < MNEMONIC_ROWS; ++row)
        for (std::uint32_t mode = 0; mode <= 2; ++mode) {
            const mnemonic_def& def = MNEMONICS[row];
            if (row_word(&def, mode, 0xA5, 0x5A) != pack_word(def.family, def.variant, mode, def.category, 0xA5, 0x5A))
                return false;
        }
    return true;
}

} // namespace mnemonic_index_detail

static_assert(mnemonic_index_detail::row_words_pack_as_fields(), "a row's word and its fields make the word pack_word makes");
static_assert(mnemonic_index_detail::longest_probe() <= 7, "every lookup reads at most a few slots");
static_assert(mnemonic_index_detail::every_row_finds_itself(), "the index finds every row under its own name");
static_assert(find_mnemonic("add", 3)->family == 8 && find_mnemonic("Msg_Recv_Wait", 13)->family == 25 &&
              find_mnemonic("ADDX", 3)->variant == 0 && find_mnemonic("ADD_", 4) == nullptr);
static_assert(find_mnemonic("LDI", 3) == nullptr && find_mnemonic("YIELD_IF", 8) == nullptr &&
              find_mnemonic("LOOP_TRAIT", 10) == nullptr && find_mnemonic("", 0) == nullptr);
