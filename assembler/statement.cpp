// Splitting a statement: its tokens, a label definition that opens it, and
// what its mnemonic token reads as.
#include "engine.h"

namespace asm_engine {

// The token lies in the read block, so it is read a group at a time.
mnemonic_token read_mnemonic(const source_token& token)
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

const mnemonic_def* row_of(const mnemonic_token& mnemonic)
{
    if (mnemonic.length == 0 || mnemonic.length > MNEMONIC_NAME_MAX)
        return nullptr;
    name_groups groups{};
    for (std::size_t i = 0; i < NAME_GROUPS && i * GROUP_BYTES < mnemonic.length; ++i)
        groups[i] = fold_group(first_bytes(load_group(mnemonic.token.text + i * GROUP_BYTES), mnemonic.length - i * GROUP_BYTES));
    return find_mnemonic_groups(groups, mnemonic.length);
}

std::uint8_t mode_of(const mnemonic_token& mnemonic)
{
    constexpr std::size_t SUFFIX_LENGTH = 6;
    constexpr byte_group KERNEL = group_of("KERNEL", SUFFIX_LENGTH);
    constexpr byte_group SYSTEM = group_of("SYSTEM", SUFFIX_LENGTH);
    if (mnemonic.kept - mnemonic.length != SUFFIX_LENGTH + 1)
        return MODE_USER;
    const byte_group suffix = fold_group(first_bytes(load_group(mnemonic.token.text + mnemonic.length + 1), SUFFIX_LENGTH));
    return suffix == KERNEL ? MODE_KERNEL : suffix == SYSTEM ? MODE_SYSTEM : MODE_USER;
}

bool is_set_statement(const char* text)
{
    if ((text[0] | 0x20) != 's' && text[0] != '.')
        return false;
    const byte_group head = fold_group(load_group(text));
    if (first_bytes(head, 3) == group_of("SET", 3))
        return text[3] == '.' || has_class(text[3], DELIMITER | END);
    return first_bytes(head, 4) == group_of(".SET", 4) && has_class(text[4], DELIMITER | END);
}

char* take_label_definition(asm_state& state, assembly_call& call, char* text)
{
    char* end = text;
    while (!has_class(*end, WHITE | END | COLON))
        ++end;
    if (*end != ':' || end == text)
        return text;
    if (call.describing) {
        const std::int32_t entry = call.definitions < ASM_MAX_LABELS ? static_cast<std::int32_t>(call.definitions) : -1;
        state.listener->definition(state.listener->context,
                                   {state.line_no, span_of(state, text, static_cast<std::size_t>(end - text)), entry,
                                    call.sizing_count});
        ++call.definitions;
    }
    if (state.pass == SIZING_PASS && state.label_count < ASM_MAX_LABELS) {
        asm_label& label = state.labels[state.label_count++];
        const auto length = static_cast<std::size_t>(end - text);
        const std::size_t kept = length < ASM_LABEL_NAME_MAX ? length : ASM_LABEL_NAME_MAX;
        // The name and zeros to the end of its room: the entry holds no
        // byte of an earlier assembly.
        std::memcpy(label.name, text, kept);
        std::memset(label.name + kept, 0, sizeof label.name - kept);
        label.address = static_cast<std::int32_t>(state.code_count);
    }
    return skip_white(end + 1);
}

} // namespace asm_engine

using namespace asm_engine;

std::size_t split_statement(char* text, source_token* tokens, std::size_t max_tokens)
{
    std::size_t count = 0;
    while (text != nullptr && count < max_tokens) {
        while (has_class(*text, DELIMITER))
            ++text;
        if (has_class(*text, END))
            break;
        char* start = text;
        while (!has_class(*text, DELIMITER | END))
            ++text;
        text = close_token(start, text, tokens[count++]);
    }
    return count;
}
