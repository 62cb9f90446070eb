// The checker: what the assembler accepts in silence, found while the
// emitting pass tells what it reads. Every warning is a record at the token
// it is about; the programs and editors only render them.
#include "assembly.h"

#include "disas_table.h"
#include "mnemonics.h"
#include "source_line.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>
#include <string>

namespace {

// Every code a diagnostic can carry. The assembler's errors come first,
// each numbered as the engine numbers it.
enum class check_code : std::uint8_t {
    unknown_mnemonic = static_cast<std::uint8_t>(asm_error_code::unknown_mnemonic),
    undefined_label = static_cast<std::uint8_t>(asm_error_code::undefined_label),
    program_too_large = static_cast<std::uint8_t>(asm_error_code::program_too_large),
    set_operands = static_cast<std::uint8_t>(asm_error_code::set_operands),
    not_a_number,
    value_cut,
    label_address_cut,
    extra_operands,
    register_expected,
    unknown_mode,
    mode_ignored,
    duplicate_label,
    label_too_long,
    too_many_labels,
    space_before_colon,
    not_listable,
    line_too_long,
    nul_byte,
    byte_order_mark,
    bare_carriage_return,
    unknown_code,
    bad_suppression,
    unused_suppression,
};

constexpr check_code code_of(asm_error_code code) { return static_cast<check_code>(code); }

// One row a code, in the order of check_code: what hoxen_code tells of it.
struct code_row {
    check_code id;
    hoxen_code_info info;
};

constexpr code_row CODES[] = {
    {check_code::unknown_mnemonic, {"unknown-mnemonic", HOXEN_SEVERITY_ERROR, "the mnemonic matches no row of the opcode table"}},
    {check_code::undefined_label, {"undefined-label", HOXEN_SEVERITY_ERROR, "no label of that name is defined"}},
    {check_code::program_too_large, {"program-too-large", HOXEN_SEVERITY_ERROR, "the program needs more than 65536 words"}},
    {check_code::set_operands, {"set-operands", HOXEN_SEVERITY_ERROR, "set needs a register and a value"}},
    {check_code::not_a_number, {"not-a-number", HOXEN_SEVERITY_WARNING, "an operand read as a decimal number is not wholly one"}},
    {check_code::value_cut, {"value-cut", HOXEN_SEVERITY_WARNING, "a value does not fit its field and is cut to its low bits"}},
    {check_code::label_address_cut, {"label-address-cut", HOXEN_SEVERITY_WARNING, "a label beyond word 255 is reached by the low 8 bits of its index"}},
    {check_code::extra_operands, {"extra-operands", HOXEN_SEVERITY_WARNING, "operands past the second are dropped"}},
    {check_code::register_expected, {"register-expected", HOXEN_SEVERITY_WARNING, "the first operand of set is not a register"}},
    {check_code::unknown_mode, {"unknown-mode", HOXEN_SEVERITY_WARNING, "a mode suffix other than kernel, system or user is read as user mode"}},
    {check_code::mode_ignored, {"mode-ignored", HOXEN_SEVERITY_WARNING, "a mode suffix on set is ignored"}},
    {check_code::duplicate_label, {"duplicate-label", HOXEN_SEVERITY_WARNING, "a label defined again: references go to the first definition"}},
    {check_code::label_too_long, {"label-too-long", HOXEN_SEVERITY_WARNING, "a label name over 63 bytes is stored cut"}},
    {check_code::too_many_labels, {"too-many-labels", HOXEN_SEVERITY_WARNING, "a label definition past the 256th is ignored"}},
    {check_code::space_before_colon, {"space-before-colon", HOXEN_SEVERITY_WARNING, "'name :' is read as a mnemonic and an operand, not a label"}},
    {check_code::not_listable, {"not-listable", HOXEN_SEVERITY_WARNING, "the disassembler lists the mnemonic's word as an unmatched word"}},
    {check_code::line_too_long, {"line-too-long", HOXEN_SEVERITY_WARNING, "a line over 510 bytes is read as two lines"}},
    {check_code::nul_byte, {"nul-byte", HOXEN_SEVERITY_WARNING, "a NUL byte ends what the assembler reads of its line"}},
    {check_code::byte_order_mark, {"byte-order-mark", HOXEN_SEVERITY_WARNING, "a UTF-8 byte order mark becomes part of the first name"}},
    {check_code::bare_carriage_return, {"bare-carriage-return", HOXEN_SEVERITY_WARNING, "a carriage return without a line feed does not end a line"}},
    {check_code::unknown_code, {"unknown-code", HOXEN_SEVERITY_WARNING, "a suppression comment names a code that does not exist"}},
    {check_code::bad_suppression, {"bad-suppression", HOXEN_SEVERITY_WARNING, "a suppression comment holds what it does not read, or names an error"}},
    {check_code::unused_suppression, {"unused-suppression", HOXEN_SEVERITY_WARNING, "a suppression comment names a warning that its line does not have"}},
};

constexpr const char* code_name(check_code code) { return CODES[static_cast<std::size_t>(code)].info.code; }

// The rows stand in the order of their codes, the errors first, and the
// engine's errors are the table's: swapping two rows, or two of the
// engine's codes, does not compile.
constexpr bool rows_follow_codes()
{
    for (std::size_t i = 0; i < std::size(CODES); ++i) {
        const bool error = i <= static_cast<std::size_t>(check_code::set_operands);
        if (CODES[i].id != static_cast<check_code>(i) || (CODES[i].info.severity == HOXEN_SEVERITY_ERROR) != error)
            return false;
    }
    return true;
}
static_assert(rows_follow_codes());
static_assert(std::size(CODES) == static_cast<std::size_t>(check_code::unused_suppression) + 1);
static_assert(std::string_view(code_name(code_of(asm_error_code::unknown_mnemonic))) == "unknown-mnemonic" &&
              std::string_view(code_name(code_of(asm_error_code::undefined_label))) == "undefined-label" &&
              std::string_view(code_name(code_of(asm_error_code::program_too_large))) == "program-too-large" &&
              std::string_view(code_name(code_of(asm_error_code::set_operands))) == "set-operands",
              "each of the engine's errors has its own code");

constexpr bool codes_are_unique()
{
    for (std::size_t i = 0; i < std::size(CODES); ++i)
        for (std::size_t j = i + 1; j < std::size(CODES); ++j)
            if (std::string_view(CODES[i].info.code) == CODES[j].info.code)
                return false;
    return true;
}
static_assert(codes_are_unique());

// A number operand fills 8 bits: -128 to 255 reads as meant. A set value
// fills 32: -2147483648 to 4294967295.
constexpr std::int64_t BYTE_LOW = -128;
constexpr std::int64_t BYTE_HIGH = 255;
constexpr std::int64_t WORD_LOW = INT32_MIN;
constexpr std::int64_t WORD_HIGH = UINT32_MAX;

// A message built in place from pieces and numbers: tens of thousands of
// warnings cost no formatted print and no allocation each.
struct message_text {
    char text[1024];
    std::size_t length = 0;

