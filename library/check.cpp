// The checker: what the assembler accepts in silence, found while the
// emitting pass tells what it reads. Every warning is a record at the token
// it is about; the programs and editors only render them.
#include "assembly.h"

#include "disas_table.h"
#include "mnemonics.h"
#include "source_line.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

const char* const ERROR_CODES[] = {"unknown-mnemonic", "undefined-label", "program-too-large", "set-operands"};
static_assert(std::size(ERROR_CODES) == static_cast<std::size_t>(asm_error_code::set_operands) + 1);

// A number operand fills 8 bits: -128 to 255 reads as meant. A set value
// fills 32: -2147483648 to 4294967295.
constexpr std::int64_t BYTE_LOW = -128;
constexpr std::int64_t BYTE_HIGH = 255;
constexpr std::int64_t WORD_LOW = INT32_MIN;
constexpr std::int64_t WORD_HIGH = UINT32_MAX;
constexpr std::int64_t LAST_REACHABLE_WORD = 255;

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

std::string format(const char* pattern, ...)
{
    char text[1024];
    va_list arguments;
    va_start(arguments, pattern);
    const int length = std::vsnprintf(text, sizeof text, pattern, arguments);
    va_end(arguments);
    return std::string(text, length < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(length), sizeof text - 1));
}

std::string quoted(std::string_view text)
{
    std::string result;
    result.reserve(text.size() + 2);
    result.push_back('\'');
    result.append(text);
    result.push_back('\'');
    return result;
}

std::string_view text_of(const assembly_collector& collector, asm_span span)
{
    return collector.source.substr(span.offset, span.end_offset - span.offset);
}

bool equals_ignoring_case(std::string_view text, const char* upper_word)
{
    const std::size_t length = std::strlen(upper_word);
    if (text.size() != length)
        return false;
    for (std::size_t i = 0; i < length; ++i)
        if (fold_letter(text[i]) != upper_word[i])
            return false;
    return true;
}

// Parses "hoxen-check: disable=CODE[,CODE...]" at the start of a comment's text.
std::vector<std::string> disabled_codes(std::string_view comment)
{
    const auto skip_blanks = [&comment] {
        while (!comment.empty() && (comment.front() == ' ' || comment.front() == '\t'))
            comment.remove_prefix(1);
    };
    const auto take = [&comment](std::string_view word) {
        if (comment.substr(0, word.size()) != word)
            return false;
        comment.remove_prefix(word.size());
        return true;
    };
    std::vector<std::string> codes;
    skip_blanks();
    if (!take("hoxen-check:"))
        return codes;
    skip_blanks();
    if (!take("disable="))
        return codes;
    while (!comment.empty()) {
        std::size_t length = 0;
        while (length < comment.size() && ((comment[length] >= 'a' && comment[length] <= 'z') || comment[length] == '-'))
            ++length;
        if (length == 0)
            break;
        codes.emplace_back(comment.substr(0, length));
        comment.remove_prefix(length);
        if (!take(","))
            break;
    }
    return codes;
}

hoxen_token& add_token(assembly_collector& collector, asm_span span, std::int32_t line, hoxen_token_kind kind)
{
    collector.result.tokens.push_back({span.offset, span.end_offset, static_cast<std::uint32_t>(line), kind, -1, -1, 0});
    return collector.result.tokens.back();
}

hoxen_diagnostic& warn(assembly_collector& collector, const char* code, std::int32_t line, std::size_t line_offset,
                       asm_span span, std::string message)
{
    return collector.add(HOXEN_SEVERITY_WARNING, code, line, line_offset, span, std::move(message));
}

void set_fix(assembly_collector& collector, hoxen_diagnostic& diagnostic, asm_span span, std::string text)
{
    diagnostic.has_fix = 1;
    diagnostic.fix_offset = span.offset;
    diagnostic.fix_end_offset = span.end_offset;
    diagnostic.fix_text = collector.keep_text(std::move(text));
}

// ---- Lines: the bytes that change how the assembler cuts and reads them.

