// The formatter through the C API: the layout as a table of sources beside
// their formatted text, and every promise over generated sources.
#include "format_guarantees.h"

#include <hoxen/hoxen.h>

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using format_guarantees::broken;
using format_guarantees::formatted;
using format_guarantees::text_of;

// Tests start from the library's own defaults and change single fields, so a field that a test
// does not name keeps a valid value.
hoxen_format_options defaults()
{
    hoxen_format_options options;
    hoxen_format_defaults(&options);
    return options;
}

// The layout columns stay at their defaults; only the two letter cases change.
hoxen_format_options cased(hoxen_case mnemonic, hoxen_case suffix)
{
    hoxen_format_options options = defaults();
    options.mnemonic_case = mnemonic;
    options.suffix_case = suffix;
    return options;
}

// Both numbers are columns counted from 0: an indent of 0 puts statements at the margin, and a
// comment column of 0 leaves one blank between code and comment.
hoxen_format_options columns(unsigned indent, unsigned comment_column)
{
    hoxen_format_options options = defaults();
    options.indent = indent;
    options.comment_column = comment_column;
    return options;
}

// The options are a default member initializer, so a row names them only where it departs from the
// defaults. The texts are std::string because some rows hold a NUL byte, which needs an explicit
// length.
struct layout_case {
    const char* what;
    std::string source;
    std::string expected;
    hoxen_format_options options = defaults();
};

// Longer than the 510 bytes up to which a line is laid out, whatever stands before it.
const std::string LONG_COMMENT(520, 'c');
// Twelve ideographs: 24 columns in 36 bytes.
const std::string WIDE_NAME = [] {
    // Behind the indent of 8 and the five columns of "JMP @", the name ends at column 37, so its
    // block's comments go to column 38. Counting bytes would put them at 50.
    std::string name;
    for (int k = 0; k < 12; ++k)
        name.append("\xE6\xBC\xA2");
    return name;
}();

