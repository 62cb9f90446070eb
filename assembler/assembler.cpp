// The two-pass engine. The sizing pass records every label and counts the
// words each statement will take; the emitting pass reads the source again
// from its start, encodes every statement and reports every error, so that
// forward references see the addresses of the sizing pass.
#include "assembler.h"

#include "mnemonics.h"
#include "output_file.h"
#include "source_line.h"

#include <array>
#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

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

// Character classes of the source text. A semicolon ends the statement part
// of a line just as the end of the text does, so no scan looks past it.
constexpr std::uint8_t WHITE = 1;     // space, tab, line feed, vertical tab, form feed, carriage return
constexpr std::uint8_t DELIMITER = 2; // space, tab, comma, line feed, carriage return
constexpr std::uint8_t END = 4;       // the terminating zero or a semicolon
constexpr std::uint8_t COLON = 8;
constexpr std::uint8_t SEPARATOR = 16; // space, tab, line feed, carriage return: white and a delimiter

constexpr std::array<std::uint8_t, 256> CHAR_CLASS = [] {
    std::array<std::uint8_t, 256> table{};
    for (unsigned c = 0; c < 256; ++c)
        table[c] = is_white(static_cast<unsigned char>(c)) ? WHITE : 0;
    for (unsigned char c : {' ', '\t', ',', '\n', '\r'})
        table[c] |= DELIMITER;
    for (unsigned c = 0; c < 256; ++c)
        if ((table[c] & WHITE) != 0 && (table[c] & DELIMITER) != 0)
            table[c] |= SEPARATOR;
    table['\0'] = END;
    table[';'] = END;
    table[':'] = COLON;
    return table;
}();

constexpr bool has_class(char c, std::uint8_t classes) { return (CHAR_CLASS[static_cast<unsigned char>(c)] & classes) != 0; }

static_assert(has_class(' ', SEPARATOR) && has_class('\r', SEPARATOR) && !has_class('\v', SEPARATOR) &&
              !has_class(',', SEPARATOR) && !has_class(';', SEPARATOR));

// Compares text[0..length) with an upper-case word, matching ASCII letters in either case.
bool equals_word(const char* text, std::size_t length, const char* upper_word)
{
    if (length != std::strlen(upper_word))
        return false;
    std::size_t i = 0;
    for (; i < length && upper_word[i] != '\0'; ++i)
        if (fold_letter(text[i]) != upper_word[i])
            return false;
    return i == length && upper_word[i] == '\0';
}

// Makes start..end a token, ended by a zero in place of the character at end.
// Returns where the next token may begin, or null when that character ended
// the statement.
char* close_token(char* start, char* end, source_token& token)
{
    token = {start, static_cast<std::size_t>(end - start)};
    const bool last = has_class(*end, END);
    *end = '\0';
    return last ? nullptr : end + 1;
}

// Some scans of a chunk read eight characters at a time. A chunk lies in the
// read block, which holds eight bytes beyond the end of what was read, so
// that a read of eight at the chunk's terminating zero stays inside.
using byte_group = std::uint64_t;
constexpr std::size_t GROUP_BYTES = sizeof(byte_group);
constexpr byte_group every_byte(unsigned char c) { return byte_group{c} * 0x0101010101010101u; }

// The high bit of every zero byte of group, with no borrow between bytes.
constexpr byte_group zero_bytes(byte_group group)
{
    constexpr byte_group LOW_BITS = every_byte(0x7F);
    return ~(((group & LOW_BITS) + LOW_BITS) | group | LOW_BITS);
}

// The high bit of every byte of group below limit (at most 0x80).
constexpr byte_group bytes_below(byte_group group, unsigned char limit)
{
    constexpr byte_group HIGH_BITS = every_byte(0x80);
    return ~((group | HIGH_BITS) - every_byte(limit)) & ~group & HIGH_BITS;
}

static_assert(zero_bytes(0x4100000042000043u) == 0x0080808000808000u);
static_assert(bytes_below(0x2120FF0009413A01u, 0x21) == 0x0080008080000080u);

// Where in the group the first flagged byte stands, counted in memory order.
constexpr std::size_t first_flagged(byte_group flags)
{
    const int bit = std::endian::native == std::endian::little ? std::countr_zero(flags) : std::countl_zero(flags);
    return static_cast<std::size_t>(bit) / 8;
}

// The first character that is not white space. Indentation of eight blanks
// goes in one step; text lies in the read block.
char* skip_white(char* text)
{
    constexpr byte_group EIGHT_BLANKS = every_byte(' ');
    for (byte_group group; std::memcpy(&group, text, GROUP_BYTES), group == EIGHT_BLANKS;)
        text += GROUP_BYTES;
    while (has_class(*text, WHITE))
        ++text;
    return text;
}

