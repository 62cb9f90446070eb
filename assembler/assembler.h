// The two-pass assembler engine: one asm_state record, owned by the caller,
// holds everything an assembly produces. The engine allocates nothing.
#pragma once

#include "hoxen_format.h"

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t ASM_CODE_WORDS = 65536;
inline constexpr std::size_t ASM_EXT_SLOTS = 1024;
inline constexpr std::size_t ASM_MAX_LABELS = 256;
inline constexpr std::size_t ASM_LABEL_NAME_MAX = 63;
// Twice the labels, so that a lookup rarely probes more than one slot.
inline constexpr std::size_t ASM_LABEL_SLOTS = 512;
static_assert((ASM_LABEL_SLOTS & (ASM_LABEL_SLOTS - 1)) == 0 && ASM_LABEL_SLOTS > ASM_MAX_LABELS);

struct asm_label {
    char name[ASM_LABEL_NAME_MAX + 1];
    std::int32_t address; // the sizing pass's code_count at the definition
};

struct asm_state {
    std::uint32_t code[ASM_CODE_WORDS];
    std::uint32_t code_count; // words counted so far in this pass: the next word's index
    ext_slot ext_slots[ASM_EXT_SLOTS];
    std::uint32_t ext_count; // no statement fills an ext slot, so it stays 0
    asm_label labels[ASM_MAX_LABELS];
    std::uint32_t label_count;
    std::int32_t pass; // 0 sizing, 1 emitting
    std::int32_t error_count;
    std::int32_t line_no; // counted from 1 in each pass; each chunk of the source is a line
    const char* source_path; // the caller's text, not a copy
    // The label lookup's own index over labels, by the hash of a name: the
    // number of the first entry with that name plus 1, 0 in a free slot. It
    // covers the first indexed_labels entries and catches up on the others
    // at the next lookup; nothing else reads it.
    std::uint16_t label_slots[ASM_LABEL_SLOTS];
    std::uint32_t indexed_labels;
};

// Clears every field; must run before asm_assemble.
void asm_init(asm_state& state);

// Runs the sizing pass and the emitting pass over the source file; prints
// errors on standard error and one summary line. 0 on success, -1 on failure.
int asm_assemble(asm_state& state, const char* source_path);

// Writes the header and the code words to a new object file and prints the
// "Wrote" line. 0 on success, -1 on failure.
int asm_write_hobj(const asm_state& state, const char* object_path);
