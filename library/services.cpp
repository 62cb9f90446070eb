// The language services: what an editor asks about a checked source,
// answered from the records of its check. The server, the page and the
// Python package render these answers; none of them derives one.
#include "assembly.h"

#include "hoxen_format.h"
#include "source_line.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

// ---- The answers as the library owns them: the public record first, then
// the storage its pointers lead into.

template <typename Public, typename Item>
struct owned_list : Public {
    std::vector<Item> records;
    text_arena texts;

    const char* keep(std::string_view text) { return texts.keep(text); }
    Public* publish()
    {
        this->count = records.size();
        this->items = records.empty() ? nullptr : records.data();
        return this;
    }
};

using span_list = owned_list<hoxen_span_list, hoxen_span>;
using completion_list = owned_list<hoxen_completion_list, hoxen_completion>;
using inlay_hint_list = owned_list<hoxen_inlay_hint_list, hoxen_inlay_hint>;
using symbol_list = owned_list<hoxen_symbol_list, hoxen_symbol>;
using rename_result = owned_list<hoxen_rename_result, hoxen_edit>;

struct action_list : owned_list<hoxen_action_list, hoxen_action> {
    std::vector<hoxen_edit> edits;
    std::vector<std::size_t> first_edit; // of each action, into edits
    std::vector<bool> comment_only;      // of each action: it edits a comment alone, so keeps every statement

    hoxen_action_list* publish_actions()
    {
        for (std::size_t i = 0; i < records.size(); ++i) {
            const std::size_t end = i + 1 < records.size() ? first_edit[i + 1] : edits.size();
            records[i].edit_count = end - first_edit[i];
            records[i].edits = records[i].edit_count == 0 ? nullptr : edits.data() + first_edit[i];
        }
        return publish();
    }
};

struct hover_info : hoxen_hover_info {
    std::string text;
};

// Runs one service: the handle must hold its source; a failed allocation
// becomes a status, and *out is set only on success.
template <typename Out, typename Work>
hoxen_status answer(const hoxen_assembly* assembly, Out** out, Work work)
{
    if (out == nullptr)
        return HOXEN_ERROR_ARGUMENT;
    *out = nullptr;
    if (assembly == nullptr || !assembly->has_source)
        return HOXEN_ERROR_ARGUMENT;
    try {
        *out = work(*assembly);
        return HOXEN_OK;
    } catch (const std::bad_alloc&) {
        return HOXEN_ERROR_NO_MEMORY;
    }
}

// ---- Lookups over the records, which lie in source order.

std::string_view source_of(const hoxen_assembly& assembly) { return assembly.source; }

std::string_view text_of(const hoxen_assembly& assembly, std::size_t offset, std::size_t end_offset)
{
    return source_of(assembly).substr(offset, end_offset - offset);
}

std::string_view text_of(const hoxen_assembly& assembly, const hoxen_token& token)
{
    return text_of(assembly, token.offset, token.end_offset);
}

// The token under offset, or the one that ends right at it (a cursor just
// after a word); null when there is none.
const hoxen_token* token_at(const hoxen_assembly& assembly, std::size_t offset)
{
    const auto& tokens = assembly.tokens;
    const auto found = std::lower_bound(tokens.begin(), tokens.end(), offset,
                                        [](const hoxen_token& token, std::size_t at) { return token.end_offset < at; });
    if (found == tokens.end() || found->offset > offset)
        return nullptr;
    // A token that begins right where this one ends wins over it.
    const auto next = found + 1;
    if (found->end_offset == offset && next != tokens.end() && next->offset == offset)
        return &*next;
    return &*found;
}

template <typename Record, typename Allocator>
std::span<const Record> starting_in(const std::vector<Record, Allocator>& records, std::size_t begin, std::size_t end)
{
    const auto by_offset = [](const Record& record, std::size_t at) { return record.offset < at; };
    const Record* const first = std::lower_bound(records.data(), records.data() + records.size(), begin, by_offset);
    const Record* const last = std::lower_bound(first, records.data() + records.size(), end, by_offset);
    return {first, static_cast<std::size_t>(last - first)};
}

const hoxen_statement* statement_of(const hoxen_assembly& assembly, const hoxen_token& token)
{
    return token.statement >= 0 ? &assembly.statements[static_cast<std::size_t>(token.statement)] : nullptr;
}

// The definition a label definition token stands on.
const hoxen_label* label_defined_at(const hoxen_assembly& assembly, const hoxen_token& token)
{
    const auto& labels = assembly.labels;
    const auto found = std::lower_bound(labels.begin(), labels.end(), token.offset,
                                        [](const hoxen_label& label, std::size_t at) { return label.offset < at; });
    return found != labels.end() && found->offset == token.offset ? &*found : nullptr;
}

bool operand_token(const hoxen_token& token)
{
    return token.kind == HOXEN_TOKEN_REGISTER || token.kind == HOXEN_TOKEN_NUMBER || token.kind == HOXEN_TOKEN_LABEL_REFERENCE;
}

// Operands of token's statement before token: 0 for the first operand.
std::size_t operand_index(const hoxen_assembly& assembly, const hoxen_token& token)
{
    const hoxen_token* first = &token;
    while (first != assembly.tokens.data() && first[-1].statement == token.statement)
        --first;
    return static_cast<std::size_t>(std::count_if(first, &token, operand_token));
}

// The label a definition or a resolved reference at offset names (its first
// definition), with the token; -1 for anything else.
struct named_label {
    std::int32_t label = -1;
    const hoxen_token* token = nullptr;
};

named_label label_under(const hoxen_assembly& assembly, std::size_t offset)
{
    const hoxen_token* token = token_at(assembly, offset);
    if (token == nullptr || (token->kind != HOXEN_TOKEN_LABEL_DEFINITION && token->kind != HOXEN_TOKEN_LABEL_REFERENCE))
        return {};
    return {token->label, token};
}

