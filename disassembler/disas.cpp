#include "disas.h"

#include "disas_table.h"
#include "large_memory.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace {

constexpr std::array<const char*, 4> MODE_NAMES{"user", "kernel", "system", "reserved"};

// ---- Pieces of text, each padded to a fixed width with its length in the
// last byte, so that it is copied whole with one fixed-size move and its
// table's rows are a power of two apart. The bytes past length are scratch
// that the next piece overwrites, which is why DISAS_LINE_MAX leaves room
// beyond the longest line.

template <std::size_t WIDTH>
struct padded_text {
    char text[WIDTH - 1];
    std::uint8_t length;
};

// Copies the whole piece, its length byte included.
template <std::size_t WIDTH>
char* put_padded(char* out, const padded_text<WIDTH>& piece)
{
    static_assert(sizeof piece == WIDTH);
    std::memcpy(out, &piece, WIDTH);
    return out + piece.length;
}

template <std::size_t WIDTH>
constexpr void append_text(padded_text<WIDTH>& piece, const char* text)
{
    for (; *text != '\0'; ++text)
        piece.text[piece.length++] = *text;
}

template <std::size_t WIDTH>
constexpr void append_decimal(padded_text<WIDTH>& piece, unsigned value, unsigned min_digits)
{
    char digits[10];
    unsigned count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (; min_digits > count; --min_digits)
        piece.text[piece.length++] = '0';
    while (count > 0)
        piece.text[piece.length++] = digits[--count];
}

template <std::size_t WIDTH>
constexpr padded_text<WIDTH> padded(const char* first, const char* second = "")
{
    padded_text<WIDTH> piece{};
    append_text(piece, first);
    append_text(piece, second);
    return piece;
}

// A line: "<index>: [0x<word>] " and a body of pieces, each picked by a
// field of the word:
//   named      <name><mode suffix>      " %r"        <a>", %r" <b>"\n"
//   unmatched  "??? F<ff>.<v>" ".<mode>." <category>" %r" <a>", %r" <b>"\n"
//   LDI        "LDI"<mode suffix>       " %r"        <a>", "   <value>"  ; [0x"<value word>"]\n"
// The "] " that closes the word opens the name piece.

enum name_kind : std::uint8_t { named, unmatched };

constexpr std::size_t NAME_WIDTH = 23;

// Copied whole as well, 24 bytes with the kind.
struct name_piece {
    padded_text<NAME_WIDTH> text;
    name_kind kind;
};
static_assert(sizeof(name_piece) == 24);

constexpr std::size_t MODE_WIDTH = 16;
constexpr std::size_t CATEGORY_WIDTH = 8;
constexpr std::size_t OP_A_WIDTH = 8;
constexpr std::size_t OP_B_WIDTH = 8;

// Indexed by the word's family and variant (its top 11 bits).
constexpr std::array<name_piece, DISAS_PAIRS> NAME_PIECES = [] {
    std::array<name_piece, DISAS_PAIRS> pieces{};
    for (std::uint32_t family = 0; family < 64; ++family) {
        for (std::uint32_t variant = 0; variant <= VARIANT_MASK; ++variant) {
            name_piece& piece = pieces[pair_slot(family, variant)];
            if (const disas_entry* entry = find_disas_entry(family, variant)) {
                piece = {padded<NAME_WIDTH>("] ", entry->name), named};
            } else {
                piece = {padded<NAME_WIDTH>("] ??? F"), unmatched};
                append_decimal(piece.text, family, 2);
                append_text(piece.text, ".");
                append_decimal(piece.text, variant, 1);
            }
        }
    }
    return pieces;
}();

// Indexed by kind * 4 + mode: a named line shows the mode only when it is
// not user (".kernel"); an unmatched one always names it (".user.").
constexpr std::array<padded_text<MODE_WIDTH>, 8> MODE_PIECES = [] {
    std::array<padded_text<MODE_WIDTH>, 8> pieces{};
    for (std::size_t mode = 0; mode < MODE_NAMES.size(); ++mode) {
        if (mode != MODE_USER)
            pieces[named * 4 + mode] = padded<MODE_WIDTH>(".", MODE_NAMES[mode]);
        pieces[unmatched * 4 + mode] = padded<MODE_WIDTH>(".", MODE_NAMES[mode]);
        append_text(pieces[unmatched * 4 + mode], ".");
    }
    return pieces;
}();

