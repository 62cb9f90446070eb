// Encoding statements: the words of a set statement and of a mnemonic
// statement, stored in the emitting pass (what a mnemonic token reads as is
// in engine.h).
#include "engine.h"

namespace asm_engine {

namespace {

// Stores one word in the emitting pass; the code space ends at 65536 words
// and a program that outgrows it is refused with one message.
void emit_word(asm_state& state, assembly_call& call, std::uint32_t word)
{
    if (state.code_count >= ASM_CODE_WORDS) {
        if (!call.overflow_reported)
            report(state, asm_error_code::program_too_large, statement_span(state, call.tokens, call.token_count),
                   "program exceeds 65536 words");
        call.overflow_reported = true;
        return;
    }
    state.code[state.code_count++] = word;
}

// The low 8 bits of operand index (1 or 2) as the emitting pass stores them:
// read once for the listener when there is one, else read here.
[[gnu::always_inline]] inline std::uint8_t operand_byte(asm_state& state, const assembly_call& call, const source_token* tokens,
                                                      std::size_t index)
{
    if (!call.describing) {
        std::uint8_t byte = 0;
        parse_operand_in_block(state, tokens[index], byte);
        return byte;
    }
    const asm_operand& operand = call.statement.operands[index - 1];
    if (operand.form == asm_operand_form::label && operand.label == nullptr)
        report_undefined_label(state, tokens[index].text);
    return static_cast<std::uint8_t>(operand.value);
}

void assemble_set(asm_state& state, assembly_call& call, const source_token* tokens, std::size_t token_count)
{
    if (token_count < 3) {
        report(state, asm_error_code::set_operands, statement_span(state, tokens, token_count),
               "set needs a register and a value");
        return;
    }
    const std::uint8_t reg = operand_byte(state, call, tokens, 1);
    const std::int64_t read = call.describing ? call.statement.operands[1].value : read_decimal(tokens[2].text);
    const auto value = static_cast<std::uint32_t>(read);
    for (const std::uint32_t word : set_statement_words(reg, value))
        emit_word(state, call, word);
}

// The row the statement assembled by; null for an unknown mnemonic.
const mnemonic_def* assemble_mnemonic(asm_state& state, assembly_call& call, const source_token* tokens,
                                      std::size_t token_count)
{
    const mnemonic_token mnemonic = read_mnemonic(tokens[0]);
    const mnemonic_def* row = row_of(mnemonic);
    if (row == nullptr) {
        // An empty mnemonic (".set.kernel") is shown by its whole token.
        const std::size_t shown = mnemonic.length != 0 ? mnemonic.length : mnemonic.token.length;
        report_name(state, asm_error_code::unknown_mnemonic, span_of(state, mnemonic.token.text, shown),
                    "unknown mnemonic", mnemonic.token.text, mnemonic.length);
        return nullptr;
    }
    const std::uint8_t op_a = token_count >= 2 ? operand_byte(state, call, tokens, 1) : 0;
    const std::uint8_t op_b = token_count >= 3 ? operand_byte(state, call, tokens, 2) : 0;
    emit_word(state, call, row_word(row, mode_of(mnemonic), op_a, op_b));
    return row;
}

} // namespace

const mnemonic_def* assemble_statement(asm_state& state, assembly_call& call, bool is_set)
{
    if (!is_set)
        return assemble_mnemonic(state, call, call.tokens, call.token_count);
    assemble_set(state, call, call.tokens, call.token_count);
    return nullptr;
}

} // namespace asm_engine
