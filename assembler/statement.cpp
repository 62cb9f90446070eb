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