// Indexed by kind * 8 + category: only an unmatched line names its category.
constexpr std::array<padded_text<CATEGORY_WIDTH>, 16> CATEGORY_PIECES = [] {
    std::array<padded_text<CATEGORY_WIDTH>, 16> pieces{};
    for (std::size_t category = 0; category < CATEGORY_COUNT; ++category) {
        pieces[named * 8 + category] = padded<CATEGORY_WIDTH>(" %r");
        pieces[unmatched * 8 + category] = padded<CATEGORY_WIDTH>(CATEGORY_NAMES[category], " %r");
    }
    return pieces;
}();

// The decimal text of every operand value, followed by after.
template <std::size_t WIDTH>
constexpr std::array<padded_text<WIDTH>, 256> operand_pieces(const char* after)
{
    std::array<padded_text<WIDTH>, 256> pieces{};
    for (unsigned value = 0; value < 256; ++value) {
        append_decimal(pieces[value], value, 1);
        append_text(pieces[value], after);
    }
    return pieces;
}

// "<a>, %r" and "<b>\n"; an LDI line keeps "<a>, " alone.
constexpr std::array<padded_text<OP_A_WIDTH>, 256> OP_A_PIECES = operand_pieces<OP_A_WIDTH>(", %r");
constexpr std::array<padded_text<OP_B_WIDTH>, 256> OP_B_PIECES = operand_pieces<OP_B_WIDTH>("\n");
constexpr std::size_t LDI_OP_A_CUT = 2; // the "%r" an LDI line has no second register for

// "<nn>: [0x" after the hundreds of the line number, for its last two digits.
constexpr std::array<padded_text<8>, 100> LAST_TWO_DIGITS = [] {
    std::array<padded_text<8>, 100> pieces{};
    for (unsigned value = 0; value < 100; ++value) {
        append_decimal(pieces[value], value, 2);
        append_text(pieces[value], ": [0x");
    }
    return pieces;
}();