// A name without the @ of a reference.
hoxen_span name_span(const hoxen_token& token)
{
    const std::size_t skip = token.kind == HOXEN_TOKEN_LABEL_REFERENCE ? 1 : 0;
    return {token.offset + skip, token.end_offset, token.kind == HOXEN_TOKEN_LABEL_DEFINITION ? 1 : 0};
}

// Every definition of the label and every reference that reaches it, in source order.
std::vector<hoxen_span> occurrences(const hoxen_assembly& assembly, std::int32_t label)
{
    std::vector<hoxen_span> found;
    if (label < 0)
        return found;
    for (const hoxen_token& token : assembly.tokens)
        if ((token.kind == HOXEN_TOKEN_LABEL_DEFINITION || token.kind == HOXEN_TOKEN_LABEL_REFERENCE) && token.label == label)
            found.push_back(name_span(token));
    return found;
}

// ---- Texts.

std::string decimal(std::uint64_t value) { return std::to_string(value); }

std::string hex(std::uint32_t value)
{
    char out[16];
    std::snprintf(out, sizeof out, "0x%08X", static_cast<unsigned>(value));
    return out;
}

// "0003:", the listing's prefix of a word index.
std::string word_index_text(std::uint32_t index)
{
    char out[16];
    std::snprintf(out, sizeof out, "%04u:", static_cast<unsigned>(index));
    return out;
}

struct listed_word {
    std::string text;
    unsigned taken = 1;
};

listed_word listed(std::uint32_t index, std::uint32_t word, const std::uint32_t* value_word)
{
    char out[HOXEN_LINE_MAX];
    std::size_t length = 0;
    listed_word result;
    if (hoxen_list_word(index, word, value_word, out, sizeof out, &length, &result.taken) == HOXEN_OK)
        result.text.assign(out, length);
    return result;
}

// The text after a listing line's "NNNN: ".
std::string_view without_index(std::string_view line) { return line.substr(std::min(line.find(": ") + 2, line.size())); }

// The listing lines of a statement's words, as the disassembler prints them.
std::string listing_block(const hoxen_statement& statement)
{
    std::string block = "```\n";
    for (std::uint32_t at = 0; at < statement.word_count;) {
        const std::uint32_t* value_word = at + 1 < statement.word_count ? &statement.words[at + 1] : nullptr;
        const listed_word word = listed(statement.word_index + at, statement.words[at], value_word);
        block += word.text + "\n";
        at += std::max(word.taken, 1u);
    }
    return block + "```";
}

const char* known(const char* name) { return name != nullptr ? name : "?"; }

std::string row_description(unsigned family, unsigned variant, unsigned category)
{
    return "family " + decimal(family) + ", variant " + decimal(variant) + ", category " + known(hoxen_category_name(category));
}

std::string quoted(std::string_view text)
{
    std::string code;
    code.reserve(text.size() + 2);
    return code.append("`").append(text).append("`");
}

// What the statement's words are, or why there are none.
std::string words_of(const hoxen_statement& statement)
{
    if (statement.word_count == 0)
        return "word " + decimal(statement.word_index) + " (not encoded: the source has errors)";
    return listing_block(statement);
}

std::string mnemonic_hover(const hoxen_assembly& assembly, const hoxen_token& token, const hoxen_statement& statement)
{
    switch (statement.kind) {
    case HOXEN_STATEMENT_SET:
        return "**set**: loads a 32-bit value into a register in three words\n\n" + words_of(statement);
    case HOXEN_STATEMENT_MNEMONIC:
        return "**" + std::string(known(statement.mnemonic)) + "**: " +
               row_description(statement.family, statement.variant, statement.category) + ", mode " +
               known(hoxen_mode_name(statement.mode)) + "\n\n" + words_of(statement);
    case HOXEN_STATEMENT_UNKNOWN:
        break;
    }
    return quoted(text_of(assembly, token)) + " is no mnemonic of the opcode table";
}

std::string label_summary(const hoxen_assembly& assembly, const hoxen_label& label)
{
    std::string text = "label `" + std::string(label.name) + "`: word " + decimal(label.word_index) + ", defined on line " +
                       decimal(label.line);
    if (label.word_index > LAST_REACHABLE_WORD)
        text += "\n\nas an operand it becomes " + decimal(operand_byte(label.word_index)) + ", the low 8 bits";
    const hoxen_label& first = assembly.labels[static_cast<std::size_t>(label.first)];
    if (&first != &label)
        text += "\n\ndefined again: references go to line " + decimal(first.line);
    if (!label.recorded)
        text += "\n\nnot recorded: past the 256th label";
    return text;
}

// What an operand is, before the listing of its statement.
std::optional<std::string> operand_hover(const hoxen_assembly& assembly, const hoxen_token& token,
                                         const hoxen_statement* statement)
{
    const std::string_view written = text_of(assembly, token);
    switch (token.kind) {
    case HOXEN_TOKEN_MODE:
        if (statement != nullptr && statement->kind == HOXEN_STATEMENT_SET)
            return "mode suffix: set takes none, the words of set are in user mode";
        return "mode suffix: mode " + std::string(statement != nullptr ? known(hoxen_mode_name(statement->mode)) : "?");
    case HOXEN_TOKEN_REGISTER:
        return "register " + decimal(operand_byte(token.value)) +
               (token.value > 255 ? " (" + quoted(written) + " is cut to its low 8 bits)" : "");
    case HOXEN_TOKEN_NUMBER:
        if (statement != nullptr && statement->kind == HOXEN_STATEMENT_SET && operand_index(assembly, token) == 1) {
            const auto value = static_cast<std::uint32_t>(token.value);
            return quoted(written) + " loads " + decimal(value) + " (" + hex(value) + ")";
        }
        return quoted(written) + " becomes " + decimal(operand_byte(token.value)) + " (8 bits)";
    case HOXEN_TOKEN_LABEL_REFERENCE:
        if (token.label < 0)
            return "no label " + quoted(written.substr(1)) + " is defined";
        return label_summary(assembly, assembly.labels[static_cast<std::size_t>(token.label)]);
    case HOXEN_TOKEN_IGNORED:
        return std::string("ignored: a statement reads two operands");
    default:
        return std::nullopt;
    }
}

