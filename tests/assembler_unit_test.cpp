// The engine on its own: numbers, tokens and operands, then whole sources
// assembled through asm_assemble and compared word by word, and described
// to a listener.
#include "assembler.h"
#include "mnemonics.h"
#include "run_program.h"
#include "source_line.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t INT64_TOP = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t INT64_BOTTOM = std::numeric_limits<std::int64_t>::min();

struct decimal_case {
    const char* text;
    std::int64_t value;
};

TEST(ReadDecimal, ReadsSignedDecimalAndSaturates)
{
    const decimal_case cases[] = {
        {"42", 42},
        {"+5", 5},
        {"-7", -7},
        {" \t\v\f\r\n12", 12},
        {"12abc", 12},
        {"0x10", 0},
        {"010", 10},
        {"", 0},
        {"-", 0},
        {"+-3", 0},
        {"abc", 0},
        {"9223372036854775807", INT64_TOP},
        {"9223372036854775808", INT64_TOP},
        {"123456789012345678901234567890", INT64_TOP},
        {"-9223372036854775808", INT64_BOTTOM},
        {"-9223372036854775809", INT64_BOTTOM},
        {"-99999999999999999999999", INT64_BOTTOM},
        {"\xA0" "5", 0}, // a byte above 127 is no white space
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_decimal(c.text), c.value) << '"' << c.text << '"';
}

struct split_case {
    const char* line;
    std::size_t max_tokens;
    std::vector<std::string> tokens;
};

TEST(SplitStatement, SplitsAtSpaceTabCommaAndLineEndsUpToTheComment)
{
    const split_case cases[] = {
        {"ADD %r1, %r2", 3, {"ADD", "%r1", "%r2"}},
        {"  ADD\t%r1,,%r2  \r\n", 3, {"ADD", "%r1", "%r2"}},
        {"ADD %r1 %r2 %r3 %r4", 3, {"ADD", "%r1", "%r2"}},
        {"ADD %r1 %r2", 1, {"ADD"}},
        {",,,", 3, {}},
        {"", 3, {}},
        {"a\vb c\fd", 3, {"a\vb", "c\fd"}},
        {"x:y;z w", 3, {"x:y"}},
        {"NOP ; ADD", 3, {"NOP"}},
        {";", 3, {}},
        {"NOP,;", 3, {"NOP"}},
    };
    for (const auto& c : cases) {
        std::string text = c.line;
        source_token tokens[8];
        const std::size_t count = split_statement(text.data(), tokens, c.max_tokens);
        std::vector<std::string> texts;
        for (std::size_t i = 0; i < count; ++i) {
            texts.emplace_back(tokens[i].text);
            EXPECT_EQ(tokens[i].length, texts.back().size()) << '"' << c.line << '"';
        }
        EXPECT_EQ(texts, c.tokens) << '"' << c.line << '"';
    }
}

struct operand_case {
    const char* token;
    unsigned value;
};

void add_label(asm_state& state, const char* name, std::int32_t address)
{
    asm_label& label = state.labels[state.label_count++];
    std::snprintf(label.name, sizeof label.name, "%s", name);
    label.address = address;
}

// A name of 63 characters, the longest a label keeps.
const char* const LONGEST_LABEL = "a23456789b123456789c123456789d123456789e123456789f123456789g123";

asm_state& state_with_labels()
{
    static asm_state state;
    asm_init(state);
    const std::pair<const char*, std::int32_t> labels[] = {{"loop", 3},
                                                           {"far", 300},
                                                           {"Loop", 9},
                                                           {"loop", 7},
                                                           {"@a", 5},
                                                           {"loop_long_name_1", 11},
                                                           {"loop_long_name_2", 12},
                                                           {LONGEST_LABEL, 13}};
    for (const auto& [name, address] : labels)
        add_label(state, name, address);
    state.source_path = "unit.hasm";
    state.line_no = 4;
    return state;
}

