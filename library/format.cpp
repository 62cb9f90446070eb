// The formatter. The emitting pass tells what it reads of every line (the
// label definition, the mnemonic token, each operand, by their offsets), and
// the line is written again from those same bytes with only the white space
// between them changed: the assembler then reads the same tokens on the same
// line, so the object file and every message stay as they were. Where white
// space itself is read (a line cut into chunks, a NUL byte, a lone carriage
// return, a byte order mark, "name :"), the line stays as written.
#include "assembly.h"
#include "mnemonics.h"
#include "source_line.h"

#include <hoxen/hoxen.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

struct hoxen_formatted {
    std::string text;
    bool changed = false;
    // The one edit from the source to the text: the source's bytes
    // edit_offset to edit_end_offset become text_length bytes at text_offset.
    std::size_t edit_offset = 0;
    std::size_t edit_end_offset = 0;
    std::size_t text_offset = 0;
    std::size_t text_length = 0;
};

namespace {

constexpr hoxen_format_options DEFAULT_OPTIONS{8, 32, HOXEN_CASE_KEEP, HOXEN_CASE_KEEP};

// A formatted line is at most one chunk: 510 bytes and its line feed.
constexpr std::size_t LINE_BYTES_MAX = ASM_CHUNK_MAX - 1;
static_assert(HOXEN_FORMAT_COLUMN_MAX * 2 < LINE_BYTES_MAX, "an indent and a comment column leave room for code");

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

enum class line_kind : std::uint8_t {
    blank,        // nothing the assembler reads, no comment
    comment_only, // a comment and white space
    code,         // a label definition or a statement, perhaps a comment
    as_written,   // a line whose white space is read: copied byte for byte
};

enum class line_end : std::uint8_t { none, lf, crlf };

constexpr std::string_view line_end_text(line_end end) { return end == line_end::crlf ? "\r\n" : end == line_end::lf ? "\n" : ""; }

struct line_layout {
    std::size_t offset; // its first byte in the source
    std::size_t length; // its bytes before the line end (for a line as written, before the line feed)
    std::size_t code;   // where its code starts in the code buffer
    std::size_t code_length;
    std::size_t code_width; // the columns its code takes
    std::size_t comment;    // its comment in the source, without the white space after it
    std::size_t comment_length; // 0 when it has none
    std::size_t label;      // the name of its label definition
    std::size_t label_end;  // the colon after that name, 0 when it has none
    std::size_t unread;     // where the text after the eighth token starts, 0 when there is none
    line_kind kind;
    line_end end;
    bool has_statement;
    bool comment_at_margin;
};

struct format_run {
    std::string_view source;
    const hoxen_format_options& options;
    std::vector<line_layout> lines;
    std::string code; // every line's code, one after the other
    bool line_open = false;  // the last line is not finished yet
    bool long_line = false;  // the last line goes on in the next chunk
    bool out_of_memory = false;
};

constexpr bool is_trailing_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::size_t columns_of(std::string_view text)
{
    std::size_t columns = 0;
    for (const char c : text)
        columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80; // a UTF-8 sequence takes one column
    return columns;
}

void append_spaces(std::string& text, std::size_t count) { text.append(count, ' '); }

void append_in_case(std::string& text, std::string_view piece, hoxen_case letter_case)
{
    const std::size_t start = text.size();
    text.append(piece);
    if (letter_case == HOXEN_CASE_KEEP)
        return;
    for (std::size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        if (letter_case == HOXEN_CASE_UPPER)
            text[i] = fold_letter(c);
        else if (c >= 'A' && c <= 'Z')
            text[i] = static_cast<char>(c - 'A' + 'a');
    }
}

bool same_ignoring_case(std::string_view text, std::string_view name)
{
    if (text.size() != name.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (fold_letter(text[i]) != fold_letter(name[i]))
            return false;
    return true;
}

std::string_view source_span(const format_run& run, asm_span span)
{
    return run.source.substr(span.offset, span.end_offset - span.offset);
}

// What of a line's bytes the assembler reads otherwise when its white space
// changes: a NUL byte, a carriage return that ends no line, a byte order mark.
bool white_space_is_read(const format_run& run, const line_layout& line)
{
    const std::string_view bytes = run.source.substr(line.offset, line.length);
    if (line.offset == 0 && bytes.substr(0, 3) == BYTE_ORDER_MARK)
        return true;
    return bytes.find('\0') != std::string_view::npos || bytes.find('\r') != std::string_view::npos;
}

// A label definition's name and its colon.
std::string_view label_text(const format_run& run, const line_layout& line)
{
    return run.source.substr(line.label, line.label_end + 1 - line.label);
}

// The label definition and the blanks up to the indent, or the indent alone.
void append_margin(format_run& run, const line_layout& line)
{
    if (line.label_end == 0) {
        append_spaces(run.code, run.options.indent);
        return;
    }
    const std::string_view name = label_text(run, line);
    run.code.append(name);
    const std::size_t width = columns_of(name);
    append_spaces(run.code, width < run.options.indent ? run.options.indent - width : 1);
}

void finish_line(format_run& run)
{
    if (!run.line_open)
        return;
    run.line_open = false;
    line_layout& line = run.lines.back();
    if (line.kind == line_kind::as_written)
        return;
    const std::string_view text = run.source.substr(line.offset, line.length);
    const line_comment found = find_line_comment(text, text.size(), false);
    const std::size_t comment = found.semicolon != std::string_view::npos ? found.semicolon : text.size();
    if (comment < text.size()) {
        std::size_t end = found.end;
        // Blanks only: a vertical tab or form feed can end a code that a
        // suppression comment reads.
        while (end > comment + 1 && (text[end - 1] == ' ' || text[end - 1] == '\t'))
            --end;
        line.comment = line.offset + comment;
        line.comment_length = end - comment;
        line.comment_at_margin = comment == 0;
    }
    if (line.has_statement && line.unread != 0) {
        // Nothing reads the text after the eighth token; it stays as written.
        std::size_t end = line.offset + comment;
        while (end > line.unread && (is_trailing_blank(run.source[end - 1]) || run.source[end - 1] == ','))
            --end;
        run.code.append(run.source.substr(line.unread, end - line.unread));
    } else if (!line.has_statement && line.label_end != 0) {
        line.code = run.code.size();
        run.code.append(label_text(run, line));
    }
    if (!line.has_statement && line.label_end == 0 && comment < text.size() && !found.whole_line) {
        // Commas before a comment: without them it would stand alone on its
        // line, and a suppression comment there silences the next line.
        line.kind = line_kind::as_written;
        return;
    }
    if (line.has_statement || line.label_end != 0) {
        line.kind = line_kind::code;
        line.code_length = run.code.size() - line.code;
        line.code_width = columns_of(std::string_view(run.code).substr(line.code));
    } else {
        line.kind = line.comment_length != 0 ? line_kind::comment_only : line_kind::blank;
    }
}

// A line as written keeps its carriage return as one of its bytes.
void leave_as_written(line_layout& line)
{
    line.kind = line_kind::as_written;
    if (line.end == line_end::crlf) {
        line.end = line_end::lf;
        ++line.length;
    }
}

void start_line(format_run& run, const asm_chunk& chunk)
{
    const bool at_end = chunk.offset + chunk.length >= run.source.size();
    line_layout line{};
    line.offset = chunk.offset;
    line.length = chunk.length;
    line.code = run.code.size();
    line.kind = line_kind::blank;
    line.end = chunk.ends_with_line_feed ? line_end::lf : line_end::none;
    run.long_line = !chunk.ends_with_line_feed && !at_end;
    if (run.long_line)
        line.kind = line_kind::as_written; // over 510 bytes: read as more than one line
    else if (line.end == line_end::lf && line.length != 0 && run.source[line.offset + line.length - 1] == '\r') {
        line.end = line_end::crlf;
        --line.length;
    }
    if (line.kind != line_kind::as_written && white_space_is_read(run, line))
        leave_as_written(line);
    run.lines.push_back(line);
    run.line_open = true;
}

template <typename Work>
void guarded(void* context, Work work)
{
    auto& run = *static_cast<format_run*>(context);
    if (run.out_of_memory)
        return;
    try {
        work(run);
    } catch (const std::bad_alloc&) {
        run.out_of_memory = true;
    }
}

void on_error(void*, const asm_error&) {}

void on_chunk(void* context, const asm_chunk& chunk)
{
    guarded(context, [&chunk](format_run& run) {
        if (run.long_line) {
            line_layout& line = run.lines.back();
            line.length += (line.end == line_end::lf ? 1 : 0) + chunk.length;
            line.end = chunk.ends_with_line_feed ? line_end::lf : line_end::none;
            run.long_line = !chunk.ends_with_line_feed && chunk.offset + chunk.length < run.source.size();
            return;
        }
        finish_line(run);
        start_line(run, chunk);
    });
}

void on_definition(void* context, const asm_definition& definition)
{
    guarded(context, [&definition](format_run& run) {
        line_layout& line = run.lines.back();
        if (line.kind != line_kind::as_written) {
            line.label = definition.name.offset;
            line.label_end = definition.name.end_offset;
        }
    });
}

// The mnemonic token, with the case the options ask for where no message
// quotes it: a mnemonic of the table or set, and a mode suffix read as the
// mode it names.
void append_mnemonic(format_run& run, const asm_statement& statement)
{
    const bool known = statement.is_set || statement.row != nullptr;
    const hoxen_case mnemonic_case = known ? run.options.mnemonic_case : HOXEN_CASE_KEEP;
    run.code.append(run.source.substr(statement.token.offset, statement.mnemonic.offset - statement.token.offset));
    append_in_case(run.code, source_span(run, statement.mnemonic), mnemonic_case);
    if (!statement.has_suffix) {
        run.code.append(source_span(run, {statement.mnemonic.end_offset, statement.token.end_offset}));
        return;
    }
    const bool named_mode = !statement.is_set && statement.row != nullptr &&
                            same_ignoring_case(source_span(run, statement.suffix), hoxen_mode_name(statement.mode));
    run.code.append(source_span(run, {statement.mnemonic.end_offset, statement.suffix.offset}));
    append_in_case(run.code, source_span(run, statement.suffix), named_mode ? run.options.suffix_case : HOXEN_CASE_KEEP);
    run.code.append(source_span(run, {statement.suffix.end_offset, statement.token.end_offset}));
}

void on_statement(void* context, const asm_statement& statement)
{
    guarded(context, [&statement](format_run& run) {
        line_layout& line = run.lines.back();
        if (line.kind == line_kind::as_written)
            return;
        // "name :": the checker quotes the blanks before the colon as written.
        // A mnemonic token after a comma reads otherwise once only blanks
        // stand before it: one with a colon in it (",,a:b") defines a label,
        // and one that opens with a vertical tab or a form feed loses it.
        const std::string_view token = source_span(run, statement.token);
        const bool colon_operand = statement.operand_count != 0 && statement.operands[0].text[0] == ':';
        const bool colon_in_token = line.label_end == 0 && token.find(':') != std::string_view::npos;
        if (colon_operand || colon_in_token || is_white(static_cast<unsigned char>(token[0]))) {
            leave_as_written(line);
            return;
        }
        line.has_statement = true;
        line.code = run.code.size();
        append_margin(run, line);
        append_mnemonic(run, statement);
        for (std::size_t i = 0; i < statement.operand_count; ++i) {
            run.code.append(i == 0 ? " " : ", ");
            run.code.append(source_span(run, statement.operands[i].span));
        }
        if (statement.operand_count == ASM_MAX_OPERANDS)
            line.unread = statement.statement.end_offset;
    });
}

// The column of the end-of-line comments of each block of code lines.
std::vector<std::size_t> comment_columns(const format_run& run)
{
    std::vector<std::size_t> columns(run.lines.size(), 0);
    for (std::size_t first = 0; first < run.lines.size();) {
        if (run.lines[first].kind != line_kind::code) {
            ++first;
            continue;
        }
        std::size_t column = run.options.comment_column;
        std::size_t last = first;
        for (; last < run.lines.size() && run.lines[last].kind == line_kind::code; ++last)
            if (run.lines[last].comment_length != 0 && run.lines[last].code_width + 1 > column)
                column = run.lines[last].code_width + 1;
        for (std::size_t i = first; i < last; ++i)
            columns[i] = column;
        first = last;
    }
    return columns;
}

// The line end a line that has none gets when it becomes the last.
line_end added_line_end(const format_run& run)
{
    for (const line_layout& line : run.lines)
        if (line.end != line_end::none)
            return line.end == line_end::crlf ? line_end::crlf : line_end::lf;
    return line_end::lf;
}

// A line kept byte for byte, its line end included. A last line without
// one gets one unless that would make a line of more than one chunk, or a
// line end of a lone carriage return.
void write_original(const format_run& run, const line_layout& line, bool last, std::string& out)
{
    out.append(run.source.substr(line.offset, line.length + line_end_text(line.end).size()));
    if (line.end != line_end::none || !last)
        return;
    const std::string_view added = line_end_text(added_line_end(run));
    if (line.length != 0 && line.length + added.size() <= ASM_CHUNK_MAX && run.source[line.offset + line.length - 1] != '\r')
        out.append(added);
}

void write_line(const format_run& run, const line_layout& line, std::size_t column, bool last, std::string& out)
{
    const line_end end = line.end != line_end::none ? line.end : last ? added_line_end(run) : line_end::none;
    const std::string_view comment = run.source.substr(line.comment, line.comment_length);
    const std::size_t carriage_return = end == line_end::crlf ? 1 : 0;
    switch (line.kind) {
    case line_kind::as_written:
        write_original(run, line, last, out);
        return;
    case line_kind::blank:
        break;
    case line_kind::comment_only: {
        const std::size_t indent = line.comment_at_margin ? 0 : run.options.indent;
        if (indent + comment.size() + carriage_return > LINE_BYTES_MAX) {
            write_original(run, line, last, out);
            return;
        }
        append_spaces(out, indent);
        out.append(comment);
        break;
    }
    case line_kind::code: {
        const std::string_view code = std::string_view(run.code).substr(line.code, line.code_length);
        std::size_t pad = comment.empty() ? 0 : column - line.code_width;
        if (code.size() + pad + comment.size() + carriage_return > LINE_BYTES_MAX)
            pad = comment.empty() ? 0 : 1;
        // A byte order mark that came to open the source would be read as one.
        const bool opens_with_mark = line.offset == 0 && code.substr(0, 3) == BYTE_ORDER_MARK;
        if (opens_with_mark || code.size() + pad + comment.size() + carriage_return > LINE_BYTES_MAX) {
            write_original(run, line, last, out);
            return;
        }
        out.append(code);
        append_spaces(out, pad);
        out.append(comment);
        break;
    }
    }
    out.append(line_end_text(end));
}

bool in_range(const line_layout& line, std::size_t offset, std::size_t end_offset)
{
    const std::size_t line_end_offset = line.offset + line.length + line_end_text(line.end).size();
    if (offset == end_offset)
        return offset >= line.offset && (offset < line_end_offset || line.end == line_end::none);
    return offset < line_end_offset && end_offset > line.offset;
}

std::string laid_out(const format_run& run, std::size_t offset, std::size_t end_offset)
{
    const std::vector<std::size_t> columns = comment_columns(run);
    // The lines up to the last that holds anything, when the range reaches the end.
    std::size_t kept = run.lines.size();
    while (kept > 0 && run.lines[kept - 1].kind == line_kind::blank && in_range(run.lines.back(), offset, end_offset))
        --kept;
    std::string out;
    out.reserve(run.source.size() + run.source.size() / 4 + 16);
    for (std::size_t i = 0; i < run.lines.size(); ++i) {
        const line_layout& line = run.lines[i];
        const bool last = i + 1 == kept;
        if (!in_range(line, offset, end_offset))
            write_original(run, line, false, out);
        else if (i < kept)
            write_line(run, line, columns[i], last, out);
    }
    return out;
}

bool valid(const hoxen_format_options& options)
{
    const auto valid_case = [](hoxen_case letter_case) {
        return letter_case == HOXEN_CASE_KEEP || letter_case == HOXEN_CASE_UPPER || letter_case == HOXEN_CASE_LOWER;
    };
    return options.indent <= HOXEN_FORMAT_COLUMN_MAX && options.comment_column <= HOXEN_FORMAT_COLUMN_MAX &&
           valid_case(options.mnemonic_case) && valid_case(options.suffix_case);
}

void find_edit(std::string_view source, hoxen_formatted& formatted)
{
    const std::string_view text = formatted.text;
    std::size_t prefix = 0;
    while (prefix < source.size() && prefix < text.size() && source[prefix] == text[prefix])
        ++prefix;
    std::size_t suffix = 0;
    while (suffix < source.size() - prefix && suffix < text.size() - prefix &&
           source[source.size() - 1 - suffix] == text[text.size() - 1 - suffix])
        ++suffix;
    formatted.changed = source != text;
    formatted.edit_offset = prefix;
    formatted.edit_end_offset = source.size() - suffix;
    formatted.text_offset = prefix;
    formatted.text_length = text.size() - suffix - prefix;
}

hoxen_status format(const char* source, std::size_t length, const hoxen_format_options* options, std::size_t offset,
                    std::size_t end_offset, hoxen_formatted** out)
{
    if (out == nullptr)
        return HOXEN_ERROR_ARGUMENT;
    *out = nullptr;
    const hoxen_format_options& chosen = options != nullptr ? *options : DEFAULT_OPTIONS;
    if ((source == nullptr && length != 0) || !valid(chosen) || offset > end_offset || end_offset > length)
        return HOXEN_ERROR_ARGUMENT;
    try {
        const std::string_view text(source != nullptr ? source : "", length);
        format_run run{text, chosen, {}, {}};
        run.lines.reserve(length / 24 + 1);
        run.code.reserve(length + length / 4);
        // Left uninitialised (asm_init clears the state), as hoxen_assemble does.
        std::unique_ptr<asm_state> state(new asm_state);
        std::unique_ptr<char[]> block(new char[ASM_READ_BLOCK_SIZE]);
        asm_init(*state);
        const asm_listener listener{&run, on_error, on_chunk, on_definition, on_statement};
        asm_assemble_memory(*state, "", text.data(), text.size(), block.get(), listener);
        finish_line(run);
        if (run.out_of_memory)
            return HOXEN_ERROR_NO_MEMORY;
        auto formatted = std::make_unique<hoxen_formatted>();
        formatted->text = laid_out(run, offset, end_offset);
        find_edit(text, *formatted);
        *out = formatted.release();
        return HOXEN_OK;
    } catch (const std::bad_alloc&) {
        return HOXEN_ERROR_NO_MEMORY;
    }
}

} // namespace

extern "C" {

void hoxen_format_defaults(hoxen_format_options* options)
{
    if (options != nullptr)
        *options = DEFAULT_OPTIONS;
}

hoxen_status hoxen_format(const char* source, size_t length, const hoxen_format_options* options, hoxen_formatted** out)
{
    return format(source, length, options, 0, length, out);
}

hoxen_status hoxen_format_range(const char* source, size_t length, const hoxen_format_options* options, size_t offset,
                                size_t end_offset, hoxen_formatted** out)
{
    return format(source, length, options, offset, end_offset, out);
}

void hoxen_formatted_free(hoxen_formatted* formatted) { delete formatted; }

const char* hoxen_formatted_text(const hoxen_formatted* formatted, size_t* length)
{
    if (length != nullptr)
        *length = formatted != nullptr ? formatted->text.size() : 0;
    return formatted != nullptr ? formatted->text.c_str() : nullptr;
}

int hoxen_formatted_changed(const hoxen_formatted* formatted) { return formatted != nullptr && formatted->changed ? 1 : 0; }

void hoxen_formatted_edit(const hoxen_formatted* formatted, size_t* offset, size_t* end_offset, const char** text,
                          size_t* text_length)
{
    const hoxen_formatted empty{};
    const hoxen_formatted& f = formatted != nullptr ? *formatted : empty;
    if (offset != nullptr)
        *offset = f.edit_offset;
    if (end_offset != nullptr)
        *end_offset = f.edit_end_offset;
    if (text != nullptr)
        *text = formatted != nullptr ? formatted->text.c_str() + f.text_offset : nullptr;
    if (text_length != nullptr)
        *text_length = f.text_length;
}

} // extern "C"