void check_line_bytes(assembly_collector& collector, const asm_chunk& chunk)
{
    const std::string_view source = collector.source;
    const std::size_t end = chunk.offset + chunk.length;
    if (chunk.offset == 0 && source.substr(0, 3) == "\xEF\xBB\xBF") {
        hoxen_diagnostic& bom = warn(collector, "byte-order-mark", chunk.line, 0, {0, 3},
                                     "the source starts with a UTF-8 byte order mark, which becomes part of the first name");
        set_fix(collector, bom, {0, 3}, "");
    }
    if (!chunk.ends_with_line_feed && chunk.length == ASM_CHUNK_MAX && end < source.size())
        warn(collector, "line-too-long", chunk.line, chunk.offset, {chunk.offset, end},
             "line is longer than 510 bytes: the rest is read as a new line, and every later line is numbered one further");
    if (const void* zero = std::memchr(chunk.text, '\0', chunk.length)) {
        const std::size_t at = chunk.offset + static_cast<std::size_t>(static_cast<const char*>(zero) - chunk.text);
        warn(collector, "nul-byte", chunk.line, chunk.offset, {at, at + 1}, "NUL byte: the rest of the line is ignored");
    }
    for (std::size_t at = chunk.offset; at < end; ++at) {
        if (source[at] == '\r' && (at + 1 == source.size() || source[at + 1] != '\n')) {
            warn(collector, "bare-carriage-return", chunk.line, chunk.offset, {at, at + 1},
                 "carriage return not followed by a line feed: it does not end a line");
            break;
        }
    }
}

// The comment of a line, and the codes its suppression comment silences.
void read_comment(assembly_collector& collector, const asm_chunk& chunk)
{
    const std::string_view line(chunk.text, chunk.length);
    const std::size_t statement_end = std::min(line.find('\0'), line.size());
    const std::size_t semicolon = line.substr(0, statement_end).find(';');
    if (semicolon == std::string_view::npos)
        return;
    std::size_t comment_end = chunk.length;
    if (chunk.ends_with_line_feed && comment_end > semicolon + 1 && line[comment_end - 1] == '\r')
        --comment_end;
    add_token(collector, {chunk.offset + semicolon, chunk.offset + comment_end}, chunk.line, HOXEN_TOKEN_COMMENT);
    std::size_t first = 0;
    while (first < semicolon && is_white(static_cast<unsigned char>(line[first])))
        ++first;
    const std::int32_t silenced_line = first == semicolon ? chunk.line + 1 : chunk.line;
    for (std::string& code : disabled_codes(collector.source.substr(chunk.offset + semicolon + 1, comment_end - semicolon - 1)))
        collector.suppressions.emplace_back(silenced_line, std::move(code));
}

// ---- Labels.

