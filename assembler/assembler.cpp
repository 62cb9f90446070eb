// The two-pass engine. The sizing pass records every label and counts the
// words each statement will take; the emitting pass reads the source again
// from its start, encodes every statement and reports every error, so that
// forward references see the addresses of the sizing pass.
#include "assembler.h"

#include "mnemonics.h"
#include "source_line.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::int32_t SIZING_PASS = 0;
constexpr std::int32_t EMITTING_PASS = 1;
constexpr std::size_t SOURCE_BUFFER_SIZE = 64 * 1024;
constexpr std::size_t WRITE_BLOCK_WORDS = 4096;

// A set statement loads its register with three words: it clears the
// register with XOR, then an LDI form (marker word and value word).
constexpr std::uint32_t SET_STATEMENT_WORDS = 3;
constexpr const mnemonic_def* XOR_ROW = find_mnemonic("XOR", 3);
static_assert(pack_word(XOR_ROW->family, XOR_ROW->variant, MODE_USER, XOR_ROW->category, 0, 0) == 0x30410000);

constexpr std::array<bool, 256> DELIMITERS = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : {' ', '\t', ',', '\n', '\r'})
        table[c] = true;
    return table;
}();

constexpr bool is_delimiter(char c) { return DELIMITERS[static_cast<unsigned char>(c)]; }

constexpr char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Compares text with an upper-case word, matching ASCII letters in either case.
bool equals_word(const char* text, const char* upper_word)
{
    for (; *upper_word != '\0'; ++text, ++upper_word)
        if (fold(*text) != *upper_word)
            return false;
    return *text == '\0';
}

char* skip_white(char* text)
{
    while (is_white(static_cast<unsigned char>(*text)))
        ++text;
    return text;
}

// The working storage of one asm_assemble call.
struct assembly_call {
    bool overflow_reported;
    char source_buffer[SOURCE_BUFFER_SIZE];
};

// The mnemonic token as a statement sees it: its first 63 characters, cut at
// the first dot, and the mode that the suffix after the dot selects.
struct mnemonic_token {
    char text[ASM_MNEMONIC_MAX + 1];
    std::size_t length;
    std::uint8_t mode;
};

std::uint8_t mode_of_suffix(const char* suffix)
{
    if (equals_word(suffix, "KERNEL"))
        return MODE_KERNEL;
    if (equals_word(suffix, "SYSTEM"))
        return MODE_SYSTEM;
    return MODE_USER;
}

mnemonic_token read_mnemonic(const char* token)
{
    mnemonic_token mnemonic{};
    std::size_t copied = 0;
    while (copied < ASM_MNEMONIC_MAX && token[copied] != '\0') {
        mnemonic.text[copied] = token[copied];
        ++copied;
    }
    mnemonic.text[copied] = '\0';
    char* dot = std::strchr(mnemonic.text, '.');
    if (dot != nullptr) {
        *dot = '\0';
        mnemonic.mode = mode_of_suffix(dot + 1);
    }
    mnemonic.length = static_cast<std::size_t>((dot != nullptr ? dot : mnemonic.text + copied) - mnemonic.text);
    return mnemonic;
}

bool is_set_statement(const mnemonic_token& mnemonic, const char* token)
{
    return equals_word(mnemonic.text, "SET") || (token[0] == '.' && equals_word(token + 1, "SET"));
}

const asm_label* find_label(const asm_state& state, const char* name)
{
    for (std::uint32_t i = 0; i < state.label_count; ++i)
        if (std::strcmp(state.labels[i].name, name) == 0)
            return &state.labels[i];
    return nullptr;
}

void report(asm_state& state, const char* what, const char* detail)
{
    std::fprintf(stderr, "%s:%d: %s", state.source_path, state.line_no, what);
    if (detail != nullptr)
        std::fprintf(stderr, " '%s'", detail);
    std::fputc('\n', stderr);
    ++state.error_count;
}

// Stores one word in the emitting pass; the code space ends at 65536 words
// and a program that outgrows it is refused with one message.
void emit_word(asm_state& state, assembly_call& call, std::uint32_t word)
{
    if (state.code_count >= ASM_CODE_WORDS) {
        if (!call.overflow_reported)
            report(state, "program exceeds 65536 words", nullptr);
        call.overflow_reported = true;
        return;
    }
    state.code[state.code_count++] = word;
}