// The end of the first word: the first white space, delimiter, colon or end.
// Blanks, control characters, zeros, commas, colons and semicolons flag a
// group; a control character that ends nothing is stepped over.
char* first_word_end(char* text)
{
    for (;;) {
        byte_group group;
        std::memcpy(&group, text, GROUP_BYTES);
        const byte_group flags = bytes_below(group, '!') | zero_bytes(group ^ every_byte(',')) |
                                 zero_bytes((group | every_byte(1)) ^ every_byte(';')); // ':' and ';'
        if (flags == 0) {
            text += GROUP_BYTES;
            continue;
        }
        text += first_flagged(flags);
        if (has_class(*text, WHITE | DELIMITER | END | COLON))
            return text;
        ++text;
    }
}

// The source as it is read: a block of the file, handed out chunk by chunk
// in place. A chunk that ends with a line feed is ended by a zero in its
// place, which reads the same: a line feed only ever ends a token or white
// space, as the end of the text does. A chunk cut short is ended by a zero
// over the first byte of the next, held until that chunk is handed out.
// A source held in memory is read into the block as a file would be.
struct source_reader {
    std::FILE* file;       // null for a source held in memory
    const char* memory;    // the source held in memory, and what of it is not read yet
    std::size_t memory_left;
    char* block;           // room for SOURCE_BUFFER_SIZE bytes and GROUP_BYTES more
    std::size_t origin;  // the offset in the source of block[0]
    std::size_t begin;   // where the next chunk starts
    std::size_t end;     // the end of the bytes read
    std::size_t chunk_length; // the last chunk's bytes, a line feed that ended it not counted
    bool ends_with_line_feed;
    bool drained;        // the file has given all it will: its end, or a read error
    bool holding;        // block[begin] is a zero over the byte in held
    char held;
};

static_assert(ASM_READ_BLOCK_SIZE == SOURCE_BUFFER_SIZE + GROUP_BYTES,
              "the caller's block holds a block of the source, its terminating zero and a group read at it");

// The working storage of one asm_assemble call.
struct assembly_call {
    bool overflow_reported;
    bool describing; // the listener hears of every chunk, definition and statement
    std::uint64_t definitions; // label definitions met in this pass
    std::uint32_t sizing_count; // the sizing pass's count, kept up in the emitting pass to find each statement
    std::uint32_t sized_words;  // the sizing pass's count at its end
    std::size_t last_statement_offset; // where the sizing pass found the statement before
    std::uint64_t last_statement_line;
    // The emitting pass may go by the sizing pass's positions only when it
    // reads the same bytes: a source in memory, or a regular file that did
    // not change between the passes.
    bool same_source;
    struct stat sized_file;
    const source_token* tokens; // the statement being assembled
    std::size_t token_count;
    // With a listener to describe it to, the statement as read; its words
    // are then made of that reading.
    asm_statement statement;
    source_reader source;
};

void start_reading(source_reader& source, std::FILE* file, char* block)
{
    source.file = file;
    source.memory = nullptr;
    source.memory_left = 0;
    source.block = block;
    source.origin = 0;
    source.begin = 0;
    source.end = 0;
    source.drained = false;
    source.holding = false;
}

void start_reading_memory(source_reader& source, const char* text, std::size_t size, char* block)
{
    start_reading(source, nullptr, block);
    source.memory = text;
    source.memory_left = size;
}

// Up to wanted bytes of the source into to, from the file or from memory.
std::size_t read_source(source_reader& source, char* to, std::size_t wanted)
{
    if (source.file != nullptr)
        return std::fread(to, 1, wanted, source.file);
    const std::size_t got = wanted < source.memory_left ? wanted : source.memory_left;
    if (got != 0)
        std::memcpy(to, source.memory, got);
    source.memory += got;
    source.memory_left -= got;
    return got;
}

// A chunk stays in one piece: what is left of the block moves to the front
// and the rest of the block fills up behind it.
void fill_block(source_reader& source)
{
    const std::size_t left = source.end - source.begin;
    std::memmove(source.block, source.block + source.begin, left);
    source.origin += source.begin;
    const std::size_t wanted = SOURCE_BUFFER_SIZE - left;
    const std::size_t got = read_source(source, source.block + left, wanted);
    source.begin = 0;
    source.end = left + got;
    source.drained = got < wanted;
    std::memset(source.block + source.end, 0, GROUP_BYTES);
}

// Puts back the byte that the last chunk's terminating zero covers.
void release_held(source_reader& source)
{
    if (source.holding)
        source.block[source.begin] = source.held;
    source.holding = false;
}

// Moves the reader on to offset in the source, at or after where the next
// chunk would start, reading blocks as it must; nothing it passes is looked at.
void advance_to(source_reader& source, std::size_t offset)
{
    release_held(source);
    while (offset > source.origin + source.end && !source.drained) {
        source.begin = source.end;
        fill_block(source);
    }
    const std::size_t in_block = offset - source.origin;
    source.begin = in_block < source.end ? in_block : source.end;
}