TEST(ParseOperand, ReadsRegistersLabelsAndNumbersCutToEightBits)
{
    const operand_case cases[] = {
        {"%r3", 3},  {"%R7", 7},    {"%h3", 3},   {"%H200", 200}, {"%r256", 0}, {"%r-1", 255}, {"%", 0},
        {"%r", 0},   {"%x5", 0},    {"300", 44},  {"-1", 255},    {"17", 17},   {"abc", 0},    {"@loop", 3},
        {"@far", 44}, {"@Loop", 9}, {"@@a", 5},
        // Short numbers and those that are not: more digits, a sign alone or
        // twice, digits then other characters, white space before the digits.
        {"+5", 5},   {"-0", 0},     {"007", 7},   {"-256", 0},    {"%R-255", 1}, {"1234", 210}, {"12x", 12},
        {"-", 0},    {"+-1", 0},    {"%r\v5", 5}, {"\t9", 9},     {"99999999999999999999", 255},
        // Names that differ past their first eight bytes, a part of one, the longest.
        {"@loop_long_name_2", 12}, {"@loop_long_name_1", 11}, {"@loop_long_name_", 99}, {"@loop_long_name_12", 99},
        {"@a23456789b123456789c123456789d123456789e123456789f123456789g123", 13},
        {"@a23456789b123456789c123456789d123456789e123456789f123456789g12", 99},
    };
    asm_state& state = state_with_labels();
    for (const auto& c : cases) {
        std::uint8_t dest = 99;
        parse_operand(state, c.token, dest);
        EXPECT_EQ(dest, c.value) << c.token;
    }
    EXPECT_EQ(state.error_count, 0u);
}

TEST(ParseOperand, UndefinedLabelIsReportedOnlyInTheEmittingPass)
{
    asm_state& state = state_with_labels();
    std::uint8_t dest = 99;
    testing::internal::CaptureStderr();
    parse_operand(state, "@nowhere", dest);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(state.error_count, 0u);

    state.pass = 1;
    testing::internal::CaptureStderr();
    parse_operand(state, "@nowhere", dest);
    parse_operand(state, "@", dest);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "unit.hasm:4: undefined label 'nowhere'\nunit.hasm:4: undefined label ''\n");
    EXPECT_EQ(state.error_count, 2u);
    EXPECT_EQ(dest, 99) << "an undefined label leaves the destination as it was";
}

TEST(ParseOperand, LineNumbersPastThirtyTwoBitsArePrintedWhole)
{
    asm_state& state = state_with_labels();
    state.pass = 1;
    state.line_no = (std::uint64_t{1} << 32) + 5;
    std::uint8_t dest = 0;
    testing::internal::CaptureStderr();
    parse_operand(state, "@nowhere", dest);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "unit.hasm:4294967301: undefined label 'nowhere'\n");
}

std::uint8_t operand_value(asm_state& state, const char* token)
{
    std::uint8_t dest = 99;
    parse_operand(state, token, dest);
    return dest;
}

TEST(ParseOperand, EntriesRecordedAfterALookupAreFoundAndTheFirstStillWins)
{
    asm_state& state = state_with_labels();
    EXPECT_EQ(operand_value(state, "@late"), 99);
    add_label(state, "late", 11);
    add_label(state, "loop", 12);
    add_label(state, "late", 13);
    EXPECT_EQ(operand_value(state, "@late"), 11);
    EXPECT_EQ(operand_value(state, "@loop"), 3);
}

TEST(ParseOperand, EveryOneOfAFullTableResolvesToItsOwnEntry)
{
    static asm_state state;
    asm_init(state);
    char name[ASM_LABEL_NAME_MAX + 1];
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(ASM_MAX_LABELS); ++i) {
        // Names that share all but their last characters, and one of the full 63.
        std::snprintf(name, sizeof name, i == 0 ? "%063d" : "label_%d", i);
        add_label(state, name, i);
    }
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(ASM_MAX_LABELS); ++i) {
        char token[ASM_LABEL_NAME_MAX + 2];
        std::snprintf(token, sizeof token, i == 0 ? "@%063d" : "@label_%d", i);
        EXPECT_EQ(operand_value(state, token), i) << token;
    }
}
// Assembles source through the engine and returns its words, or nothing
// when the assembly fails.
struct assembly {
    int result;
    std::vector<std::uint32_t> words;
    std::string errors;
};

