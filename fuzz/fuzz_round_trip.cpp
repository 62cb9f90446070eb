// Arbitrary bytes as a source, and the object file they assemble to listed
// again: what the assembler writes, the disassembler reads whole, and every
// line of its listing is a word of the assembler's table or an LDI pair of
// a set statement, never a value word decoded on its own.
#include "fuzz_assembly.h"
#include "fuzz_listing.h"
#include "mnemonics.h"

namespace {

asm_state state;

const mnemonic_def* assembler_row(std::uint32_t word)
{
    const word_fields fields = unpack_word(word);
    for (std::size_t row = 0; row < MNEMONIC_ROWS; ++row)
        if (MNEMONICS[row].family == fields.family && MNEMONICS[row].variant == fields.variant)
            return &MNEMONICS[row];
    return nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzz_assembly assembly = fuzz_assemble(data, size, state);
    if (assembly.assembled != 0)
        return 0;
    const char* object_path = fuzz_path("prog.hobj");
    disas_object object;
    FUZZ_CHECK(disas_read_object(object_path, object) == 0, "the disassembler cannot read an assembled object (%d)",
               static_cast<int>(object.failure));
    FUZZ_CHECK(object.header.code_count == state.code_count, "the disassembler read %u words of %u",
               object.header.code_count, state.code_count);
    for (std::uint32_t i = 0; i < state.code_count; ++i)
        FUZZ_CHECK(disas_word(object, i) == state.code[i], "word %u read as 0x%08X, written as 0x%08X", i,
                   disas_word(object, i), state.code[i]);
    for (const fuzz_listed_line& line : fuzz_check_listing(object_path, object)) {
        const std::uint32_t word = disas_word(object, line.index);
        if (is_ldi_marker(word)) {
            FUZZ_CHECK(line.words_taken == 2, "the marker word at %u has no value word", line.index);
            continue;
        }
        const mnemonic_def* row = assembler_row(word);
        FUZZ_CHECK(row != nullptr, "line %u lists 0x%08X, a word of no assembler row", line.index, word);
        FUZZ_CHECK(unpack_word(word).category == row->category && unpack_word(word).mode < MODE_RESERVED,
                   "line %u lists 0x%08X with a category or mode no statement writes", line.index, word);
    }
    disas_release_object(object);
    return 0;
}