// The next chunk: the text up to and including the next line feed, but never
// more than 511 characters, ended by a zero. Null at the end of the file or
// on a read error, which ferror then tells apart.
char* next_chunk(source_reader& source)
{
    release_held(source);
    if (source.end - source.begin < ASM_CHUNK_MAX && !source.drained)
        fill_block(source);
    if (source.begin == source.end)
        return nullptr;
    char* chunk = source.block + source.begin;
    const std::size_t available = source.end - source.begin < ASM_CHUNK_MAX ? source.end - source.begin : ASM_CHUNK_MAX;
    auto* line_feed = static_cast<char*>(std::memchr(chunk, '\n', available));
    if (line_feed != nullptr) {
        *line_feed = '\0';
        source.chunk_length = static_cast<std::size_t>(line_feed - chunk);
        source.ends_with_line_feed = true;
        source.begin += source.chunk_length + 1;
        return chunk;
    }
    source.chunk_length = available;
    source.ends_with_line_feed = false;
    source.begin += available;
    source.held = source.block[source.begin];
    source.holding = true;
    source.block[source.begin] = '\0';
    return chunk;
}

// White space within a line: what skip_white passes over, but the line feed.
constexpr bool is_blank_in_line(char c) { return c != '\n' && has_class(c, WHITE); }

// The first character before end that is not white space within a line, or
// end; indentation of eight blanks goes in one step, as in skip_white.
const char* skip_blanks_in_line(const char* text, const char* end)
{
    constexpr byte_group EIGHT_BLANKS = every_byte(' ');
    for (byte_group group; text + GROUP_BYTES <= end && (std::memcpy(&group, text, GROUP_BYTES), group == EIGHT_BLANKS);)
        text += GROUP_BYTES;
    while (text < end && is_blank_in_line(*text))
        ++text;
    return text;
}

// Passes over the chunks ahead that hold nothing to assemble, each a whole
// line of at most 511 characters: empty, white space only, or white space
// and then a comment or a zero, which is where assemble_line stops reading
// too. Why it is fast: such a chunk costs a look at its first characters and
// one memchr for its line feed, and none of the work of handing a chunk out
// and reading it. Stops before any other chunk: one with a statement, one cut
// short, one the block does not yet hold whole. Returns the chunks passed.
std::size_t pass_quiet_chunks(source_reader& source)
{
    std::size_t passed = 0;
    while (!source.holding) {
        const std::size_t left = source.end - source.begin;
        if (left < ASM_CHUNK_MAX && !source.drained)
            break;
        const char* chunk = source.block + source.begin;
        const char* chunk_end = chunk + (left < ASM_CHUNK_MAX ? left : ASM_CHUNK_MAX);
        const char* first = skip_blanks_in_line(chunk, chunk_end);
        if (first == chunk_end || (*first != '\n' && !has_class(*first, END)))
            break;
        const auto* line_feed = static_cast<const char*>(std::memchr(first, '\n', static_cast<std::size_t>(chunk_end - first)));
        if (line_feed == nullptr)
            break;
        source.begin = static_cast<std::size_t>(line_feed + 1 - source.block);
        ++passed;
    }
    return passed;
}

// The mnemonic token as a statement sees it: only its first 63 characters
// count; the mnemonic is the part before the first dot among them, the mode
// suffix the part after it.
struct mnemonic_token {
    source_token token;
    std::size_t kept;   // characters that count, at most 63
    std::size_t length; // characters of the mnemonic
};

mnemonic_token read_mnemonic(const source_token& token)
{
    const std::size_t kept = token.length < ASM_MNEMONIC_MAX ? token.length : ASM_MNEMONIC_MAX;
    const auto* dot = static_cast<const char*>(std::memchr(token.text, '.', kept));
    return {token, kept, dot != nullptr ? static_cast<std::size_t>(dot - token.text) : kept};
}

std::uint8_t mode_of(const mnemonic_token& mnemonic)
{
    if (mnemonic.length == mnemonic.kept)
        return MODE_USER;
    const char* suffix = mnemonic.token.text + mnemonic.length + 1;
    const std::size_t length = mnemonic.kept - mnemonic.length - 1;
    if (equals_word(suffix, length, "KERNEL"))
        return MODE_KERNEL;
    if (equals_word(suffix, length, "SYSTEM"))
        return MODE_SYSTEM;
    return MODE_USER;
}

// "set" in any case, with any mode suffix, or the whole token ".set": the
// mnemonic before the first dot is SET, or the token is a dot and SET.
bool is_set_statement(const source_token& token)
{
    const bool mnemonic_is_set = token.length >= 3 && equals_word(token.text, 3, "SET") &&
                                 (token.length == 3 || token.text[3] == '.');
    return mnemonic_is_set || (token.text[0] == '.' && equals_word(token.text + 1, token.length - 1, "SET"));
}

// "%" and r, R, h or H open a register; "@" a label; anything else is read
// as a decimal number.
asm_operand_form form_of_operand(const char* token)
{
    if (token[0] == '%' && (fold_letter(token[1]) == 'R' || fold_letter(token[1]) == 'H'))
        return asm_operand_form::reg;
    return token[0] == '@' ? asm_operand_form::label : asm_operand_form::number;
}

