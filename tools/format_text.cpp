// The text format, a diagnostic a line as compilers print them, with the
// source line, a caret and the fix as a help line on a terminal; and gcc,
// the lines alone, for editors' and CI services' matchers.
#include "report_format.h"

#include "display_width.h"
#include "unchecked_put.h"

#include <algorithm>
#include <optional>
#include <string>

namespace {

using unchecked_put::NUMBER_DIGITS;
using unchecked_put::put;
using unchecked_put::put_number;

struct palette {
    std::string_view bold;
    std::string_view reset;
    std::string_view error;
    std::string_view warning;
    std::string_view note;
    std::string_view caret;
};

constexpr palette PLAIN{"", "", "", "", "", ""};
constexpr palette COLOURED{"\033[1m", "\033[0m", "\033[1;31m", "\033[1;35m", "\033[1;36m", "\033[1;32m"};

std::string_view severity_colour(const palette& colours, hoxen_severity severity)
{
    return severity == HOXEN_SEVERITY_ERROR ? colours.error : severity == HOXEN_SEVERITY_WARNING ? colours.warning : colours.note;
}

// Under the line: blanks (tabs kept, so the caret lines up), then ^ and ~,
// as many as the characters above them take columns on a terminal.
void append_caret_line(report_text& out, std::string_view line, const hoxen_diagnostic& d)
{
    const auto append_columns = [&out](char c, unsigned columns) {
        for (unsigned k = 0; k < columns; ++k)
            out.push_back(c);
    };
    const std::size_t first = d.column - 1;
    const std::size_t last = std::max<std::size_t>(d.end_column - 1, first + 1);
    for (std::size_t i = 0; i < first; ++i)
        append_columns(i < line.size() && line[i] == '\t' ? '\t' : ' ', display_width::columns_at(line, i));
    out.push_back('^');
    const unsigned under_caret = display_width::columns_at(line, first);
    append_columns('~', under_caret > 1 ? under_caret - 1 : 0);
    for (std::size_t i = first + 1; i < last; ++i)
        append_columns('~', display_width::columns_at(line, i));
}

// Control bytes of a source line shown as they would not garble a terminal.
void append_printable(report_text& out, std::string_view line)
{
    for (const char c : line)
        out.push_back(static_cast<unsigned char>(c) < 0x20 && c != '\t' ? ' ' : c);
}

// The parts of "PATH:LINE:COLUMN: SEVERITY: MESSAGE [CODE]" that stay the
// same through a file, with their colours, put together once: "PATH:" and,
// for each severity, ": SEVERITY: ".
struct text_layout {
    const palette& colours;
    std::string file_prefix;
    std::string severity_part[3];
    std::string help_part; // ": help: ", the fix's line

    text_layout(bool colour, std::string_view path)
        : colours(colour ? COLOURED : PLAIN)
    {
        file_prefix.append(colours.bold).append(path).append(":");
        for (const hoxen_severity severity : {HOXEN_SEVERITY_ERROR, HOXEN_SEVERITY_WARNING, HOXEN_SEVERITY_NOTE})
            severity_part[severity]
                .append(":")
                .append(colours.reset)
                .append(" ")
                .append(severity_colour(colours, severity))
                .append(hoxen_severity_name(severity))
                .append(":")
                .append(colours.reset)
                .append(" ");
        help_part.append(":").append(colours.reset).append(" ").append(colours.note).append("help:").append(colours.reset).append(" ");
    }

    const std::string& severity(hoxen_severity severity) const
    {
        return severity_part[severity <= HOXEN_SEVERITY_NOTE ? severity : HOXEN_SEVERITY_NOTE];
    }
};

// The 1-based column of offset on the line that d is on.
std::uint64_t column_on_line_of(const hoxen_diagnostic& d, std::size_t offset)
{
    const std::size_t line_start = d.offset - (d.column - 1);
    return offset >= line_start ? offset - line_start + 1 : d.column;
}

// Where the assembler numbers a diagnostic's line otherwise (a long line
// before it), a note says so, so that the message stays comparable with the
// assembler's: "the assembler counts this as line 3".
void append_assembler_line(report_text& out, const text_layout& layout, const hoxen_diagnostic& d, std::size_t assembler_line)
{
    out << layout.file_prefix;
    out.append_number(d.line);
    out << ':';
    out.append_number(d.column);
    out << layout.severity(HOXEN_SEVERITY_NOTE) << "the assembler counts this as line ";
    out.append_number(assembler_line);
    out << " [" << d.code << "]\n";
}

// One diagnostic's line, then in the text format with the source shown the
// source line, its caret line and the fix as a help line, the assembler's
// line where it differs, and with notes the related place as a note.
void append_text(report_text& out, const text_layout& layout, std::string_view source, const hoxen_diagnostic& d,
                 bool text, bool show_source, bool notes, std::size_t assembler_line)
{
    const std::string_view message = d.message;
    const std::string_view code = d.code;
    const std::string& severity = layout.severity(d.severity);
    constexpr std::string_view CODE_OPEN = " [";
    constexpr std::string_view CODE_CLOSE = "]\n";
    char* at = out.reserve(layout.file_prefix.size() + 2 * NUMBER_DIGITS + 1 + severity.size() + message.size() +
                           CODE_OPEN.size() + code.size() + CODE_CLOSE.size());
    at = put_number(put(at, layout.file_prefix), d.line);
    *at++ = ':';
    at = put(put(put(put(put(put_number(at, d.column), severity), message), CODE_OPEN), code), CODE_CLOSE);
    out.commit(at);
    if (text && show_source) {
        const palette& colours = layout.colours;
        const std::string_view line = file_line(source, d);
        append_printable(out, line);
        out << '\n' << colours.caret;
        append_caret_line(out, line, d);
        out << colours.reset << '\n';
    }
    if (text && show_source && d.has_fix) {
        out << layout.file_prefix;
        out.append_number(d.line);
        out << ':';
        out.append_number(column_on_line_of(d, d.fix_offset));
        out << layout.help_part << d.fix_title << '\n';
    }
    if (assembler_line != 0 && text)
        append_assembler_line(out, layout, d, assembler_line);
    if (d.has_related && notes)
        append_text(out, layout, source, related_note(d), text, show_source, notes, 0);
}

class text_format final : public report_format {
public:
    text_format(bool gcc, const format_choices& choices) : text_(!gcc), choices_(choices) {}

    void add(report_text& out, const report_file& file, const hoxen_diagnostic& d, std::size_t assembler_line,
             bool notes) override
    {
        if (!layout_ || file.path != path_) {
            path_ = file.path;
            layout_.emplace(choices_.colour, path_);
        }
        append_text(out, *layout_, file.source, d, text_, choices_.show_source, notes, assembler_line);
    }

    std::unique_ptr<report_format> for_one_file() const override
    {
        return std::make_unique<text_format>(!text_, choices_);
    }

private:
    bool text_;
    format_choices choices_;
    std::string path_;
    std::optional<text_layout> layout_; // of path_
};

} // namespace

std::unique_ptr<report_format> make_text_format(bool gcc, const format_choices& choices)
{
    return std::make_unique<text_format>(gcc, choices);
}