std::optional<std::string> token_hover(const hoxen_assembly& assembly, const hoxen_token& token)
{
    const hoxen_statement* statement = statement_of(assembly, token);
    switch (token.kind) {
    case HOXEN_TOKEN_MNEMONIC:
        if (statement == nullptr)
            return std::nullopt;
        return mnemonic_hover(assembly, token, *statement);
    case HOXEN_TOKEN_LABEL_DEFINITION:
        if (const hoxen_label* label = label_defined_at(assembly, token))
            return label_summary(assembly, *label);
        return std::nullopt;
    case HOXEN_TOKEN_COMMENT:
        return std::nullopt;
    default:
        break;
    }
    std::optional<std::string> text = operand_hover(assembly, token, statement);
    if (text && statement != nullptr && statement->word_count > 0)
        *text += "\n\n" + listing_block(*statement);
    return text;
}

// ---- Completion.

// Mode suffixes select modes 0 to 2; the last mode has no suffix.
constexpr unsigned SUFFIX_MODES = 3;
constexpr unsigned REGISTER_COUNT = 256;
constexpr std::string_view SET_KEYWORD = "set";
constexpr std::string_view SET_DETAIL = "set %rN, VALUE";
constexpr std::string_view SET_DOCUMENTATION = "loads a 32-bit decimal value into a register in three words";