    std::string_view view() const { return {text, length}; }
};

struct quote {
    std::string_view text;
};

struct hex_word {
    std::uint32_t value;
};

message_text& operator<<(message_text& message, std::string_view piece)
{
    const std::size_t room = sizeof message.text - message.length;
    // A piece that fits, as every piece of a message nearly always does, is
    // copied by its own length: for the text of a message a constant.
    const std::size_t taken = piece.size() <= room ? piece.size() : room;
    if (taken == piece.size())
        std::memcpy(message.text + message.length, piece.data(), piece.size());
    else
        std::memcpy(message.text + message.length, piece.data(), taken);
    message.length += taken;
    return message;
}

message_text& operator<<(message_text& message, quote quoted) { return message << "'" << quoted.text << "'"; }

message_text& operator<<(message_text& message, std::int64_t number)
{
    char* const end = message.text + sizeof message.text;
    const auto written = std::to_chars(message.text + message.length, end, number);
    if (written.ec == std::errc())
        message.length = static_cast<std::size_t>(written.ptr - message.text);
    return message;
}

message_text& operator<<(message_text& message, hex_word word)
{
    char digits[11] = "0x";
    constexpr char HEX[] = "0123456789ABCDEF";
    for (int i = 0; i < 8; ++i)
        digits[2 + i] = HEX[(word.value >> (28 - 4 * i)) & 0xF];
    return message << std::string_view(digits, 10);
}

std::string_view text_of(const assembly_collector& collector, asm_span span)
{
    return collector.source.substr(span.offset, span.end_offset - span.offset);
}


bool same_ignoring_case(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return fold_letter(x) == fold_letter(y);
           });
}

constexpr std::string_view FILE_DIRECTIVE = "disable-file=";
constexpr std::string_view MARK_NAME = SUPPRESSION_MARK.substr(0, SUPPRESSION_MARK.size() - 1); // without its colon

// Where the mark's name first stands in text, a letter's case aside; npos
// when it does not. Looked for at each hyphen, which sources hold few of.
std::size_t find_mark_name(std::string_view text)
{
    constexpr std::size_t HYPHEN = MARK_NAME.find('-');
    static_assert(HYPHEN != std::string_view::npos);
    for (std::size_t at = text.find('-', HYPHEN); at != std::string_view::npos; at = text.find('-', at + 1))
        if (same_ignoring_case(text.substr(at - HYPHEN, MARK_NAME.size()), MARK_NAME))
            return at - HYPHEN;
    return std::string_view::npos;
}
constexpr std::string_view EVERY_WARNING = "all";

constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }

// rustc's "a label with a similar name exists": the first name that
// differs only in case, else the first one character away; with fold, a
// letter's case makes no difference in that character count either:
// the candidate name_at(0) to name_at(count - 1) nearest to wanted, or
// empty when none is near enough.
template <typename NameAt>
std::string_view similar_name(std::string_view wanted, bool fold, std::size_t count, NameAt name_at)
{
    std::string_view near;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view name = name_at(i);
        if (same_ignoring_case(name, wanted))
            return name;
        if (near.empty() && !wanted.empty() && one_edit_apart(name, wanted, fold))
            near = name;
    }
    return near;
}

hoxen_token& add_token(assembly_collector& collector, asm_span span, std::uint64_t line, hoxen_token_kind kind)
{
    collector.result.tokens.push_back({span.offset, span.end_offset, record_line(line), kind, -1, -1, 0});
    return collector.result.tokens.back();
}

hoxen_diagnostic& warn(assembly_collector& collector, check_code code, std::uint64_t line, std::size_t line_offset,
                       asm_span span, std::string_view message)
{
    return collector.add(HOXEN_SEVERITY_WARNING, code_name(code), line, line_offset, span, message);
}

hoxen_diagnostic& warn(assembly_collector& collector, check_code code, std::uint64_t line, std::size_t line_offset,
                       asm_span span, const message_text& message)
{
    return warn(collector, code, line, line_offset, span, message.view());
}

// A fix that would move where the assembler cuts the line is none.
void set_fix(assembly_collector& collector, hoxen_diagnostic& diagnostic, asm_span span, std::string_view text,
             std::string_view title)
{
    const std::size_t chunk_offset = diagnostic.offset - (diagnostic.column > 0 ? diagnostic.column - 1 : 0);
    if (!keeps_line_cuts(chunk_from(collector.source, chunk_offset), span.end_offset - span.offset, text.size()))
        return;
    // The texts first: a failed allocation leaves the record without a fix.
    const char* kept_text = collector.keep_text(text);
    const char* kept_title = collector.keep_text(title);
    diagnostic.has_fix = 1;
    diagnostic.fix_offset = span.offset;
    diagnostic.fix_end_offset = span.end_offset;
    diagnostic.fix_text = kept_text;
    diagnostic.fix_title = kept_title;
}

// A note that follows the diagnostic just added: "did you mean 'NAME'?".
hoxen_diagnostic& suggest(assembly_collector& collector, const char* code, std::uint64_t line, std::size_t line_offset,
                          asm_span span, std::string_view name)
{
    message_text message;
    message << "did you mean " << quote{name} << "?";
    return collector.add(HOXEN_SEVERITY_NOTE, code, line, line_offset, span, message.view());
}

void add_pending_comment(assembly_collector& collector)
{
    if (collector.pending_comment_line == 0)
        return;
    add_token(collector, collector.pending_comment, collector.pending_comment_line, HOXEN_TOKEN_COMMENT);
    collector.pending_comment_line = 0;
}

// ---- Lines: the bytes that change how the assembler cuts and reads them.

// The bytes of a chunk that the assembler reads: up to its first NUL.
std::size_t read_part_of(const asm_chunk& chunk)
{
    const void* zero = std::memchr(chunk.text, '\0', chunk.length);
    return zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - chunk.text) : chunk.length;
}

void check_line_bytes(assembly_collector& collector, const asm_chunk& chunk, std::size_t read_part)
{
    const std::string_view source = collector.source;
    const std::size_t end = chunk.offset + chunk.length;
    if (chunk.offset == 0 && source.substr(0, 3) == "\xEF\xBB\xBF") {
        hoxen_diagnostic& bom = warn(collector, check_code::byte_order_mark, chunk.line, 0, {0, 3},
                                     "the source starts with a UTF-8 byte order mark, which becomes part of the first name");
        set_fix(collector, bom, {0, 3}, "", "remove the byte order mark");
    }
    if (!chunk.ends_with_line_feed && chunk.length == ASM_CHUNK_MAX && end < source.size())
        warn(collector, check_code::line_too_long, chunk.line, chunk.offset, {chunk.offset, end},
             "line is longer than 510 bytes: the rest is read as a new line, and every later line is numbered one further");
    if (read_part < chunk.length) {
        const std::size_t at = chunk.offset + read_part;
        warn(collector, check_code::nul_byte, chunk.line, chunk.offset, {at, at + 1}, "NUL byte: the rest of the line is ignored");
    }
    if (!collector.source_has_carriage_return)
        return;
    const std::string_view line = source.substr(0, end);
    for (std::size_t at = line.find('\r', chunk.offset); at != std::string_view::npos; at = line.find('\r', at + 1)) {
        if (at + 1 == source.size() || source[at + 1] != '\n') {
            warn(collector, check_code::bare_carriage_return, chunk.line, chunk.offset, {at, at + 1},
                 "carriage return not followed by a line feed: it does not end a line");
            break;
        }
    }
}

// ---- Suppression comments.

bool is_warning_code(std::string_view code)
{
    return std::any_of(std::begin(CODES), std::end(CODES), [code](const code_row& row) {
        return row.info.severity == HOXEN_SEVERITY_WARNING && code == row.info.code;
    });
}