// An optional sign and at least one digit, and nothing else.
bool is_decimal_number(const char* text)
{
    if (*text == '+' || *text == '-')
        ++text;
    if (*text < '0' || *text > '9')
        return false;
    while (*text >= '0' && *text <= '9')
        ++text;
    return *text == '\0';
}

// FNV-1a over the bytes of a name.
std::uint32_t label_hash(const char* name, std::size_t length)
{
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < length; ++i)
        hash = (hash ^ static_cast<unsigned char>(name[i])) * 16777619u;
    return hash;
}

// The slot of the index that holds the first entry named name, or the free
// slot where that entry belongs. A name and its terminating zero decide the
// match, so compared is the name's length plus 1, at most 64.
std::size_t label_slot(const asm_state& state, const char* name, std::size_t compared)
{
    constexpr std::size_t LAST_SLOT = ASM_LABEL_SLOTS - 1;
    for (std::size_t slot = label_hash(name, compared - 1) & LAST_SLOT;; slot = (slot + 1) & LAST_SLOT) {
        const std::uint16_t entry = state.label_slots[slot];
        if (entry == 0 || std::memcmp(state.labels[entry - 1].name, name, compared) == 0)
            return slot;
    }
}

// Adds the entries recorded since the last lookup. An entry whose name an
// earlier entry already holds stays out, so the first definition wins.
void index_new_labels(asm_state& state)
{
    for (; state.indexed_labels < state.label_count; ++state.indexed_labels) {
        const char* name = state.labels[state.indexed_labels].name;
        const auto* end = static_cast<const char*>(std::memchr(name, '\0', ASM_LABEL_NAME_MAX));
        const std::size_t length = end != nullptr ? static_cast<std::size_t>(end - name) : ASM_LABEL_NAME_MAX;
        const std::size_t slot = label_slot(state, name, length + 1);
        if (state.label_slots[slot] == 0)
            state.label_slots[slot] = static_cast<std::uint16_t>(state.indexed_labels + 1);
    }
}

// The first entry, in the order of recording, whose name is the given one.
const asm_label* find_label(asm_state& state, const char* name)
{
    const std::size_t compared = std::strlen(name) + 1;
    if (compared > sizeof state.labels[0].name)
        return nullptr;
    index_new_labels(state);
    const std::uint16_t entry = state.label_slots[label_slot(state, name, compared)];
    return entry == 0 ? nullptr : &state.labels[entry - 1];
}

std::size_t source_offset(const asm_state& state, const char* position)
{
    return state.line_offset + static_cast<std::size_t>(position - state.line_text);
}

asm_span span_of(const asm_state& state, const char* text, std::size_t length)
{
    const std::size_t offset = source_offset(state, text);
    return {offset, offset + length};
}

// From the first token to the end of the last.
asm_span statement_span(const asm_state& state, const source_token* tokens, std::size_t token_count)
{
    const source_token& last = tokens[token_count - 1];
    return {source_offset(state, tokens[0].text), source_offset(state, last.text) + last.length};
}

// Every error goes out here: printed on standard error as the program's
// messages, or told to the listener.
// A listener without an error callback hears of no error, and no message is made for it.
bool errors_unheard(const asm_state& state) { return state.listener != nullptr && state.listener->error == nullptr; }

void report_message(asm_state& state, asm_error_code code, asm_span span, const char* message, std::size_t length)
{
    ++state.error_count;
    if (errors_unheard(state))
        return;
    if (state.listener == nullptr) {
        std::fflush(stdout); // so that what went to standard output before stands before the error
        std::fprintf(stderr, "%s:%" PRIu64 ": %.*s\n", state.source_path, state.line_no, static_cast<int>(length), message);
        return;
    }
    const asm_error error{code, state.line_no, state.line_offset, span, message, length};
    state.listener->error(state.listener->context, error);
}

void report(asm_state& state, asm_error_code code, asm_span span, const char* what)
{
    report_message(state, code, span, what, std::strlen(what));
}

// "WHAT 'NAME'": a name is never longer than a chunk.
void report_name(asm_state& state, asm_error_code code, asm_span span, const char* what, const char* name,
                 std::size_t length)
{
    if (errors_unheard(state)) {
        ++state.error_count;
        return;
    }
    char message[64 + ASM_CHUNK_MAX];
    const int written = std::snprintf(message, sizeof message, "%s '%.*s'", what, static_cast<int>(length), name);
    const std::size_t used = written < 0 ? 0 : static_cast<std::size_t>(written);
    report_message(state, code, span, message, used < sizeof message ? used : sizeof message - 1);
}

void report_undefined_label(asm_state& state, const char* token)
{
    const std::size_t length = std::strlen(token + 1);
    report_name(state, asm_error_code::undefined_label, span_of(state, token, length + 1), "undefined label", token + 1,
                length);
}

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
        parse_operand(state, tokens[index].text, byte);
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
    emit_word(state, call, pack_word(XOR_ROW->family, XOR_ROW->variant, MODE_USER, XOR_ROW->category, reg, reg));
    emit_word(state, call, ldi_marker_word(reg, static_cast<std::uint8_t>(value)));
    emit_word(state, call, value);
}