bool has_upper(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

bool has_lower(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

std::string in_case(std::string_view text, bool lower)
{
    std::string cased(text);
    for (char& c : cased)
        if (lower && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        else if (!lower && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return cased;
}

// The start of the word that ends at offset: the bytes a label name may hold.
std::size_t word_start(std::string_view text, std::size_t offset)
{
    while (offset > 0 && hoxen_label_name_valid(&text[offset - 1], 1))
        --offset;
    return offset;
}

// The start of the line holding offset.
std::size_t line_start(std::string_view text, std::size_t offset)
{
    const std::size_t feed = offset == 0 ? std::string_view::npos : text.rfind('\n', offset - 1);
    return feed == std::string_view::npos ? 0 : feed + 1;
}

struct completer {
    completion_list& list;
    hoxen_span replace;

    void add(std::string_view label, hoxen_completion_kind kind, std::string_view detail, std::string_view documentation)
    {
        const char* kept = list.keep(label);
        list.records.push_back({kept, kind, list.keep(detail), list.keep(documentation), {replace.offset, replace.end_offset, kept}});
    }
};

void add_label_items(const hoxen_assembly& assembly, completer& items)
{
    for (std::size_t index = 0; index < assembly.labels.size(); ++index) {
        const hoxen_label& label = assembly.labels[index];
        if (label.recorded && label.first == static_cast<std::int32_t>(index))
            items.add(label.name, HOXEN_COMPLETION_LABEL, "word " + decimal(label.word_index),
                      "label defined on line " + decimal(label.line));
    }
}

void add_register_items(char letter, completer& items)
{
    for (unsigned number = 0; number < REGISTER_COUNT; ++number)
        items.add(std::string("%") + letter + decimal(number), HOXEN_COMPLETION_REGISTER, "register " + decimal(number),
                  "register " + decimal(number) + ", the operand's 8 bits");
}

void add_mnemonic_items(bool lower, completer& items)
{
    for (std::size_t index = 0; index < hoxen_mnemonic_count(); ++index) {
        const hoxen_mnemonic_info* row = hoxen_mnemonic(index);
        std::string documentation = row_description(row->family, row->variant, row->category);
        if (!row->listable)
            documentation += "; the disassembler lists its word as an unmatched word";
        items.add(in_case(row->name, lower), HOXEN_COMPLETION_MNEMONIC, known(hoxen_category_name(row->category)), documentation);
    }
    items.add(in_case(SET_KEYWORD, lower), HOXEN_COMPLETION_KEYWORD, SET_DETAIL, SET_DOCUMENTATION);
}

// "add.k" offers add.kernel, add.system, add.user when add is a mnemonic.
void add_mode_items(const hoxen_assembly& assembly, std::size_t start, std::string_view word, completer& items)
{
    const hoxen_token* token = token_at(assembly, start);
    const hoxen_statement* statement = token != nullptr ? statement_of(assembly, *token) : nullptr;
    if (token == nullptr || token->kind != HOXEN_TOKEN_MNEMONIC || statement == nullptr ||
        statement->kind != HOXEN_STATEMENT_MNEMONIC)
        return;
    const std::size_t dot = word.find('.');
    const std::string_view typed_suffix = word.substr(dot + 1);
    const bool upper = has_upper(typed_suffix) && !has_lower(typed_suffix);
    for (unsigned mode = 0; mode < SUFFIX_MODES; ++mode)
        items.add(std::string(word.substr(0, dot + 1)) + in_case(hoxen_mode_name(mode), !upper), HOXEN_COMPLETION_MODE,
                  "mode " + decimal(mode), std::string("runs in ") + hoxen_mode_name(mode) + " mode");
}

// A mnemonic stands before start on its line: start is in an operand.
bool operand_position(const hoxen_assembly& assembly, std::size_t start)
{
    const auto before = starting_in(assembly.tokens, line_start(source_of(assembly), start), start);
    return std::any_of(before.begin(), before.end(), [start](const hoxen_token& token) {
        return token.kind == HOXEN_TOKEN_MNEMONIC && token.end_offset <= start;
    });
}

void complete(const hoxen_assembly& assembly, std::size_t offset, completion_list& list)
{
    const std::string_view text = source_of(assembly);
    const hoxen_token* token = token_at(assembly, offset);
    if (token != nullptr && token->kind == HOXEN_TOKEN_COMMENT && offset > token->offset)
        return;
    const std::size_t start = word_start(text, offset);
    const std::string_view word = text.substr(start, offset - start);
    completer items{list, {start, offset, 0}};
    if (word.starts_with('@')) {
        items.replace.offset = start + 1;
        add_label_items(assembly, items);
    } else if (word.starts_with('%')) {
        const bool lettered = word.size() > 1 && std::string_view("rRhH").find(word[1]) != std::string_view::npos;
        add_register_items(lettered ? word[1] : 'r', items);
    } else if (operand_position(assembly, start)) {
        return;
    } else if (word.starts_with('.')) {
        items.add("." + std::string(SET_KEYWORD), HOXEN_COMPLETION_KEYWORD, SET_DETAIL, SET_DOCUMENTATION);
    } else if (word.find('.') != std::string_view::npos) {
        add_mode_items(assembly, start, word, items);
    } else {
        add_mnemonic_items(has_lower(word) && !has_upper(word), items);
    }
}

// ---- Code actions.

// The chunk that holds the byte at offset.
chunk_bounds chunk_holding(std::string_view text, std::size_t offset)
{
    const std::size_t start = line_start(text, offset);
    return chunk_from(text, start + (offset - start) / ASM_CHUNK_MAX * ASM_CHUNK_MAX);
}

// The chunk's bytes up to a NUL, which end what the assembler reads.
std::size_t read_part(std::string_view chunk)
{
    const std::size_t zero = chunk.find('\0');
    return zero == std::string_view::npos ? chunk.size() : zero;
}

line_comment comment_of(std::string_view text, const chunk_bounds& chunk)
{
    const std::string_view line = text.substr(chunk.offset, chunk.end - chunk.offset);
    return find_line_comment(line, read_part(line), chunk.ends_with_line_feed);
}

// The suppression comment of a chunk that silences lines one by one (not the
// whole file), and where its text starts.
struct chunk_suppression {
    suppression_comment reading;
    std::size_t text_start = 0;
    bool whole_line = false;
};

std::optional<chunk_suppression> suppression_of(std::string_view text, const chunk_bounds& chunk)
{
    const line_comment comment = comment_of(text, chunk);
    if (comment.semicolon == std::string_view::npos)
        return std::nullopt;
    chunk_suppression found;
    found.text_start = chunk.offset + comment.semicolon + 1;
    found.whole_line = comment.whole_line;
    const std::string_view comment_text = text.substr(found.text_start, chunk.offset + comment.end - found.text_start);
    if (!read_suppression(comment_text, found.reading) || !found.reading.has_directive || found.reading.whole_file)
        return std::nullopt;
    return found;
}

// One more code in a suppression comment, where the checker reads it.
std::optional<hoxen_edit> extend(const chunk_bounds& chunk, const chunk_suppression& comment, const std::string& code,
                                 std::string& edit_text)
{
    edit_text = (comment.reading.codes.empty() ? "" : ",") + code;
    if (!keeps_line_cuts(chunk, 0, edit_text.size()))
        return std::nullopt;
    const std::size_t at = comment.text_start + comment.reading.codes_end;
    return hoxen_edit{at, at, nullptr};
}

// "; hoxen-check: disable=CODE", a new suppression comment.
std::string new_suppression(const std::string& code)
{
    return "; " + std::string(SUPPRESSION_MARK) + " " + std::string(LINE_DIRECTIVE) + code;
}
constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// The edit that makes a suppression comment silence code on the line (as
// the assembler counts lines) that starts at chunk_offset: a code added to
// the comment alone on the line before or to the line's own, a comment line
// of its own before it, or a comment at its end. None where the checker
// would not read one.
std::optional<hoxen_edit> suppression(std::string_view text, std::size_t chunk_offset, const std::string& code,
                                      std::string& edit_text)
{
    const bool starts_line = chunk_offset == line_start(text, chunk_offset);
    const chunk_bounds chunk = chunk_from(text, chunk_offset);
    bool silenced_from_before = false; // the line before is a comment that silences this one
    if (chunk_offset > 0) {
        const chunk_bounds before = chunk_holding(text, chunk_offset - 1);
        const std::optional<chunk_suppression> comment = suppression_of(text, before);
        silenced_from_before = comment && comment->whole_line;
        if (silenced_from_before)
            if (auto edit = extend(before, *comment, code, edit_text))
                return edit;
    }
    const std::optional<chunk_suppression> own = suppression_of(text, chunk);
    if (own && !own->whole_line)
        return extend(chunk, *own, code, edit_text);
    // A comment at the end of the line takes the suppression before its own
    // words, which it then reads as the reason.
    if (const line_comment comment = comment_of(text, chunk); comment.semicolon != std::string_view::npos && !comment.whole_line) {
        edit_text = " " + new_suppression(code).substr(2) + ";";
        if (!keeps_line_cuts(chunk, 0, edit_text.size()))
            return std::nullopt;
        const std::size_t at = chunk.offset + comment.semicolon + 1;
        return hoxen_edit{at, at, nullptr};
    }
    // A comment line put before this one would take over what the comment
    // before silences; before a byte order mark it would unmark the source.
    if (starts_line && !silenced_from_before && !(chunk_offset == 0 && text.starts_with(BYTE_ORDER_MARK))) {
        std::size_t indent = chunk_offset;
        while (indent < chunk.end && (text[indent] == ' ' || text[indent] == '\t'))
            ++indent;
        const bool crlf = chunk.ends_with_line_feed && chunk.end > chunk.offset && text[chunk.end - 1] == '\r';
        edit_text = std::string(text.substr(chunk_offset, indent - chunk_offset)) + new_suppression(code);
        if (edit_text.size() + 2 > ASM_CHUNK_MAX)
            edit_text = new_suppression(code);
        edit_text += crlf ? "\r\n" : "\n";
        return hoxen_edit{chunk_offset, chunk_offset, nullptr};
    }
    const std::string_view line = text.substr(chunk.offset, chunk.end - chunk.offset);
    if (comment_of(text, chunk).semicolon != std::string_view::npos || read_part(line) < line.size())
        return std::nullopt;
    const bool carriage_return = chunk.ends_with_line_feed && !line.empty() && line.back() == '\r';
    edit_text = " " + new_suppression(code);
    if (!keeps_line_cuts(chunk, 0, edit_text.size()))
        return std::nullopt;
    const std::size_t at = chunk.end - (carriage_return ? 1 : 0);
    return hoxen_edit{at, at, nullptr};
}

bool printable_ascii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c <= '~'; });
}

std::string edit_title(std::string_view old_text, std::string_view new_text, std::string_view otherwise)
{
    if (!printable_ascii(old_text) || !printable_ascii(new_text))
        return "Fix: " + std::string(otherwise);
    if (new_text.empty())
        return "Remove '" + std::string(old_text) + "'";
    if (old_text.empty())
        return "Insert '" + std::string(new_text) + "'";
    return "Replace '" + std::string(old_text) + "' with '" + std::string(new_text) + "'";
}

struct action_builder {
    const hoxen_assembly& assembly;
    action_list& list;

    void add(std::string_view title, const hoxen_diagnostic& diagnostic, std::size_t index, bool safe, bool preferred,
             std::size_t offset, std::size_t end_offset, std::string_view text, bool comment_only = false)
    {
        list.comment_only.push_back(comment_only);
        list.first_edit.push_back(list.edits.size());
        list.edits.push_back({offset, end_offset, list.keep(text)});
        list.records.push_back({list.keep(title), diagnostic.code, index, safe ? 1 : 0, preferred ? 1 : 0, 0, nullptr});
    }

    // A replacement of the bytes offset to end_offset, titled by what it does
    // after the words that say why (empty for a diagnostic's own fix); none
    // where it would move where the assembler cuts the line.
    void add_replacement(const hoxen_diagnostic& diagnostic, std::size_t index, bool safe, bool preferred,
                         std::string_view why, std::size_t offset, std::size_t end_offset, std::string_view text)
    {
        if (!keeps_line_cuts(chunk_holding(source_of(assembly), offset), end_offset - offset, text.size()))
            return;
        add(std::string(why) + edit_title(text_of(assembly, offset, end_offset), text, diagnostic.message), diagnostic, index,
            safe, preferred, offset, end_offset, text);
    }
};

// The end of the last token before offset on the same statement: where the
// dropped operands' comma starts.
std::size_t end_of_token_before(const hoxen_assembly& assembly, std::size_t offset)
{
    const auto before = starting_in(assembly.tokens, 0, offset);
    return before.empty() ? offset : before.back().end_offset;
}

// The end of the source token that starts at offset, split as the engine
// splits a statement. A mnemonic token is read to its 63rd byte only, so a
// suffix's record may end before its token does.
std::size_t token_end(std::string_view text, std::size_t offset)
{
    char piece[ASM_CHUNK_MAX + 1];
    const std::size_t length = std::min(text.size() - offset, ASM_CHUNK_MAX);
    std::memcpy(piece, text.data() + offset, length);
    piece[length] = '\0';
    source_token token{};
    if (split_statement(piece, &token, 1) == 0 || token.text != piece)
        return offset;
    return offset + token.length;
}

// The end of what a statement's line reads from offset on: its last byte
// before a comment, a NUL or the end of its chunk that is no white space.
// The engine keeps eight tokens of a statement; the dropped operands go on
// to here.
std::size_t end_of_statement_text(std::string_view text, std::size_t offset)
{
    const chunk_bounds chunk = chunk_holding(text, offset);
    std::size_t end = offset;
    for (std::size_t at = offset; at < chunk.end && text[at] != ';' && text[at] != '\0'; ++at)
        if (!is_white(static_cast<unsigned char>(text[at])))
            end = at + 1;
    return end;
}

// A mode suffix that may be rewritten: whole (not cut at the mnemonic's
// 63rd byte, which would join the rest of its token to the new text) and
// without white space, whose removal would change how its line splits.
bool rewritable_suffix(const hoxen_assembly& assembly, const hoxen_diagnostic& diagnostic)
{
    const std::string_view suffix = text_of(assembly, diagnostic.offset, diagnostic.end_offset);
    const bool whole = token_end(source_of(assembly), diagnostic.offset) == diagnostic.end_offset;
    return whole && std::none_of(suffix.begin(), suffix.end(), [](char c) { return is_white(static_cast<unsigned char>(c)); });
}

// The repairs that write down what the assembler reads where the writer
// plainly meant something else: never safe, since they drop or reword what
// was written to mean something, and never preferred.
void add_reading_repair(action_builder& actions, const hoxen_diagnostic& diagnostic, std::size_t index)
{
    const std::string_view code = diagnostic.code;
    const hoxen_assembly& assembly = actions.assembly;
    if (code == "extra-operands") {
        actions.add_replacement(diagnostic, index, false, false, "Keep the two operands read: ",
                                end_of_token_before(assembly, diagnostic.offset),
                                end_of_statement_text(source_of(assembly), diagnostic.offset), "");
    } else if ((code == "mode-ignored" || code == "unknown-mode") && rewritable_suffix(assembly, diagnostic)) {
        // An unknown suffix whose fix writes user mode already says it.
        const bool user_fix = diagnostic.has_fix && hoxen_fix_safe(&diagnostic);
        if (code == "mode-ignored")
            actions.add_replacement(diagnostic, index, false, false, "Keep user mode: ", diagnostic.offset,
                                    diagnostic.end_offset, "");
        else if (!user_fix)
            actions.add_replacement(diagnostic, index, false, false, "Keep user mode: ", diagnostic.offset,
                                    diagnostic.end_offset, "." + std::string(hoxen_mode_name(MODE_USER)));
    }
}

// The space-before-colon warning whose misreading of its line gave the
// diagnostic at index: its fix reads the rest of the line anew, so no fix of
// what follows it on the line is preferred beside it.
bool follows_misread_colon(const hoxen_assembly& assembly, std::size_t index)
{
    const hoxen_diagnostic& diagnostic = assembly.diagnostics[index];
    for (std::size_t i = index; i-- > 0 && assembly.diagnostics[i].line == diagnostic.line;)
        if (std::string_view(assembly.diagnostics[i].code) == "space-before-colon" && assembly.diagnostics[i].has_fix)
            return true;
    return false;
}

// Codes whose warnings are about a suppression comment itself: a suppression
// of them would be read by the comment it is about.
bool about_suppression(std::string_view code)
{
    return code == "bad-suppression" || code == "unknown-code" || code == "unused-suppression";
}

void add_candidate_actions(const hoxen_assembly& assembly, std::size_t begin, std::size_t end, action_list& list)
{
    action_builder actions{assembly, list};
    const std::string_view text = source_of(assembly);
    for (std::size_t index = 0; index < assembly.diagnostics.size(); ++index) {
        const hoxen_diagnostic& diagnostic = assembly.diagnostics[index];
        if (diagnostic.offset > end || diagnostic.end_offset < begin)
            continue;
        if (diagnostic.has_fix)
            actions.add_replacement(diagnostic, index, hoxen_fix_safe(&diagnostic) != 0, !follows_misread_colon(assembly, index),
                                    "", diagnostic.fix_offset, diagnostic.fix_end_offset, diagnostic.fix_text);
        add_reading_repair(actions, diagnostic, index);
        if (diagnostic.severity != HOXEN_SEVERITY_WARNING || about_suppression(diagnostic.code))
            continue;
        std::string edit_text;
        const std::size_t chunk_offset = diagnostic.offset - (diagnostic.column - 1);
        if (const auto edit = suppression(text, chunk_offset, diagnostic.code, edit_text))
            actions.add("Disable " + std::string(diagnostic.code) + " on this line", diagnostic, index, true, false,
                        edit->offset, edit->end_offset, edit_text, true);
    }
}

// ---- What an action's result keeps, told by assembling it.

using error_key = std::tuple<std::size_t, std::string_view, std::string_view>; // line, code, message

struct assembly_free {
    void operator()(hoxen_assembly* assembly) const { hoxen_assembly_free(assembly); }
};
using assembly_owner = std::unique_ptr<hoxen_assembly, assembly_free>;

// The errors alone: the assembler's reading, which an action must not make worse.
assembly_owner assembled(const std::string& text)
{
    hoxen_assembly* assembly = nullptr;
    if (hoxen_assemble(text.data(), text.size(), "", &assembly) != HOXEN_OK)
        throw std::bad_alloc(); // text in memory fails to assemble only for want of memory
    return assembly_owner(assembly);
}

// The errors of an assembly, sorted; their texts live as long as it does.
std::vector<error_key> errors_of(const hoxen_assembly& assembly, bool with_lines)
{
    std::vector<error_key> errors;
    for (const hoxen_diagnostic& d : assembly.diagnostics)
        if (d.severity == HOXEN_SEVERITY_ERROR)
            errors.emplace_back(with_lines ? d.line : 0, d.code, d.message);
    std::sort(errors.begin(), errors.end());
    return errors;
}

std::string edited(std::string_view source, std::span<const hoxen_edit> edits)
{
    std::string text(source);
    for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit)
        text.replace(edit->offset, edit->end_offset - edit->offset, edit->text);
    return text;
}