void check_definition(assembly_collector& collector, const asm_definition& definition)
{
    const std::string_view written = text_of(collector, definition.name);
    const std::string_view stored = written.substr(0, ASM_LABEL_NAME_MAX);
    const auto index = static_cast<std::int32_t>(collector.result.labels.size());
    hoxen_token& token = add_token(collector, definition.name, definition.line, HOXEN_TOKEN_LABEL_DEFINITION);
    hoxen_label label{collector.keep_text(std::string(stored)), definition.name.offset, definition.name.end_offset,
                      static_cast<std::uint32_t>(definition.line), definition.word_index, index, definition.entry >= 0};
    const std::size_t line_offset = collector.state.line_offset;
    if (written.size() > ASM_LABEL_NAME_MAX)
        warn(collector, "label-too-long", definition.line, line_offset, definition.name,
             format("label name is %zu bytes long: it is stored as its first 63, and a reference by the full name "
                    "does not reach it",
                    written.size()));
    if (definition.entry < 0) {
        warn(collector, "too-many-labels", definition.line, line_offset, definition.name,
             format("label %s is past the 256th definition: it is ignored", quoted(stored).c_str()));
    } else {
        const auto [first, inserted] = collector.first_label.emplace(std::string(stored), index);
        if (!inserted) {
            const hoxen_label& original = collector.result.labels[static_cast<std::size_t>(first->second)];
            label.first = first->second;
            hoxen_diagnostic& duplicate =
                warn(collector, "duplicate-label", definition.line, line_offset, definition.name,
                     format("label %s is already defined on line %u: references go to the first definition",
                            quoted(stored).c_str(), original.line));
            duplicate.has_related = 1;
            duplicate.related_line = original.line;
            duplicate.related_offset = original.offset;
            duplicate.related_end_offset = original.end_offset;
        }
    }
    token.label = label.first;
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

void check_operand(assembly_collector& collector, const asm_statement& statement, const asm_operand& operand)
{
    const std::size_t line_offset = collector.state.line_offset;
    const std::string_view text(operand.text, operand.length);
    const auto byte = static_cast<std::uint8_t>(operand.value);
    switch (operand.form) {
    case asm_operand_form::reg:
        if (!operand.whole_number)
            warn(collector, "not-a-number", statement.line, line_offset, operand.span,
                 format("operand %s is read as register %u", quoted(text).c_str(), byte));
        else if (operand.value < 0 || operand.value > BYTE_HIGH)
            warn(collector, "value-cut", statement.line, line_offset, operand.span,
                 format("register number %" PRId64 " is outside 0 to 255: it becomes %u", operand.value, byte));
        return;
    case asm_operand_form::label:
        if (operand.label != nullptr && operand.value > LAST_REACHABLE_WORD)
            warn(collector, "label-address-cut", statement.line, line_offset, operand.span,
                 format("label %s is at word %" PRId64 ", beyond 255: the operand becomes %u",
                        quoted(text.substr(1)).c_str(), operand.value, byte));
        return;
    case asm_operand_form::number:
        break;
    }
    const bool set_value = statement.is_set && &operand == &statement.operands[1];
    if (!operand.whole_number) {
        const std::string shown = set_value ? format("%" PRIu32, static_cast<std::uint32_t>(operand.value)) : format("%u", byte);
        hoxen_diagnostic& diagnostic = warn(collector, "not-a-number", statement.line, line_offset, operand.span,
                                            format("operand %s is read as %s", quoted(text).c_str(), shown.c_str()));
        std::int64_t meant = 0;
        if (hexadecimal_value(text, meant))
            set_fix(collector, diagnostic, operand.span, format("%" PRId64, meant));
        return;
    }
    if (set_value && (operand.value < WORD_LOW || operand.value > WORD_HIGH))
        warn(collector, "value-cut", statement.line, line_offset, operand.span,
             format("set value %s does not fit 32 bits: it becomes %" PRIu32 " (0x%08" PRIX32 ")", std::string(text).c_str(),
                    static_cast<std::uint32_t>(operand.value), static_cast<std::uint32_t>(operand.value)));
    else if (!set_value && (operand.value < BYTE_LOW || operand.value > BYTE_HIGH))
        warn(collector, "value-cut", statement.line, line_offset, operand.span,
             format("operand %s does not fit 8 bits: it becomes %u", std::string(text).c_str(), byte));
}

// "name :" where "name:" was meant: the first operand is the colon.
void check_space_before_colon(assembly_collector& collector, const asm_statement& statement)
{
    if (statement.operand_count == 0 || statement.operands[0].text[0] != ':')
        return;
    const std::string_view token = text_of(collector, statement.token);
    if (token.find(':') != std::string_view::npos)
        return;
    const asm_span gap{statement.token.end_offset, statement.operands[0].span.offset};
    const std::string_view between = text_of(collector, gap);
    if (between.find_first_not_of(" \t") != std::string_view::npos)
        return;
    const asm_span written{statement.token.offset, gap.end_offset + 1};
    const std::string_view name = token;
    hoxen_diagnostic& diagnostic =
        warn(collector, "space-before-colon", statement.line, collector.state.line_offset, written,
             format("'%.*s' is read as the mnemonic '%.*s' with the operand %s: write '%.*s:' to define a label",
                    static_cast<int>(written.end_offset - written.offset), collector.source.data() + written.offset,
                    static_cast<int>(name.size()), name.data(), quoted(statement.operands[0].text).c_str(),
                    static_cast<int>(name.size()), name.data()));
    set_fix(collector, diagnostic, gap, "");
}

void check_mode(assembly_collector& collector, const asm_statement& statement)
{
    if (!statement.has_suffix)
        return;
    const asm_span suffix{statement.mnemonic.end_offset, statement.suffix.end_offset};
    const std::string_view name = text_of(collector, statement.suffix);
    if (statement.is_set)
        warn(collector, "mode-ignored", statement.line, collector.state.line_offset, suffix,
             format("mode suffix %s is ignored: set always writes user-mode words", quoted(name).c_str()));
    else if (!equals_ignoring_case(name, "KERNEL") && !equals_ignoring_case(name, "SYSTEM") &&
             !equals_ignoring_case(name, "USER"))
        warn(collector, "unknown-mode", statement.line, collector.state.line_offset, suffix,
             format("mode suffix %s is not kernel, system or user: it is read as user mode", quoted(name).c_str()));
}

void check_statement(assembly_collector& collector, const asm_statement& statement)
{
    check_space_before_colon(collector, statement);
    if (!statement.is_set && statement.row == nullptr)
        return; // the error says it; its operands are never read
    const std::size_t line_offset = collector.state.line_offset;
    check_mode(collector, statement);
    if (statement.row != nullptr && find_disas_entry(statement.row->family, statement.row->variant) == nullptr)
        warn(collector, "not-listable", statement.line, line_offset, statement.mnemonic,
             format("%s assembles, but the disassembler lists its word as an unmatched word", statement.row->name));
    if (statement.operand_count > 2)
        warn(collector, "extra-operands", statement.line, line_offset,
             {statement.operands[2].span.offset, statement.statement.end_offset},
             format("a statement reads two operands: %s and what follows %s dropped",
                    quoted(statement.operands[2].text).c_str(), statement.operand_count > 3 ? "are" : "is"));
    if (statement.is_set && statement.operand_count >= 1 && statement.operands[0].form != asm_operand_form::reg &&
        (statement.operands[0].form != asm_operand_form::label || statement.operands[0].label != nullptr))
        warn(collector, "register-expected", statement.line, line_offset, statement.operands[0].span,
             format("the first operand of set is not a register: it is read as register %u",
                    static_cast<std::uint8_t>(statement.operands[0].value)));
    for (std::size_t i = 0; i < statement.operand_count && i < 2; ++i)
        check_operand(collector, statement, statement.operands[i]);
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
    record.line = static_cast<std::uint32_t>(statement.line);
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

template <typename Work>
void guarded(void* context, Work work)
{
    auto& collector = *static_cast<assembly_collector*>(context);
    if (collector.out_of_memory)
        return;
    try {
        work(collector);
    } catch (const std::bad_alloc&) {
        collector.out_of_memory = true;
    }
}

// rustc's "a label with a similar name exists": the first label that
// differs only in case, else the first one character away.
bool one_edit_apart(std::string_view a, std::string_view b)
{
    if (a.size() > b.size())
        std::swap(a, b);
    if (b.size() - a.size() > 1)
        return false;
    std::size_t i = 0;
    while (i < a.size() && a[i] == b[i])
        ++i;
    if (a.size() == b.size())
        return a.substr(i + 1) == b.substr(i + 1);
    return a.substr(i) == b.substr(i + 1);
}

bool same_ignoring_case(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return fold_letter(x) == fold_letter(y);
           });
}