assembly assemble_in(asm_state& state, const std::string& source, void (*start)(asm_state&) = asm_init)
{
    scratch_dir dir;
    const std::string path = (dir.path / "unit.hasm").string();
    write_file(path, source);
    start(state);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int result = asm_assemble(state, path.c_str());
    testing::internal::GetCapturedStdout();
    std::string errors = testing::internal::GetCapturedStderr();
    return {result, std::vector<std::uint32_t>(state.code, state.code + (result == 0 ? state.code_count : 0)), errors};
}

assembly assemble(const std::string& source)
{
    static asm_state state;
    return assemble_in(state, source);
}

struct source_case {
    const char* what;
    std::string source;
    std::vector<std::uint32_t> words;
};

TEST(Assemble, EncodesEveryStatementForm)
{
    const source_case cases[] = {
        {"worked example",
         "; demo program\nstart:  set %r3, 42\nloop:   ADD %r5, %r7\n        add.kernel %r5 %r7\n        JMP @loop\n        NOP\n",
         {0x30410303, 0x5442032A, 0x0000002A, 0x20010507, 0x20090507, 0x40020300, 0x54020000}},
        {"empty source", "", {}},
        {"only white space, comments and commas", "   \n\t\n; note\n,,,\n  ; x\n", {}},
        // operands
        {"two operands", "ADD %r1, %r2\n", {0x20010102}},
        {"extra operands are ignored", "ADD %r1 %r2 %r3 %r4 %r5 %r6 %r7 %r8 %r9\n", {0x20010102}},
        {"one operand", "ADD %r1\n", {0x20010100}},
        {"no operand", "ADD\n", {0x20010000}},
        {"numbers cut to 8 bits", "ADD 300, -1\n", {0x20012CFF}},
        {"other % forms read as numbers", "ADD %x5, %\n", {0x20010000}},
        // mnemonics and modes
        {"mnemonics in any case", "nop\nNoP\nhvm_new.system 7 9\n", {0x54020000, 0x54020000, 0x80140709}},
        {"kernel and system suffixes", "NOP.kernel\nnop.SYSTEM\n", {0x540A0000, 0x54120000}},
        {"other suffixes give user mode", "NOP.user\nNOP.reserved\nNOP.\nNOP.kernel.x\n",
         {0x54020000, 0x54020000, 0x54020000, 0x54020000}},
        {"a byte above ASCII is no letter of a suffix", "NOP.\xCB" "ERNEL\nNOP.SYSTE\xCD\n", {0x54020000, 0x54020000}},
        {"assembler-only rows", "FILE_OPEN 1, 2\nFILE_CLOSE\n", {0xC8050102, 0xC8650000}},
        {"numbers of other forms read as far as their digits", "ADD +7, 0007\nADD 5x, -0\nADD %r5x, %R-1\n",
         {0x20010707, 0x20010500, 0x200105FF}},
        {"an operand ended by a comment, a comma or a tab", "ADD\t1;2\nADD 3,;4\nJMP @a;x\na: NOP\n",
         {0x20010100, 0x20010300, 0x40020300, 0x54020000}},
        {"a mnemonic token of 63 characters and one longer", "NOP." + std::string(59, 'x') + "\nNOP.kernel" + std::string(54, 'x') + "\n",
         {0x54020000, 0x54020000}},
        // labels
        {"a label reference is its whole token, not a longer or shorter name", "ab: NOP\na: NOP\nJMP @a,@ab\nJMP @ab @a\n",
         {0x54020000, 0x54020000, 0x40020100, 0x40020001}},
        {"label alone names the next word", "NOP\nloop:\nJMP @loop\n", {0x54020000, 0x40020100}},
        {"label without a blank", "start:NOP\nJMP @start\n", {0x54020000, 0x40020000}},
        {"label named like a mnemonic", "NOP\nNOP:\nJMP @NOP\n", {0x54020000, 0x40020100}},
        {"forward reference", "JMP @end\nNOP\nend: HALT\n", {0x40020200, 0x54020000, 0x50020000}},
        {"forward references in both operands and in a set register", "JMP @b, @a\n.set @a, 7\nNOP\na: NOP\nb: HALT\n",
         {0x40020605, 0x30410505, 0x54420507, 0x00000007, 0x54020000, 0x54020000, 0x50020000}},
        {"a forward reference after a definition on its line", "x: JMP @y\ny: NOP\n", {0x40020100, 0x54020000}},
        {"forward references after a statement of another form", "ADD %r1000, @end\nJMP @end\nend: NOP\n",
         {0x2001E802, 0x40020200, 0x54020000}},
        {"first definition wins", "a: NOP\na: NOP\nJMP @a\n", {0x54020000, 0x54020000, 0x40020000}},
        {"label named @a", "@a: NOP\nJMP @@a\n", {0x54020000, 0x40020000}},
        {"a label name may hold a comma", "x,y: NOP\n", {0x54020000}},
        // set statements
        {"set", "set %r3, 42\n", {0x30410303, 0x5442032A, 0x0000002A}},
        {"set spellings", ".set %r3, 42\nSET %r3, 42\nset.kernel %r3, 42\n",
         {0x30410303, 0x5442032A, 0x0000002A, 0x30410303, 0x5442032A, 0x0000002A, 0x30410303, 0x5442032A,
          0x0000002A}},
        {"set 1000", "set %r3, 1000\n", {0x30410303, 0x544203E8, 0x000003E8}},
        {"set negative", "set %r2, -1\n", {0x30410202, 0x544202FF, 0xFFFFFFFF}},
        {"set wide values", "set %r2, 3000000000\nset %r2, 300\n",
         {0x30410202, 0x54420200, 0xB2D05E00, 0x30410202, 0x5442022C, 0x0000012C}},
        {"set values beyond 64 bits saturate", "set %r1, 99999999999999999999\nset %r1, -99999999999999999999\n",
         {0x30410101, 0x544201FF, 0xFFFFFFFF, 0x30410101, 0x54420100, 0x00000000}},
        {"set value has no hexadecimal or label form", "lbl: set %r2, 0x10\nset %r1, @lbl\n",
         {0x30410202, 0x54420200, 0x00000000, 0x30410101, 0x54420100, 0x00000000}},
        {"set values end at their token, and white space alone is no value", "set %r2, 1000x\nset %r2,-5;c\nset %r1, \v 5\n",
         {0x30410202, 0x544202E8, 0x000003E8, 0x30410202, 0x544202FB, 0xFFFFFFFB, 0x30410101, 0x54420100, 0x00000000}},
        {"set register of four digits", "set %r1000, 5\n", {0x3041E8E8, 0x5442E805, 0x00000005}},
        {"set register from a label", "NOP\nNOP\nlbl: set @lbl, 5\n",
         {0x54020000, 0x54020000, 0x30410202, 0x54420205, 0x00000005}},
        {"set counts three words for the labels after it", "set %r1, 1\nhere: JMP @here\n",
         {0x30410101, 0x54420101, 0x00000001, 0x40020300}},
        // line ends and chunks
        {"CR LF line ends", "start: set %r3, 42\r\nADD %r5, %r7\r\nJMP @start\r\n",
         {0x30410303, 0x5442032A, 0x0000002A, 0x20010507, 0x40020000}},
        {"no line feed at the end", "NOP", {0x54020000}},
        {"vertical tab before a statement is white space", "\vNOP\n", {0x54020000}},
        {"a chunk of 511 characters ends a line", "NOP" + std::string(508, ' ') + "ADD 1 2\n", {0x54020000, 0x20010102}},
        {"a line of 510 characters and its line feed is one chunk", "NOP" + std::string(507, ' ') + "\nADD 1 2\n",
         {0x54020000, 0x20010102}},
        {"a label name is cut to 63 characters", std::string(70, 'L') + ": NOP\nJMP @" + std::string(63, 'L') + "\n",
         {0x54020000, 0x40020000}},
        {"a label at index 300 gives 44", repeat("NOP\n", 300) + "far: JMP @far\n", [] {
             std::vector<std::uint32_t> words(300, 0x54020000);
             words.push_back(0x40022C00);
             return words;
         }()},
    };
    for (const auto& c : cases) {
        const assembly result = assemble(c.source);
        EXPECT_EQ(result.result, 0) << c.what << "\n" << result.errors;
        EXPECT_EQ(result.words, c.words) << c.what;
    }
}