bool adds_lines(std::span<const hoxen_edit> edits)
{
    return std::any_of(edits.begin(), edits.end(), [](const hoxen_edit& edit) { return std::strchr(edit.text, '\n') != nullptr; });
}

// Each action is assembled: one whose result has an error the source had
// not is left out, and a safe one whose result changes the object file or
// an error is safe no more. A suppression comment, made through the reader
// of suppression comments, changes no statement and is kept as it is.
void verify_actions(const hoxen_assembly& assembly, action_list& list)
{
    list.publish_actions();
    // By whether lines are compared: not where an edit adds a line, as a suppression comment before a line does.
    const std::vector<error_key> errors[] = {errors_of(assembly, false), errors_of(assembly, true)};
    std::size_t kept = 0;
    std::vector<std::size_t> kept_first_edit;
    std::vector<hoxen_edit> kept_edits;
    for (std::size_t i = 0; i < list.records.size(); ++i) {
        hoxen_action& action = list.records[i];
        const std::span<const hoxen_edit> edits(action.edits, action.edit_count);
        if (!list.comment_only[i]) {
            const bool with_lines = !adds_lines(edits);
            const std::vector<error_key>& before = errors[with_lines ? 1 : 0];
            const assembly_owner result = assembled(edited(source_of(assembly), edits));
            const std::vector<error_key> after = errors_of(*result, with_lines);
            if (!std::includes(before.begin(), before.end(), after.begin(), after.end()))
                continue;
            if (result->object != assembly.object || after != before)
                action.safe = 0;
        }
        kept_first_edit.push_back(kept_edits.size());
        kept_edits.insert(kept_edits.end(), edits.begin(), edits.end());
        list.records[kept++] = action;
    }
    list.records.resize(kept);
    list.comment_only.clear();
    list.edits = std::move(kept_edits);
    list.first_edit = std::move(kept_first_edit);
}