// A code that is no warning's: an error's, which nothing silences, or one
// that does not exist, with the warning's code of a similar name.
void report_code(assembly_collector& collector, std::uint64_t line, std::size_t line_offset, asm_span span)
{
    const std::string_view code = text_of(collector, span);
    message_text message;
    if (std::any_of(std::begin(CODES), std::end(CODES), [code](const code_row& row) { return code == row.info.code; })) {
        message << quote{code} << " is an error's code: errors cannot be silenced";
        warn(collector, check_code::bad_suppression, line, line_offset, span, message);
        return;
    }
    message << "no warning is called " << quote{code} << ": the comment does not silence it";
    warn(collector, check_code::unknown_code, line, line_offset, span, message);
    const std::string_view similar = similar_name(code, true, std::size(CODES) + 1, [](std::size_t i) {
        return i < std::size(CODES) ? std::string_view(CODES[i].info.code) : EVERY_WARNING;
    });
    if (similar.empty() || (similar != EVERY_WARNING && !is_warning_code(similar)))
        return;
    message_text title;
    title << "write " << quote{similar};
    set_fix(collector, suggest(collector, code_name(check_code::unknown_code), line, line_offset, span, similar), span,
            similar, title.view());
}

// What a suppression comment says of itself: a code it cannot silence,
// no code at all, text it does not read.
void report_suppression(assembly_collector& collector, const asm_chunk& chunk, std::size_t text_offset,
                        const suppression_comment& comment)
{
    const auto at = [text_offset](asm_span span) { return asm_span{text_offset + span.offset, text_offset + span.end_offset}; };
    for (const asm_span code : comment.codes)
        if (const std::string_view name = text_of(collector, at(code)); name != EVERY_WARNING && !is_warning_code(name))
            report_code(collector, chunk.line, chunk.offset, at(code));
    if (comment.has_directive && comment.codes.empty() && comment.unread.offset == comment.unread.end_offset) {
        const asm_span directive = at({comment.codes_end - 1, comment.codes_end});
        warn(collector, check_code::bad_suppression, chunk.line, chunk.offset, directive,
             "the suppression comment names no code: it silences nothing");
    }
    if (!comment.has_directive) {
        const asm_span after_mark = comment.unread.offset != comment.unread.end_offset
                                        ? at(comment.unread)
                                        : at({comment.codes_end - 1, comment.codes_end});
        warn(collector, check_code::bad_suppression, chunk.line, chunk.offset, after_mark,
             "'hoxen-check:' is followed by neither disable= nor disable-file=: the comment silences nothing");
        return;
    }
    if (comment.unread.offset == comment.unread.end_offset)
        return;
    message_text message;
    message << "the suppression comment does not read " << quote{text_of(collector, at(comment.unread))}
            << ": write a ';' before a reason";
    warn(collector, check_code::bad_suppression, chunk.line, chunk.offset, at(comment.unread), message);
}

// A suppression comment written nearly as the checker reads one, which it
// would otherwise pass by in silence: the mark in another case or without
// its colon, another semicolon or words before it ("; TODO; hoxen-check:"),
// as long as disable follows. Told with the form the checker reads.
void report_near_miss(assembly_collector& collector, const asm_chunk& chunk, std::size_t text_offset, std::string_view text)
{
    const std::size_t mark = find_mark_name(text);
    if (mark == std::string_view::npos)
        return;
    std::size_t at = mark + MARK_NAME.size();
    if (at < text.size() && text[at] == ':')
        ++at;
    while (at < text.size() && is_blank(text[at]))
        ++at;
    const std::string_view disable = LINE_DIRECTIVE.substr(0, LINE_DIRECTIVE.size() - 1);
    if (!same_ignoring_case(text.substr(at, disable.size()), disable))
        return;
    // Up to its last word: blanks at the end of a line are no part of what it says.
    std::size_t end = text.size();
    while (end > at && is_blank(text[end - 1]))
        --end;
    message_text message;
    message << quote{text.substr(mark, end - mark)} << " is not read as a suppression comment: write '; " << SUPPRESSION_MARK
            << " " << text.substr(at, end - at) << "'";
    warn(collector, check_code::bad_suppression, chunk.line, chunk.offset, {text_offset + mark, text_offset + end}, message);
}

// Where a comment lies in the source: the text after its semicolon, the
// suppression mark in it, its end, and the first of the blanks before the
// semicolon.
struct comment_place {
    std::size_t text;
    std::size_t mark;
    std::size_t end;
    std::size_t blanks;
};

std::size_t first_blank_before(std::string_view line, std::size_t at)
{
    while (at > 0 && is_blank(line[at - 1]))
        --at;
    return at;
}

// What removing code i of a suppression comment takes: the code and one
// comma beside it when there are others; else the suppression up to the
// comment's own words, or the whole comment with the blanks before it when
// it holds nothing else.
asm_span removal_of(std::string_view source, const suppression_comment& comment, std::size_t i, const comment_place& place)
{
    const auto at = [&place](std::size_t offset) { return place.text + offset; };
    const auto& codes = comment.codes;
    if (codes.size() > 1)
        return i == 0 ? asm_span{at(codes[0].offset), at(codes[1].offset)}
                      : asm_span{at(codes[i - 1].end_offset), at(codes[i].end_offset)};
    const bool words_follow = comment.unread.end_offset != comment.unread.offset || at(comment.unread.offset) < place.end;
    if (!words_follow)
        return {place.blanks, place.end};
    // A reason after its ';' stays, behind the comment's own semicolon.
    const bool reason = comment.unread.end_offset == comment.unread.offset;
    std::size_t end = at(comment.unread.offset) + (reason ? 1 : 0);
    while (end < place.end && is_blank(source[end]))
        ++end;
    return {place.mark, end};
}

// The comment of a line, and the codes its suppression comment silences.
void read_comment(assembly_collector& collector, const asm_chunk& chunk, std::size_t read_part)
{
    const std::string_view line(chunk.text, chunk.length);
    const line_comment found = find_line_comment(line, read_part, chunk.ends_with_line_feed);
    if (found.semicolon == std::string_view::npos)
        return;
    if (collector.gathering_source) {
        // The comment's token follows the line's other tokens, which come later.
        collector.pending_comment = {chunk.offset + found.semicolon, chunk.offset + found.end};
        collector.pending_comment_line = chunk.line;
    }
    const std::size_t text_offset = chunk.offset + found.semicolon + 1;
    suppression_comment comment;
    const std::string_view comment_text = collector.source.substr(text_offset, found.end - found.semicolon - 1);
    if (!read_suppression(comment_text, comment)) {
        report_near_miss(collector, chunk, text_offset, comment_text);
        return;
    }
    const std::uint64_t silenced_line = comment.whole_file ? 0 : found.whole_line ? chunk.line + 1 : chunk.line;
    std::size_t mark = text_offset;
    while (is_blank(collector.source[mark]))
        ++mark;
    const comment_place place{text_offset, mark, chunk.offset + found.end, chunk.offset + first_blank_before(line, found.semicolon)};
    for (std::size_t i = 0; i < comment.codes.size(); ++i) {
        const asm_span code{text_offset + comment.codes[i].offset, text_offset + comment.codes[i].end_offset};
        collector.suppressions.push_back({silenced_line, std::string(text_of(collector, code)), code, chunk.line,
                                          chunk.offset, removal_of(collector.source, comment, i, place), false});
    }
    report_suppression(collector, chunk, text_offset, comment);
}

// ---- Labels.