TEST(Assemble, LabelTableHoldsTwoHundredFiftySixEntries)
{
    std::string source;
    for (int i = 1; i <= 257; ++i) {
        source += 'l';
        source += std::to_string(i);
        source += ": NOP\n";
    }
    const assembly with_256th = assemble(source + "JMP @l256\n");
    ASSERT_EQ(with_256th.result, 0) << with_256th.errors;
    EXPECT_EQ(with_256th.words.back(), 0x40020000u | (255u << 8));

    const assembly with_257th = assemble(source + "JMP @l257\n");
    EXPECT_EQ(with_257th.result, -1);
    EXPECT_NE(with_257th.errors.find(":258: undefined label 'l257'\n"), std::string::npos) << with_257th.errors;
}

// A statement that refers to a label defined after it is stored as the
// sizing pass meets it, its byte waiting for the label, while there is room
// for the waiting bytes; past it, the statements are assembled as the
// emitting pass reads them, to the same words.
TEST(Assemble, ForwardReferencesPastTheRoomOfWaitingBytesGiveTheSameWords)
{
    const std::string source = repeat("JMP @end, @end\n", 9000) + "end: NOP\n"; // 18,000 bytes wait
    std::vector<std::uint32_t> expected(9000, 0x40022828);                      // 9000 is 0x2328
    expected.push_back(0x54020000);
    const assembly result = assemble(source);
    ASSERT_EQ(result.result, 0) << result.errors;
    EXPECT_EQ(result.words, expected);
}