// ---- Renaming.

void refuse(rename_result& result, hoxen_rename_status status, std::string_view reason)
{
    result.status = status;
    result.reason = result.keep(reason);
}

// Why name is no label name, or nothing when it is one.
std::optional<std::string> name_fault(std::string_view name)
{
    if (name.empty())
        return "a label name needs at least one byte";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\0')
            return std::string("a label name cannot hold a NUL byte: the assembler stops reading its line there");
        if (is_white(byte))
            return "'" + std::string(name) + "' is no label name: it holds white space, which ends a name";
        if (c == ',' || c == ':' || c == ';')
            return "'" + std::string(name) + "' is no label name: it holds '" + c + "', which ends a name";
    }
    return std::nullopt;
}

void rename(const hoxen_assembly& assembly, std::size_t offset, std::string_view name, rename_result& result)
{
    const named_label named = label_under(assembly, offset);
    if (named.label < 0) {
        refuse(result, HOXEN_RENAME_NOTHING, "no label is defined or named here");
        return;
    }
    const hoxen_span target = name_span(*named.token);
    result.offset = target.offset;
    result.end_offset = target.end_offset;
    if (const std::optional<std::string> fault = name_fault(name)) {
        refuse(result, HOXEN_RENAME_NOT_A_NAME, *fault);
        return;
    }
    if (name.size() > ASM_LABEL_NAME_MAX) {
        refuse(result, HOXEN_RENAME_TOO_LONG,
               "a label name is at most 63 bytes; '" + std::string(name.substr(0, 20)) + "...' has " + decimal(name.size()));
        return;
    }
    for (const hoxen_label& other : assembly.labels)
        if (other.recorded && other.first != named.label && name == other.name) {
            refuse(result, HOXEN_RENAME_TAKEN,
                   "a label '" + std::string(name) + "' is already defined on line " + decimal(other.line));
            return;
        }
    const char* kept = result.keep(name);
    for (const hoxen_span& span : occurrences(assembly, named.label))
        result.records.push_back({span.offset, span.end_offset, kept});
    refuse(result, HOXEN_RENAME_OK, "");
}

