// The listing line of a word, as the documentation writes it, the listing
// formatted a block at a time, and the names that lines are built from.
#include "disas.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct formatted {
    std::string text;
    std::uint32_t words_taken;
};

// The line for the first of words, listed under index.
formatted format_line(std::uint32_t index, const std::vector<std::uint32_t>& words)
{
    char out[DISAS_LINE_MAX];
    const disas_line line = disas_format_line(index, words.data(), static_cast<std::uint32_t>(words.size()), out);
    return {std::string(out, line.length), line.words_taken};
}

struct line_case {
    const char* what;
    std::uint32_t index;
    std::vector<std::uint32_t> words; // the word of the line and the words after it
    const char* expected;
    std::uint32_t words_taken;
};

const line_case LINE_CASES[] = {
    // Named lines: the mode only when not user, never the category.
    {"ADD, user mode",             0, {0x20010102}, "0000: [0x20010102] ADD %r1, %r2\n", 1},
    {"ADD, kernel mode",           0, {0x20090102}, "0000: [0x20090102] ADD.kernel %r1, %r2\n", 1},
    {"HVM_NEW, system mode",       0, {0x80140709}, "0000: [0x80140709] HVM_NEW.system %r7, %r9\n", 1},
    {"ADD, reserved mode",         0, {0x20190102}, "0000: [0x20190102] ADD.reserved %r1, %r2\n", 1},
    {"ADD, category EXT2 unshown", 0, {0x20070102}, "0000: [0x20070102] ADD %r1, %r2\n", 1},
    {"all zeros",                  0, {0x00000000}, "0000: [0x00000000] STORE_EPH %r0, %r0\n", 1},
    {"largest operands",           0, {0x2001FFFF}, "0000: [0x2001FFFF] ADD %r255, %r255\n", 1},
    {"YIELD_IF, listed only",      0, {0x4C220000}, "0000: [0x4C220000] YIELD_IF %r0, %r0\n", 1},
    {"LOOP_TRAIT, listed only",    0, {0x58220000}, "0000: [0x58220000] LOOP_TRAIT %r0, %r0\n", 1},
    {"PRIV_CHECK, family 45",      0, {0xB4440000}, "0000: [0xB4440000] PRIV_CHECK %r0, %r0\n", 1},
    {"MATH_ABS after the gap",     0, {0xE0A50000}, "0000: [0xE0A50000] MATH_ABS %r0, %r0\n", 1},
    {"NOP is no marker",           0, {0x54020000, 7}, "0000: [0x54020000] NOP %r0, %r0\n", 1},
    {"NOP_TRACE is no marker",     0, {0x54220000, 7}, "0000: [0x54220000] NOP_TRACE %r0, %r0\n", 1},

    // Unmatched lines: two-digit family, the mode always, the category from the word.
    {"FILE_OPEN",                  0, {0xC8050102}, "0000: [0xC8050102] ??? F50.0.user.APP %r1, %r2\n", 1},
    {"FILE_CLOSE, kernel mode",    0, {0xC86D0304}, "0000: [0xC86D0304] ??? F50.3.kernel.APP %r3, %r4\n", 1},
    {"family 50, category EXT",    0, {0xC8060102}, "0000: [0xC8060102] ??? F50.0.user.EXT %r1, %r2\n", 1},
    {"all ones",                   0, {0xFFFFFFFF}, "0000: [0xFFFFFFFF] ??? F63.31.reserved.EXT2 %r255, %r255\n", 1},
    {"one-digit family",           0, {0x14E00000}, "0000: [0x14E00000] ??? F05.7.user.MEM %r0, %r0\n", 1},
    {"family 45, variant 0",       0, {0xB4040000}, "0000: [0xB4040000] ??? F45.0.user.SYS %r0, %r0\n", 1},
    {"family 56, variant 1",       0, {0xE0250000}, "0000: [0xE0250000] ??? F56.1.user.APP %r0, %r0\n", 1},

    // LDI lines: the register, the signed value and the value word in brackets.
    {"LDI 42",                     0, {0x5442032A, 0x0000002A}, "0000: [0x5442032A] LDI %r3, 42  ; [0x0000002A]\n", 2},
    {"LDI.kernel -1",              0, {0x544A04FF, 0xFFFFFFFF}, "0000: [0x544A04FF] LDI.kernel %r4, -1  ; [0xFFFFFFFF]\n", 2},
    {"LDI.system",                 0, {0x54520100, 0x00000000}, "0000: [0x54520100] LDI.system %r1, 0  ; [0x00000000]\n", 2},
    {"LDI most negative",          0, {0x54420100, 0x80000000}, "0000: [0x54420100] LDI %r1, -2147483648  ; [0x80000000]\n", 2},
    {"LDI most positive",          0, {0x544201FF, 0x7FFFFFFF}, "0000: [0x544201FF] LDI %r1, 2147483647  ; [0x7FFFFFFF]\n", 2},
    {"marker of category MEM",     0, {0x54400000, 0x00000005}, "0000: [0x54400000] LDI %r0, 5  ; [0x00000005]\n", 2},
    {"marker as value word",       0, {0x54420100, 0x54420200}, "0000: [0x54420100] LDI %r1, 1413612032  ; [0x54420200]\n", 2},
    {"marker as last word",        0, {0x54420910}, "0000: [0x54420910] LDI %r9, \n", 1},
    {"marker's op_b unshown",      0, {0x544209FF}, "0000: [0x544209FF] LDI %r9, \n", 1},

    // Indices: at least four digits, and as many more as they need.
    {"index 9999",                 9999, {0x20010102}, "9999: [0x20010102] ADD %r1, %r2\n", 1},
    {"index 10000",                10000, {0x20010102}, "10000: [0x20010102] ADD %r1, %r2\n", 1},
    {"the longest line",           4294967294u, {0x5458FF00, 0x80000000},
     "4294967294: [0x5458FF00] LDI.reserved %r255, -2147483648  ; [0x80000000]\n", 2},
    {"the last index",             4294967295u, {0xFFFFFFFF},
     "4294967295: [0xFFFFFFFF] ??? F63.31.reserved.EXT2 %r255, %r255\n", 1},
};

