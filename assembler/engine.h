// What the parts of the assembler engine share: the passes, the working
// storage of one assembly call, and the functions each part offers the
// others. Reading lines is line_reader.cpp; splitting a statement, statement.cpp;
// reading operands and finding labels, operands.cpp; encoding statements,
// encoding.cpp; the short way through the common statement, which both
// passes take, common_statement.cpp; the object file, object_file.cpp; errors,
// diagnostics.cpp; the two passes over the lines, assembler.cpp.
#pragma once

#include "assembler.h"

#include "line_reader.h"
#include "mnemonics.h"
#include "source_line.h"
#include "source_text.h"

#include <sys/stat.h>

namespace asm_engine {

inline constexpr std::int32_t SIZING_PASS = 0;
inline constexpr std::int32_t EMITTING_PASS = 1;

// A set statement loads its register with three words: it clears the
// register with XOR, then an LDI form (marker word and value word).
inline constexpr std::uint32_t SET_STATEMENT_WORDS = 3;
inline constexpr const mnemonic_def* XOR_ROW = find_mnemonic("XOR", 3);
static_assert(pack_word(XOR_ROW->family, XOR_ROW->variant, MODE_USER, XOR_ROW->category, 0, 0) == 0x30410000);

// The working storage of one asm_assemble call.
struct assembly_call {
    bool overflow_reported;
    bool describing; // the listener hears of every chunk, definition and statement
    bool layout_only; // describing, for a listener that reads the layout alone (see asm_listener)
    std::uint64_t definitions; // label definitions met in this pass
    std::uint32_t sizing_count; // the sizing pass's count, kept up in the emitting pass to find each statement
    std::uint32_t sized_words;  // the sizing pass's count at its end
    std::size_t last_statement_offset; // where the sizing pass found the statement before
    std::uint64_t last_statement_line;
    std::uint32_t last_position_slot; // the slot of that statement's position, ASM_CODE_WORDS before the first
    // The emitting pass may go by the sizing pass's positions only when it
    // reads the same bytes: a source in memory, or a regular file that did
    // not change between the passes.
    bool same_source;
    struct stat sized_file;
    // While encoding_at_once, the sizing pass stores each statement's words
    // as it meets it. At the first statement it cannot, it stops, and from
    // there records positions for the emitting pass as it does without:
    // that statement is first_left, the emitting pass's first (see
    // start_emitting). Only a call whose emitting pass describes no
    // statement (may_resume) encodes at once.
    bool may_resume;
    bool encoding_at_once;
    asm_place first_left;
    bool reads_every_line; // the emitting pass reads every line after first_left
    // Going by positions, whether the statement's line is plain and whole,
    // as the sizing pass found it (see assemble_line).
    bool plain_known;
    bool plain;
    const source_token* tokens; // the statement being assembled
    std::size_t token_count;
    // With a listener to describe it to, the statement as read; its words
    // are then made of that reading.
    asm_statement statement;
    source_reader source;
};

// The mnemonic token as a statement sees it: only its first 63 characters
// count; the mnemonic is the part before the first dot among them, the mode
// suffix the part after it.
struct mnemonic_token {
    source_token token;
    std::size_t kept;   // characters that count, at most 63
    std::size_t length; // characters of the mnemonic
};

// The token lies in the read block, so it is read a group at a time.
inline mnemonic_token read_mnemonic(const source_token& token)
{
    const std::size_t kept = token.length < ASM_MNEMONIC_MAX ? token.length : ASM_MNEMONIC_MAX;
    for (std::size_t at = 0; at < kept; at += GROUP_BYTES) {
        const byte_group dots = zero_bytes(load_group(token.text + at) ^ every_byte('.'));
        if (dots != 0) {
            const std::size_t dot = at + first_flagged(dots);
            return {token, kept, dot < kept ? dot : kept};
        }
    }
    return {token, kept, kept};
}

// The row of the table the mnemonic names, or null.
inline const mnemonic_def* row_of(const mnemonic_token& mnemonic)
{
    if (mnemonic.length == 0 || mnemonic.length > MNEMONIC_NAME_MAX)
        return nullptr;
    name_groups groups{};
    for (std::size_t i = 0; i < NAME_GROUPS && i * GROUP_BYTES < mnemonic.length; ++i)
        groups[i] = fold_group(first_bytes(load_group(mnemonic.token.text + i * GROUP_BYTES), mnemonic.length - i * GROUP_BYTES));
    return find_mnemonic_groups(groups, mnemonic.length);
}

// Only a suffix of this many characters names a mode other than the user's.
inline constexpr std::size_t MODE_SUFFIX_LENGTH = 6;

// The mode a suffix of MODE_SUFFIX_LENGTH characters at text names. fold
// makes its letters upper case: fold_group, or fold_letters_group where
// every byte is known to be 'A' or above (neither makes a letter of a byte
// that is none, and the names of modes are letters).
inline std::uint8_t mode_of_suffix(const char* text, byte_group (*fold)(byte_group) = fold_group)
{
    constexpr byte_group KERNEL = group_of("KERNEL", MODE_SUFFIX_LENGTH);
    constexpr byte_group SYSTEM = group_of("SYSTEM", MODE_SUFFIX_LENGTH);
    const byte_group suffix = fold(first_bytes(load_group(text), MODE_SUFFIX_LENGTH));
    return suffix == KERNEL ? MODE_KERNEL : suffix == SYSTEM ? MODE_SYSTEM : MODE_USER;
}

inline std::uint8_t mode_of(const mnemonic_token& mnemonic)
{
    if (mnemonic.kept - mnemonic.length != MODE_SUFFIX_LENGTH + 1)
        return MODE_USER;
    return mode_of_suffix(mnemonic.token.text + mnemonic.length + 1);
}

// Whether the first token at text, which ends at a delimiter or an end, is
// "set" in any case, with any mode suffix, or the whole token ".set": the
// mnemonic before the first dot is SET, or the token is a dot and SET. text
// lies in the read block.
inline bool is_set_statement(const char* text)
{
    if ((text[0] | 0x20) != 's' && text[0] != '.')
        return false;
    const byte_group head = fold_group(load_group(text));
    if (first_bytes(head, 3) == group_of("SET", 3))
        return text[3] == '.' || has_class(text[3], DELIMITER | END);
    return first_bytes(head, 4) == group_of(".SET", 4) && has_class(text[4], DELIMITER | END);
}

// split_statement for a line in the read block, which a line feed ends as
// its end does: the line may be a chunk, whose line feed is a zero already,
// or a whole line that the emitting pass left as the source has it.
std::size_t split_line(char* text, source_token* tokens, std::size_t max_tokens);

// A label definition opens the line when a colon follows its first character
// with no white space before it. Returns what follows the definition.
char* take_label_definition(asm_state& state, assembly_call& call, char* text);

// "%" and r, R, h or H open a register; "@" a label; anything else is read
// as a decimal number. Only 'R' and 'r' become 'r' with the bit 0x20 set
// (and only 'H' and 'h' become 'h'), so that bit folds the letter.
inline asm_operand_form form_of_operand(const char* token)
{
    const char letter = static_cast<char>(token[1] | 0x20);
    if (token[0] == '%' && (letter == 'r' || letter == 'h'))
        return asm_operand_form::reg;
    return token[0] == '@' ? asm_operand_form::label : asm_operand_form::number;
}

// An optional sign and at least one digit, and nothing else.
inline bool is_decimal_number(const char* text)
{
    if (*text == '+' || *text == '-')
        ++text;
    if (*text < '0' || *text > '9')
        return false;
    while (*text >= '0' && *text <= '9')
        ++text;
    return *text == '\0';
}

// A token's number of the short form, an optional sign and one to three
// digits ended by the token's end (a delimiter or an end): its low 8 bits
// in byte, as read_decimal reads them, and where it ends. Null, with byte
// left as it was, for any other form. Why it pays: nearly every number and
// register is of this form, read here without the white space, the
// saturation and the call of read_decimal.
inline const char* read_short_decimal(const char* text, std::uint8_t& byte)
{
    const bool negative = *text == '-';
    const char* digits = text + (negative || *text == '+' ? 1 : 0);
    constexpr std::size_t MOST_DIGITS = 3;
    unsigned value = 0;
    std::size_t count = 0;
    // A byte below '0' wraps round to a large digit, so one comparison tells a digit.
    for (unsigned digit; count < MOST_DIGITS && (digit = static_cast<unsigned char>(digits[count]) - '0') <= 9; ++count)
        value = value * 10 + digit;
    if (count == 0 || !has_class(digits[count], DELIMITER | END))
        return nullptr;
    byte = static_cast<std::uint8_t>(negative ? 0u - value : value);
    return digits + count;
}

// The first entry, in the order of recording, whose name is the given one.
const asm_label* find_label(asm_state& state, const char* name);
// The same for a name of length bytes in the read block, which is read eight
// bytes at a time (the block holds GROUP_BYTES past the bytes read); what
// follows the name there does not matter.
const asm_label* find_label_in_block(asm_state& state, const char* name, std::size_t length);
// parse_operand for a token in the read block.
void parse_operand_in_block(asm_state& state, const source_token& token, std::uint8_t& dest);

// ---- Byte offsets of the current line's text in the source, and errors.
inline std::size_t source_offset(const asm_state& state, const char* position)
{
    return state.line_offset + static_cast<std::size_t>(position - state.line_text);
}

inline asm_span span_of(const asm_state& state, const char* text, std::size_t length)
{
    const std::size_t offset = source_offset(state, text);
    return {offset, offset + length};
}

// From the first token to the end of the last.
inline asm_span statement_span(const asm_state& state, const source_token* tokens, std::size_t token_count)
{
    const source_token& last = tokens[token_count - 1];
    return {source_offset(state, tokens[0].text), source_offset(state, last.text) + last.length};
}

// Each error is counted and printed on standard error as the program's
// messages, or told to the listener.
void report(asm_state& state, asm_error_code code, asm_span span, const char* what);
// "WHAT 'NAME'": a name is never longer than a chunk.
void report_name(asm_state& state, asm_error_code code, asm_span span, const char* what, const char* name,
                 std::size_t length);
void report_undefined_label(asm_state& state, const char* token);

// The words of a set statement that loads value into reg: XOR clears the
// register, then the marker word and the value word.
inline std::array<std::uint32_t, SET_STATEMENT_WORDS> set_statement_words(std::uint8_t reg, std::uint32_t value)
{
    return {pack_word(XOR_ROW->family, XOR_ROW->variant, MODE_USER, XOR_ROW->category, reg, reg),
            ldi_marker_word(reg, static_cast<std::uint8_t>(value)), value};
}

// The emitting pass's statement at text, on a plain line, when it is of the
// common form: stores its words and returns how many. 0, with nothing
// changed, for any other, which assemble_statement then assembles.
std::uint32_t assemble_common_statement(asm_state& state, const char* text);
// The same in the sizing pass, where an operand's label may be defined
// later: its byte is left 0 in the word and waits for the label (a fixup),
// as long as there is room for the fixups and the label's name.
std::uint32_t store_common_statement(asm_state& state, const char* text);

// The entry in forward_labels of the name of length bytes (at most 63) at
// name, made with use as its first use if there is none; -1 when the table is full.
std::int32_t forward_label(asm_state& state, const char* name, std::size_t length, const asm_place& use);
// Once the sizing pass is over: each forward label's address, and the bytes
// that wait for it stored in their words.
void settle_forward_labels(asm_state& state);

// Stores the words of the statement in call.tokens in the emitting pass:
// returns the row it assembled by, as assemble_mnemonic gives it.
const mnemonic_def* assemble_statement(asm_state& state, assembly_call& call, bool is_set);

} // namespace asm_engine