// ---- The live listing and the symbols.

void add_inlay_hints(const hoxen_assembly& assembly, std::size_t begin, std::size_t end, inlay_hint_list& list)
{
    for (const hoxen_statement& statement : starting_in(assembly.statements, begin, end)) {
        list.records.push_back({statement.offset, list.keep(word_index_text(statement.word_index)), 1});
        if (statement.kind != HOXEN_STATEMENT_SET || statement.word_count != 3)
            continue;
        const listed_word clear = listed(statement.word_index, statement.words[0], nullptr);
        const listed_word load = listed(statement.word_index + 1, statement.words[1], &statement.words[2]);
        list.records.push_back(
            {statement.end_offset, list.keep(std::string(without_index(clear.text)) + "  " + std::string(without_index(load.text))), 0});
    }
}

void add_symbols(const hoxen_assembly& assembly, symbol_list& list)
{
    for (const hoxen_label& label : assembly.labels) {
        std::string detail = "word " + decimal(label.word_index);
        if (!label.recorded)
            detail += ", not recorded";
        list.records.push_back(
            {list.keep(text_of(assembly, label.offset, label.end_offset)), label.offset, label.end_offset, list.keep(detail)});
    }
}

// ---- The classes of tokens, indexed by token kind.

constexpr const char* TOKEN_CLASSES[] = {"keyword", "modifier", "variable", "number", "label", "comment"};

struct token_style {
    hoxen_token_kind kind;
    int token_class; // into TOKEN_CLASSES; -1: left plain
    bool declaration;
};

constexpr token_style TOKEN_STYLES[] = {
    {HOXEN_TOKEN_MNEMONIC, 0, false},          {HOXEN_TOKEN_MODE, 1, false},
    {HOXEN_TOKEN_REGISTER, 2, false},          {HOXEN_TOKEN_NUMBER, 3, false},
    {HOXEN_TOKEN_LABEL_DEFINITION, 4, true},   {HOXEN_TOKEN_LABEL_REFERENCE, 4, false},
    {HOXEN_TOKEN_COMMENT, 5, false},           {HOXEN_TOKEN_IGNORED, -1, false},
};

constexpr bool styles_indexed_by_kind()
{
    for (std::size_t kind = 0; kind < std::size(TOKEN_STYLES); ++kind)
        if (TOKEN_STYLES[kind].kind != static_cast<hoxen_token_kind>(kind) ||
            TOKEN_STYLES[kind].token_class >= static_cast<int>(std::size(TOKEN_CLASSES)))
            return false;
    return true;
}
static_assert(styles_indexed_by_kind(), "TOKEN_STYLES is indexed by token kind, each class one of TOKEN_CLASSES");
static_assert(std::size(TOKEN_STYLES) == HOXEN_TOKEN_IGNORED + 1, "every token kind has a style");

std::size_t clamped(const hoxen_assembly& assembly, std::size_t offset) { return std::min(offset, assembly.source.size()); }

template <typename List>
void free_list(List* list)
{
    delete list;
}

} // namespace