// asm_start leaves the code words, the label entries and the ext slots as
// they are: an assembly must read none of them before it writes them, in a
// record filled with other bytes (as fresh heap memory is) or holding a
// larger program with other labels.
TEST(Assemble, ARecordThatHeldOtherBytesAssemblesAsAFreshOne)
{
    static asm_state state;
    std::memset(&state, 0xA5, sizeof state);
    std::string larger;
    for (int i = 0; i < 300; ++i)
        larger.append("l").append(std::to_string(i)).append(": set %r1, 5\n");
    const std::string forward = "JMP @later\nNOP\nlater: NOP\nJMP @later\n";
    const std::vector<std::uint32_t> words = {0x40020200, 0x54020000, 0x54020000, 0x40020200};
    for (const std::string& before : {std::string(), larger}) {
        if (!before.empty()) {
            ASSERT_EQ(assemble_in(state, before, asm_start).result, 0);
        }
        const assembly again = assemble_in(state, forward, asm_start);
        ASSERT_EQ(again.result, 0) << again.errors;
        EXPECT_EQ(again.words, words);
        // A name the record held before is no label of this program.
        const assembly stale = assemble_in(state, "MUL @l7\nl8: MUL @l8\n", asm_start);
        EXPECT_EQ(stale.result, -1);
        EXPECT_NE(stale.errors.find(":1: undefined label 'l7'\n1 error(s) in "), std::string::npos) << stale.errors;
    }
}

// asm_init, unlike asm_start, sets every byte of the record to zero.
TEST(Assemble, InitSetsTheWholeRecordToZeros)
{
    static asm_state state;
    std::memset(&state, 0xA5, sizeof state);
    asm_init(state);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&state);
    EXPECT_EQ(std::count(bytes, bytes + sizeof state, 0), static_cast<std::ptrdiff_t>(sizeof state));
}

