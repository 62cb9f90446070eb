#include "disas.h"

#include "disas_table.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>

namespace {

constexpr std::array<const char*, 4> MODE_NAMES{"user", "kernel", "system", "reserved"};

// ---- Text pieces; each writes at out and returns the end of what it wrote.

// A short text padded to a fixed width, so that it is copied with a single
// fixed-size move; the bytes past length are scratch that the next piece
// overwrites, which is why DISAS_LINE_MAX leaves room beyond the longest line.
template <std::size_t WIDTH>
struct padded_text {
    char text[WIDTH];
    std::uint8_t length;
};

template <std::size_t WIDTH>
constexpr padded_text<WIDTH> padded(const char* text)
{
    padded_text<WIDTH> piece{};
    while (text[piece.length] != '\0') {
        piece.text[piece.length] = text[piece.length];
        ++piece.length;
    }
    return piece;
}

template <std::size_t WIDTH>
char* put_padded(char* out, const padded_text<WIDTH>& piece)
{
    std::memcpy(out, piece.text, WIDTH);
    return out + piece.length;
}

constexpr std::size_t NAME_WIDTH = 24;
constexpr std::size_t SUFFIX_WIDTH = 16;
constexpr std::size_t BYTE_WIDTH = 4;

// The row names of DISAS_TABLE, in row order.
constexpr std::array<padded_text<NAME_WIDTH>, DISAS_ROWS> ROW_NAMES = [] {
    std::array<padded_text<NAME_WIDTH>, DISAS_ROWS> names{};
    for (std::size_t row = 0; row < DISAS_ROWS; ++row)
        names[row] = padded<NAME_WIDTH>(DISAS_TABLE[row].name);
    return names;
}();

// ".%s" with the mode name, and nothing for user mode.
constexpr std::array<padded_text<SUFFIX_WIDTH>, 4> MODE_SUFFIXES{
    padded<SUFFIX_WIDTH>(""), padded<SUFFIX_WIDTH>(".kernel"), padded<SUFFIX_WIDTH>(".system"),
    padded<SUFFIX_WIDTH>(".reserved")};

// The mode and category names of unmatched lines.
constexpr std::size_t WORD_NAME_WIDTH = 12;

constexpr std::array<padded_text<WORD_NAME_WIDTH>, 4> PADDED_MODE_NAMES{
    padded<WORD_NAME_WIDTH>(MODE_NAMES[0]), padded<WORD_NAME_WIDTH>(MODE_NAMES[1]),
    padded<WORD_NAME_WIDTH>(MODE_NAMES[2]), padded<WORD_NAME_WIDTH>(MODE_NAMES[3])};

constexpr std::array<padded_text<WORD_NAME_WIDTH>, CATEGORY_COUNT> PADDED_CATEGORY_NAMES = [] {
    std::array<padded_text<WORD_NAME_WIDTH>, CATEGORY_COUNT> names{};
    for (std::size_t category = 0; category < CATEGORY_COUNT; ++category)
        names[category] = padded<WORD_NAME_WIDTH>(CATEGORY_NAMES[category]);
    return names;
}();

// %u of every operand value.
constexpr std::array<padded_text<BYTE_WIDTH>, 256> BYTE_DECIMALS = [] {
    std::array<padded_text<BYTE_WIDTH>, 256> decimals{};
    for (unsigned value = 0; value < 256; ++value) {
        auto& piece = decimals[value];
        if (value >= 100)
            piece.text[piece.length++] = static_cast<char>('0' + value / 100);
        if (value >= 10)
            piece.text[piece.length++] = static_cast<char>('0' + value / 10 % 10);
        piece.text[piece.length++] = static_cast<char>('0' + value % 10);
    }
    return decimals;
}();

// "00" to "99", and "00" to "FF".
constexpr std::array<std::array<char, 2>, 100> DIGIT_PAIRS = [] {
    std::array<std::array<char, 2>, 100> pairs{};
    for (unsigned value = 0; value < 100; ++value)
        pairs[value] = {static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
    return pairs;
}();

constexpr std::array<std::array<char, 2>, 256> HEX_PAIRS = [] {
    constexpr char HEX_DIGITS[] = "0123456789ABCDEF";
    std::array<std::array<char, 2>, 256> pairs{};
    for (unsigned value = 0; value < 256; ++value)
        pairs[value] = {HEX_DIGITS[value >> 4], HEX_DIGITS[value & 0xF]};
    return pairs;
}();

constexpr std::size_t longest_row_name()
{
    std::size_t longest = 0;
    for (const auto& name : ROW_NAMES)
        longest = std::max<std::size_t>(longest, name.length);
    return longest;
}

// The longest lines: an LDI line with a ten-digit index, ".reserved", %r255
// and -2147483648 (73 bytes), and a named line (prefix 25, name, ".reserved",
// " %r255, %r255", line feed); each fixed-width copy may reach past them.
static_assert(longest_row_name() < NAME_WIDTH, "every name fits its padded width");
static_assert(25 + 12 + 8 + 11 + 16 + 1 + BYTE_WIDTH <= DISAS_LINE_MAX, "the longest LDI line fits");
static_assert(25 + NAME_WIDTH + SUFFIX_WIDTH + 13 + 1 <= DISAS_LINE_MAX, "the longest named line fits");
static_assert(25 + 8 + 3 + 9 + WORD_NAME_WIDTH + 13 + 1 <= DISAS_LINE_MAX, "the longest unmatched line fits");

template <std::size_t N>
char* put_literal(char* out, const char (&text)[N])
{
    std::memcpy(out, text, N - 1);
    return out + N - 1;
}

// %u, padded with zeros to at least min_digits as %04u and %02u do.
char* put_decimal(char* out, std::uint32_t value, unsigned min_digits)
{
    char digits[10];
    char* first = digits + sizeof digits;
    for (; value >= 100; value /= 100) {
        first -= 2;
        std::memcpy(first, DIGIT_PAIRS[value % 100].data(), 2);
    }
    if (value >= 10) {
        first -= 2;
        std::memcpy(first, DIGIT_PAIRS[value].data(), 2);
    } else {
        *--first = static_cast<char>('0' + value);
    }
    const auto count = static_cast<unsigned>(digits + sizeof digits - first);
    for (; min_digits > count; --min_digits)
        *out++ = '0';
    std::memcpy(out, first, count);
    return out + count;
}

// %d of a two's-complement 32-bit value; the magnitude of -2147483648 fits
// an unsigned 32-bit number.
char* put_signed(char* out, std::uint32_t word)
{
    if ((word >> 31) == 0)
        return put_decimal(out, word, 1);
    *out++ = '-';
    return put_decimal(out, 0u - word, 1);
}

// "0x%08X"
char* put_hex_word(char* out, std::uint32_t word)
{
    *out++ = '0';
    *out++ = 'x';
    for (int shift = 24; shift >= 0; shift -= 8, out += 2)
        std::memcpy(out, HEX_PAIRS[(word >> shift) & 0xFF].data(), 2);
    return out;
}

// " %r<a>, %r<b>"
char* put_register_pair(char* out, std::uint32_t op_a, std::uint32_t op_b)
{
    out = put_literal(out, " %r");
    out = put_padded(out, BYTE_DECIMALS[op_a]);
    out = put_literal(out, ", %r");
    return put_padded(out, BYTE_DECIMALS[op_b]);
}

// ---- The three kinds of line body.

// "LDI[.mode] %r<a>, " and, when a value word follows, "<value>  ; [0x%08X]".
char* put_ldi_body(char* out, const word_fields& marker, const std::uint32_t* value_word)
{
    out = put_literal(out, "LDI");
    out = put_padded(out, MODE_SUFFIXES[marker.mode]);
    out = put_literal(out, " %r");
    out = put_padded(out, BYTE_DECIMALS[marker.op_a]);
    out = put_literal(out, ", ");
    if (value_word == nullptr)
        return out;
    out = put_signed(out, *value_word);
    out = put_literal(out, "  ; [");
    out = put_hex_word(out, *value_word);
    *out++ = ']';
    return out;
}

char* put_named_body(char* out, const disas_entry& entry, const word_fields& fields)
{
    out = put_padded(out, ROW_NAMES[static_cast<std::size_t>(&entry - DISAS_TABLE.data())]);
    out = put_padded(out, MODE_SUFFIXES[fields.mode]);
    return put_register_pair(out, fields.op_a, fields.op_b);
}

// "??? F%02u.%u.%s.%s" and the operands; the mode is always named here.
char* put_unmatched_body(char* out, const word_fields& fields)
{
    out = put_literal(out, "??? F");
    std::memcpy(out, DIGIT_PAIRS[fields.family].data(), 2); // family < 64
    out += 2;
    *out++ = '.';
    out = put_padded(out, BYTE_DECIMALS[fields.variant]);
    *out++ = '.';
    out = put_padded(out, PADDED_MODE_NAMES[fields.mode]);
    *out++ = '.';
    out = put_padded(out, PADDED_CATEGORY_NAMES[fields.category]);
    return put_register_pair(out, fields.op_a, fields.op_b);
}

// ---- Reading.

constexpr disas_failure fail(disas_object& object, disas_failure why)
{
    object.failure = why;
    return why;
}

// How many whole words a regular file holds after its header, or -1 when
// path is not a regular file and its length says nothing.
std::int64_t words_a_regular_file_holds(const char* path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return -1;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error)
        return -1;
    return size < OBJ_HEADER_SIZE ? 0 : static_cast<std::int64_t>((size - OBJ_HEADER_SIZE) / OBJ_WORD_SIZE);
}

// The first block asked for when the length of the input is unknown; it
// doubles as words arrive, so a header that lies costs no more than this.
constexpr std::size_t FIRST_BLOCK_WORDS = std::size_t{1} << 16;

void words_from_little_endian(std::uint32_t* words, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        unsigned char bytes[OBJ_WORD_SIZE];
        std::memcpy(bytes, &words[i], OBJ_WORD_SIZE);
        words[i] = load_le32(bytes);
    }
}

