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

// Where the sizing pass met a statement: the offset of its line (its chunk)
// in the source, its line number and the slot of its first word.
struct asm_place {
    std::size_t offset;
    std::uint64_t line;
    std::uint32_t slot;
};

// A label a statement refers to before its definition, in a statement the
// sizing pass encoded at once; the name zero-filled to the end of its room.
struct asm_forward_label {
    char name[ASM_LABEL_NAME_MAX + 1];
    std::uint32_t length;
    std::int32_t address; // once the sizing pass ends: the label's address, or -1 when none is defined
    asm_place first_use;
};

// An operand byte of an encoded word that waits for a forward label.
struct asm_fixup {
    std::uint32_t slot;
    std::uint16_t label; // its entry in forward_labels
    std::uint8_t shift;  // where the byte goes in the word
};

// Room for operands that wait for a label. Past it, the statements go the
// emitting pass's way, as when encoding at once stops for any other reason.
inline constexpr std::size_t ASM_MAX_FIXUPS = 16384;

struct asm_listener;

struct asm_state {
    std::uint32_t code[ASM_CODE_WORDS];
    std::uint32_t code_count; // words counted so far in this pass: the next word's index
    ext_slot ext_slots[ASM_EXT_SLOTS];
    std::uint32_t ext_count; // no statement fills an ext slot, so it stays 0
    asm_label labels[ASM_MAX_LABELS];
    std::uint32_t label_count;
    std::int32_t pass; // 0 sizing, 1 emitting
    std::uint64_t error_count;
    std::uint64_t line_no; // counted from 1 in each pass; each chunk of the source is a line
    const char* source_path; // the caller's text, not a copy
    // The label lookup's own index over labels, by the hash of a name: the
    // number of the first entry with that name plus 1, 0 in a free slot. It
    // covers the first indexed_labels entries and catches up on the others
    // at the next lookup; nothing else reads it.
    std::uint16_t label_slots[ASM_LABEL_SLOTS];
    std::uint32_t indexed_labels;
    // The forward labels of the statements the sizing pass encoded at once,
    // with an index of their own as labels have, and the bytes waiting for them.
    asm_forward_label forward_labels[ASM_MAX_LABELS];
    std::uint32_t forward_count;
    std::uint16_t forward_slots[ASM_LABEL_SLOTS];
    asm_fixup fixups[ASM_MAX_FIXUPS];
    std::uint32_t fixup_count;
    // Who hears of errors: null prints them on standard error.
    const asm_listener* listener;
    // The current line as read, and its byte offset in the source, so that a
    // position inside it becomes an offset into the source.
    const char* line_text;
    std::size_t line_offset;
};

// ---- What an assembly tells a listener: errors, and in the emitting pass the
// source as it was read (for the checker and for editors).

// Byte offsets into the source: offset to one past the last byte.
struct asm_span {
    std::size_t offset;
    std::size_t end_offset;
};

// What an error is about. The library's table of codes holds one row each,
// numbered alike, which its static_asserts prove.
enum class asm_error_code : std::uint8_t {
    unknown_mnemonic,
    undefined_label,
    program_too_large,
    set_operands,
};

// One error, as the assembler prints it after "PATH:LINE: ". The message
// lives in the engine's storage until the callback returns.
struct asm_error {
    asm_error_code code;
    std::uint64_t line;
    std::size_t line_offset; // where the line starts in the source
    asm_span span;           // the token at fault
    const char* message;
    std::size_t message_length;
};

// One chunk, that is one line as the assembler counts lines, before it is
// read: length bytes from text (a line feed that ends it is not counted).
struct asm_chunk {
    std::uint64_t line;
    std::size_t offset;
    const char* text;
    std::size_t length;
    bool ends_with_line_feed;
};

// A label definition met in the emitting pass: name is the whole name up to
// its colon; entry the index of its record in labels, or -1 when the table
// was full and the definition ignored; word_index the sizing pass's count there.
struct asm_definition {
    std::uint64_t line;
    asm_span name;
    std::int32_t entry;
    std::uint32_t word_index;
};