void suggest_label(assembly_collector& collector, const asm_error& error)
{
    const std::string_view wanted = text_of(collector, error.span).substr(1);
    const asm_label* case_match = nullptr;
    const asm_label* near_match = nullptr;
    for (std::uint32_t i = 0; i < collector.state.label_count; ++i) {
        const std::string_view name = collector.state.labels[i].name;
        if (case_match == nullptr && same_ignoring_case(name, wanted))
            case_match = &collector.state.labels[i];
        else if (near_match == nullptr && !wanted.empty() && one_edit_apart(name, wanted))
            near_match = &collector.state.labels[i];
    }
    const asm_label* match = case_match != nullptr ? case_match : near_match;
    if (match == nullptr)
        return;
    hoxen_diagnostic& note = collector.add(HOXEN_SEVERITY_NOTE, "undefined-label", error.line, error.line_offset, error.span,
                                           format("did you mean %s?", quoted(match->name).c_str()));
    if (match == case_match)
        set_fix(collector, note, {error.span.offset + 1, error.span.end_offset}, match->name);
}

void on_error(void* context, const asm_error& error)
{
    guarded(context, [&error](assembly_collector& collector) {
        collector.add(HOXEN_SEVERITY_ERROR, ERROR_CODES[static_cast<std::size_t>(error.code)], error.line, error.line_offset,
                      error.span, std::string(error.message, error.message_length));
        if (collector.checking && error.code == asm_error_code::undefined_label)
            suggest_label(collector, error);
    });
}

