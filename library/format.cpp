// The formatter. The emitting pass tells what it reads of every line (the
// label definition, the mnemonic token, each operand, by their offsets), and
// the line is written again from those same bytes with only the white space
// between them changed: the assembler then reads the same tokens on the same
// line, so the object file and every message stay as they were. Where white
// space itself is read (a line cut into chunks, a NUL byte, a lone carriage
// return, a byte order mark, "name :"), the line stays as written.
#include "assembly.h"
#include "display_width.h"
#include "large_memory.h"
#include "mnemonics.h"
#include "source_line.h"

#include <hoxen/hoxen.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

// Memory of the kind the library keeps its large results in, released with free().
struct large_releaser {
    void operator()(char* memory) const { std::free(memory); }
};
using large_bytes = std::unique_ptr<char[], large_releaser>;

struct hoxen_formatted {
    large_bytes bytes; // the text, ended by a zero
    std::string_view text;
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
    std::size_t out;    // where its text starts in the formatted text, once written
    std::size_t out_end; // and where it ends, for a code line with a comment
    std::size_t code_length; // its code, at out
    std::size_t code_width;  // the columns a terminal gives its code, for a line with a comment
    std::size_t comment;     // its comment in the source, without the blanks after it
    std::size_t comment_length; // 0 when it has none
    std::size_t label;      // the name of its label definition
    std::size_t label_end;  // the colon after that name, 0 when it has none
    std::size_t unread;     // where the text after the eighth token starts, 0 when there is none
    line_kind kind;
    line_end end;
    bool in_range;
    bool has_code_out; // its code stands in the formatted text
    bool original;     // a code line written as it stands in the source after all
    bool comment_at_margin;
};

// Bytes written in place: room is made once for a whole line, which is then
// written without a check for each piece. Room always holds BLANK_SLACK
// bytes more, which blanks written eight at a time may cover.
constexpr std::size_t BLANK_SLACK = 8;

// The formatted text is written into memory of the kind the library keeps its
// large results in: a text of megabytes faults in a few huge pages.
struct byte_buffer {
    large_bytes bytes; // left uninitialised: every byte up to used is written before it is read
    std::size_t capacity = 0;
    std::size_t used = 0;

    char* room(std::size_t wanted)
    {
        wanted += BLANK_SLACK;
        if (capacity - used < wanted) {
            const std::size_t grown = std::max(capacity * 2, used + wanted);
            large_bytes larger(static_cast<char*>(allocate_large(grown)));
            if (larger == nullptr)
                throw std::bad_alloc();
            if (used != 0)
                std::memcpy(larger.get(), bytes.get(), used);
            bytes = std::move(larger);
            capacity = grown;
        }
        return bytes.get() + used;
    }
    void commit(const char* end) { used = static_cast<std::size_t>(end - bytes.get()); }
    std::string_view view(std::size_t at, std::size_t length) const { return std::string_view(bytes.get() + at, length); }
};

char* put(char* at, std::string_view text)
{
    // Most pieces are a few bytes: a loop costs less than a call.
    if (text.size() > 16) {
        std::memcpy(at, text.data(), text.size());
        return at + text.size();
    }
    for (const char c : text)
        *at++ = c;
    return at;
}

// A piece of the source, eight bytes at a time where eight more follow it
// in the source: the bytes written past its end lie in the room's slack.
char* put_source_piece(char* at, std::string_view piece, const char* source_end)
{
    if (piece.data() + piece.size() + 8 > source_end)
        return put(at, piece);
    for (std::size_t done = 0; done < piece.size(); done += 8)
        std::memcpy(at + done, piece.data() + done, 8);
    return at + piece.size();
}

char* put_blanks(char* at, std::size_t count)
{
    constexpr char EIGHT_BLANKS[] = "        ";
    for (std::size_t done = 0; done < count; done += 8)
        std::memcpy(at + done, EIGHT_BLANKS, 8);
    return at + count;
}

