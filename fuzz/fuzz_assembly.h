// One assembly of fuzzer bytes through the engine, as the assembler's main
// drives it, with the properties every written object file must have.
#pragma once

#include "assembler.h"
#include "fuzz_support.h"

#include <cinttypes>
#include <cstdint>
#include <cstring>
#include <string>

struct fuzz_assembly {
    int assembled;          // what asm_assemble returned
    int written;            // what asm_write_hobj returned; -1 when it was not called
    std::string object;     // the bytes of the object file, when written is 0
};

// The object file agrees with itself and with the record that wrote it:
// 20 + 4 x code_count bytes, the magic, version 1, ext_count 0, and the
// record's words in little-endian order.
inline void check_object_file(const std::string& object, const asm_state& state)
{
    FUZZ_CHECK(state.code_count <= ASM_CODE_WORDS, "a successful assembly counted %u words", state.code_count);
    FUZZ_CHECK(object.size() >= OBJ_HEADER_SIZE, "object file of %zu bytes", object.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(object.data());
    const obj_header header = decode_header(bytes);
    FUZZ_CHECK(has_obj_magic(header), "object file without the magic");
    FUZZ_CHECK(header.version == OBJ_VERSION, "object file of version %u", header.version);
    FUZZ_CHECK(header.ext_count == 0, "object file announcing %u ext slots", header.ext_count);
    FUZZ_CHECK(header.code_count == state.code_count, "header announces %u words, the assembly counted %u",
               header.code_count, state.code_count);
    FUZZ_CHECK(object.size() == OBJ_HEADER_SIZE + OBJ_WORD_SIZE * std::size_t{header.code_count},
               "object file of %zu bytes announces %u words", object.size(), header.code_count);
    for (std::uint32_t i = 0; i < header.code_count; ++i) {
        const std::uint32_t word = load_le32(bytes + OBJ_HEADER_SIZE + OBJ_WORD_SIZE * i);
        FUZZ_CHECK(word == state.code[i], "word %u is 0x%08X in the file, 0x%08X in the record", i, word, state.code[i]);
    }
}

// Writes the source, assembles it into state and, when that succeeds,
// writes and checks the object file.
inline fuzz_assembly fuzz_assemble(const std::uint8_t* data, std::size_t size, asm_state& state)
{
    const char* source_path = fuzz_path("prog.hasm");
    const char* object_path = fuzz_path("prog.hobj");
    fuzz_write_file(source_path, data, size);
    fuzz_assembly result{-1, -1, {}};
    asm_init(state);
    result.assembled = asm_assemble(state, source_path);
    FUZZ_CHECK(result.assembled == 0 || result.assembled == -1, "asm_assemble returned %d", result.assembled);
    FUZZ_CHECK((result.assembled == 0) == (state.error_count == 0), "asm_assemble returned %d with %" PRIu64 " errors",
               result.assembled, state.error_count);
    FUZZ_CHECK(state.ext_count == 0, "an assembly filled %u ext slots", state.ext_count);
    if (result.assembled != 0)
        return result;
    std::remove(object_path);
    result.written = asm_write_hobj(state, object_path);
    FUZZ_CHECK(result.written == 0, "asm_write_hobj failed on a scratch file");
    result.object = fuzz_read_file(object_path);
    check_object_file(result.object, state);
    return result;
}