// Reads count words in blocks, starting with first_block words and doubling
// the buffer while the words keep coming. A regular file that holds them all
// is read in a single block.
disas_failure read_code_words(std::FILE* file, std::size_t count, std::size_t first_block, disas_object& object)
{
    std::size_t capacity = first_block;
    std::size_t have = 0;
    object.code = static_cast<std::uint32_t*>(std::malloc(capacity * OBJ_WORD_SIZE));
    if (object.code == nullptr)
        return fail(object, disas_failure::no_memory);
    for (;;) {
        have += std::fread(object.code + have, OBJ_WORD_SIZE, capacity - have, file);
        if (have < capacity)
            return fail(object, disas_failure::short_code);
        if (have == count)
            break;
        capacity = std::min(count, capacity * 2);
        void* grown = std::realloc(object.code, capacity * OBJ_WORD_SIZE);
        if (grown == nullptr)
            return fail(object, disas_failure::no_memory);
        object.code = static_cast<std::uint32_t*>(grown);
    }
    words_from_little_endian(object.code, count);
    return disas_failure::none;
}

disas_failure read_open_object(std::FILE* file, const char* path, disas_object& object)
{
    unsigned char header_bytes[OBJ_HEADER_SIZE];
    if (std::fread(header_bytes, 1, OBJ_HEADER_SIZE, file) != OBJ_HEADER_SIZE)
        return fail(object, disas_failure::short_header);
    object.header = decode_header(header_bytes);
    if (!has_obj_magic(object.header))
        return fail(object, disas_failure::bad_magic);

    const std::size_t count = object.header.code_count;
    if (count == 0)
        return disas_failure::none;
    const std::int64_t held = words_a_regular_file_holds(path);
    if (held >= 0 && static_cast<std::size_t>(held) < count)
        return fail(object, disas_failure::short_code);
    return read_code_words(file, count, held >= 0 ? count : std::min(count, FIRST_BLOCK_WORDS), object);
}