void on_chunk(void* context, const asm_chunk& chunk)
{
    guarded(context, [&chunk](assembly_collector& collector) {
        check_line_bytes(collector, chunk);
        read_comment(collector, chunk);
    });
}

void on_definition(void* context, const asm_definition& definition)
{
    guarded(context, [&definition](assembly_collector& collector) { check_definition(collector, definition); });
}

void on_statement(void* context, const asm_statement& statement)
{
    guarded(context, [&statement](assembly_collector& collector) {
        record_statement(collector, statement);
        check_statement(collector, statement);
    });
}

bool silenced(const assembly_collector& collector, const hoxen_diagnostic& diagnostic)
{
    if (diagnostic.severity != HOXEN_SEVERITY_WARNING)
        return false;
    return std::any_of(collector.suppressions.begin(), collector.suppressions.end(), [&diagnostic](const auto& suppression) {
        return suppression.first == static_cast<std::int32_t>(diagnostic.line) && suppression.second == diagnostic.code;
    });
}

} // namespace

const char* assembly_collector::keep_text(std::string text)
{
    result.texts.push_back(std::move(text));
    return result.texts.back().c_str();
}

hoxen_diagnostic& assembly_collector::add(hoxen_severity severity, const char* code, std::int32_t line,
                                          std::size_t line_offset, asm_span span, std::string message)
{
    hoxen_diagnostic diagnostic{};
    diagnostic.line = static_cast<std::uint32_t>(line);
    diagnostic.column = static_cast<std::uint32_t>(span.offset - line_offset + 1);
    diagnostic.end_column = static_cast<std::uint32_t>(span.end_offset - line_offset + 1);
    diagnostic.offset = span.offset;
    diagnostic.end_offset = span.end_offset;
    diagnostic.severity = severity;
    diagnostic.code = code;
    diagnostic.message = keep_text(std::move(message));
    diagnostic.fix_text = "";
    result.diagnostics.push_back(diagnostic);
    return result.diagnostics.back();
}

asm_listener collector_listener(assembly_collector& collector)
{
    if (!collector.checking)
        return {&collector, on_error, nullptr, nullptr, nullptr};
    return {&collector, on_error, on_chunk, on_definition, on_statement};
}

void finish_check(assembly_collector& collector)
{
    auto& diagnostics = collector.result.diagnostics;
    diagnostics.erase(std::remove_if(diagnostics.begin(), diagnostics.end(),
                                     [&collector](const hoxen_diagnostic& diagnostic) { return silenced(collector, diagnostic); }),
                      diagnostics.end());
    std::stable_sort(diagnostics.begin(), diagnostics.end(),
                     [](const hoxen_diagnostic& a, const hoxen_diagnostic& b) { return a.offset < b.offset; });
}