TEST(Assemble, CodeSpaceHoldsExactlySixtyFiveThousandFiveHundredThirtySixWords)
{
    const std::string full = repeat("NOP\n", ASM_CODE_WORDS);
    const assembly exactly_full = assemble(full);
    ASSERT_EQ(exactly_full.result, 0);
    EXPECT_EQ(exactly_full.words.size(), ASM_CODE_WORDS);

    EXPECT_EQ(assemble(full + "NOP\n").result, -1);
    // A set statement that would cross the end is refused as well.
    const std::string nearly_full = full.substr(0, (ASM_CODE_WORDS - 1) * 4);
    EXPECT_EQ(assemble(nearly_full + "set %r1, 1\n").result, -1);
}

// What a statement's layout is as a listener hears it: where each token
// stands, the row and mode the mnemonic names, which operands are read.
std::string layout_of(const asm_statement& statement)
{
    const auto span = [](asm_span s) { return std::to_string(s.offset) + "-" + std::to_string(s.end_offset); };
    std::string text = std::to_string(statement.line) + (statement.is_set ? " set " : " ") +
                       (statement.row != nullptr ? statement.row->name : "-") + " " + span(statement.token) + " " +
                       span(statement.mnemonic) + (statement.has_suffix ? " suffix " : " ") + span(statement.suffix) +
                       " mode " + std::to_string(statement.mode) + " " + span(statement.statement) + " at " +
                       std::to_string(statement.word_index);
    for (std::size_t i = 0; i < statement.operand_count; ++i) {
        const asm_operand& operand = statement.operands[i];
        text.append(" [").append(span(operand.span)).append(" ").append(operand.text, operand.length);
        text.append(" ").append(std::to_string(static_cast<int>(operand.form))).append(operand.read ? " read]" : "]");
    }
    return text;
}

struct described {
    std::vector<std::string> layouts;
    std::uint32_t words = 0;
};

described describe(const std::string& source, bool layout_only)
{
    static asm_state state;
    static char block[ASM_READ_BLOCK_SIZE];
    described heard;
    const auto on_statement = [](void* context, const asm_statement& statement) {
        auto& into = *static_cast<described*>(context);
        into.layouts.push_back(layout_of(statement));
        into.words += statement.word_count;
    };
    const auto on_chunk = [](void*, const asm_chunk&) {};
    const auto on_definition = [](void*, const asm_definition&) {};
    const asm_listener listener{&heard, nullptr, on_chunk, on_definition, on_statement, layout_only};
    asm_start(state);
    asm_describe_memory(state, source.data(), source.size(), block, listener);
    return heard;
}

TEST(Describe, AListenerOfTheLayoutAloneHearsTheSameLayoutAndNoWords)
{
    const std::string source = "start: set %r3, 42\n.set %r1 -5\nSet.kernel %h2, 7\nADD %r5, %r7 ; c\n"
                               "add.kernel %r5 @start\nnop.SYSTEM\nNOP.bogus 1\nfoo %r1, 2\n.set.kernel\n"
                               ",, JMP @nowhere\nADD %r1 %r2 %r3 %r4 %r5 %r6 %r7 %r8 %r9\nhvm_new.system 7 9\n"
                               "x:y ADD\nADD.kernel.x :a\n";
    const described full = describe(source, false);
    const described layout = describe(source, true);
    ASSERT_EQ(full.layouts.size(), 14U);
    EXPECT_EQ(layout.layouts, full.layouts);
    EXPECT_NE(full.words, 0U);
    EXPECT_EQ(layout.words, 0U);
}

TEST(WriteHobj, WritesHeaderAndWordsLittleEndian)
{
    static asm_state state;
    asm_init(state);
    state.code[0] = 0x30410303;
    state.code[1] = 0x544203E8;
    state.code[2] = 0x000003E8;
    state.code_count = 3;
    scratch_dir dir;
    const std::string path = (dir.path / "out.hobj").string();
    testing::internal::CaptureStdout();
    EXPECT_EQ(asm_write_hobj(state, path.c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Wrote " + path + " (32 bytes)\n");
    const std::string header("HOXENOBJ\x01\0\0\0\x03\0\0\0\0\0\0\0", 20);
    const std::string words("\x03\x03\x41\x30\xE8\x03\x42\x54\xE8\x03\0\0", 12);
    EXPECT_EQ(read_file(path), header + words);
}

} // namespace