// ---- Writing: a block of DISAS_OUTPUT_SIZE bytes, written out as it fills.

struct output_block {
    const disas_sink& sink;
    char* data;
    std::size_t capacity;
    std::size_t used;
    bool failed;
};

void write_out(output_block& out)
{
    if (out.used != 0 && !out.failed && !out.sink.write(out.sink.context, out.data, out.used))
        out.failed = true;
    out.used = 0;
}

bool write_to_stream(void* stream, const char* bytes, std::size_t length)
{
    return std::fwrite(bytes, 1, length, static_cast<std::FILE*>(stream)) == length;
}

// A pipe holds 64 KiB unless asked for more: a block of DISAS_OUTPUT_SIZE
// bytes then goes in sixteen parts, each waiting for the reader to drain the
// last. Why it is fast: a pipe as large as the block takes it in one write,
// and the reader drains it in large reads while the next block is formatted.
// Where the system has no such request, or the stream is no pipe, nothing
// changes.
void widen_pipe([[maybe_unused]] std::FILE* stream)
{
#if defined(F_SETPIPE_SZ) && defined(F_GETPIPE_SZ)
    constexpr int WANTED = static_cast<int>(DISAS_OUTPUT_SIZE);
    const int descriptor = fileno(stream);
    const int held = descriptor >= 0 ? fcntl(descriptor, F_GETPIPE_SZ) : -1; // -1 for all but a pipe
    if (held > 0 && held < WANTED)
        fcntl(descriptor, F_SETPIPE_SZ, WANTED); // refused above the system's limit: the pipe stays as it was
#endif
}

void append(output_block& out, const char* text, std::size_t length)
{
    while (length > 0) {
        if (out.used == out.capacity)
            write_out(out);
        const std::size_t part = std::min(length, out.capacity - out.used);
        std::memcpy(out.data + out.used, text, part);
        out.used += part;
        text += part;
        length -= part;
    }
}