// The default indent is 8 and the default comment column 32. "ADD %r1, %r2" ends at column 20, so
// 12 blanks come before its comment; a MSG_SEND_WAIT line that ends at 45 moves the comments of
// its whole block to 46. The limit of 510 leaves out the line end: NOP with its comment at column
// 32 and 478 bytes of comment make exactly 510, and one byte more pulls the comment up to one
// blank after the code.
const layout_case LAYOUT_CASES[] = {
    {"a label starts its line, a statement the indent", "start: set %r3, 42\n   NOP\n", "start:  set %r3, 42\n        NOP\n"},
    {"one blank after the mnemonic, a comma and a blank between operands", "ADD   %r1 ,%r2\nADD %r1,,%r2\nADD\t%r1\t%r2\n",
     "        ADD %r1, %r2\n        ADD %r1, %r2\n        ADD %r1, %r2\n"},
    {"an end-of-line comment at the comment column", "ADD %r1,%r2   ; sum  \n",
     "        ADD %r1, %r2            ; sum\n"},
    {"comments aligned within a block", "ADD %r1, %r2 ; a\nPRINT_INT %r1\nloop: JMP @loop ; b\n",
     "        ADD %r1, %r2            ; a\n        PRINT_INT %r1\nloop:   JMP @loop               ; b\n"},
    {"a long line of a block moves its comments", "NOP ; a\nMSG_SEND_WAIT %r1, %r2, %r3, %r4, %r5 ; b\n",
     "        NOP                                   ; a\n        MSG_SEND_WAIT %r1, %r2, %r3, %r4, %r5 ; b\n"},
    {"a blank line or a comment line ends a block",
     "NOP ; a\n\nMSG_SEND_WAIT %r1, %r2, %r3, %r4, %r5 ; b\n; c\nNOP ; d\n",
     "        NOP                     ; a\n\n        MSG_SEND_WAIT %r1, %r2, %r3, %r4, %r5 ; b\n; c\n        NOP                     ; d\n"},
    {"a comment line at the margin stays, an indented one takes the indent", "; top\n   ;  inner  \n\t; tab\n",
     "; top\n        ;  inner\n        ; tab\n"},
    {"trailing white space goes", "NOP \t\nADD %r1 ,\n  \t \nHALT\n", "        NOP\n        ADD %r1\n\n        HALT\n"},
    {"a missing line feed is added", "NOP", "        NOP\n"},
    {"empty lines at the end go", "NOP\n\n  \n\n", "        NOP\n"},
    {"nothing but white space gives nothing", " \n\t\n", ""},
    {"CR LF lines keep their line ends", "a: NOP  \r\nADD %r1 %r2 ; x \r\n\r\nHALT\r\n",
     "a:      NOP\r\n        ADD %r1, %r2            ; x\r\n\r\n        HALT\r\n"},
    {"a missing line end of a CR LF file is CR LF", "NOP\r\nHALT", "        NOP\r\n        HALT\r\n"},
    {"a label longer than the indent, then one blank", "a_long_label:NOP\n", "a_long_label: NOP\n"},
    {"a label exactly as wide as the indent, then one blank", "abcdefg:NOP\n", "abcdefg: NOP\n"},
    {"code exactly as wide as the comment column, then one blank", "ADD %r1, 123456789012345;c\n",
     "        ADD %r1, 123456789012345 ;c\n"},
    {"a label alone, and a label with a comment", "  loop:\ndone: ; end\n", "loop:\ndone:                           ; end\n"},
    {"set with a dot", "  .set %r3 1\n", "        .set %r3, 1\n"},
    {"a label's width counts characters, not bytes", "\xC3\xA9t\xC3\xA9: NOP\n", "\xC3\xA9t\xC3\xA9:    NOP\n"},
    // Columns are those a terminal shows: an ideograph takes two, a combining mark none.
    {"a label of wide characters takes their columns before the indent and the comment", "\xE6\xBC\xA2\xE5\xAD\x97: NOP ; c\n",
     "\xE6\xBC\xA2\xE5\xAD\x97:   NOP" + std::string(21, ' ') + "; c\n"},
    {"a label as wide as the indent in wide characters, then one blank", "\xE6\xBC\xA2\xE5\xAD\x97\xE6\xBC\xA2" "a:NOP\n",
     "\xE6\xBC\xA2\xE5\xAD\x97\xE6\xBC\xA2" "a: NOP\n"},
    {"a combining mark takes no column", "e\xCC\x81: ADD %r1 ; c\n", "e\xCC\x81:      ADD %r1" + std::string(17, ' ') + "; c\n"},
    {"code made longer than the comment column by wide characters moves its block's comments",
     "NOP ; a\nJMP @" + WIDE_NAME + " ; b\n",
     "        NOP" + std::string(27, ' ') + "; a\n        JMP @" + WIDE_NAME + " ; b\n"},
    {"operands past the eighth token, which nothing reads, stay as written", "ADD a b c d e f g h  i,j ,\n",
     "        ADD a, b, c, d, e, f, g h  i,j\n"},
    {"commas alone read as nothing", ",, ,\nNOP\n", "\n        NOP\n"},
    {"a vertical tab inside a token stays", "ADD %r1\v\n", "        ADD %r1\v\n"},
    {"name : is left as written", "loop  :\tNOP\n  HALT\n", "loop  :\tNOP\n        HALT\n"},
    {"a mnemonic token with a colon, which would open a label, is left as written", ",,\ta:NOP  \nl: a:NOP\n",
     ",,\ta:NOP  \nl:      a:NOP\n"},
    {"a comment after commas alone is left as written", ",\t; hoxen-check: disable=value-cut \nADD %r1, 300\n",
     ",\t; hoxen-check: disable=value-cut \n        ADD %r1, 300\n"},
    {"a mnemonic token that opens with a form feed is left as written", "x:,\fNOP  \n", "x:,\fNOP  \n"},
    {"a line with a lone carriage return is left as written", "ADD  %r1\r%r2  \nNOP\n", "ADD  %r1\r%r2  \n        NOP\n"},
    {"a line with a NUL byte is left as written", std::string("ADD  %r1\0 x \nNOP\n", 17),
     std::string("ADD  %r1\0 x \n        NOP\n", 25)},
    {"the first line with a byte order mark is left as written", "\xEF\xBB\xBFstart:   NOP\nADD %r1\n",
     "\xEF\xBB\xBFstart:   NOP\n        ADD %r1\n"},
    {"a first line that the layout would open with a byte order mark is left as written", " \xEF\xBB\xBFx: NOP\n",
     " \xEF\xBB\xBFx: NOP\n"},
    {"a line left as written keeps its bytes when a longer line moves the block's comments",
     " \xEF\xBB\xBFx: NOP @x  \nNOP ; a\nMSG_SEND_WAIT %r1, %r2, %r3, %r4, %r5 ; b\n",
     " \xEF\xBB\xBFx: NOP @x  \n        NOP" + std::string(35, ' ') + "; a\n        MSG_SEND_WAIT %r1, %r2, %r3, %r4, %r5 ; b\n"},
    {"a line over 510 bytes is left as written", "  NOP ;" + LONG_COMMENT + "  \nNOP\n",
     "  NOP ;" + LONG_COMMENT + "  \n        NOP\n"},
    {"a line the layout would take past 510 bytes keeps its comment closer", "NOP ;" + std::string(490, 'c') + "\n",
     "        NOP ;" + std::string(490, 'c') + "\n"},
    {"a line the layout takes to exactly 510 bytes is laid out as usual", "NOP ;" + std::string(477, 'c') + "\n",
     "        NOP" + std::string(21, ' ') + ";" + std::string(477, 'c') + "\n"},
    {"a line the layout would take to 511 bytes keeps its comment closer", "NOP ;" + std::string(478, 'c') + "\n",
     "        NOP ;" + std::string(478, 'c') + "\n"},
    {"a line the layout would take past 510 bytes anyway is left as written",
     "NOP " + std::string(250, 'x') + "," + std::string(250, 'y') + "\n",
     "NOP " + std::string(250, 'x') + "," + std::string(250, 'y') + "\n"},
    {"the case of mnemonics and suffixes by the options", "add.KERNEL %r1\nset.kernel %r1 5\nfoo.kernel\nAdd.kernal\nnop.User\n",
     "        ADD.kernel %r1\n        SET.kernel %r1, 5\n        foo.kernel\n        ADD.kernal\n        NOP.user\n",
     cased(HOXEN_CASE_UPPER, HOXEN_CASE_LOWER)},
    {"lower case, set with a dot", "ADD.SYSTEM %r1\n.SET %r1 5\nFILE_OPEN\n",
     "        add.system %r1\n        .set %r1, 5\n        file_open\n", cased(HOXEN_CASE_LOWER, HOXEN_CASE_LOWER)},
    {"another indent and comment column", "loop: ADD %r1 ; a\nNOP\n", "loop: ADD %r1 ; a\n  NOP\n", columns(2, 0)},
    {"no indent", "  NOP ; a\n", "NOP ; a\n", columns(0, 0)},
    {"hoxen-format(1)'s example", "loop: ADD   %r1 ,%r2 ; count\n  JMP @loop   ; again\n",
     "loop:   ADD %r1, %r2            ; count\n        JMP @loop               ; again\n"},
    {"the examples' own layout", "; demo\nstart:  set %r3, 42\n        ADD %r1, %r3            ; count\n",
     "; demo\nstart:  set %r3, 42\n        ADD %r1, %r3            ; count\n"},
};