void check_definition(assembly_collector& collector, const asm_definition& definition)
{
    const std::string_view written = text_of(collector, definition.name);
    const std::string_view stored = written.substr(0, ASM_LABEL_NAME_MAX);
    const auto index = static_cast<std::int32_t>(collector.result.labels.size());
    hoxen_label label{collector.result.names.keep(stored), definition.name.offset, definition.name.end_offset,
                      record_line(definition.line), definition.word_index, index, definition.entry >= 0};
    const std::size_t line_offset = collector.state.line_offset;
    collector.label_columns.push_back(static_cast<std::uint32_t>(definition.name.offset - line_offset + 1));
    if (written.size() > ASM_LABEL_NAME_MAX) {
        message_text message;
        message << "label name is " << static_cast<std::int64_t>(written.size())
                << " bytes long: it is stored as its first 63, and a reference by the full name does not reach it";
        warn(collector, check_code::label_too_long, definition.line, line_offset, definition.name, message);
    }
    if (definition.entry < 0) {
        message_text message;
        message << "label " << quote{stored} << " is past the 256th definition: it is ignored";
        warn(collector, check_code::too_many_labels, definition.line, line_offset, definition.name, message);
        if (const auto first = collector.first_label.find(std::string(stored)); first != collector.first_label.end())
            label.first = first->second;
    } else {
        const auto [first, inserted] = collector.first_label.emplace(std::string(stored), index);
        if (!inserted) {
            const hoxen_label& original = collector.result.labels[static_cast<std::size_t>(first->second)];
            label.first = first->second;
            message_text message;
            message << "label " << quote{stored} << " is already defined on line " << static_cast<std::int64_t>(original.line)
                    << ": references go to the first definition";
            hoxen_diagnostic& duplicate =
                warn(collector, check_code::duplicate_label, definition.line, line_offset, definition.name, message);
            duplicate.has_related = 1;
            duplicate.related_line = original.line;
            duplicate.related_column = collector.label_columns[static_cast<std::size_t>(first->second)];
            duplicate.related_message = "first defined here";
            duplicate.related_offset = original.offset;
            duplicate.related_end_offset = original.end_offset;
        }
    }
    if (collector.gathering_source)
        add_token(collector, definition.name, definition.line, HOXEN_TOKEN_LABEL_DEFINITION).label = label.first;
    collector.result.labels.push_back(label);
}

// ---- Statements.

// "0x1F" and the like: what a hexadecimal operand was plainly meant to be.
bool hexadecimal_value(std::string_view text, std::int64_t& value)
{
    if (text.size() < 3 || text.size() > 10 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return false;
    value = 0;
    for (const char c : text.substr(2)) {
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0)
            return false;
        value = value * 16 + digit;
    }
    return true;
}