// The row the statement assembled by; null for an unknown mnemonic.
const mnemonic_def* assemble_mnemonic(asm_state& state, assembly_call& call, const source_token* tokens,
                                      std::size_t token_count)
{
    const mnemonic_token mnemonic = read_mnemonic(tokens[0]);
    const mnemonic_def* row = find_mnemonic(mnemonic.token.text, mnemonic.length);
    if (row == nullptr) {
        // An empty mnemonic (".set.kernel") is shown by its whole token.
        const std::size_t shown = mnemonic.length != 0 ? mnemonic.length : mnemonic.token.length;
        report_name(state, asm_error_code::unknown_mnemonic, span_of(state, mnemonic.token.text, shown),
                    "unknown mnemonic", mnemonic.token.text, mnemonic.length);
        return nullptr;
    }
    const std::uint8_t op_a = token_count >= 2 ? operand_byte(state, call, tokens, 1) : 0;
    const std::uint8_t op_b = token_count >= 3 ? operand_byte(state, call, tokens, 2) : 0;
    emit_word(state, call, pack_word(row->family, row->variant, mode_of(mnemonic), row->category, op_a, op_b));
    return row;
}

// A label definition opens the line when a colon follows its first character
// with no white space before it. Returns what follows the definition.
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

void describe_operand(asm_state& state, const source_token& token, bool read, bool as_number, asm_operand& operand)
{
    operand.span = span_of(state, token.text, token.length);
    operand.text = token.text;
    operand.length = token.length;
    operand.form = as_number ? asm_operand_form::number : form_of_operand(token.text);
    operand.read = read;
    operand.whole_number = true;
    operand.value = 0;
    operand.label = nullptr;
    switch (operand.form) {
    case asm_operand_form::reg:
        operand.value = read_decimal(token.text + 2);
        operand.whole_number = is_decimal_number(token.text + 2);
        break;
    case asm_operand_form::label:
        operand.label = find_label(state, token.text + 1);
        operand.value = operand.label != nullptr ? operand.label->address : 0;
        break;
    case asm_operand_form::number:
        operand.value = read_decimal(token.text);
        operand.whole_number = is_decimal_number(token.text);
        break;
    }
}

// Reads the statement's tokens for the listener, before its words are made
// of them. Only the operands it has are filled in. This and describe_statement
// stay out of line, so that the plain assembler's loop stays as small as it was.
[[gnu::noinline]] void describe_tokens(asm_state& state, assembly_call& call, bool is_set)
{
    asm_statement& statement = call.statement;
    const source_token* tokens = call.tokens;
    const mnemonic_token mnemonic = read_mnemonic(tokens[0]);
    statement.line = state.line_no;
    statement.is_set = is_set;
    statement.token = span_of(state, tokens[0].text, tokens[0].length);
    // The dot of ".set" opens the word, not a mode suffix.
    const bool dot_set = is_set && tokens[0].text[0] == '.';
    statement.mnemonic = dot_set ? statement.token : span_of(state, tokens[0].text, mnemonic.length);
    statement.has_suffix = !dot_set && mnemonic.length < mnemonic.kept;
    statement.suffix = statement.has_suffix ? span_of(state, tokens[0].text + mnemonic.length + 1,
                                                      mnemonic.kept - mnemonic.length - 1)
                                            : asm_span{statement.mnemonic.end_offset, statement.mnemonic.end_offset};
    statement.mode = is_set ? MODE_USER : mode_of(mnemonic);
    statement.statement = statement_span(state, tokens, call.token_count);
    statement.operand_count = call.token_count - 1;
    for (std::size_t i = 0; i < statement.operand_count; ++i)
        describe_operand(state, tokens[i + 1], i < 2, is_set && i == 1, statement.operands[i]);
}

// Tells the listener what the statement just assembled was read as: row is
// what it assembled by.
[[gnu::noinline]] void describe_statement(asm_state& state, assembly_call& call, const mnemonic_def* row,
                                         std::uint32_t first_word)
{
    asm_statement& statement = call.statement;
    statement.row = row;
    if (!statement.is_set && row == nullptr)
        for (std::size_t i = 0; i < statement.operand_count; ++i)
            statement.operands[i].read = false; // an unknown mnemonic's operands are never read
    statement.word_index = call.sizing_count;
    statement.word_count = state.code_count - first_word;
    statement.words = state.code + first_word;
    state.listener->statement(state.listener->context, statement);
}

// ---- Where the sizing pass found each statement, for the emitting pass.
// The sizing pass stores no words, so the slot that a statement's first word
// takes in the emitting pass holds until then where the statement stands:
// the bytes and the chunks from the statement before, or UNKNOWN_POSITION
// when either is too far to hold. No statement's words reach the slot of the
// statement after it, so each position is read before it is overwritten.
constexpr unsigned POSITION_LINE_BITS = 12;
constexpr std::uint32_t UNKNOWN_POSITION = 0xFFFFFFFFu;
constexpr std::size_t POSITION_BYTES_LIMIT = (std::size_t{1} << (32 - POSITION_LINE_BITS)) - 1;
constexpr std::uint64_t POSITION_LINES_LIMIT = std::uint64_t{1} << POSITION_LINE_BITS;