enum class asm_operand_form : std::uint8_t { reg, label, number };

// One operand token and what it reads as.
struct asm_operand {
    asm_span span;
    const char* text; // ended by a zero
    std::size_t length;
    asm_operand_form form;
    bool read;         // its value reaches a word (the first two of a known statement)
    bool whole_number; // the number part is wholly a decimal number (a sign and digits)
    std::int64_t value;       // the number read, before it is cut (a label's address for a label)
    const asm_label* label;   // the label a label operand reaches, or null
};

// Operands past the mnemonic token that a statement can carry: the engine
// takes at most eight tokens.
inline constexpr std::size_t ASM_MAX_OPERANDS = 7;

struct mnemonic_def;

// One statement of the emitting pass, after its words were stored.
struct asm_statement {
    std::uint64_t line;
    bool is_set;
    const mnemonic_def* row; // the row of a mnemonic statement; null for set and unknown mnemonics
    asm_span token;          // the whole mnemonic token
    asm_span mnemonic;       // the part of its first 63 bytes before the first dot
    bool has_suffix;
    asm_span suffix; // after that dot, within the first 63 bytes
    std::uint8_t mode;
    asm_span statement; // from the mnemonic token to the end of the last token
    std::size_t operand_count;
    asm_operand operands[ASM_MAX_OPERANDS];
    std::uint32_t word_index; // where the sizing pass placed its first word
    std::uint32_t word_count; // words the emitting pass stored for it
    const std::uint32_t* words;
};

// The callbacks of an assembly. error is always called; the others, when
// not null, make the emitting pass describe the source as it reads it.
struct asm_listener {
    void* context;
    void (*error)(void* context, const asm_error& error);
    void (*chunk)(void* context, const asm_chunk& chunk);
    void (*definition)(void* context, const asm_definition& definition);
    void (*statement)(void* context, const asm_statement& statement);
    // The listener reads where each token stands and what the mnemonic
    // names, no more (a formatter): the emitting pass then stores no words
    // (word_count is 0) and reads no operand's number or label (value,
    // whole_number and label hold nothing).
    bool layout_only;
};

// Sets the whole record to zeros, for a fresh assembly. Must run before
// asm_assemble (or asm_start instead).
void asm_init(asm_state& state);

// Starts a fresh assembly as asm_init does, in a record that may hold
// anything: sets the counters and clears the label index, and leaves the
// large arrays as they are, since an assembly writes every entry of them it
// reads. For callers that assemble many sources, each in a new record (the
// library), where clearing some 300 KB cost more than a small check.
void asm_start(asm_state& state);

// Runs the sizing pass and the emitting pass over the source file; prints
// errors on standard error and one summary line. 0 on success, -1 on failure.
int asm_assemble(asm_state& state, const char* source_path);

// The block a pass reads the source into, a part at a time: 64 KiB, and
// room for the zero after the last byte read and one group read at it.
inline constexpr std::size_t ASM_READ_BLOCK_SIZE = 64 * 1024 + 8;

// Runs both passes over size bytes of source held in memory, telling
// listener of every error; prints nothing. block holds ASM_READ_BLOCK_SIZE
// bytes. 0 on success, -1 when the source holds errors.
int asm_assemble_memory(asm_state& state, const char* source_path, const char* source, std::size_t size, char* block,
                        const asm_listener& listener);

// The emitting pass alone over size bytes of source held in memory, telling
// listener of every chunk, label definition and statement as it reads them:
// the tokens of the source, for a reader that needs no label's address (a
// formatter). No label is known, so label operands read as undefined; with
// no error callback in listener no message is made. block as above.
void asm_describe_memory(asm_state& state, const char* source, std::size_t size, char* block, const asm_listener& listener);

// The object file of a successful assembly: its size, and its bytes written
// to out, which holds that many.
std::size_t asm_object_size(const asm_state& state);
void asm_encode_object(const asm_state& state, unsigned char* out);

// Writes the header and the code words to a new object file and prints the
// "Wrote" line. 0 on success, -1 on failure.
int asm_write_hobj(const asm_state& state, const char* object_path);