// What an operand that is wholly no number was plainly meant to be: "@loop"
// for the name of a label, "%r1" for a register without its sign. Empty
// when nothing is plain.
std::string_view meant_operand(const assembly_collector& collector, std::string_view text, bool label_allowed,
                               message_text& meant)
{
    const bool digits_follow = text.size() >= 2 && text.size() <= 4 &&
                               std::all_of(text.begin() + 1, text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (label_allowed && !text.empty() && !(text[0] >= '0' && text[0] <= '9') && text[0] != '-' && text[0] != '+') {
        // A label beyond word 255 the operand would reach only by its low 8 bits: no fix for it.
        for (std::uint32_t i = 0; i < collector.state.label_count; ++i)
            if (text == collector.state.labels[i].name && collector.state.labels[i].address <= std::int32_t{LAST_REACHABLE_WORD}) {
                meant << "@" << text;
                return "to reach the label";
            }
    }
    if (digits_follow && (text[0] == 'r' || text[0] == 'h')) {
        std::int64_t number = 0;
        std::from_chars(text.data() + 1, text.data() + text.size(), number);
        if (number <= BYTE_HIGH) {
            meant << "%" << text;
            return "for the register";
        }
    }
    return {};
}

// The warning just added gets the fix to write what was meant, and a note
// that suggests it.
void suggest_operand(assembly_collector& collector, hoxen_diagnostic& diagnostic, const asm_operand& operand,
                     bool label_allowed)
{
    message_text meant;
    const std::string_view why = meant_operand(collector, {operand.text, operand.length}, label_allowed, meant);
    if (why.empty())
        return;
    message_text title;
    title << "write " << quote{meant.view()} << " " << why;
    set_fix(collector, diagnostic, operand.span, meant.view(), title.view());
    suggest(collector, diagnostic.code, diagnostic.line, collector.state.line_offset, operand.span, meant.view());
}

void check_operand(assembly_collector& collector, const asm_statement& statement, const asm_operand& operand)
{
    const std::size_t line_offset = collector.state.line_offset;
    const std::string_view text(operand.text, operand.length);
    const std::int64_t byte = static_cast<std::uint8_t>(operand.value);
    message_text message;
    switch (operand.form) {
    case asm_operand_form::reg:
        if (!operand.whole_number) {
            message << "operand " << quote{text} << " is read as register " << byte;
            warn(collector, check_code::not_a_number, statement.line, line_offset, operand.span, message);
        } else if (operand.value < 0 || operand.value > BYTE_HIGH) {
            message << "register number " << operand.value << " is outside 0 to 255: it becomes " << byte;
            warn(collector, check_code::value_cut, statement.line, line_offset, operand.span, message);
        }
        return;
    case asm_operand_form::label:
        if (operand.label != nullptr && operand.value > LAST_REACHABLE_WORD) {
            message << "label " << quote{text.substr(1)} << " is at word " << operand.value
                    << ", beyond 255: the operand becomes " << byte;
            warn(collector, check_code::label_address_cut, statement.line, line_offset, operand.span, message);
        }
        return;
    case asm_operand_form::number:
        break;
    }
    const bool set_value = statement.is_set && &operand == &statement.operands[1];
    const std::int64_t value_word = static_cast<std::uint32_t>(operand.value);
    if (!operand.whole_number) {
        message << "operand " << quote{text} << " is read as " << (set_value ? value_word : byte);
        hoxen_diagnostic& diagnostic =
            warn(collector, check_code::not_a_number, statement.line, line_offset, operand.span, message);
        std::int64_t meant = 0;
        // A hexadecimal value its field would cut gets no fix: the fix would trade one warning for another.
        if (hexadecimal_value(text, meant) && (set_value || meant <= BYTE_HIGH)) {
            message_text decimal;
            decimal << meant;
            message_text title;
            title << "write " << meant << " in decimal";
            set_fix(collector, diagnostic, operand.span, decimal.view(), title.view());
        } else if (!set_value) {
            suggest_operand(collector, diagnostic, operand, !statement.is_set); // set's register is no label
        }
        return;
    }
    if (set_value && (operand.value < WORD_LOW || operand.value > WORD_HIGH)) {
        message << "set value " << text << " does not fit 32 bits: it becomes " << value_word << " ("
                << hex_word{static_cast<std::uint32_t>(operand.value)} << ")";
        warn(collector, check_code::value_cut, statement.line, line_offset, operand.span, message);
    } else if (!set_value && (operand.value < BYTE_LOW || operand.value > BYTE_HIGH)) {
        message << "operand " << text << " does not fit 8 bits: it becomes " << byte;
        warn(collector, check_code::value_cut, statement.line, line_offset, operand.span, message);
    }
}

// "name :" where "name:" was meant: the first operand is the colon. True
// when it warned, which explains that operand's reading too.
bool check_space_before_colon(assembly_collector& collector, const asm_statement& statement)
{
    if (statement.operand_count == 0 || statement.operands[0].text[0] != ':')
        return false;
    const std::string_view token = text_of(collector, statement.token);
    if (token.find(':') != std::string_view::npos)
        return false;
    const asm_span gap{statement.token.end_offset, statement.operands[0].span.offset};
    const std::string_view between = text_of(collector, gap);
    if (between.find_first_not_of(" \t") != std::string_view::npos)
        return false;
    const asm_span written{statement.token.offset, gap.end_offset + 1};
    message_text message;
    message << quote{text_of(collector, written)} << " is read as the mnemonic " << quote{token} << " with the operand "
            << quote{statement.operands[0].text} << ": write '" << token << ":' to define a label";
    hoxen_diagnostic& diagnostic =
        warn(collector, check_code::space_before_colon, statement.line, collector.state.line_offset, written, message);
    // The label the fix defines must be one the assembler records, of a name of its own.
    const bool defined = std::any_of(collector.state.labels, collector.state.labels + collector.state.label_count,
                                     [token](const asm_label& label) { return token == label.name; });
    if (collector.state.label_count < ASM_MAX_LABELS && !defined)
        set_fix(collector, diagnostic, gap, "", "remove the blanks before the colon");
    return true;
}

// The fix of an unknown mode suffix: the mode one character from it
// (".kernal", ".usr"), in the case it was written in. None where the suffix
// holds white space or was cut at the mnemonic's 63rd byte: the new text
// would change how its line splits, or join the rest of its token.
constexpr char UPPER_LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

void fix_mode(assembly_collector& collector, hoxen_diagnostic& diagnostic, const asm_statement& statement,
              std::string_view written)
{
    const bool whole = statement.suffix.end_offset == statement.token.end_offset;
    if (!whole || std::any_of(written.begin(), written.end(), [](char c) { return is_white(static_cast<unsigned char>(c)); }))
        return;
    const bool upper = std::none_of(written.begin(), written.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    for (const std::uint8_t mode : {MODE_KERNEL, MODE_SYSTEM, MODE_USER}) {
        const std::string_view name = hoxen_mode_name(mode);
        if (!one_edit_apart(written, name, true))
            continue;
        message_text meant;
        meant << ".";
        for (const char c : name)
            meant << std::string_view(upper ? &UPPER_LETTERS[c - 'a'] : &c, 1);
        message_text title;
        title << "write " << quote{meant.view()};
        set_fix(collector, diagnostic, {statement.mnemonic.end_offset, statement.suffix.end_offset}, meant.view(), title.view());
        return;
    }
}

void check_mode(assembly_collector& collector, const asm_statement& statement)
{
    if (!statement.has_suffix)
        return;
    const asm_span suffix{statement.mnemonic.end_offset, statement.suffix.end_offset};
    const std::string_view name = text_of(collector, statement.suffix);
    message_text message;
    if (statement.is_set) {
        message << "mode suffix " << quote{name} << " is ignored: set always writes user-mode words";
        warn(collector, check_code::mode_ignored, statement.line, collector.state.line_offset, suffix, message);
    } else if (!same_ignoring_case(name, "KERNEL") && !same_ignoring_case(name, "SYSTEM") &&
               !same_ignoring_case(name, "USER")) {
        message << "mode suffix " << quote{name} << " is not kernel, system or user: it is read as user mode";
        fix_mode(collector, warn(collector, check_code::unknown_mode, statement.line, collector.state.line_offset, suffix, message),
                 statement, name);
    }
}

// Each statement's warnings are told in the order of their tokens, so that
// the report seldom needs sorting.
void check_statement(assembly_collector& collector, const asm_statement& statement)
{
    const bool colon_explained = check_space_before_colon(collector, statement);
    if (!statement.is_set && statement.row == nullptr)
        return; // the error says it; its operands are never read
    const std::size_t line_offset = collector.state.line_offset;
    if (statement.row != nullptr && find_disas_entry(statement.row->family, statement.row->variant) == nullptr) {
        message_text message;
        message << statement.row->name << " assembles, but the disassembler lists its word as an unmatched word";
        warn(collector, check_code::not_listable, statement.line, line_offset, statement.mnemonic, message);
    }
    check_mode(collector, statement);
    if (statement.is_set && statement.operand_count >= 1 && statement.operands[0].form != asm_operand_form::reg &&
        (statement.operands[0].form != asm_operand_form::label || statement.operands[0].label != nullptr)) {
        message_text message;
        message << "the first operand of set is not a register: it is read as register "
                << std::int64_t{static_cast<std::uint8_t>(statement.operands[0].value)};
        warn(collector, check_code::register_expected, statement.line, line_offset, statement.operands[0].span, message);
    }
    for (std::size_t i = colon_explained ? 1 : 0; i < statement.operand_count && i < 2; ++i)
        check_operand(collector, statement, statement.operands[i]);
    if (statement.operand_count > 2) {
        message_text message;
        message << "a statement reads two operands: " << quote{statement.operands[2].text} << " and what follows "
                << (statement.operand_count > 3 ? "are" : "is") << " dropped";
        warn(collector, check_code::extra_operands, statement.line, line_offset,
             {statement.operands[2].span.offset, statement.statement.end_offset}, message);
    }
}

hoxen_token_kind token_kind(const asm_operand& operand, std::size_t position)
{
    if (position >= 2)
        return HOXEN_TOKEN_IGNORED;
    switch (operand.form) {
    case asm_operand_form::reg:
        return HOXEN_TOKEN_REGISTER;
    case asm_operand_form::label:
        return HOXEN_TOKEN_LABEL_REFERENCE;
    case asm_operand_form::number:
        break;
    }
    return HOXEN_TOKEN_NUMBER;
}

void record_statement(assembly_collector& collector, const asm_statement& statement)
{
    const auto index = static_cast<std::int32_t>(collector.result.statements.size());
    hoxen_statement record{};
    record.offset = statement.token.offset;
    record.end_offset = statement.statement.end_offset;
    record.line = record_line(statement.line);
    record.kind = statement.is_set ? HOXEN_STATEMENT_SET : statement.row != nullptr ? HOXEN_STATEMENT_MNEMONIC : HOXEN_STATEMENT_UNKNOWN;
    record.word_index = statement.word_index;
    record.word_count = statement.word_count;
    std::copy(statement.words, statement.words + statement.word_count, record.words);
    if (statement.row != nullptr) {
        record.mnemonic = statement.row->name;
        record.family = statement.row->family;
        record.variant = statement.row->variant;
        record.category = statement.row->category;
    }
    record.mode = statement.mode;
    collector.result.statements.push_back(record);

    const asm_span mnemonic = statement.is_set ? statement.token : statement.mnemonic;
    add_token(collector, mnemonic, statement.line, HOXEN_TOKEN_MNEMONIC).statement = index;
    if (statement.has_suffix && !statement.is_set)
        add_token(collector, {statement.mnemonic.end_offset, statement.suffix.end_offset}, statement.line, HOXEN_TOKEN_MODE)
            .statement = index;
    for (std::size_t i = 0; i < statement.operand_count; ++i) {
        const asm_operand& operand = statement.operands[i];
        hoxen_token& token = add_token(collector, operand.span, statement.line, token_kind(operand, i));
        token.statement = index;
        token.value = operand.value;
        if (operand.label != nullptr)
            token.label = static_cast<std::int32_t>(operand.label - collector.state.labels); // entry i is definition i
    }
}

// ---- The callbacks, each fenced against a failed allocation.

void suggest_label(assembly_collector& collector, const asm_error& error)
{
    const std::string_view wanted = text_of(collector, error.span).substr(1);
    const std::string_view similar = similar_name(wanted, false, collector.state.label_count,
                                                  [&collector](std::size_t i) { return collector.state.labels[i].name; });
    if (similar.empty())
        return;
    hoxen_diagnostic& note =
        suggest(collector, code_name(check_code::undefined_label), error.line, error.line_offset, error.span, similar);
    if (same_ignoring_case(similar, wanted)) {
        message_text title;
        title << "write " << quote{similar} << ", as the label is defined";
        set_fix(collector, note, {error.span.offset + 1, error.span.end_offset}, similar, title.view());
    }
}

// A mnemonic one character away from a row of the table, or from set;
// shown in lower case when it was written so.
void suggest_mnemonic(assembly_collector& collector, const asm_error& error)
{
    constexpr std::string_view SET = "SET";
    const std::string_view wanted = text_of(collector, error.span);
    if (wanted.empty() || wanted[0] == '.')
        return;
    const std::string_view similar = similar_name(wanted, true, MNEMONIC_ROWS + 1, [SET](std::size_t i) {
        return i < MNEMONIC_ROWS ? std::string_view(MNEMONICS[i].name) : SET;
    });
    if (similar.empty())
        return;
    char shown[MNEMONIC_NAME_MAX];
    const bool lower = std::none_of(wanted.begin(), wanted.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    std::transform(similar.begin(), similar.end(), shown,
                   [lower](char c) { return lower && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    suggest(collector, code_name(check_code::unknown_mnemonic), error.line, error.line_offset, error.span,
            {shown, similar.size()});
}

void on_error(void* context, const asm_error& error)
{
    guarded<assembly_collector>(context, [&error](assembly_collector& collector) {
        collector.add(HOXEN_SEVERITY_ERROR, code_name(code_of(error.code)), error.line, error.line_offset,
                      error.span, std::string_view(error.message, error.message_length));
        if (collector.checking && error.code == asm_error_code::undefined_label)
            suggest_label(collector, error);
        if (collector.checking && error.code == asm_error_code::unknown_mnemonic)
            suggest_mnemonic(collector, error);
    });
}

struct line_order {
    bool operator()(const suppression_entry* entry, std::uint64_t line) const { return entry->line < line; }
    bool operator()(std::uint64_t line, const suppression_entry* entry) const { return line < entry->line; }
};

// The suppressions in the order of the lines they silence (those of the
// whole file, line 0, first), so that a warning looks up its line's alone.
std::vector<suppression_entry*> by_line(std::vector<suppression_entry>& suppressions)
{
    std::vector<suppression_entry*> ordered;
    ordered.reserve(suppressions.size());
    for (suppression_entry& suppression : suppressions)
        ordered.push_back(&suppression);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const suppression_entry* a, const suppression_entry* b) { return a->line < b->line; });
    return ordered;
}

// Whether a suppression silences the warning, each one that does marked
// used. An unused-suppression warning is silenced only by its own code, so
// that all never silences the warning that it is unused.
bool silenced(const std::vector<suppression_entry*>& ordered, const hoxen_diagnostic& diagnostic)
{
    if (diagnostic.severity != HOXEN_SEVERITY_WARNING)
        return false;
    const bool about_suppression = std::string_view(diagnostic.code) == code_name(check_code::unused_suppression);
    bool found = false;
    const auto mark = [&](std::uint64_t line) {
        const auto [first, last] = std::equal_range(ordered.begin(), ordered.end(), line, line_order{});
        for (auto at = first; at != last; ++at)
            if ((*at)->code == diagnostic.code || ((*at)->code == EVERY_WARNING && !about_suppression)) {
                (*at)->used = true;
                found = true;
            }
    };
    mark(0);
    if (diagnostic.line != 0)
        mark(diagnostic.line);
    return found;
}

// A code that silences nothing it could: a warning's code or all, but not
// unused-suppression, which is there to keep these.
bool reported_unused(const suppression_entry& suppression)
{
    return !suppression.used && suppression.code != code_name(check_code::unused_suppression) &&
           (suppression.code == EVERY_WARNING || is_warning_code(suppression.code));
}

void report_unused(assembly_collector& collector, const suppression_entry& suppression)
{
    message_text message;
    message << quote{suppression.code} << " silences nothing "
            << (suppression.line == 0                        ? "in this file"
                : suppression.line == suppression.comment_line ? "on this line"
                                                               : "on the next line");
    hoxen_diagnostic& unused = warn(collector, check_code::unused_suppression, suppression.comment_line,
                                    suppression.comment_line_offset, suppression.span, message);
    message_text title;
    title << "remove " << quote{suppression.code} << " from the suppression comment";
    set_fix(collector, unused, suppression.removal, "", title.view());
}

// Drops the silenced warnings of the diagnostics from from on, with their notes.
void drop_silenced(assembly_collector& collector, const std::vector<suppression_entry*>& ordered, std::size_t from)
{
    auto& diagnostics = collector.result.diagnostics;
    bool dropping = false;
    std::size_t kept = from;
    for (std::size_t i = from; i < diagnostics.size(); ++i) {
        if (diagnostics[i].severity != HOXEN_SEVERITY_NOTE)
            dropping = silenced(ordered, diagnostics[i]);
        if (!dropping)
            diagnostics[kept++] = diagnostics[i];
    }
    diagnostics.erase(diagnostics.begin() + static_cast<std::ptrdiff_t>(kept), diagnostics.end());
}

// Drops the warnings that suppression comments silence, with their notes,
// and puts the rest in order: only a line's own bytes (a NUL, a carriage
// return) and its suppression comment are told before what precedes them on
// the line, so nearly always the order is kept.
void settle(assembly_collector& collector)
{
    auto& diagnostics = collector.result.diagnostics;
    if (!collector.suppressions.empty()) {
        const std::vector<suppression_entry*> ordered = by_line(collector.suppressions);
        drop_silenced(collector, ordered, 0);
        // Every line a suppression may silence has been read: what each
        // silenced is known, and those that silenced nothing are told.
        const std::size_t told = diagnostics.size();
        for (const suppression_entry& suppression : collector.suppressions)
            if (reported_unused(suppression))
                report_unused(collector, suppression);
        drop_silenced(collector, ordered, told);
        collector.suppressions.clear();
    }
    const auto by_offset = [](const auto& a, const auto& b) { return a.offset < b.offset; };
    if (!std::is_sorted(diagnostics.begin(), diagnostics.end(), by_offset))
        std::stable_sort(diagnostics.begin(), diagnostics.end(), by_offset);
}

// With a report to hand them to, the diagnostics of the lines read so far
// go out and are forgotten. Every diagnostic of a line is told before the
// next line's chunk.
void hand_out(assembly_collector& collector, std::uint64_t next_line)
{
    if (collector.report == nullptr || collector.source_has_file_suppression ||
        (collector.result.diagnostics.empty() && collector.suppressions.empty()))
        return;
    // A comment alone on its line silences the next: what it silences, and
    // so whether it is used, is known once that line is read.
    if (std::any_of(collector.suppressions.begin(), collector.suppressions.end(),
                    [next_line](const suppression_entry& suppression) { return suppression.line >= next_line; }))
        return;
    settle(collector);
    for (const hoxen_diagnostic& diagnostic : collector.result.diagnostics)
        collector.report(collector.report_context, &diagnostic);
    collector.result.diagnostics.clear();
    collector.result.texts.clear();
}

void on_chunk(void* context, const asm_chunk& chunk)
{
    guarded<assembly_collector>(context, [&chunk](assembly_collector& collector) {
        hand_out(collector, chunk.line);
        add_pending_comment(collector);
        const std::size_t read_part = collector.source_has_nul ? read_part_of(chunk) : chunk.length;
        check_line_bytes(collector, chunk, read_part);
        if (collector.gathering_source || collector.source_has_suppression)
            read_comment(collector, chunk, read_part);
    });
}

void on_definition(void* context, const asm_definition& definition)
{
    guarded<assembly_collector>(context, [&definition](assembly_collector& collector) { check_definition(collector, definition); });
}

void on_statement(void* context, const asm_statement& statement)
{
    guarded<assembly_collector>(context, [&statement](assembly_collector& collector) {
        if (collector.gathering_source)
            record_statement(collector, statement);
        check_statement(collector, statement);
    });
}


} // namespace

const char* assembly_collector::keep_text(std::string_view text)
{
    return result.texts.keep(text);
}

void text_arena::clear()
{
    if (blocks.size() > 1)
        blocks.erase(blocks.begin(), blocks.end() - 1);
    used = 0;
}

const char* text_arena::keep(std::string_view text)
{
    if (capacity - used < text.size() + 1) {
        capacity = text.size() + 1 > BLOCK_SIZE ? text.size() + 1 : BLOCK_SIZE;
        // new char[] leaves the block uninitialised, as make_unique_for_overwrite would,
        // which the C++ library of the WebAssembly build does not have.
        blocks.push_back(std::unique_ptr<char[]>(new char[capacity]));
        used = 0;
    }
    char* kept = blocks.back().get() + used;
    std::memcpy(kept, text.data(), text.size());
    kept[text.size()] = '\0';
    used += text.size() + 1;
    return kept;
}

hoxen_diagnostic& assembly_collector::add(hoxen_severity severity, const char* code, std::uint64_t line,
                                          std::size_t line_offset, asm_span span, std::string_view message)
{
    const char* kept = keep_text(message); // first: a failed allocation leaves no record half made
    // Every field named, so the record is built by plain stores, not cleared first.
    result.diagnostics.push_back(hoxen_diagnostic{.line = record_line(line),
                                                  .column = static_cast<std::uint32_t>(span.offset - line_offset + 1),
                                                  .end_column = static_cast<std::uint32_t>(span.end_offset - line_offset + 1),
                                                  .offset = span.offset,
                                                  .end_offset = span.end_offset,
                                                  .severity = severity,
                                                  .code = code,
                                                  .message = kept,
                                                  .has_related = 0,
                                                  .related_line = 0,
                                                  .related_column = 0,
                                                  .related_offset = 0,
                                                  .related_end_offset = 0,
                                                  .related_message = "",
                                                  .has_fix = 0,
                                                  .fix_offset = 0,
                                                  .fix_end_offset = 0,
                                                  .fix_text = "",
                                                  .fix_title = ""});
    return result.diagnostics.back();
}

asm_listener collector_listener(assembly_collector& collector)
{
    if (!collector.checking)
        return {&collector, on_error, nullptr, nullptr, nullptr, false};
    const std::string_view source = collector.source;
    collector.source_has_nul = source.find('\0') != std::string_view::npos;
    collector.source_has_carriage_return = source.find('\r') != std::string_view::npos;
    collector.source_has_suppression = find_mark_name(source) != std::string_view::npos;
    collector.source_has_file_suppression =
        collector.source_has_suppression && source.find(FILE_DIRECTIVE.substr(0, FILE_DIRECTIVE.size() - 1)) != std::string_view::npos;
    return {&collector, on_error, on_chunk, on_definition, on_statement, false};
}

void finish_check(assembly_collector& collector)
{
    add_pending_comment(collector);
    collector.source_has_file_suppression = false; // every line is read: what is silenced is known
    settle(collector);
    hand_out(collector, UINT64_MAX);
}

bool one_edit_apart(std::string_view a, std::string_view b, bool fold)
{
    const auto same = [fold](char x, char y) { return fold ? fold_letter(x) == fold_letter(y) : x == y; };
    const auto equal = [&same](std::string_view x, std::string_view y) {
        return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), same);
    };
    if (a.size() > b.size())
        std::swap(a, b);
    if (b.size() - a.size() > 1)
        return false;
    std::size_t i = 0;
    while (i < a.size() && same(a[i], b[i]))
        ++i;
    if (i == a.size())
        return true;
    return a.size() == b.size() ? equal(a.substr(i + 1), b.substr(i + 1)) : equal(a.substr(i), b.substr(i + 1));
}