void record_position(asm_state& state, assembly_call& call)
{
    if (state.code_count >= ASM_CODE_WORDS)
        return;
    const std::size_t bytes = state.line_offset - call.last_statement_offset;
    const std::uint64_t lines = state.line_no - call.last_statement_line;
    state.code[state.code_count] = bytes < POSITION_BYTES_LIMIT && lines < POSITION_LINES_LIMIT
                                       ? static_cast<std::uint32_t>(bytes) << POSITION_LINE_BITS | static_cast<std::uint32_t>(lines)
                                       : UNKNOWN_POSITION;
    call.last_statement_offset = state.line_offset;
    call.last_statement_line = state.line_no;
}

// The row the statement assembled by, as assemble_mnemonic gives it. The
// sizing pass only counts: three words for a set statement, one for any other.
const mnemonic_def* assemble_statement(asm_state& state, assembly_call& call, bool is_set)
{
    if (state.pass == SIZING_PASS) {
        state.code_count += is_set ? SET_STATEMENT_WORDS : 1;
        return nullptr;
    }
    if (!is_set)
        return assemble_mnemonic(state, call, call.tokens, call.token_count);
    assemble_set(state, call, call.tokens, call.token_count);
    return nullptr;
}

// Only the mnemonic token and two operands of a statement are ever used, and
// the sizing pass needs nothing but the mnemonic token; a listener hears of
// every token the assembler takes, at most eight.
constexpr std::size_t USED_TOKENS = 3;
constexpr std::size_t TAKEN_TOKENS = 1 + ASM_MAX_OPERANDS;

void assemble_line(asm_state& state, assembly_call& call, char* line)
{
    char* rest = skip_white(line);
    if (has_class(*rest, END))
        return;
    const std::size_t wanted = state.pass == SIZING_PASS ? 1 : call.describing ? TAKEN_TOKENS : USED_TOKENS;
    source_token tokens[TAKEN_TOKENS];
    std::size_t token_count = 0;
    // One scan serves both rules on nearly every line: a first word that ends
    // at a separator or the end opens no label definition and is the whole
    // mnemonic token. A comma, a colon, a vertical tab or a form feed there
    // needs each rule on its own.
    char* word_end = first_word_end(rest);
    if (has_class(*word_end, SEPARATOR | END)) {
        char* next = close_token(rest, word_end, tokens[0]);
        token_count = 1 + (next != nullptr ? split_statement(next, tokens + 1, wanted - 1) : 0);
    } else {
        rest = take_label_definition(state, call, rest);
        token_count = split_statement(rest, tokens, wanted);
        if (token_count == 0)
            return;
    }
    call.tokens = tokens;
    call.token_count = token_count;
    if (state.pass == SIZING_PASS)
        record_position(state, call);
    const bool is_set = is_set_statement(tokens[0]);
    if (call.describing)
        describe_tokens(state, call, is_set);
    const std::uint32_t first_word = state.code_count;
    const mnemonic_def* row = assemble_statement(state, call, is_set);
    if (call.describing)
        describe_statement(state, call, row, first_word);
    call.sizing_count += is_set ? SET_STATEMENT_WORDS : 1;
}

void start_pass(asm_state& state, assembly_call& call, std::int32_t pass)
{
    state.pass = pass;
    state.line_no = 0;
    call.sized_words = state.code_count;
    if (pass == EMITTING_PASS)
        state.code_count = 0;
    call.last_statement_offset = 0;
    call.last_statement_line = 0;
    call.definitions = 0;
    call.sizing_count = 0;
    call.describing = pass == EMITTING_PASS && state.listener != nullptr && state.listener->statement != nullptr;
}

// Moves the emitting pass on to its next statement, by the position the
// sizing pass left, and counts the lines up to the one before it. Why it is
// fast: the chunks between two statements (blank lines, comments, lone label
// definitions) are never looked at, only read past; after the last statement
// nothing more is read. False, with the reader left where it stands, at the
// start of a chunk, when that position is not known.
bool advance_to_next_statement(asm_state& state, assembly_call& call)
{
    source_reader& source = call.source;
    if (call.sizing_count >= call.sized_words) {
        release_held(source);
        source.drained = true;
        source.begin = source.end;
        return true;
    }
    const std::uint32_t position = call.sizing_count < ASM_CODE_WORDS ? state.code[call.sizing_count] : UNKNOWN_POSITION;
    if (position == UNKNOWN_POSITION)
        return false;
    call.last_statement_offset += position >> POSITION_LINE_BITS;
    call.last_statement_line += position & (POSITION_LINES_LIMIT - 1);
    advance_to(source, call.last_statement_offset);
    state.line_no = call.last_statement_line - 1;
    return true;
}