// The fixture holds nothing; each test gets its row through GetParam().
class Layout : public testing::TestWithParam<layout_case> {};

TEST_P(Layout, GivesItsText)
{
    const layout_case& c = GetParam();
    // The result is an owning pointer, released at the end of the test. It must not be null before
    // text_of reads it.
    const auto result = formatted(c.source, &c.options);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(text_of(result.get()), c.expected) << c.what;
    // broken returns a description of what failed, or an empty string. Running it on the rows as
    // well holds the hand-written expectations to the same promises as the generated sources.
    EXPECT_EQ(broken(c.source, &c.options), "") << c.what;
}

// A case as a test's name shows its parameter: what it shows, not its bytes.
void PrintTo(const layout_case& c, std::ostream* out) { *out << c.what; }

// Each case named by what it shows, in the words of its table row: a name
// that stays from build to build, which ctest -R can pick.
std::string case_name(const testing::TestParamInfo<layout_case>& info)
{
    // Characters other than letters and digits are dropped, because GoogleTest does not accept
    // them in a name, and the next letter becomes upper case: "set with a dot" gives SetWithADot.
    // Names must be unique, so two rows may not differ only in punctuation or letter case.
    std::string name;
    bool word_start = true;
    for (const char c : std::string_view(info.param.what)) {
        const bool letter_or_digit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        // Only a lower-case letter at the start of a word is changed; digits and upper-case
        // letters pass through as they are.
        if (letter_or_digit)
            name.push_back(word_start && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
        // An apostrophe ends a word too, so "label's" becomes LabelS.
        word_start = !letter_or_digit;
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, Layout, testing::ValuesIn(LAYOUT_CASES), case_name);

TEST(Format, RejectsWhatItCannotLayOut)
{
    // A pointer value that is never followed. It is not null, so the null check below shows that
    // the failing call itself cleared the result.
    hoxen_formatted* result = reinterpret_cast<hoxen_formatted*>(1);
    // One past the largest column allowed; the comment column beside it is valid, so the indent
    // alone must cause the refusal.
    hoxen_format_options options = columns(HOXEN_FORMAT_COLUMN_MAX + 1, 32);
    EXPECT_EQ(hoxen_format("NOP\n", 4, &options, &result), HOXEN_ERROR_ARGUMENT);
    EXPECT_EQ(result, nullptr);
    options = cased(static_cast<hoxen_case>(3), HOXEN_CASE_KEEP);
    EXPECT_EQ(hoxen_format("NOP\n", 4, &options, &result), HOXEN_ERROR_ARGUMENT);
    // A null text is refused only with a length above 0. With length 0 it is an empty source,
    // which the successful call further down formats to empty text.
    EXPECT_EQ(hoxen_format(nullptr, 1, nullptr, &result), HOXEN_ERROR_ARGUMENT);
    EXPECT_EQ(hoxen_format("NOP\n", 4, nullptr, nullptr), HOXEN_ERROR_ARGUMENT);
    // The range ends at 5, past the 4 bytes of the text.
    EXPECT_EQ(hoxen_format_range("NOP\n", 4, nullptr, 3, 5, &result), HOXEN_ERROR_ARGUMENT);
    // Success gives a result even for an empty source, and it has to be freed like any other.
    ASSERT_EQ(hoxen_format(nullptr, 0, nullptr, &result), HOXEN_OK);
    EXPECT_EQ(text_of(result), "");
    EXPECT_EQ(hoxen_formatted_changed(result), 0);
    hoxen_formatted_free(result);
}

TEST(Format, GivesTheOneEditOfWholeLinesThatMakesItsText)
{
    struct edit_case {
        std::string source;
        std::string replaced; // the source's bytes the edit replaces
    };
    // In the third case the first differing byte comes after the comma, yet the edit takes the
    // line from its start. In the fourth the edit only removes the two empty lines, and in the
    // last it is empty because the source is already laid out.
    const edit_case cases[] = {
        {"NOP\n  ADD %r1 %r2\nHALT\n", "NOP\n  ADD %r1 %r2\nHALT\n"},
        {"        NOP\n  ADD %r1 %r2\n        HALT\n", "  ADD %r1 %r2\n"},
        {"        NOP\n        ADD %r1,%r2\n", "        ADD %r1,%r2\n"}, // the change is late in its line
        {"        NOP\n\n\n", "\n\n"},
        {"        NOP\n", ""},
    };
    for (const edit_case& c : cases) {
        hoxen_formatted* result = nullptr;
        ASSERT_EQ(hoxen_format(c.source.data(), c.source.size(), nullptr, &result), HOXEN_OK);
        std::size_t offset = 0, end_offset = 0, length = 0;
        const char* text = nullptr;
        hoxen_formatted_edit(result, &offset, &end_offset, &text, &length);
        // The offsets count bytes of the source, and text with length is what goes between them.
        // Putting the edit into the source must give the whole formatted text.
        EXPECT_EQ(c.source.substr(0, offset) + std::string(text, length) + c.source.substr(end_offset), text_of(result))
            << c.source;
        // An edit that replaced the entire source would pass the check above; this one holds it to
        // the lines that differ.
        EXPECT_EQ(c.source.substr(offset, end_offset - offset), c.replaced) << c.source;
        hoxen_formatted_free(result);
    }
}

// The same edit between any two texts, as the server's fix-all sends it.
TEST(Format, GivesTheOneEditOfWholeLinesBetweenTwoTexts)
{
    struct edit_case {
        std::string before, after;
        std::string replaced; // the bytes of before the edit replaces
        int changed;
    };
    // A last line without a line feed counts as a whole line, and an insertion into an empty text
    // replaces nothing.
    const edit_case cases[] = {
        {"NOP\nADD.usr %r1\nHALT\n", "NOP\nADD.user %r1\nHALT\n", "ADD.usr %r1\n", 1},
        {"NOP ; hoxen-check: disable=value-cut", "NOP", "NOP ; hoxen-check: disable=value-cut", 1}, // no last line feed
        {"A\r\nB\r\n", "A\r\nC\r\n", "B\r\n", 1},
        {"NOP\n", "NOP\n", "", 0},
        {"", "NOP\n", "", 1},
    };
    for (const edit_case& c : cases) {
        // None of the outputs starts at a plausible value. If the call left them unset when
        // nothing changed, substr(9) on the four bytes of "NOP\n" would throw.
        std::size_t offset = 9, end_offset = 9, text_offset = 9, length = 9;
        // The replacement comes back as an offset and a length within the after text, not as a
        // pointer to a text of its own as in hoxen_formatted_edit.
        EXPECT_EQ(hoxen_lines_edit(c.before.data(), c.before.size(), c.after.data(), c.after.size(), &offset, &end_offset,
                                   &text_offset, &length),
                  c.changed)
            << c.before;
        EXPECT_EQ(c.before.substr(0, offset) + c.after.substr(text_offset, length) + c.before.substr(end_offset), c.after);
        EXPECT_EQ(c.before.substr(offset, end_offset - offset), c.replaced) << c.before;
    }
    // A null text counts as empty even with a length of 5, and each output pointer may be null.
    EXPECT_EQ(hoxen_lines_edit(nullptr, 5, nullptr, 0, nullptr, nullptr, nullptr, nullptr), 0) << "null texts are empty";
}

TEST(Format, InARangeChangesOnlyTheLinesItTouches)
{
    // The lines start at bytes 0, 8, 26 and 31, and the source is 32 bytes long.
    const std::string source = "NOP ; a\n  ADD %r1 %r2 ; b\nHALT\n\n";
    const std::size_t second = source.find("  ADD");
    hoxen_formatted* result = nullptr;
    // Bytes 11 to 13 lie inside the second line. Touching part of a line lays out all of it, while
    // the comment above stays where it is although both lines belong to one block.
    ASSERT_EQ(hoxen_format_range(source.data(), source.size(), nullptr, second + 3, second + 5, &result), HOXEN_OK);
    EXPECT_EQ(text_of(result), "NOP ; a\n        ADD %r1, %r2            ; b\nHALT\n\n");
    hoxen_formatted_free(result);
    // The range covers only the empty last line, which goes as empty lines at the end do; the
    // untidy lines before it stay.
    ASSERT_EQ(hoxen_format_range(source.data(), source.size(), nullptr, source.size() - 1, source.size(), &result), HOXEN_OK);
    EXPECT_EQ(text_of(result), "NOP ; a\n  ADD %r1 %r2 ; b\nHALT\n");
    hoxen_formatted_free(result);
    // Whole lines selected end at the start of the next: that line stays.
    ASSERT_EQ(hoxen_format_range(source.data(), source.size(), nullptr, 0, second, &result), HOXEN_OK);
    EXPECT_EQ(text_of(result), "        NOP                     ; a\n  ADD %r1 %r2 ; b\nHALT\n\n");
    hoxen_formatted_free(result);
}

// ---- Generated sources: every warning's pitfall in messy white space.

struct generator {
    // Every choice draws from this one engine, so a draw added anywhere changes all that is
    // generated after it. The standard fixes the engine's numbers but not those of
    // uniform_int_distribution, so another standard library may give other sources for the same
    // seed.
    std::mt19937 random;

    // Gives 0 to n - 1. n must be at least 1, since 0 - 1 would wrap to the largest size_t.
    std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); }
    // below(100) gives 0 to 99, so chance(30) holds for the 30 values from 0 to 29.
    bool chance(unsigned percent) { return below(100) < percent; }
    // The array is taken by reference so that its length comes from its type; an entry added to a
    // table needs no other change.
    template <typename T, std::size_t N>
    const T& pick(const T (&items)[N])
    {
        return items[below(N)];
    }

    std::string blanks()
    {
        static const char* const BLANKS[] = {"", " ", "  ", "\t", " \t ", "\v", "\f", "        ", ",", ",\t"};
        return pick(BLANKS);
    }

    std::string separator()
    {
        // Each entry holds a blank, a tab or a comma, so two operands never run together into one
        // token.
        static const char* const SEPARATORS[] = {" ", ", ", ",", " ,", "\t", ",,", " , ", "\t,\t"};
        return pick(SEPARATORS);
    }

    std::string mnemonic()
    {
        // One draw in five gives a word outside the library's table or an awkward form: set in
        // several spellings, unknown names, and names with a colon that could be read as a label.
        static const char* const OTHERS[] = {"set", ".set", "SET", "set.kernel", "FOO", "addd", "FILE_OPEN", "file_read", ":x", "a:b"};
        if (chance(20))
            return pick(OTHERS);
        // The names come from the library itself, so a new mnemonic is covered without a change
        // here.
        std::string name = hoxen_mnemonic(below(hoxen_mnemonic_count()))->name;
        // Letters are lowered one by one, which gives mixed forms such as AdD that the case
        // options must handle.
        for (char& c : name)
            if (chance(30) && c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        // Valid suffixes stand beside a misspelled one, an unknown one and a lone dot.
        static const char* const SUFFIXES[] = {".kernel", ".KERNEL", ".system", ".user", ".User", ".kernal", ".", ".sys"};
        if (chance(30))
            name += pick(SUFFIXES);
        return name;
    }

    std::string operand()
    {
        // Valid and invalid operands are mixed: %r300 is past register 255, 4294967296 is one more
        // than 32 bits hold, @Loop differs from a label only in case, and @nowhere names a label
        // that label() never gives.
        static const char* const OPERANDS[] = {"%r1", "%R7", "%h3", "%r300", "%rx", "%r-1", "0x10", "300", "-5", "-200",
                                               "42", "4294967296", "@loop", "@start", "@Loop", "@nowhere", "x1", ":",
                                               "%r1\v", "+7"};
        return pick(OPERANDS);
    }

    std::string comment()
    {
        // Two entries are hoxen-check directives, so the text of a comment is not always mere
        // decoration.
        static const char* const COMMENTS[] = {"; note", ";", "; hoxen-check: disable=extra-operands", ";hoxen-check: disable=value-cut",
                                               "; tab\tinside", "; ; twice", "; caf\xC3\xA9"};
        return pick(COMMENTS) + (chance(30) ? blanks() : "");
    }

    std::string label()
    {
        // "loop" stands twice to make duplicate labels more frequent, and "x,y" holds a comma,
        // which elsewhere separates operands.
        static const char* const LABELS[] = {"loop", "start", "done", "loop", "x,y", "\xC3\xA9t\xC3\xA9"};
        if (chance(5))
            return std::string(70, 'l');
        return pick(LABELS);
    }

    std::string line()
    {
        std::string text = blanks();
        // Of ten draws, one gives white space alone, one a comment line and one a label; the other
        // seven start a statement, with a label before it in 30 of 100.
        switch (below(10)) {
        case 0:
            return text;
        case 1:
            return text + comment();
        // A label drawn here goes on to the code below, so a statement or a comment may still
        // follow it. The blank sometimes put before the colon gives the "name :" form.
        case 2:
            text += label() + (chance(10) ? " " : "") + ":";
            break;
        default:
            if (chance(30))
                text += label() + ":" + blanks();
            break;
        }
        // One line in five gets no mnemonic, which leaves labels and comments alone or after stray
        // commas.
        if (!chance(20)) {
            text += blanks() + mnemonic();
            // Usually 0 to 2 operands, but one time in ten up to 11. The mnemonic is the first
            // token, so from the eighth operand on they lie past the eight tokens that are read.
            const std::size_t operands = chance(10) ? below(12) : below(3);
            // The added blank keeps the first operand from joining the mnemonic when blanks()
            // gives an empty string.
            for (std::size_t i = 0; i < operands; ++i)
                text += (i == 0 ? blanks() + " " : separator()) + operand();
            text += chance(20) ? separator() : "";
        }
        if (chance(30))
            text += blanks() + comment();
        // 400 to 599 bytes bring lines to both sides of the 510-byte limit. They lengthen the
        // comment if there is one, and otherwise the last token.
        if (chance(2))
            text += std::string(400 + below(200), 'x'); // past the chunk, or nearly
        // The position may be the very end, hence size() + 1, which also keeps below() from
        // getting 0 for an empty text.
        if (chance(2))
            text.insert(below(text.size() + 1), 1, chance(50) ? '\0' : '\r');
        return text + blanks();
    }

    std::string source()
    {
        // The byte order mark stands either first or behind a blank, where removing the blank
        // would move it to the start of the file.
        std::string text = chance(3) ? "\xEF\xBB\xBF" : chance(3) ? " \xEF\xBB\xBF" : "";
        const bool crlf = chance(25);
        // 0 to 11 lines, so some sources are empty.
        const std::size_t lines = below(12);
        // A quarter of the sources end every line here with CR LF; in the others a single line
        // does so now and then, which mixes the line ends.
        for (std::size_t i = 0; i < lines; ++i)
            text += line() + (crlf || chance(3) ? "\r\n" : "\n");
        if (chance(30))
            text += line(); // no line end
        return text;
    }
};

TEST(Format, KeepsEveryPromiseOverGeneratedSources)
{
    // The fixed seed repeats the same sources on each run, so the number in a failure message
    // finds its source again.
    generator generate{std::mt19937(20260521)};
    const hoxen_format_options OPTIONS[] = {defaults(), cased(HOXEN_CASE_UPPER, HOXEN_CASE_LOWER),
                                            cased(HOXEN_CASE_LOWER, HOXEN_CASE_UPPER), columns(0, 0), columns(3, 70)};
    std::set<std::string> codes_met;
    int changed = 0;
    for (int i = 0; i < 4000; ++i) {
        const std::string source = generate.source();
        // The five option sets take turns, 800 sources each.
        const hoxen_format_options& options = OPTIONS[i % std::size(OPTIONS)];
        const std::string failure = broken(source, &options);
        // PrintToString escapes NUL and control bytes, which would be lost or misleading if
        // printed raw. The first failure ends the loop.
        ASSERT_EQ(failure, "") << "source " << i << ":\n" << testing::PrintToString(source);
        // The diagnostics are gathered from the source as generated, before formatting.
        const auto assembly = format_guarantees::checked(source);
        for (std::size_t d = 0; d < hoxen_assembly_diagnostic_count(assembly.get()); ++d)
            codes_met.insert(hoxen_assembly_diagnostic(assembly.get(), d)->code);
        // The temporary result lives until the end of this statement, so the pointer from get() is
        // still valid during the call.
        changed += hoxen_formatted_changed(formatted(source, &options).get());
    }
    // The sources meet every diagnostic but those of a program's limits,
    // which the next test meets, and most of them change.
    for (std::size_t c = 0; c < hoxen_code_count(); ++c) {
        // The list of codes comes from the library, so a new diagnostic fails here until the
        // generator produces it or it is excluded by name.
        const std::string code = hoxen_code(c)->code;
        if (code != "program-too-large" && code != "too-many-labels" && code != "label-address-cut") {
            EXPECT_TRUE(codes_met.count(code)) << code;
        }
    }
    EXPECT_GT(changed, 3000);
}

TEST(Format, KeepsEveryPromisePastTheProgramsLimits)
{
    // 300 labels and 70000 words, in messy white space.
    std::string source;
    // Each set statement takes three words, an XOR word, a marker and a value, so these lines make
    // 900 words and the 69100 ADD lines bring the program to 70000.
    for (int i = 0; i < 300; ++i)
        source.append("l").append(std::to_string(i)).append(":\tset %r1 , ").append(std::to_string(i)).append(" ;  n  \n");
    // l200 stands at word 600, which does not fit in an operand's byte; that is what brings up
    // label-address-cut.
    for (int i = 0; i < 69100; ++i)
        source += "  ADD %r1,@l200\n";
    EXPECT_EQ(broken(source, nullptr), "");
    const auto assembly = format_guarantees::checked(source);
    std::set<std::string> codes;
    for (std::size_t d = 0; d < hoxen_assembly_diagnostic_count(assembly.get()); ++d)
        codes.insert(hoxen_assembly_diagnostic(assembly.get(), d)->code);
    // These are the three codes that the test over generated sources leaves out, so between them
    // the two tests cover the library's whole list.
    EXPECT_TRUE(codes.count("program-too-large") && codes.count("too-many-labels") && codes.count("label-address-cut"));
}

} // namespace
