// The short way through the statement nearly every line holds: a known
// mnemonic with an optional mode suffix and at most two operands read, each
// a register, a short number or a defined label, or a set statement of such
// a register and a decimal value. It reads the line as it stands, in one
// walk, and writes nothing into it. Anything else (an unknown mnemonic, an
// undefined label, a number of another form, a set statement without its
// value, a full code space) it leaves untouched for the general path, which
// splits the statement and reports what is wrong. The sizing pass takes the
// same way to store a statement's words at once, and there a label not yet
// defined is no reason to leave: its byte waits for the label (a fixup).
#include "engine.h"

namespace asm_engine {

namespace {

// The first byte at text below 'A' that ends the scan, looking at most
// limit bytes on; limit when there is none so soon. Mode suffixes are
// letters, all at 'A' or above, and every character that ends a token lies
// below it, so one group test finds the end of eight characters at once. The scan never reads a
// group past the line's end (a line feed or a zero, both below 'A').
std::size_t letters_before(const char* text, std::size_t limit)
{
    for (std::size_t at = 0; at < limit; at += GROUP_BYTES) {
        const byte_group below = bytes_below(load_group(text + at), 'A');
        if (below != 0) {
            const std::size_t stop = at + first_flagged(below);
            return stop < limit ? stop : limit;
        }
    }
    return limit;
}

constexpr bool ends_token(char c) { return has_class(c, DELIMITER | END); }

// The row the mnemonic at text names, when it is letters and underscores up
// to a byte outside 'A' to '~', found as row_of finds it, each group folded
// as it is scanned; its length in length. Null when no row has that name or
// it is longer than any. Only the groups up to the mnemonic's end are read.
// Every byte it folds lies from 'A' to '~', where fold_letters_group finds
// the rows fold_group finds: names are letters and underscores.
const mnemonic_def* row_of_scanned_name(const char* text, std::size_t& length)
{
    name_groups groups{};
    for (std::size_t i = 0; i < NAME_GROUPS; ++i) {
        const byte_group group = load_group(text + i * GROUP_BYTES);
        const byte_group below = bytes_below(group, 'A') | bytes_from(group, 0x7F);
        if (below == 0) {
            groups[i] = fold_letters_group(group);
            continue;
        }
        const std::size_t in_group = first_flagged(below);
        groups[i] = fold_letters_group(first_bytes(group, in_group));
        length = i * GROUP_BYTES + in_group;
        return find_mnemonic_groups(groups, length);
    }
    return nullptr;
}

// The labels a statement stored at once refers to before they are defined,
// each with where its byte goes: the word after the statement's first
// (word) and the place in it (shift). A mnemonic statement has one for each
// operand; a set statement's register goes into three places.
struct forward_uses {
    struct use {
        const char* name;
        std::size_t length;
        std::uint8_t word;
        std::uint8_t shift;
    };
    std::array<use, 3> uses;
    std::size_t count;
};

// The operand at text, a register, a number of the short form or a label
// that is defined: its byte, and where it ends. Null for any other. With
// forward, a label not defined yet is read too: its byte is 0, and it is
// noted with shift, where its byte goes.
[[gnu::always_inline]] inline const char* read_common_operand(asm_state& state, const char* text, std::uint8_t& byte,
                                                              forward_uses* forward = nullptr, std::uint8_t shift = 0)
{
    switch (form_of_operand(text)) {
    case asm_operand_form::reg:
        return read_short_decimal(text + 2, byte);
    case asm_operand_form::number:
        return read_short_decimal(text, byte);
    case asm_operand_form::label:
        break;
    }
    const char* end = text + 1;
    while (!ends_token(*end))
        ++end;
    const auto length = static_cast<std::size_t>(end - text - 1);
    if (const asm_label* label = find_label_in_block(state, text + 1, length)) {
        byte = static_cast<std::uint8_t>(label->address);
        return end;
    }
    if (forward == nullptr || length > ASM_LABEL_NAME_MAX)
        return nullptr;
    forward->uses[forward->count++] = {text + 1, length, 0, shift};
    byte = 0;
    return end;
}

// Notes the statement's forward labels and the bytes that wait for them.
// False, with no byte noted, when there is no room for them.
bool wait_for_labels(asm_state& state, const forward_uses& forward)
{
    if (state.fixup_count + forward.count > ASM_MAX_FIXUPS)
        return false;
    const asm_place use{state.line_offset, state.line_no, state.code_count};
    std::array<std::uint16_t, std::tuple_size_v<decltype(forward.uses)>> labels{};
    for (std::size_t i = 0; i < forward.count; ++i) {
        const std::int32_t label = forward_label(state, forward.uses[i].name, forward.uses[i].length, use);
        if (label < 0)
            return false;
        labels[i] = static_cast<std::uint16_t>(label);
    }
    for (std::size_t i = 0; i < forward.count; ++i)
        state.fixups[state.fixup_count++] = {state.code_count + forward.uses[i].word, labels[i], forward.uses[i].shift};
    return true;
}

// Where the token after the one ended by the character at end starts, as
// split_line finds it (past delimiters); null when the statement ends first,
// at an end or a line feed.
const char* start_of_next_token(const char* end)
{
    if (has_class(*end, END | LINE_FEED))
        return nullptr;
    do
        ++end;
    while ((CHAR_CLASS[static_cast<unsigned char>(*end)] & (DELIMITER | END | LINE_FEED)) == DELIMITER);
    return has_class(*end, END | LINE_FEED) ? nullptr : end;
}

// A set statement whose register is read by read_common_operand and whose
// value is a sign or a digit and what read_decimal reads from there (the
// token's end stops it): its three words, when they fit the code space.
// With at_once, a register named by a label not defined yet waits for it
// in each of its three places: both operands of the XOR word and the
// marker word's first.
template <bool at_once>
std::uint32_t assemble_common_set(asm_state& state, const char* text)
{
    if (state.code_count > ASM_CODE_WORDS - SET_STATEMENT_WORDS || !is_set_statement(text))
        return 0;
    const char* at = text;
    while (!ends_token(*at))
        ++at;
    std::uint8_t reg = 0;
    forward_uses forward{};
    at = start_of_next_token(at);
    if (at == nullptr || (at = read_common_operand(state, at, reg, at_once ? &forward : nullptr, OP_A_SHIFT)) == nullptr ||
        (at = start_of_next_token(at)) == nullptr)
        return 0;
    if (*at != '+' && *at != '-' && (*at < '0' || *at > '9'))
        return 0;
    if (at_once && forward.count != 0) {
        const forward_uses::use& use = forward.uses[0];
        forward.uses[forward.count++] = {use.name, use.length, 0, OP_B_SHIFT};
        forward.uses[forward.count++] = {use.name, use.length, 1, OP_A_SHIFT};
        if (!wait_for_labels(state, forward))
            return 0;
    }
    for (const std::uint32_t word : set_statement_words(reg, static_cast<std::uint32_t>(read_decimal(at))))
        state.code[state.code_count++] = word;
    return SET_STATEMENT_WORDS;
}

// The short way, in the emitting pass or, with at_once, in the sizing pass.
template <bool at_once>
[[gnu::always_inline]] inline std::uint32_t assemble_common(asm_state& state, const char* text)
{
    if (state.code_count >= ASM_CODE_WORDS)
        return 0;
    std::size_t length = 0;
    const mnemonic_def* row = row_of_scanned_name(text, length);
    if (row == nullptr)
        return assemble_common_set<at_once>(state, text);
    // A suffix of letters and underscores, the whole token at most 63
    // characters, which all count.
    std::size_t end = length;
    std::uint8_t mode = MODE_USER;
    if (text[length] == '.') {
        const std::size_t suffix = letters_before(text + length + 1, ASM_MNEMONIC_MAX - length);
        end = length + 1 + suffix;
        // The suffix's bytes are all 'A' or above.
        mode = suffix == MODE_SUFFIX_LENGTH ? mode_of_suffix(text + length + 1, fold_letters_group) : MODE_USER;
    }
    if (end > ASM_MNEMONIC_MAX || !ends_token(text[end]))
        return 0;
    // The two operands read one after the other: in a loop of two, the
    // compiler kept the operands in memory.
    std::uint8_t op_a = 0;
    std::uint8_t op_b = 0;
    forward_uses forward{};
    forward_uses* waiting = at_once ? &forward : nullptr;
    const char* at = start_of_next_token(text + end);
    if (at != nullptr) {
        at = read_common_operand(state, at, op_a, waiting, OP_A_SHIFT);
        if (at == nullptr)
            return 0;
        at = start_of_next_token(at);
        if (at != nullptr && read_common_operand(state, at, op_b, waiting, OP_B_SHIFT) == nullptr)
            return 0;
    }
    if (at_once && forward.count != 0 && !wait_for_labels(state, forward))
        return 0;
    state.code[state.code_count++] = row_word(row, mode, op_a, op_b);
    return 1;
}

} // namespace

std::uint32_t assemble_common_statement(asm_state& state, const char* text)
{
    return assemble_common<false>(state, text);
}

// Compiled with everything it calls inside it, as the emitting pass's loop is.
[[gnu::flatten]] std::uint32_t store_common_statement(asm_state& state, const char* text)
{
    return assemble_common<true>(state, text);
}

} // namespace asm_engine