// "00" to "99".
constexpr std::array<std::array<char, 2>, 100> DIGIT_PAIRS = [] {
    std::array<std::array<char, 2>, 100> pairs{};
    for (unsigned value = 0; value < 100; ++value)
        pairs[value] = {static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
    return pairs;
}();

// "%04X" of every 16-bit half of a word.
constexpr std::array<std::array<char, 4>, 65536> HEX_HALVES = [] {
    constexpr char HEX_DIGITS[] = "0123456789ABCDEF";
    std::array<std::array<char, 4>, 65536> halves{};
    for (unsigned value = 0; value < 65536; ++value)
        halves[value] = {HEX_DIGITS[value >> 12], HEX_DIGITS[(value >> 8) & 0xF], HEX_DIGITS[(value >> 4) & 0xF],
                         HEX_DIGITS[value & 0xF]};
    return halves;
}();

template <typename Pieces>
constexpr std::size_t longest(const Pieces& pieces, std::size_t first, std::size_t count)
{
    std::size_t length = 0;
    for (std::size_t i = first; i < first + count; ++i)
        length = std::max<std::size_t>(length, pieces[i].length);
    return length;
}

constexpr std::size_t longest_name(name_kind kind)
{
    std::size_t length = 0;
    for (const name_piece& piece : NAME_PIECES)
        if (piece.kind == kind)
            length = std::max<std::size_t>(length, piece.text.length);
    return length;
}

// How far past a line's start the copies of its pieces reach, each piece at
// its longest: the text and the scratch beyond it must fit DISAS_LINE_MAX.
constexpr std::size_t PREFIX_MAX = sizeof "4294967295: [0x01234567" - 1;

constexpr std::size_t furthest_reach()
{
    std::size_t reach = 0;
    for (const name_kind kind : {named, unmatched}) {
        std::size_t at = PREFIX_MAX;
        const std::size_t widths[] = {sizeof(name_piece), MODE_WIDTH, CATEGORY_WIDTH, OP_A_WIDTH, OP_B_WIDTH};
        const std::size_t lengths[] = {longest_name(kind), longest(MODE_PIECES, kind * 4, 4),
                                       longest(CATEGORY_PIECES, kind * 8, 8), longest(OP_A_PIECES, 0, 256),
                                       longest(OP_B_PIECES, 0, 256)};
        for (std::size_t piece = 0; piece < 5; ++piece) {
            reach = std::max(reach, at + widths[piece]);
            at += lengths[piece];
        }
    }
    return reach;
}

// "LDI.reserved %r255, -2147483648  ; [0x80000000]\n" after the longest prefix.
constexpr std::size_t LONGEST_LDI_LINE = PREFIX_MAX + sizeof "] LDI.reserved %r255, -2147483648  ; [0x80000000]\n" - 1;

static_assert(longest_name(named) < NAME_WIDTH && longest_name(unmatched) < NAME_WIDTH, "every name fits its piece");
static_assert(NAME_PIECES[pair_slot(8, 0)].kind == named && NAME_PIECES[pair_slot(50, 3)].kind == unmatched);
static_assert(NAME_PIECES[pair_slot(LDI_FAMILY, LDI_VARIANT)].kind == named, "an LDI line takes the named pieces");
static_assert(longest_name(unmatched) == sizeof "] ??? F63.31" - 1);
static_assert(furthest_reach() <= DISAS_LINE_MAX, "every named and unmatched line fits, scratch included");
static_assert(LONGEST_LDI_LINE == 73 && LONGEST_LDI_LINE <= DISAS_LINE_MAX, "the longest LDI line fits");

template <std::size_t N>
char* put_literal(char* out, const char (&text)[N])
{
    std::memcpy(out, text, N - 1);
    return out + N - 1;
}

// "%08X", from two halves.
char* put_hex_word(char* out, std::uint32_t word)
{
    std::memcpy(out, HEX_HALVES[word >> 16].data(), 4);
    std::memcpy(out + 4, HEX_HALVES[word & 0xFFFF].data(), 4);
    return out + 8;
}

// 10 to the power of its index.
constexpr std::array<std::uint64_t, 11> POWERS_OF_TEN = [] {
    std::array<std::uint64_t, 11> powers{};
    powers[0] = 1;
    for (std::size_t i = 1; i < powers.size(); ++i)
        powers[i] = powers[i - 1] * 10;
    return powers;
}();

// The digits of the smallest number of each bit width, 1 to 32.
constexpr std::array<std::uint8_t, 33> FEWEST_DIGITS = [] {
    std::array<std::uint8_t, 33> digits{};
    for (unsigned width = 1; width <= 32; ++width) {
        const std::uint64_t smallest = std::uint64_t{1} << (width - 1);
        while (POWERS_OF_TEN[digits[width]] <= smallest)
            ++digits[width];
    }
    return digits;
}();

// How many decimal digits value has: those of the smallest number of its
// bit width, or one more.
constexpr unsigned decimal_digits(std::uint32_t value)
{
    const unsigned fewest = FEWEST_DIGITS[std::bit_width(value | 1)];
    return fewest + (value >= POWERS_OF_TEN[fewest] ? 1 : 0);
}

static_assert(decimal_digits(0) == 1 && decimal_digits(9) == 1 && decimal_digits(10) == 2 &&
              decimal_digits(999999999) == 9 && decimal_digits(1000000000) == 10 && decimal_digits(4294967295u) == 10);

// %u, written from its last digit pair backwards straight into out.
char* put_decimal(char* out, std::uint32_t value)
{
    char* end = out + decimal_digits(value);
    char* at = end;
    for (; value >= 100; value /= 100) {
        at -= 2;
        std::memcpy(at, DIGIT_PAIRS[value % 100].data(), 2);
    }
    if (value >= 10)
        std::memcpy(at - 2, DIGIT_PAIRS[value].data(), 2);
    else
        at[-1] = static_cast<char>('0' + value);
    return end;
}

// %d of a two's-complement 32-bit value; the magnitude of -2147483648 fits
// an unsigned 32-bit number.
char* put_signed(char* out, std::uint32_t word)
{
    if ((word >> 31) == 0)
        return put_decimal(out, word);
    *out++ = '-';
    return put_decimal(out, 0u - word);
}

// ---- The line number.

disas_line_number line_number_of(std::uint32_t index)
{
    padded_text<9> hundreds{};
    append_decimal(hundreds, index / 100, 2);
    disas_line_number number{};
    std::memcpy(number.hundreds, hundreds.text, sizeof number.hundreds);
    number.hundreds_length = hundreds.length;
    number.last_two_digits = index % 100;
    return number;
}

// Counts the hundreds' text up by one, in place: nines become zeros from
// the right, and all nines become a one and a zero more.
void count_hundreds_up(disas_line_number& number)
{
    for (std::uint32_t at = number.hundreds_length; at-- > 0;) {
        if (number.hundreds[at] != '9') {
            ++number.hundreds[at];
            return;
        }
        number.hundreds[at] = '0';
    }
    number.hundreds[0] = '1';
    number.hundreds[number.hundreds_length++] = '0';
}

void count_up(disas_line_number& number, std::uint32_t words_taken)
{
    number.last_two_digits += words_taken;
    if (number.last_two_digits >= 100) {
        number.last_two_digits -= 100;
        count_hundreds_up(number);
    }
}

// ---- A line.

struct formatted_line {
    char* end;
    std::uint32_t words_taken;
};

// Code words in host order, as callers of disas_format_line hold them, and
// little-endian as an object file holds them; on a little-endian host a
// load of either is one move.
struct host_words {
    const std::uint32_t* words;
    std::uint32_t operator[](std::size_t index) const { return words[index]; }
};

struct file_words {
    const unsigned char* bytes;
    std::uint32_t operator[](std::size_t index) const { return load_le32(bytes + OBJ_WORD_SIZE * index); }
};

// The line of words[0], one of words_left (at least 1), under number.
template <typename Words>
formatted_line put_line(char* out, const disas_line_number& number, Words words, std::uint32_t words_left)
{
    const std::uint32_t word = words[0];
    std::memcpy(out, number.hundreds, sizeof number.hundreds);
    out = put_padded(out + number.hundreds_length, LAST_TWO_DIGITS[number.last_two_digits]);
    out = put_hex_word(out, word);
    const name_piece& name = NAME_PIECES[word >> VARIANT_SHIFT];
    std::memcpy(out, &name, sizeof name);
    out += name.text.length;
    out = put_padded(out, MODE_PIECES[name.kind * 4 + ((word >> MODE_SHIFT) & MODE_MASK)]);
    out = put_padded(out, CATEGORY_PIECES[name.kind * 8 + ((word >> CATEGORY_SHIFT) & CATEGORY_MASK)]);
    out = put_padded(out, OP_A_PIECES[(word >> OP_A_SHIFT) & OPERAND_MASK]);
    if (!is_ldi_marker(word))
        return {put_padded(out, OP_B_PIECES[word & OPERAND_MASK]), 1};
    // A marker word's value word, when there is one, is never decoded.
    out -= LDI_OP_A_CUT;
    if (words_left < 2) {
        *out++ = '\n';
        return {out, 1};
    }
    out = put_signed(out, words[1]);
    out = put_literal(out, "  ; [0x");
    out = put_hex_word(out, words[1]);
    return {put_literal(out, "]\n"), 2};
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

// Reads count words in blocks, starting with first_block words and doubling
// the buffer while the words keep coming. A regular file that holds them all
// is read in a single block, in huge pages where the system has them (a
// sixteenth of the faults of small pages on the 4M-word object), which is
// never grown.
disas_failure read_code_words(std::FILE* file, std::size_t count, std::size_t first_block, disas_object& object)
{
    std::size_t capacity = first_block;
    std::size_t have = 0;
    const std::size_t first_bytes = capacity * OBJ_WORD_SIZE;
    object.owned = static_cast<unsigned char*>(capacity == count ? allocate_large(first_bytes) : std::malloc(first_bytes));
    object.code = object.owned;
    if (object.owned == nullptr)
        return fail(object, disas_failure::no_memory);
    for (;;) {
        have += std::fread(object.owned + have * OBJ_WORD_SIZE, OBJ_WORD_SIZE, capacity - have, file);
        if (have < capacity)
            return fail(object, disas_failure::short_code);
        if (have == count)
            break;
        capacity = std::min(count, capacity * 2);
        void* grown = std::realloc(object.owned, capacity * OBJ_WORD_SIZE);
        if (grown == nullptr)
            return fail(object, disas_failure::no_memory);
        object.owned = static_cast<unsigned char*>(grown);
        object.code = object.owned;
    }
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

// ---- The comment lines.

constexpr char TITLE[] = "; HoxenOS Disassembly of ";

// "\n; Version: %u, %u instructions, %u ext slots\n\n", which follows the path.
constexpr std::size_t COUNTS_MAX = 96;

std::size_t put_counts(char* out, const obj_header& header)
{
    char* end = put_literal(out, "\n; Version: ");
    end = put_decimal(end, header.version);
    end = put_literal(end, ", ");
    end = put_decimal(end, header.code_count);
    end = put_literal(end, " instructions, ");
    end = put_decimal(end, header.ext_count);
    end = put_literal(end, " ext slots\n\n");
    return static_cast<std::size_t>(end - out);
}

// Copies what of the comment lines is still to come and fits before limit.
char* put_head(disas_listing& listing, char* out, const char* limit)
{
    char counts[COUNTS_MAX];
    const std::size_t counts_length = put_counts(counts, listing.object->header);
    const std::string_view pieces[] = {{TITLE, sizeof TITLE - 1},
                                       {listing.shown_path, listing.path_length},
                                       {counts, counts_length}};
    std::size_t piece_begins = 0; // in the comment lines
    for (const std::string_view piece : pieces) {
        if (listing.head_done < piece_begins + piece.size()) {
            const std::size_t from = listing.head_done - piece_begins;
            const std::size_t part = std::min(piece.size() - from, static_cast<std::size_t>(limit - out));
            std::memcpy(out, piece.data() + from, part);
            out += part;
            listing.head_done += part;
            if (out == limit)
                break;
        }
        piece_begins += piece.size();
    }
    return out;
}

} // namespace

const char* hoxen_mode_str(std::uint8_t mode)
{
    return mode < MODE_NAMES.size() ? MODE_NAMES[mode] : "unknown";
}

disas_line disas_format_line(std::uint32_t index, const std::uint32_t* words, std::uint32_t words_left, char* out)
{
    const formatted_line line = put_line(out, line_number_of(index), host_words{words}, words_left);
    return {static_cast<std::size_t>(line.end - out), line.words_taken};
}

void disas_begin_listing(disas_listing& listing, const char* shown_path, const disas_object& object)
{
    char counts[COUNTS_MAX];
    const std::size_t path_length = std::strlen(shown_path);
    listing = {&object, shown_path, path_length, sizeof TITLE - 1 + path_length + put_counts(counts, object.header),
               0, 0, line_number_of(0)};
}

std::size_t disas_next_block(disas_listing& listing, char* out, std::size_t capacity)
{
    char* at = out;
    if (listing.head_done < listing.head_length)
        at = put_head(listing, at, out + capacity);
    // Kept in locals through the loop: every byte the lines store could
    // otherwise be the listing's own, and be read back after each line.
    const unsigned char* const code = listing.object->code;
    const std::uint32_t count = listing.object->header.code_count;
    const char* const last_line_start = out + capacity - DISAS_LINE_MAX;
    disas_line_number number = listing.number;
    std::uint32_t index = listing.next_word;
    while (index < count && at <= last_line_start) {
        const formatted_line line = put_line(at, number, file_words{code + OBJ_WORD_SIZE * index}, count - index);
        at = line.end;
        index += line.words_taken;
        count_up(number, line.words_taken);
    }
    listing.number = number;
    listing.next_word = index;
    return static_cast<std::size_t>(at - out);
}

std::size_t disas_whole_listing_size(const char* shown_path, const disas_object& object)
{
    return sizeof TITLE + std::strlen(shown_path) + COUNTS_MAX + DISAS_LINE_MAX * std::size_t{object.header.code_count};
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
    std::free(object.owned);
    object.owned = nullptr;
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
    if (count != 0)
        object.code = data + OBJ_HEADER_SIZE;
    return 0;
}