// Every chunk of at most 511 characters of the source, each one a line.
void read_lines(asm_state& state, assembly_call& call)
{
    source_reader& source = call.source;
    // A listener hears of every chunk, so none is passed over for it.
    bool by_positions = state.pass == EMITTING_PASS && !call.describing && call.same_source;
    for (;;) {
        by_positions = by_positions && advance_to_next_statement(state, call);
        if (!by_positions && !call.describing)
            state.line_no += pass_quiet_chunks(source);
        char* chunk = next_chunk(source);
        if (chunk == nullptr)
            break;
        ++state.line_no;
        state.line_text = chunk;
        state.line_offset = source.origin + static_cast<std::size_t>(chunk - source.block);
        if (call.describing)
            state.listener->chunk(state.listener->context,
                                  {state.line_no, state.line_offset, chunk, source.chunk_length, source.ends_with_line_feed});
        const std::uint32_t statements_before = call.sizing_count;
        assemble_line(state, call, chunk);
        // A position that holds no statement means the bytes are not those
        // the sizing pass read: from here on, every line is read.
        by_positions = by_positions && call.sizing_count != statements_before;
    }
}

// Whether the file the emitting pass reads is, byte for byte, the one the
// sizing pass read, as far as the system tells: the same regular file, of
// the same size, not modified since. A FIFO or a device may give other bytes.
void note_source_file(const asm_state& state, assembly_call& call, std::FILE* file)
{
    struct stat now {};
    const bool known = fstat(fileno(file), &now) == 0 && S_ISREG(now.st_mode);
    if (state.pass == SIZING_PASS) {
        call.sized_file = now;
        call.same_source = known;
        return;
    }
    const struct stat& then = call.sized_file;
    call.same_source = call.same_source && known && now.st_dev == then.st_dev && now.st_ino == then.st_ino &&
                       now.st_size == then.st_size && now.st_mtim.tv_sec == then.st_mtim.tv_sec &&
                       now.st_mtim.tv_nsec == then.st_mtim.tv_nsec;
}

// One pass over the source file, read in blocks of SOURCE_BUFFER_SIZE.
int run_pass(asm_state& state, assembly_call& call, const char* source_path, char* block)
{
    std::FILE* file = std::fopen(source_path, "r");
    if (file == nullptr) {
        std::fflush(stdout);
        std::fprintf(stderr, "Cannot open: %s\n", source_path);
        return -1;
    }
    // The reader keeps its own block; the stream's buffer would only copy it once more.
    std::setvbuf(file, nullptr, _IONBF, 0);
    note_source_file(state, call, file);
    start_reading(call.source, file, block);
    read_lines(state, call);
    const bool read_failed = std::ferror(file) != 0;
    std::fclose(file);
    if (read_failed) {
        std::fflush(stdout);
        std::fprintf(stderr, "Cannot read: %s\n", source_path);
        return -1;
    }
    return 0;
}

// The header never announces more than the record holds.
std::uint32_t words_to_write(const asm_state& state)
{
    return state.code_count < ASM_CODE_WORDS ? state.code_count : static_cast<std::uint32_t>(ASM_CODE_WORDS);
}

std::uint32_t slots_to_write(const asm_state& state)
{
    return state.ext_count < ASM_EXT_SLOTS ? state.ext_count : static_cast<std::uint32_t>(ASM_EXT_SLOTS);
}

void encode_words(const std::uint32_t* words, std::uint32_t count, unsigned char* out)
{
    for (std::uint32_t i = 0; i < count; ++i)
        store_le32(out + i * OBJ_WORD_SIZE, words[i]);
}