line_comment find_line_comment(std::string_view line, std::size_t read_part, bool ends_with_line_feed)
{
    line_comment found;
    found.semicolon = line.substr(0, read_part).find(';');
    if (found.semicolon == std::string_view::npos)
        return found;
    found.end = line.size();
    if (ends_with_line_feed && found.end > found.semicolon + 1 && line[found.end - 1] == '\r')
        --found.end;
    std::size_t first = 0;
    while (first < found.semicolon && is_white(static_cast<unsigned char>(line[first])))
        ++first;
    found.whole_line = first == found.semicolon;
    return found;
}

bool read_suppression(std::string_view text, suppression_comment& comment)
{
    std::size_t at = 0;
    const auto skip_blanks = [&] {
        while (at < text.size() && is_blank(text[at]))
            ++at;
    };
    const auto take = [&](std::string_view word) {
        if (text.substr(at, word.size()) != word)
            return false;
        at += word.size();
        return true;
    };
    // "disable=", blanks around its "=" or not.
    const auto take_directive = [&](std::string_view directive) {
        const std::size_t start = at;
        if (take(directive.substr(0, directive.size() - 1))) {
            skip_blanks();
            if (take("="))
                return true;
        }
        at = start;
        return false;
    };
    skip_blanks();
    if (!take(SUPPRESSION_MARK))
        return false;
    skip_blanks();
    comment.whole_file = take_directive(FILE_DIRECTIVE);
    comment.has_directive = comment.whole_file || take_directive(LINE_DIRECTIVE);
    comment.codes_end = at;
    if (comment.has_directive) {
        skip_blanks();
        for (;;) {
            const std::size_t code = at;
            while (at < text.size() && !is_blank(text[at]) && text[at] != ',' && text[at] != ';')
                ++at;
            if (at == code)
                break;
            comment.codes.push_back({code, at});
            comment.codes_end = at;
            skip_blanks();
            if (!take(","))
                break;
            skip_blanks();
        }
    }
    at = comment.codes.empty() ? at : comment.codes_end;
    skip_blanks();
    std::size_t end = text.size();
    if (at < end && text[at] == ';' && comment.has_directive)
        end = at; // a reason follows
    while (end > at && is_blank(text[end - 1]))
        --end;
    comment.unread = {at, end};
    return true;
}