void assemble_set(asm_state& state, assembly_call& call, char* const* tokens, std::size_t token_count)
{
    if (state.pass == SIZING_PASS) {
        state.code_count += SET_STATEMENT_WORDS;
        return;
    }
    if (token_count < 3) {
        report(state, "set needs a register and a value", nullptr);
        return;
    }
    std::uint8_t reg = 0;
    parse_operand(state, tokens[1], reg);
    const auto value = static_cast<std::uint32_t>(read_decimal(tokens[2]));
    emit_word(state, call, pack_word(XOR_ROW->family, XOR_ROW->variant, MODE_USER, XOR_ROW->category, reg, reg));
    emit_word(state, call, ldi_marker_word(reg, static_cast<std::uint8_t>(value)));
    emit_word(state, call, value);
}

void assemble_mnemonic(asm_state& state, assembly_call& call, const mnemonic_token& mnemonic, char* const* tokens,
                       std::size_t token_count)
{
    if (state.pass == SIZING_PASS) {
        ++state.code_count;
        return;
    }
    const mnemonic_def* row = find_mnemonic(mnemonic.text, mnemonic.length);
    if (row == nullptr) {
        report(state, "unknown mnemonic", mnemonic.text);
        return;
    }
    std::uint8_t op_a = 0;
    std::uint8_t op_b = 0;
    if (token_count >= 2)
        parse_operand(state, tokens[1], op_a);
    if (token_count >= 3)
        parse_operand(state, tokens[2], op_b);
    emit_word(state, call, pack_word(row->family, row->variant, mnemonic.mode, row->category, op_a, op_b));
}

// A label definition opens the line when a colon follows its first character
// with no white space before it. Returns what follows the definition.
char* take_label_definition(asm_state& state, char* text)
{
    char* end = text;
    while (*end != '\0' && *end != ':' && !is_white(static_cast<unsigned char>(*end)))
        ++end;
    if (*end != ':' || end == text)
        return text;
    if (state.pass == SIZING_PASS && state.label_count < ASM_MAX_LABELS) {
        asm_label& label = state.labels[state.label_count++];
        const auto length = static_cast<std::size_t>(end - text);
        const std::size_t kept = length < ASM_LABEL_NAME_MAX ? length : ASM_LABEL_NAME_MAX;
        std::memcpy(label.name, text, kept);
        label.name[kept] = '\0';
        label.address = static_cast<std::int32_t>(state.code_count);
    }
    return skip_white(end + 1);
}

void assemble_line(asm_state& state, assembly_call& call, char* line)
{
    if (char* comment = std::strchr(line, ';'))
        *comment = '\0';
    char* rest = skip_white(line);
    if (*rest == '\0')
        return;
    rest = take_label_definition(state, rest);
    if (*rest == '\0')
        return;
    char* tokens[ASM_MAX_TOKENS];
    const std::size_t token_count = split_tokens(rest, tokens);
    if (token_count == 0)
        return;
    const mnemonic_token mnemonic = read_mnemonic(tokens[0]);
    if (is_set_statement(mnemonic, tokens[0]))
        assemble_set(state, call, tokens, token_count);
    else
        assemble_mnemonic(state, call, mnemonic, tokens, token_count);
}

// One pass over the whole source, one chunk of at most 511 characters at a time.
int run_pass(asm_state& state, assembly_call& call, const char* source_path)
{
    std::FILE* source = std::fopen(source_path, "r");
    if (source == nullptr) {
        std::fprintf(stderr, "Cannot open: %s\n", source_path);
        return -1;
    }
    std::setvbuf(source, call.source_buffer, _IOFBF, sizeof call.source_buffer);
    state.line_no = 0;
    char line[ASM_CHUNK_MAX + 1];
    while (std::fgets(line, sizeof line, source) != nullptr) {
        ++state.line_no;
        assemble_line(state, call, line);
    }
    const bool read_failed = std::ferror(source) != 0;
    std::fclose(source);
    if (read_failed) {
        std::fprintf(stderr, "Cannot read: %s\n", source_path);
        return -1;
    }
    return 0;
}