TEST(DisassemblerLine, EachKindOfLineAsDocumented)
{
    for (const line_case& c : LINE_CASES) {
        const formatted line = format_line(c.index, c.words);
        EXPECT_EQ(line.text, c.expected) << c.what;
        EXPECT_EQ(line.words_taken, c.words_taken) << c.what;
    }
}

// The hand-written digits against the formats they stand for, over words
// whose every nibble varies and indices of every width.
TEST(DisassemblerLine, DigitsAgreeWithTheFormattedOutputConversions)
{
    std::uint32_t word = 0x9E3779B9;
    for (std::uint32_t index = 1; index != 0 && index < 4000000000u; index = index * 3 + 1) {
        word = word * 1664525u + 1013904223u;
        const std::uint32_t unmatched = (word & 0x03FFFFFF) | (51u << FAMILY_SHIFT); // family 51 has no row
        const word_fields fields = unpack_word(unmatched);
        char expected[DISAS_LINE_MAX];
        std::snprintf(expected, sizeof expected, "%04u: [0x%08X] ??? F%02u.%u.%s.%s %%r%u, %%r%u\n", index, unmatched,
                      fields.family, fields.variant, hoxen_mode_str(static_cast<std::uint8_t>(fields.mode)),
                      CATEGORY_NAMES[fields.category], fields.op_a, fields.op_b);
        EXPECT_EQ(format_line(index, {unmatched}).text, expected);

        const std::uint32_t marker = ldi_marker_word(static_cast<std::uint8_t>(index), 0);
        std::snprintf(expected, sizeof expected, "%04u: [0x%08X] LDI %%r%u, %d  ; [0x%08X]\n", index, marker,
                      index & 0xFF, static_cast<std::int32_t>(word), word);
        EXPECT_EQ(format_line(index, {marker, word}).text, expected);
    }
}

// ---- The listing in blocks.

// ADD words, with an LDI marker and its value word wherever (index % 7 == 3)
// and at 98 and 9998, so that line numbers step over 99 and 9999 by two.
std::vector<std::uint32_t> mixed_words(std::uint32_t count)
{
    std::vector<std::uint32_t> words;
    while (words.size() < count) {
        const auto index = static_cast<std::uint32_t>(words.size());
        if (index % 7 == 3 || index == 98 || index == 9998) {
            words.push_back(ldi_marker_word(static_cast<std::uint8_t>(index), 0));
            words.push_back(0u - index); // a negative value, and the last word may be a marker without one
        } else {
            words.push_back(0x20010000u | (index & 0xFFFF));
        }
    }
    words.resize(count);
    return words;
}