namespace {

// The class of each diagnostic's own fix. A safe fix keeps the object file
// and every error, and removes or rewords nothing that was written to mean
// something; the others write what was plainly meant and change the program
// for it. A code without a row has no fix of its own.
enum class fix_safety : std::uint8_t {
    unsafe,
    safe,
    safe_for_user, // safe when the fix writes user mode, which the assembler reads already
};

struct fix_class {
    check_code code;
    fix_safety safety;
    const char* reason;
};

constexpr fix_class FIX_CLASSES[] = {
    {check_code::undefined_label, fix_safety::unsafe, "the reference reaches the label written in another case: the word changes"},
    {check_code::not_a_number, fix_safety::unsafe, "the operand becomes the value written (0x10 was read as 0): the word changes"},
    {check_code::unknown_mode, fix_safety::safe_for_user,
     "the mode one character away: .usr made .user keeps the word, .kernal made .kernel changes it"},
    {check_code::space_before_colon, fix_safety::unsafe, "the name becomes a label, and the rest of the line a statement of its own"},
    {check_code::byte_order_mark, fix_safety::unsafe, "the first name on the first line changes"},
    {check_code::unknown_code, fix_safety::safe, "the comment names the warning one character away; the program stays"},
    {check_code::unused_suppression, fix_safety::safe, "removes a code that silences nothing; the program and the comment's words stay"},
};

constexpr bool fix_classes_in_code_order()
{
    for (std::size_t i = 1; i < std::size(FIX_CLASSES); ++i)
        if (FIX_CLASSES[i - 1].code >= FIX_CLASSES[i].code)
            return false;
    return true;
}
static_assert(fix_classes_in_code_order(), "one row a code, in the order of the codes");

const fix_class* fix_class_of(std::string_view code)
{
    for (const fix_class& row : FIX_CLASSES)
        if (code == code_name(row.code))
            return &row;
    return nullptr;
}

// What each code means and a line that raises it (or a command, after
// "$ "), in the order of CODES: hoxen-check --explain prints them, and
// hoxen-check(1) says the same under the code.
struct code_text {
    std::string_view code;
    const char* explanation;
    const char* example;
};

constexpr code_text CODE_TEXTS[] = {
    {"unknown-mnemonic",
     "The mnemonic matches no row of the opcode table, in any case, and the statement gives no word. A note names the mnemonic one character away, where there is one.",
     "ADDD %r1, %r2"},
    {"undefined-label",
     "No label of that name is defined: a reference @name reaches only a definition name: in the same source. A note names a label that differs only in case or by one character, where there is one.",
     "JMP @nowhere"},
    {"program-too-large",
     "The program needs more than 65536 words, the most the code of an object file holds.",
     "$ yes NOP | head -n 65537 | hoxen-check -"},
    {"set-operands",
     "set needs a register and a value, as in set %r1, 42.",
     "set %r1"},
    {"not-a-number",
     "An operand read as a decimal number is not wholly one: the number stops at the first other character, and no digit at all reads as 0. This covers hexadecimal and other notations, a register without a number, and a set value written as a register or a label. The message says what it is read as.",
     "ADD %r1, 0x10"},
    {"value-cut",
     "A register number outside 0 to 255, a number operand outside -128 to 255, or a set value outside -2147483648 to 4294967295: the value is cut to its low 8 or 32 bits. The message gives the value it becomes.",
     "ADD %r1, 300"},
    {"label-address-cut",
     "A label reference whose label is at a word index above 255: the operand holds only the low 8 bits of the index. The message gives the index and what it becomes.",
     "JMP @far"},
    {"extra-operands",
     "More than two operands: a statement reads the first two and drops the rest.",
     "ADD %r1, %r2, %r3"},
    {"register-expected",
     "The first operand of set is not a register; its number or label index is used as the register.",
     "set 3, 42"},
    {"unknown-mode",
     "A mode suffix other than kernel, system or user (in any case), the empty one included, is read as user mode.",
     "add.kernal %r1, %r2"},
    {"mode-ignored",
     "set writes user-mode words whatever its mode suffix.",
     "set.kernel %r1, 42"},
    {"duplicate-label",
     "A label defined again: every reference goes to the first definition, whose line the message names.",
     "loop: NOP"},
    {"label-too-long",
     "A label name over 63 bytes is stored as its first 63, so a reference by the full name does not reach it.",
     "a_label_name_that_goes_on_and_on_for_far_more_than_sixty_three_bytes: NOP"},
    {"too-many-labels",
     "A label definition past the 256th is ignored, and references to it are undefined.",
     "one_too_many: NOP"},
    {"space-before-colon",
     "A name, white space and a colon, where a label definition was plainly meant: the name is read as a mnemonic and the colon as its operand.",
     "loop : NOP"},
    {"not-listable",
     "FILE_OPEN, FILE_READ, FILE_WRITE and FILE_CLOSE assemble, but the disassembler lists their words as unmatched words.",
     "FILE_OPEN %r1, %r2"},
    {"line-too-long",
     "A line over 510 bytes before its line feed: the assembler reads the rest as a line of its own, and numbers every later line one further.",
     "$ printf 'NOP%520s\\n' '' | hoxen-check -"},
    {"nul-byte",
     "A NUL byte: the assembler ignores the rest of its line.",
     "$ printf 'NOP\\0 FOO\\n' | hoxen-check -"},
    {"byte-order-mark",
     "The source starts with a UTF-8 byte order mark, which becomes part of the first name on its first line.",
     "$ printf '\\357\\273\\277start: NOP\\n' | hoxen-check -"},
    {"bare-carriage-return",
     "A carriage return not followed by a line feed (a line end of old Mac OS) does not end a line: what follows it is read as part of the same line.",
     "$ printf 'NOP ; one\\rTWO\\n' | hoxen-check -"},
    {"unknown-code",
     "A suppression comment names a code that no warning has: it silences nothing. A note names the warning of a similar name, where there is one.",
     "NOP ; hoxen-check: disable=not-a-numbr"},
    {"bad-suppression",
     "A suppression comment holds text that it does not read (write a semicolon before a reason), names no code, names an error, which cannot be silenced, or has neither disable= nor disable-file= after its mark.",
     "NOP ; hoxen-check: disable=value-cut because"},
    {"unused-suppression",
     "A suppression comment names a warning that the line it silences (or, with disable-file=, the file) does not have, or all where there is no warning: the code silences nothing, and would hide a warning that a later change brings. Its fix removes the code, and the whole suppression where it is the only one, keeping the comment's other words. Only a suppression of unused-suppression itself silences this warning; all does not.",
     "ADD %r1, %r2 ; hoxen-check: disable=value-cut"},
};

constexpr bool texts_follow_codes()
{
    for (std::size_t i = 0; i < std::size(CODES); ++i)
        if (CODE_TEXTS[i].code != CODES[i].info.code)
            return false;
    return true;
}
static_assert(std::size(CODE_TEXTS) == std::size(CODES) && texts_follow_codes());

} // namespace