bool write_code(const asm_state& state, std::uint32_t word_count, std::FILE* object)
{
    unsigned char block[WRITE_BLOCK_WORDS * OBJ_WORD_SIZE];
    for (std::uint32_t first = 0; first < word_count;) {
        const std::uint32_t left = word_count - first;
        const std::uint32_t count = left < WRITE_BLOCK_WORDS ? left : static_cast<std::uint32_t>(WRITE_BLOCK_WORDS);
        for (std::uint32_t i = 0; i < count; ++i)
            store_le32(block + i * OBJ_WORD_SIZE, state.code[first + i]);
        if (std::fwrite(block, OBJ_WORD_SIZE, count, object) != count)
            return false;
        first += count;
    }
    return true;
}

} // namespace

std::int64_t read_decimal(const char* text)
{
    const auto* c = reinterpret_cast<const unsigned char*>(text);
    while (is_white(*c))
        ++c;
    const bool negative = *c == '-';
    if (*c == '+' || *c == '-')
        ++c;
    // The magnitude saturates at the limit of its sign: 2^63 - 1 or 2^63.
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    std::uint64_t magnitude = 0;
    for (; *c >= '0' && *c <= '9'; ++c) {
        const unsigned digit = *c - '0';
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    return static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
}

std::size_t split_tokens(char* text, char* tokens[ASM_MAX_TOKENS])
{
    std::size_t count = 0;
    while (count < ASM_MAX_TOKENS) {
        while (*text != '\0' && is_delimiter(*text))
            ++text;
        if (*text == '\0')
            break;
        tokens[count++] = text;
        while (*text != '\0' && !is_delimiter(*text))
            ++text;
        if (*text == '\0')
            break;
        *text++ = '\0';
    }
    return count;
}

void parse_operand(asm_state& state, const char* token, std::uint8_t& dest)
{
    if (token[0] == '%' && (fold(token[1]) == 'R' || fold(token[1]) == 'H')) {
        dest = static_cast<std::uint8_t>(read_decimal(token + 2));
        return;
    }
    if (token[0] != '@') {
        dest = static_cast<std::uint8_t>(read_decimal(token));
        return;
    }
    if (const asm_label* label = find_label(state, token + 1))
        dest = static_cast<std::uint8_t>(label->address);
    else if (state.pass == EMITTING_PASS)
        report(state, "undefined label", token + 1);
}

void asm_init(asm_state& state)
{
    std::memset(&state, 0, sizeof state);
    state.source_path = nullptr;
}

int asm_assemble(asm_state& state, const char* source_path)
{
    assembly_call call;
    call.overflow_reported = false;
    state.source_path = source_path;
    state.pass = SIZING_PASS;
    if (run_pass(state, call, source_path) != 0)
        return -1;
    state.pass = EMITTING_PASS;
    state.code_count = 0;
    if (run_pass(state, call, source_path) != 0)
        return -1;
    if (state.error_count > 0) {
        std::fprintf(stderr, "%d error(s) in %s\n", state.error_count, source_path);
        return -1;
    }
    std::printf("Assembled %s: %u instructions, %u ext slots\n", source_path, state.code_count, state.ext_count);
    return 0;
}

int asm_write_hobj(const asm_state& state, const char* object_path)
{
    std::FILE* object = std::fopen(object_path, "wb");
    if (object == nullptr) {
        std::fprintf(stderr, "Cannot create: %s\n", object_path);
        return -1;
    }
    // The header never announces more than the record holds.
    const std::uint32_t word_count = state.code_count < ASM_CODE_WORDS ? state.code_count : ASM_CODE_WORDS;
    const std::uint32_t slot_count = state.ext_count < ASM_EXT_SLOTS ? state.ext_count : ASM_EXT_SLOTS;
    unsigned char header[OBJ_HEADER_SIZE];
    encode_header(make_obj_header(word_count, slot_count), header);
    bool written = std::fwrite(header, 1, sizeof header, object) == sizeof header && write_code(state, word_count, object) &&
                   std::fwrite(state.ext_slots, EXT_SLOT_SIZE, slot_count, object) == slot_count;
    written = std::fclose(object) == 0 && written;
    if (!written) {
        std::fprintf(stderr, "Cannot write: %s\n", object_path);
        return -1;
    }
    const std::uint32_t size = static_cast<std::uint32_t>(OBJ_HEADER_SIZE) + static_cast<std::uint32_t>(OBJ_WORD_SIZE) * word_count +
                               static_cast<std::uint32_t>(EXT_SLOT_SIZE) * slot_count;
    std::printf("Wrote %s (%u bytes)\n", object_path, size);
    return 0;
}