// The listing of words as the documentation writes it: the comment lines,
// then "%04u: [0x%08X] " and the ADD or LDI text of each line.
std::string documented_listing(const char* path, const std::vector<std::uint32_t>& words)
{
    char line[160];
    std::snprintf(line, sizeof line, "\n; Version: 1, %zu instructions, 0 ext slots\n\n", words.size());
    std::string listing = std::string("; HoxenOS Disassembly of ") + path + line;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::uint32_t w = words[i];
        int n = std::snprintf(line, sizeof line, "%04zu: [0x%08X] ", i, w);
        if (!is_ldi_marker(w))
            std::snprintf(line + n, sizeof line - n, "ADD %%r%u, %%r%u\n", (w >> 8) & 0xFF, w & 0xFF);
        else if (i + 1 == words.size())
            std::snprintf(line + n, sizeof line - n, "LDI %%r%u, \n", (w >> 8) & 0xFF);
        else {
            const std::uint32_t value = words[++i];
            std::snprintf(line + n, sizeof line - n, "LDI %%r%u, %d  ; [0x%08X]\n", (w >> 8) & 0xFF,
                          static_cast<std::int32_t>(value), value);
        }
        listing += line;
    }
    return listing;
}

// An object of words, held as a file holds them.
struct object_of_words {
    std::vector<unsigned char> bytes;
    disas_object object;

    object_of_words(const std::vector<std::uint32_t>& words, std::uint32_t version = 1, std::uint32_t ext_count = 0)
        : bytes(OBJ_WORD_SIZE * words.size())
    {
        for (std::size_t i = 0; i < words.size(); ++i)
            store_le32(bytes.data() + OBJ_WORD_SIZE * i, words[i]);
        object = {{{'H', 'O', 'X', 'E', 'N', 'O', 'B', 'J'}, version, static_cast<std::uint32_t>(words.size()), ext_count},
                  words.empty() ? nullptr : bytes.data(), nullptr, disas_failure::none};
    }
};

// The listing formatted through blocks of capacity bytes.
std::string listing_in_blocks(const char* path, const disas_object& object, std::size_t capacity)
{
    std::vector<char> block(capacity);
    disas_listing listing;
    disas_begin_listing(listing, path, object);
    std::string text;
    for (std::size_t length; (length = disas_next_block(listing, block.data(), capacity)) != 0;) {
        EXPECT_LE(length, capacity);
        text.append(block.data(), length);
    }
    return text;
}

TEST(DisassemblerListing, BlocksOfEverySizeMakeTheDocumentedListing)
{
    std::vector<std::uint32_t> words = mixed_words(10050);
    const std::string long_path = std::string(300, 'p') + ".hobj"; // longer than the smallest blocks
    const std::size_t capacities[] = {DISAS_LINE_MAX, DISAS_LINE_MAX + 1, 250, 4096};
    for (const std::string& path : {std::string("prog.hobj"), long_path}) {
        for (const bool marker_last : {false, true}) {
            if (marker_last)
                words.back() = ldi_marker_word(9, 0);
            const object_of_words of_words(words);
            const disas_object& object = of_words.object;
            const std::string expected = documented_listing(path.c_str(), words);
            const std::size_t whole = disas_whole_listing_size(path.c_str(), object);
            EXPECT_EQ(listing_in_blocks(path.c_str(), object, whole), expected) << "one block";
            for (const std::size_t capacity : capacities)
                EXPECT_EQ(listing_in_blocks(path.c_str(), object, capacity), expected) << capacity << " bytes a block";
        }
    }
}

TEST(DisassemblerListing, AnObjectWithoutWordsHasTheCommentLinesAlone)
{
    const object_of_words empty({}, 4294967295u, 4294967295u);
    EXPECT_EQ(listing_in_blocks("x", empty.object, DISAS_LINE_MAX),
              "; HoxenOS Disassembly of x\n; Version: 4294967295, 0 instructions, 4294967295 ext slots\n\n");
}

TEST(DisassemblerNames, ModeNames)
{
    const struct {
        std::uint8_t mode;
        const char* name;
    } cases[] = {{0, "user"}, {1, "kernel"}, {2, "system"}, {3, "reserved"}, {4, "unknown"}, {255, "unknown"}};
    for (const auto& c : cases)
        EXPECT_STREQ(hoxen_mode_str(c.mode), c.name) << unsigned{c.mode};
}

TEST(DisassemblerNames, CategoryNamesFollowTheCategoryNumbers)
{
    const char* const expected[] = {"MEM", "CMP", "CTL", "IPC", "SYS", "APP", "EXT", "EXT2"};
    for (std::size_t category = 0; category < CATEGORY_COUNT; ++category)
        EXPECT_STREQ(CATEGORY_NAMES[category], expected[category]) << category;
}

} // namespace