// The lines are laid out as the emitting pass reads them. A statement's code
// is written where its line goes; the line's end, once read: its comment at
// the column of its block of code lines, which a longer line later in the
// block may move on, and then every comment of the block before it moves too.
// Empty lines are held until a line that holds something follows them.
struct format_run {
    std::string_view source;
    const hoxen_format_options& options;
    std::size_t range_offset;
    std::size_t range_end_offset;
    byte_buffer out;
    std::vector<line_layout> block; // the code lines with a comment of the block being written
    std::size_t block_column = 0;   // the column of its comments so far
    std::vector<line_layout> empty_lines;
    std::string moved; // the block's text while its comments move
    line_layout line{};     // the line being read
    bool line_open = false; // line is not finished yet
    bool long_line = false; // line goes on in the next chunk
    line_end first_end = line_end::none; // the first line end met: a last line without one gets it
    std::size_t next_semicolon = 0;      // the first semicolon at or after the line being read
    std::size_t next_colon = 0;          // the first colon at or after the last mnemonic token looked at
    // Looked for once: most sources hold no NUL byte and no carriage return.
    bool source_has_nul = true;
    bool source_has_carriage_return = true;
    bool out_of_memory = false;
};

char* put_in_case(char* at, std::string_view piece, hoxen_case letter_case)
{
    if (letter_case == HOXEN_CASE_KEEP)
        return put(at, piece);
    for (const char c : piece)
        *at++ = letter_case == HOXEN_CASE_UPPER ? fold_letter(c) : c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return at;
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
    return std::string_view(run.source.data() + span.offset, span.end_offset - span.offset);
}

// What of a line's bytes the assembler reads otherwise when its white space
// changes: a NUL byte, a carriage return that ends no line, a byte order mark.
bool white_space_is_read(const format_run& run, const line_layout& line)
{
    const std::string_view bytes = run.source.substr(line.offset, line.length);
    if (line.offset == 0 && bytes.substr(0, 3) == BYTE_ORDER_MARK)
        return true;
    return (run.source_has_nul && bytes.find('\0') != std::string_view::npos) ||
           (run.source_has_carriage_return && bytes.find('\r') != std::string_view::npos);
}