extern "C" {

hoxen_status hoxen_hover(const hoxen_assembly* assembly, size_t offset, hoxen_hover_info** out)
{
    return answer(assembly, out, [offset](const hoxen_assembly& checked) -> hoxen_hover_info* {
        const hoxen_token* token = token_at(checked, clamped(checked, offset));
        std::optional<std::string> text = token != nullptr ? token_hover(checked, *token) : std::nullopt;
        if (!text)
            return nullptr;
        auto* hover = new hover_info;
        hover->text = std::move(*text);
        hover->offset = token->offset;
        hover->end_offset = token->end_offset;
        hover->markdown = hover->text.c_str();
        return hover;
    });
}

void hoxen_hover_info_free(hoxen_hover_info* hover) { delete static_cast<hover_info*>(hover); }

hoxen_status hoxen_definition(const hoxen_assembly* assembly, size_t offset, hoxen_span_list** out)
{
    return answer(assembly, out, [offset](const hoxen_assembly& checked) {
        auto list = std::make_unique<span_list>();
        const named_label named = label_under(checked, clamped(checked, offset));
        if (named.label >= 0) {
            const hoxen_label& first = checked.labels[static_cast<std::size_t>(named.label)];
            list->records.push_back({first.offset, first.end_offset, 1});
        }
        return list.release()->publish();
    });
}

hoxen_status hoxen_references(const hoxen_assembly* assembly, size_t offset, int include_declaration, hoxen_span_list** out)
{
    return answer(assembly, out, [offset, include_declaration](const hoxen_assembly& checked) {
        auto list = std::make_unique<span_list>();
        for (const hoxen_span& span : occurrences(checked, label_under(checked, clamped(checked, offset)).label))
            if (include_declaration != 0 || span.definition == 0)
                list->records.push_back(span);
        return list.release()->publish();
    });
}

hoxen_status hoxen_highlights(const hoxen_assembly* assembly, size_t offset, hoxen_span_list** out)
{
    return hoxen_references(assembly, offset, 1, out);
}

void hoxen_span_list_free(hoxen_span_list* list) { free_list(static_cast<span_list*>(list)); }

hoxen_status hoxen_rename(const hoxen_assembly* assembly, size_t offset, const char* name, size_t length,
                          hoxen_rename_result** out)
{
    if (name == nullptr && length != 0) {
        if (out != nullptr)
            *out = nullptr;
        return HOXEN_ERROR_ARGUMENT;
    }
    return answer(assembly, out, [offset, name, length](const hoxen_assembly& checked) {
        auto result = std::make_unique<rename_result>();
        rename(checked, clamped(checked, offset), std::string_view(name != nullptr ? name : "", length), *result);
        return result.release()->publish();
    });
}

void hoxen_rename_result_free(hoxen_rename_result* rename) { free_list(static_cast<rename_result*>(rename)); }

hoxen_status hoxen_complete(const hoxen_assembly* assembly, size_t offset, hoxen_completion_list** out)
{
    return answer(assembly, out, [offset](const hoxen_assembly& checked) {
        auto list = std::make_unique<completion_list>();
        complete(checked, clamped(checked, offset), *list);
        return list.release()->publish();
    });
}

void hoxen_completion_list_free(hoxen_completion_list* list) { free_list(static_cast<completion_list*>(list)); }

hoxen_status hoxen_actions(const hoxen_assembly* assembly, size_t offset, size_t end_offset, hoxen_action_list** out)
{
    return hoxen_actions_with(assembly, offset, end_offset, 0, out);
}

hoxen_status hoxen_actions_with(const hoxen_assembly* assembly, size_t offset, size_t end_offset, unsigned flags,
                                hoxen_action_list** out)
{
    if ((flags & ~HOXEN_ACTIONS_UNVERIFIED) != 0) {
        if (out != nullptr)
            *out = nullptr;
        return HOXEN_ERROR_ARGUMENT;
    }
    return answer(assembly, out, [offset, end_offset, flags](const hoxen_assembly& checked) {
        auto list = std::make_unique<action_list>();
        const std::size_t begin = clamped(checked, offset);
        add_candidate_actions(checked, begin, std::max(begin, clamped(checked, end_offset)), *list);
        if ((flags & HOXEN_ACTIONS_UNVERIFIED) == 0)
            verify_actions(checked, *list);
        return list.release()->publish_actions();
    });
}

void hoxen_action_list_free(hoxen_action_list* list) { free_list(static_cast<action_list*>(list)); }

hoxen_status hoxen_inlay_hints(const hoxen_assembly* assembly, size_t offset, size_t end_offset, hoxen_inlay_hint_list** out)
{
    return answer(assembly, out, [offset, end_offset](const hoxen_assembly& checked) {
        auto list = std::make_unique<inlay_hint_list>();
        add_inlay_hints(checked, clamped(checked, offset), clamped(checked, end_offset), *list);
        return list.release()->publish();
    });
}

void hoxen_inlay_hint_list_free(hoxen_inlay_hint_list* list) { free_list(static_cast<inlay_hint_list*>(list)); }

hoxen_status hoxen_symbols(const hoxen_assembly* assembly, hoxen_symbol_list** out)
{
    return answer(assembly, out, [](const hoxen_assembly& checked) {
        auto list = std::make_unique<symbol_list>();
        add_symbols(checked, *list);
        return list.release()->publish();
    });
}

void hoxen_symbol_list_free(hoxen_symbol_list* list) { free_list(static_cast<symbol_list*>(list)); }

size_t hoxen_token_class_count(void) { return std::size(TOKEN_CLASSES); }

const char* hoxen_token_class_name(size_t index) { return index < std::size(TOKEN_CLASSES) ? TOKEN_CLASSES[index] : nullptr; }

int hoxen_token_class(hoxen_token_kind kind, int* declaration)
{
    const auto index = static_cast<std::size_t>(enumeration_bits(kind));
    const bool known_kind = index < std::size(TOKEN_STYLES);
    if (declaration != nullptr)
        *declaration = known_kind && TOKEN_STYLES[index].declaration ? 1 : 0;
    return known_kind ? TOKEN_STYLES[index].token_class : -1;
}

} // extern "C"