extern "C" {

size_t hoxen_code_count(void) { return std::size(CODES); }

const char* hoxen_code_explanation(size_t index)
{
    return index < std::size(CODE_TEXTS) ? CODE_TEXTS[index].explanation : nullptr;
}

const char* hoxen_code_example(size_t index) { return index < std::size(CODE_TEXTS) ? CODE_TEXTS[index].example : nullptr; }

const hoxen_code_info* hoxen_code(size_t index) { return index < std::size(CODES) ? &CODES[index].info : nullptr; }

const hoxen_code_info* hoxen_code_near(const char* name, size_t length)
{
    if (name == nullptr)
        return nullptr;
    const std::string_view wanted(name, length);
    const std::string_view near = similar_name(wanted, true, std::size(CODES), [](std::size_t i) {
        return std::string_view(CODES[i].info.code);
    });
    for (const code_row& row : CODES)
        if (!near.empty() && near == row.info.code)
            return &row.info;
    return nullptr;
}

int hoxen_fix_safe(const hoxen_diagnostic* diagnostic)
{
    if (diagnostic == nullptr || diagnostic->has_fix == 0 || diagnostic->code == nullptr)
        return 0;
    const fix_class* row = fix_class_of(diagnostic->code);
    if (row == nullptr || row->safety == fix_safety::unsafe)
        return 0;
    return row->safety == fix_safety::safe || same_ignoring_case(diagnostic->fix_text, ".user") ? 1 : 0;
}

const char* hoxen_fix_reason(const char* code)
{
    const fix_class* row = code != nullptr ? fix_class_of(code) : nullptr;
    return row != nullptr ? row->reason : nullptr;
}

} // extern "C"
