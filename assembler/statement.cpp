// Splitting a statement: its tokens and a label definition that opens it.
#include "engine.h"

namespace asm_engine {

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

namespace {

// Splits as split_statement does, the statement ended by a character of the
// classes ends (END, or END and LINE_FEED). A delimiter of those classes
// ends the statement, and is not passed over as white space between tokens.
template <std::uint8_t ends>
std::size_t split_until(char* text, source_token* tokens, std::size_t max_tokens)
{
    static_assert((ends & END) != 0 && (ends & ~(END | LINE_FEED)) == 0);
    std::size_t count = 0;
    while (text != nullptr && count < max_tokens) {
        while ((CHAR_CLASS[static_cast<unsigned char>(*text)] & (DELIMITER | ends)) == DELIMITER)
            ++text;
        if (has_class(*text, ends))
            break;
        char* start = text;
        while (!has_class(*text, DELIMITER | END))
            ++text;
        text = close_token(start, text, tokens[count++], ends);
    }
    return count;
}

} // namespace

std::size_t split_line(char* text, source_token* tokens, std::size_t max_tokens)
{
    return split_until<END | LINE_FEED>(text, tokens, max_tokens);
}

} // namespace asm_engine

using namespace asm_engine;

std::size_t split_statement(char* text, source_token* tokens, std::size_t max_tokens)
{
    return split_until<END>(text, tokens, max_tokens);
}