// "; HoxenOS Disassembly of %s\n; Version: %u, %u instructions, %u ext slots\n\n"
void append_comment_lines(output_block& out, const char* shown_path, const obj_header& header)
{
    constexpr char TITLE[] = "; HoxenOS Disassembly of ";
    append(out, TITLE, sizeof TITLE - 1);
    append(out, shown_path, std::strlen(shown_path));
    char counts[96];
    char* end = put_literal(counts, "\n; Version: ");
    end = put_decimal(end, header.version, 1);
    end = put_literal(end, ", ");
    end = put_decimal(end, header.code_count, 1);
    end = put_literal(end, " instructions, ");
    end = put_decimal(end, header.ext_count, 1);
    end = put_literal(end, " ext slots\n\n");
    append(out, counts, static_cast<std::size_t>(end - counts));
}

} // namespace

const char* hoxen_mode_str(std::uint8_t mode)
{
    return mode < MODE_NAMES.size() ? MODE_NAMES[mode] : "unknown";
}

disas_line disas_format_line(std::uint32_t index, const std::uint32_t* words, std::uint32_t words_left, char* out)
{
    const std::uint32_t word = words[0];
    const word_fields fields = unpack_word(word);
    char* end = put_decimal(out, index, 4);
    end = put_literal(end, ": [");
    end = put_hex_word(end, word);
    end = put_literal(end, "] ");

    // A marker word's value word, when there is one, is never decoded.
    std::uint32_t words_taken = 1;
    if (is_ldi_marker(word)) {
        const bool has_value_word = words_left > 1;
        end = put_ldi_body(end, fields, has_value_word ? &words[1] : nullptr);
        words_taken = has_value_word ? 2 : 1;
    } else if (const disas_entry* entry = find_disas_entry(fields.family, fields.variant)) {
        end = put_named_body(end, *entry, fields);
    } else {
        end = put_unmatched_body(end, fields);
    }
    *end++ = '\n';
    return {static_cast<std::size_t>(end - out), words_taken};
}

int disas_read_object(const char* path, disas_object& object)
{
    object = {};
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        fail(object, disas_failure::cannot_open);
        return -1;
    }
    const disas_failure failure = read_open_object(file, path, object);
    std::fclose(file);
    if (failure == disas_failure::none)
        return 0;
    disas_release_object(object);
    return -1;
}

void disas_release_object(disas_object& object)
{
    std::free(object.code);
    object.code = nullptr;
}

int disas_parse_object(const unsigned char* data, std::size_t size, disas_object& object)
{
    object = {};
    if (size < OBJ_HEADER_SIZE) {
        fail(object, disas_failure::short_header);
        return -1;
    }
    object.header = decode_header(data);
    if (!has_obj_magic(object.header)) {
        fail(object, disas_failure::bad_magic);
        return -1;
    }
    const std::size_t count = object.header.code_count;
    if ((size - OBJ_HEADER_SIZE) / OBJ_WORD_SIZE < count) {
        fail(object, disas_failure::short_code);
        return -1;
    }
    if (count == 0)
        return 0;
    object.code = static_cast<std::uint32_t*>(std::malloc(count * OBJ_WORD_SIZE));
    if (object.code == nullptr) {
        fail(object, disas_failure::no_memory);
        return -1;
    }
    for (std::size_t i = 0; i < count; ++i)
        object.code[i] = load_le32(data + OBJ_HEADER_SIZE + i * OBJ_WORD_SIZE);
    return 0;
}

int disas_write_listing(const char* shown_path, const disas_object& object, std::FILE* stream, char* buffer)
{
    widen_pipe(stream);
    const bool listed = disas_list(shown_path, object, {stream, write_to_stream}, buffer, DISAS_OUTPUT_SIZE) == 0;
    return std::fflush(stream) == 0 && listed ? 0 : -1;
}

// The comment lines hold the path and three numbers of at most ten digits.
constexpr std::size_t COMMENT_LINES_MAX = 128;

std::size_t disas_whole_listing_size(const char* shown_path, const disas_object& object)
{
    return std::strlen(shown_path) + COMMENT_LINES_MAX + DISAS_LINE_MAX * std::size_t{object.header.code_count};
}

int disas_list(const char* shown_path, const disas_object& object, const disas_sink& sink, char* buffer,
               std::size_t buffer_size)
{
    output_block out{sink, buffer, buffer_size, 0, false};
    append_comment_lines(out, shown_path, object.header);
    const std::uint32_t count = object.header.code_count;
    for (std::uint32_t index = 0; index < count && !out.failed;) {
        if (out.capacity - out.used < DISAS_LINE_MAX)
            write_out(out);
        const disas_line line = disas_format_line(index, object.code + index, count - index, out.data + out.used);
        out.used += line.length;
        index += line.words_taken;
    }
    write_out(out);
    return out.failed ? -1 : 0;
}