bool write_code(const asm_state& state, std::uint32_t word_count, std::FILE* object)
{
    unsigned char block[WRITE_BLOCK_WORDS * OBJ_WORD_SIZE];
    for (std::uint32_t first = 0; first < word_count;) {
        const std::uint32_t left = word_count - first;
        const std::uint32_t count = left < WRITE_BLOCK_WORDS ? left : static_cast<std::uint32_t>(WRITE_BLOCK_WORDS);
        encode_words(state.code + first, count, block);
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
    // Eighteen digits always fit; beyond them the magnitude saturates at the
    // limit of its sign, 2^63 - 1 or 2^63.
    std::uint64_t magnitude = 0;
    const unsigned char* fast_end = c + 18;
    for (; c < fast_end && *c >= '0' && *c <= '9'; ++c)
        magnitude = magnitude * 10 + (*c - '0');
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    for (; *c >= '0' && *c <= '9'; ++c) {
        const unsigned digit = *c - '0';
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    return static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
}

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

void parse_operand(asm_state& state, const char* token, std::uint8_t& dest)
{
    switch (form_of_operand(token)) {
    case asm_operand_form::reg:
        dest = static_cast<std::uint8_t>(read_decimal(token + 2));
        return;
    case asm_operand_form::number:
        dest = static_cast<std::uint8_t>(read_decimal(token));
        return;
    case asm_operand_form::label:
        break;
    }
    if (const asm_label* label = find_label(state, token + 1))
        dest = static_cast<std::uint8_t>(label->address);
    else if (state.pass == EMITTING_PASS)
        report_undefined_label(state, token);
}

// Only what an assembly reads before it writes it is set here; the large
// arrays are left as they are. Every word of code that is read is written in
// the same assembly first: the sizing pass writes each statement's position
// into the slot of its first word and the emitting pass reads only those
// slots, below the sizing pass's count; the words handed out, below the
// emitting pass's count, are each stored by emit_word as it counts them. An
// entry of labels is written whole when it is recorded, below label_count;
// ext_slots is read for ext_count entries, which stays 0. Only the index of
// the labels is read before it is written, so it alone is cleared.
void asm_init(asm_state& state)
{
    state.code_count = 0;
    state.ext_count = 0;
    state.label_count = 0;
    state.pass = 0;
    state.error_count = 0;
    state.line_no = 0;
    state.source_path = nullptr;
    std::memset(state.label_slots, 0, sizeof state.label_slots);
    state.indexed_labels = 0;
    state.listener = nullptr;
    state.line_text = nullptr;
    state.line_offset = 0;
}

int asm_assemble(asm_state& state, const char* source_path)
{
    assembly_call call{};
    char block[ASM_READ_BLOCK_SIZE];
    state.source_path = source_path;
    state.listener = nullptr;
    for (const std::int32_t pass : {SIZING_PASS, EMITTING_PASS}) {
        start_pass(state, call, pass);
        if (run_pass(state, call, source_path, block) != 0)
            return -1;
    }
    if (state.error_count > 0) {
        std::fflush(stdout);
        std::fprintf(stderr, "%" PRIu64 " error(s) in %s\n", state.error_count, source_path);
        return -1;
    }
    std::printf("Assembled %s: %u instructions, %u ext slots\n", source_path, state.code_count, state.ext_count);
    return 0;
}

void asm_describe_memory(asm_state& state, const char* source, std::size_t size, char* block, const asm_listener& listener)
{
    assembly_call call{};
    call.same_source = true;
    state.source_path = "";
    state.listener = &listener;
    start_pass(state, call, EMITTING_PASS);
    start_reading_memory(call.source, source, size, block);
    read_lines(state, call);
    state.listener = nullptr;
}

int asm_assemble_memory(asm_state& state, const char* source_path, const char* source, std::size_t size, char* block,
                        const asm_listener& listener)
{
    assembly_call call{};
    call.same_source = true; // the bytes in memory stay as they are
    state.source_path = source_path;
    state.listener = &listener;
    for (const std::int32_t pass : {SIZING_PASS, EMITTING_PASS}) {
        start_pass(state, call, pass);
        start_reading_memory(call.source, source, size, block);
        read_lines(state, call);
    }
    state.listener = nullptr;
    return state.error_count > 0 ? -1 : 0;
}

std::size_t asm_object_size(const asm_state& state)
{
    return OBJ_HEADER_SIZE + OBJ_WORD_SIZE * std::size_t{words_to_write(state)} + EXT_SLOT_SIZE * std::size_t{slots_to_write(state)};
}

void asm_encode_object(const asm_state& state, unsigned char* out)
{
    const std::uint32_t word_count = words_to_write(state);
    const std::uint32_t slot_count = slots_to_write(state);
    encode_header(make_obj_header(word_count, slot_count), out);
    out += OBJ_HEADER_SIZE;
    encode_words(state.code, word_count, out);
    out += OBJ_WORD_SIZE * std::size_t{word_count};
    if (slot_count != 0)
        std::memcpy(out, state.ext_slots, EXT_SLOT_SIZE * std::size_t{slot_count});
}

int asm_write_hobj(const asm_state& state, const char* object_path)
{
    output_file object;
    if (!output_open(object, object_path)) {
        std::fflush(stdout);
        std::fprintf(stderr, "Cannot create: %s\n", object_path);
        return -1;
    }
    const std::uint32_t word_count = words_to_write(state);
    const std::uint32_t slot_count = slots_to_write(state);
    unsigned char header[OBJ_HEADER_SIZE];
    encode_header(make_obj_header(word_count, slot_count), header);
    const bool written = std::fwrite(header, 1, sizeof header, object.stream) == sizeof header &&
                         write_code(state, word_count, object.stream) &&
                         std::fwrite(state.ext_slots, EXT_SLOT_SIZE, slot_count, object.stream) == slot_count;
    if (!written)
        output_abandon(object);
    if (!written || !output_commit(object)) {
        std::fflush(stdout);
        std::fprintf(stderr, "Cannot write: %s\n", object_path);
        return -1;
    }
    const std::uint32_t size = static_cast<std::uint32_t>(OBJ_HEADER_SIZE) + static_cast<std::uint32_t>(OBJ_WORD_SIZE) * word_count +
                               static_cast<std::uint32_t>(EXT_SLOT_SIZE) * slot_count;
    std::printf("Wrote %s (%u bytes)\n", object_path, size);
    return 0;
}
