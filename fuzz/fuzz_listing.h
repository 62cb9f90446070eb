// The listing of an object file in memory, checked line by line against the
// documented format, written here with the standard formatted-output
// functions rather than the disassembler's own digit writers.
#pragma once

#include "disas.h"
#include "disas_table.h"
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// The row of DISAS_TABLE for a pair, walked from the first row; null when
// the table lacks it.
inline const char* fuzz_disas_name(std::uint32_t family, std::uint32_t variant)
{
    for (const disas_entry& row : DISAS_TABLE) {
        if (row.name == nullptr)
            return nullptr;
        if (row.family == family && row.variant == variant)
            return row.name;
    }
    return nullptr;
}

inline const char* fuzz_mode_suffix(std::uint32_t mode)
{
    static const char* const SUFFIXES[] = {"", ".kernel", ".system", ".reserved"};
    return SUFFIXES[mode & 3];
}

// The expected line for words[i]; taken is set to the words it covers.
inline std::string fuzz_expected_line(std::uint32_t i, const std::uint32_t* words, std::uint32_t count,
                                      std::uint32_t& taken)
{
    static const char* const MODES[] = {"user", "kernel", "system", "reserved"};
    static const char* const CATEGORIES[] = {"MEM", "CMP", "CTL", "IPC", "SYS", "APP", "EXT", "EXT2"};
    const std::uint32_t w = words[i];
    const unsigned family = w >> 26, variant = (w >> 21) & 0x1F, mode = (w >> 19) & 3, category = (w >> 16) & 7;
    const unsigned op_a = (w >> 8) & 0xFF, op_b = w & 0xFF;
    char line[160];
    int n = std::snprintf(line, sizeof line, "%04u: [0x%08X] ", i, w);
    taken = 1;
    if (family == 21 && variant == 2) {
        n += std::snprintf(line + n, sizeof line - n, "LDI%s %%r%u, ", fuzz_mode_suffix(mode), op_a);
        if (i + 1 < count) {
            const std::uint32_t value = words[i + 1];
            n += std::snprintf(line + n, sizeof line - n, "%d  ; [0x%08X]", static_cast<std::int32_t>(value), value);
            taken = 2;
        }
    } else if (const char* name = fuzz_disas_name(family, variant)) {
        n += std::snprintf(line + n, sizeof line - n, "%s%s %%r%u, %%r%u", name, fuzz_mode_suffix(mode), op_a, op_b);
    } else {
        n += std::snprintf(line + n, sizeof line - n, "??? F%02u.%u.%s.%s %%r%u, %%r%u", family, variant, MODES[mode],
                           CATEGORIES[category], op_a, op_b);
    }
    return std::string(line, static_cast<std::size_t>(n)) + "\n";
}

struct fuzz_listed_line {
    std::uint32_t index;       // of the word that opens the line
    std::uint32_t words_taken; // 2 for an LDI line with its value word
};

// Formats the listing in blocks of a few lines, so that lines and the
// comment lines meet the blocks' ends everywhere, and checks it: the two
// comment lines and the empty line, then exactly one line per word or LDI
// pair, each as documented. Returns what each line after the head covers.
inline std::vector<fuzz_listed_line> fuzz_check_listing(const char* shown_path, const disas_object& object)
{
    char block[DISAS_LINE_MAX + 37];
    disas_listing formatting;
    disas_begin_listing(formatting, shown_path, object);
    std::string listing;
    for (std::size_t length; (length = disas_next_block(formatting, block, sizeof block)) != 0;) {
        FUZZ_CHECK(length <= sizeof block, "a block of %zu bytes, above its capacity", length);
        listing.append(block, length);
    }

    const obj_header& header = object.header;
    char head[256];
    const int head_length = std::snprintf(head, sizeof head,
                                          "; HoxenOS Disassembly of %s\n; Version: %u, %u instructions, %u ext slots\n\n",
                                          shown_path, header.version, header.code_count, header.ext_count);
    FUZZ_CHECK(listing.compare(0, static_cast<std::size_t>(head_length), head) == 0, "the listing's head lines differ");

    std::vector<std::uint32_t> words(header.code_count);
    for (std::uint32_t i = 0; i < header.code_count; ++i)
        words[i] = disas_word(object, i);
    std::vector<fuzz_listed_line> lines;
    std::size_t at = static_cast<std::size_t>(head_length);
    for (std::uint32_t i = 0; i < header.code_count;) {
        std::uint32_t taken = 0;
        const std::string expected = fuzz_expected_line(i, words.data(), header.code_count, taken);
        FUZZ_CHECK(expected.size() <= DISAS_LINE_MAX, "line %u is %zu bytes, above the line bound", i, expected.size());
        FUZZ_CHECK(listing.compare(at, expected.size(), expected) == 0, "line %u differs from \"%.*s\"", i,
                   static_cast<int>(expected.size() - 1), expected.c_str());
        lines.push_back({i, taken});
        at += expected.size();
        i += taken;
    }
    FUZZ_CHECK(at == listing.size(), "%zu bytes follow the last line of the listing", listing.size() - at);
    return lines;
}