// A label definition's name and its colon.
std::string_view label_text(const format_run& run, const line_layout& line)
{
    return run.source.substr(line.label, line.label_end + 1 - line.label);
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

bool in_range(const format_run& run, const line_layout& line)
{
    const std::size_t offset = run.range_offset;
    const std::size_t line_end_offset = line.offset + line.length + line_end_text(line.end).size();
    if (offset == run.range_end_offset)
        return offset >= line.offset && (offset < line_end_offset || line.end == line_end::none);
    return offset < line_end_offset && run.range_end_offset > line.offset;
}

// The line end a line gets in the formatted text: its own, or for the
// source's last line, which may have none, the first line end met.
line_end formatted_end(const format_run& run, const line_layout& line)
{
    return line.end != line_end::none ? line.end : run.first_end != line_end::none ? run.first_end : line_end::lf;
}

// ---- Writing lines.

// A line kept byte for byte, its line end included. A last line without
// one gets one, unless that would make a line of more than one chunk, or a
// line end of a lone carriage return.
void write_original(format_run& run, const line_layout& line, bool may_add_end)
{
    const std::string_view added = line_end_text(formatted_end(run, line));
    const std::string_view bytes = run.source.substr(line.offset, line.length + line_end_text(line.end).size());
    char* at = put(run.out.room(bytes.size() + added.size()), bytes);
    if (line.end == line_end::none && may_add_end && line.length != 0 && line.length + added.size() <= ASM_CHUNK_MAX &&
        run.source[line.offset + line.length - 1] != '\r')
        at = put(at, added);
    run.out.commit(at);
}

// Writes what follows a code line's code (already written at line.out): its
// comment at column, or one blank after the code where that would make the
// line too long; the whole line as written where even that would. A column
// that grows never makes a line that fits too long, since one blank fits.
void write_code_line_end(format_run& run, line_layout& line, std::size_t column)
{
    const std::string_view end_text = line_end_text(formatted_end(run, line));
    if (line.comment_length == 0 && line.code_length + end_text.size() <= ASM_CHUNK_MAX && line.out != 0) {
        run.out.commit(put(run.out.room(end_text.size()), end_text));
        return;
    }
    const std::string_view comment = run.source.substr(line.comment, line.comment_length);
    const auto fits = [&](std::size_t pad) {
        return line.code_length + pad + comment.size() + end_text.size() - 1 <= LINE_BYTES_MAX;
    };
    std::size_t pad = comment.empty() ? 0 : column - line.code_width;
    if (!fits(pad))
        pad = comment.empty() ? 0 : 1;
    // A byte order mark that came to open the source would be read as one.
    const bool opens_with_mark = line.out == 0 && run.out.view(0, std::min<std::size_t>(run.out.used, 3)) == BYTE_ORDER_MARK;
    if (!fits(pad) || opens_with_mark) {
        run.out.used = line.out;
        write_original(run, line, true);
        line.original = true;
        return;
    }
    char* at = run.out.room(pad + comment.size() + end_text.size());
    run.out.commit(put(put(put_blanks(at, pad), comment), end_text));
}

void write_other_line(format_run& run, const line_layout& line)
{
    const std::string_view end_text = line_end_text(formatted_end(run, line));
    const std::string_view comment = run.source.substr(line.comment, line.comment_length);
    const std::size_t pad = line.kind == line_kind::comment_only && !line.comment_at_margin ? run.options.indent : 0;
    if (line.kind == line_kind::as_written || !line.in_range || pad + comment.size() + end_text.size() - 1 > LINE_BYTES_MAX) {
        write_original(run, line, line.in_range);
        return;
    }
    char* at = run.out.room(pad + comment.size() + end_text.size());
    run.out.commit(put(put(put_blanks(at, pad), comment), end_text));
}

// Moves the comments of the block's earlier lines to a new column: each of
// those lines is laid out again from its code, the lines between them stay
// as they are, and the code of current, the line that moves them, follows.
void move_block_comments(format_run& run, std::size_t column, line_layout& current)
{
    const std::size_t start = run.block.front().out;
    run.moved.assign(run.out.view(start, run.out.used - start));
    const std::string_view moved = run.moved;
    run.out.used = start;
    std::size_t copied = start; // the old offset up to which the old text is laid out again
    const auto put_old = [&run, moved, start](std::size_t from, std::size_t to) {
        run.out.commit(put(run.out.room(to - from), moved.substr(from - start, to - from)));
    };
    for (line_layout& line : run.block) {
        const std::size_t old_out = line.out;
        put_old(copied, old_out);
        copied = line.out_end;
        line.out = run.out.used;
        if (line.original) {
            write_original(run, line, true);
        } else {
            put_old(old_out, old_out + line.code_length);
            write_code_line_end(run, line, column);
        }
        line.out_end = run.out.used;
    }
    put_old(copied, start + moved.size());
    current.out = run.out.used - current.code_length;
}

void end_block(format_run& run)
{
    run.block.clear();
    run.block_column = run.options.comment_column;
}

void write_empty_lines(format_run& run)
{
    for (const line_layout& line : run.empty_lines)
        write_other_line(run, line);
    run.empty_lines.clear();
}

// Where the current line's text starts: after the empty lines before it.
void start_output(format_run& run, line_layout& line)
{
    write_empty_lines(run);
    line.out = run.out.used;
    line.has_code_out = true;
}

void lay_out(format_run& run, line_layout& line)
{
    if (line.kind == line_kind::code && line.in_range) {
        std::size_t column = run.block_column;
        if (line.comment_length != 0 && line.code_width + 1 > column)
            column = line.code_width + 1;
        if (column != run.block_column && !run.block.empty())
            move_block_comments(run, column, line);
        run.block_column = column;
        write_code_line_end(run, line, column);
        if (line.comment_length != 0) {
            line.out_end = run.out.used;
            run.block.push_back(line);
        }
        return;
    }
    end_block(run);
    if (line.kind == line_kind::blank && line.in_range) {
        run.empty_lines.push_back(line);
        return;
    }
    write_empty_lines(run);
    write_other_line(run, line);
}

// ---- Reading lines.

// The label definition and the blanks up to the indent, or the indent alone.
char* put_margin(const format_run& run, const line_layout& line, char* at)
{
    if (line.label_end == 0)
        return put_blanks(at, run.options.indent);
    const std::string_view name = label_text(run, line);
    const std::size_t width = display_width::columns_of(name);
    return put_blanks(put(at, name), width < run.options.indent ? run.options.indent - width : 1);
}

// The line's comment, found by the library's rule where a semicolon stands in the line.
void find_comment(format_run& run, line_layout& line, line_comment& found)
{
    if (run.next_semicolon < line.offset)
        run.next_semicolon = std::min(run.source.find(';', line.offset), run.source.size());
    if (run.next_semicolon >= line.offset + line.length)
        return;
    const std::string_view text = run.source.substr(line.offset, line.length);
    found = find_line_comment(text, text.size(), false);
    if (found.semicolon == std::string_view::npos)
        return;
    std::size_t end = found.end;
    // Blanks only: a vertical tab or form feed can end a code that a
    // suppression comment reads.
    while (end > found.semicolon + 1 && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    line.comment = line.offset + found.semicolon;
    line.comment_length = end - found.semicolon;
    line.comment_at_margin = found.semicolon == 0;
}

void finish_line(format_run& run)
{
    if (!run.line_open)
        return;
    run.line_open = false;
    line_layout& line = run.line;
    if (line.kind == line_kind::as_written || !line.in_range) {
        lay_out(run, line);
        return;
    }
    line_comment found;
    find_comment(run, line, found);
    const bool has_comment = line.comment_length != 0;
    const bool has_statement = line.has_code_out;
    if (has_statement && line.unread != 0) {
        // Nothing reads the text after the eighth token; it stays as written.
        std::size_t end = has_comment ? line.comment : line.offset + line.length;
        while (end > line.unread && std::strchr(" \t\v\f,", run.source[end - 1]) != nullptr)
            --end;
        const std::string_view unread = run.source.substr(line.unread, end - line.unread);
        run.out.commit(put(run.out.room(unread.size()), unread));
    } else if (!has_statement && line.label_end != 0) {
        start_output(run, line);
        const std::string_view label = label_text(run, line);
        run.out.commit(put(run.out.room(label.size()), label));
    }
    if (line.has_code_out) {
        line.kind = line_kind::code;
        line.code_length = run.out.used - line.out;
        if (has_comment)
            line.code_width = display_width::columns_of(run.out.view(line.out, line.code_length));
    } else if (has_comment && !found.whole_line) {
        // Commas before a comment: without them it would stand alone on its
        // line, and a suppression comment there silences the next line.
        line.kind = line_kind::as_written;
    } else {
        line.kind = has_comment ? line_kind::comment_only : line_kind::blank;
    }
    lay_out(run, line);
}

void start_line(format_run& run, const asm_chunk& chunk)
{
    const bool at_end = chunk.offset + chunk.length >= run.source.size();
    line_layout& line = run.line;
    line.offset = chunk.offset;
    line.length = chunk.length;
    line.comment_length = 0;
    line.label_end = 0;
    line.unread = 0;
    line.has_code_out = false;
    line.original = false;
    line.comment_at_margin = false;
    line.kind = line_kind::blank;
    line.end = chunk.ends_with_line_feed ? line_end::lf : line_end::none;
    run.long_line = !chunk.ends_with_line_feed && !at_end;
    if (run.long_line)
        line.kind = line_kind::as_written; // over 510 bytes: read as more than one line
    else if (line.end == line_end::lf && line.length != 0 && run.source[line.offset + line.length - 1] == '\r') {
        line.end = line_end::crlf;
        --line.length;
    }
    if (run.first_end == line_end::none)
        run.first_end = line.end;
    if (line.kind != line_kind::as_written && white_space_is_read(run, line))
        leave_as_written(line);
    line.in_range = in_range(run, line);
    run.line_open = true;
}

void on_chunk(void* context, const asm_chunk& chunk)
{
    guarded<format_run>(context, [&chunk](format_run& run) {
        if (run.long_line) {
            line_layout& line = run.line;
            line.length += (line.end == line_end::lf ? 1 : 0) + chunk.length;
            line.end = chunk.ends_with_line_feed ? line_end::lf : line_end::none;
            run.long_line = !chunk.ends_with_line_feed && chunk.offset + chunk.length < run.source.size();
            line.in_range = in_range(run, line);
            return;
        }
        finish_line(run);
        start_line(run, chunk);
    });
}

void on_definition(void* context, const asm_definition& definition)
{
    guarded<format_run>(context, [&definition](format_run& run) {
        line_layout& line = run.line;
        if (line.kind != line_kind::as_written) {
            line.label = definition.name.offset;
            line.label_end = definition.name.end_offset;
        }
    });
}

// The mnemonic token, with the case the options ask for where no message
// quotes it: a mnemonic of the table or set, and a mode suffix read as the
// mode it names.
char* put_mnemonic(const format_run& run, const asm_statement& statement, char* at)
{
    const std::string_view token = source_span(run, statement.token);
    const bool known = statement.is_set || statement.row != nullptr;
    if (!known || (run.options.mnemonic_case == HOXEN_CASE_KEEP && run.options.suffix_case == HOXEN_CASE_KEEP))
        return put_source_piece(at, token, run.source.data() + run.source.size());
    at = put(at, run.source.substr(statement.token.offset, statement.mnemonic.offset - statement.token.offset));
    at = put_in_case(at, source_span(run, statement.mnemonic), run.options.mnemonic_case);
    if (!statement.has_suffix)
        return put(at, source_span(run, {statement.mnemonic.end_offset, statement.token.end_offset}));
    const bool named_mode = !statement.is_set && statement.row != nullptr &&
                            same_ignoring_case(source_span(run, statement.suffix), hoxen_mode_name(statement.mode));
    at = put(at, source_span(run, {statement.mnemonic.end_offset, statement.suffix.offset}));
    at = put_in_case(at, source_span(run, statement.suffix), named_mode ? run.options.suffix_case : HOXEN_CASE_KEEP);
    return put(at, source_span(run, {statement.suffix.end_offset, statement.token.end_offset}));
}

void on_statement(void* context, const asm_statement& statement)
{
    guarded<format_run>(context, [&statement](format_run& run) {
        line_layout& line = run.line;
        if (line.kind == line_kind::as_written || !line.in_range)
            return;
        // "name :": the checker quotes the blanks before the colon as written.
        // A mnemonic token after a comma reads otherwise once only blanks
        // stand before it: one with a colon in it (",,a:b") defines a label,
        // and one that opens with a vertical tab or a form feed loses it.
        const std::string_view token = source_span(run, statement.token);
        const bool colon_operand = statement.operand_count != 0 && statement.operands[0].text[0] == ':';
        if (run.next_colon < statement.token.offset)
            run.next_colon = std::min(run.source.find(':', statement.token.offset), run.source.size());
        const bool colon_in_token = line.label_end == 0 && run.next_colon < statement.token.end_offset;
        if (colon_operand || colon_in_token || is_white(static_cast<unsigned char>(token[0]))) {
            leave_as_written(line);
            return;
        }
        start_output(run, line);
        // The line's own bytes bound what its code takes but for the margin
        // and the blank after each comma.
        char* at = run.out.room(run.options.indent + 2 * line.length + 2);
        at = put_mnemonic(run, statement, put_margin(run, line, at));
        const char* source_end = run.source.data() + run.source.size();
        for (std::size_t i = 0; i < statement.operand_count; ++i) {
            std::memcpy(at, ", ", 2);
            at += i == 0 ? 1 : 2;
            if (i == 0)
                at[-1] = ' ';
            at = put_source_piece(at, source_span(run, statement.operands[i].span), source_end);
        }
        run.out.commit(at);
        if (statement.operand_count == ASM_MAX_OPERANDS)
            line.unread = statement.statement.end_offset;
    });
}

// Everything read: the empty lines at the end go when the range reaches them.
void finish(format_run& run)
{
    finish_line(run);
    if (!run.empty_lines.empty() && !in_range(run, run.empty_lines.back()))
        write_empty_lines(run);
    *run.out.room(1) = '\0';
}

bool valid(const hoxen_format_options& options)
{
    const auto valid_case = [](hoxen_case letter_case) {
        return letter_case == HOXEN_CASE_KEEP || letter_case == HOXEN_CASE_UPPER || letter_case == HOXEN_CASE_LOWER;
    };
    return options.indent <= HOXEN_FORMAT_COLUMN_MAX && options.comment_column <= HOXEN_FORMAT_COLUMN_MAX &&
           valid_case(options.mnemonic_case) && valid_case(options.suffix_case);
}

// The bytes two texts share at their start, compared a block at a time.
std::size_t common_prefix(std::string_view a, std::string_view b)
{
    constexpr std::size_t BLOCK = 256;
    const std::size_t shorter = std::min(a.size(), b.size());
    std::size_t at = 0;
    while (at + BLOCK <= shorter && std::memcmp(a.data() + at, b.data() + at, BLOCK) == 0)
        at += BLOCK;
    while (at < shorter && a[at] == b[at])
        ++at;
    return at;
}

std::size_t common_suffix(std::string_view a, std::string_view b, std::size_t limit)
{
    std::size_t length = 0;
    while (length < limit && a[a.size() - 1 - length] == b[b.size() - 1 - length])
        ++length;
    return length;
}

// The edit covers whole lines: its start follows a line feed in both texts
// (or starts them), and so does what it leaves at the end.
struct lines_edit {
    bool changed;
    std::size_t offset;
    std::size_t end_offset;
    std::size_t text_offset; // within the new text
    std::size_t text_length;
};

lines_edit edit_between(std::string_view source, std::string_view text)
{
    std::size_t prefix = common_prefix(source, text);
    if (prefix != source.size() || prefix != text.size())
        while (prefix > 0 && source[prefix - 1] != '\n')
            --prefix;
    std::size_t suffix = common_suffix(source, text, std::min(source.size(), text.size()) - prefix);
    const auto at_line_start = [](std::string_view in, std::size_t at) { return at == 0 || in[at - 1] == '\n'; };
    while (suffix > 0 && !(at_line_start(source, source.size() - suffix) && at_line_start(text, text.size() - suffix)))
        --suffix;
    return {prefix != source.size() || prefix != text.size(), prefix, source.size() - suffix, prefix,
            text.size() - suffix - prefix};
}

void find_edit(std::string_view source, hoxen_formatted& formatted)
{
    const lines_edit edit = edit_between(source, formatted.text);
    formatted.changed = edit.changed;
    formatted.edit_offset = edit.offset;
    formatted.edit_end_offset = edit.end_offset;
    formatted.text_offset = edit.text_offset;
    formatted.text_length = edit.text_length;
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
        format_run run{text, chosen, offset, end_offset, {}, {}, chosen.comment_column, {}, {}};
        run.out.room(length + length / 4);
        run.next_semicolon = std::min(text.find(';'), text.size());
        run.next_colon = std::min(text.find(':'), text.size());
        run.source_has_nul = text.find('\0') != std::string_view::npos;
        run.source_has_carriage_return = text.find('\r') != std::string_view::npos;
        // Left uninitialised (asm_start sets what an assembly reads first), as hoxen_assemble does.
        std::unique_ptr<asm_state> state(new asm_state);
        std::unique_ptr<char[]> block(new char[ASM_READ_BLOCK_SIZE]);
        asm_start(*state);
        const asm_listener listener{&run, nullptr, on_chunk, on_definition, on_statement, true};
        asm_describe_memory(*state, text.data(), text.size(), block.get(), listener);
        if (!run.out_of_memory)
            finish(run);
        if (run.out_of_memory)
            return HOXEN_ERROR_NO_MEMORY;
        auto formatted = std::make_unique<hoxen_formatted>();
        formatted->text = run.out.view(0, run.out.used);
        formatted->bytes = std::move(run.out.bytes);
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
    return formatted != nullptr ? formatted->text.data() : nullptr;
}

int hoxen_formatted_changed(const hoxen_formatted* formatted) { return formatted != nullptr && formatted->changed ? 1 : 0; }

int hoxen_lines_edit(const char* before, size_t before_length, const char* after, size_t after_length, size_t* offset,
                     size_t* end_offset, size_t* text_offset, size_t* text_length)
{
    const lines_edit edit = edit_between({before != nullptr ? before : "", before != nullptr ? before_length : 0},
                                         {after != nullptr ? after : "", after != nullptr ? after_length : 0});
    if (offset != nullptr)
        *offset = edit.offset;
    if (end_offset != nullptr)
        *end_offset = edit.end_offset;
    if (text_offset != nullptr)
        *text_offset = edit.text_offset;
    if (text_length != nullptr)
        *text_length = edit.text_length;
    return edit.changed ? 1 : 0;
}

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
        *text = formatted != nullptr ? formatted->text.data() + f.text_offset : nullptr;
    if (text_length != nullptr)
        *text_length = f.text_length;
}

} // extern "C"
