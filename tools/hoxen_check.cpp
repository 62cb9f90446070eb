// hoxen-check: the checker's command line. Reads each file whole, asks the
// library for its diagnostics and prints them as text with the source line
// and a caret, as gcc-style lines or as one JSON document.
#include <hoxen/hoxen.h>

#include "display_width.h"
#include "large_memory.h"
#include "unchecked_put.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int STATUS_CLEAN = 0;
constexpr int STATUS_REPORTED = 1;
constexpr int STATUS_TROUBLE = 2; // a usage error or a file that cannot be read

constexpr const char* STDIN_NAME = "<stdin>";

const char USAGE[] =
    "Usage: hoxen-check [OPTIONS] FILE...\n"
    "Finds what the HoxenOS assembler accepts in silence; FILE - reads standard input.\n"
    "\n"
    "Options:\n"
    "  --format=text|gcc|json  text (the default) shows the source line under each message;\n"
    "                          gcc prints the message lines only; json one JSON document\n"
    "  --disable=CODE[,CODE]   silence these warnings everywhere\n"
    "  --source, --no-source   show or hide the source lines (shown on a terminal)\n"
    "  --list-codes            list every code with its severity and what it means\n"
    "  -h, --help              show this help\n"
    "  --version               show the version\n"
    "\n"
    "Exit status: 0 when nothing was reported, 1 when an error or a warning was,\n"
    "2 for a usage error or a file that cannot be read.\n";

enum class output_format { text, gcc, json };

struct options {
    output_format format = output_format::text;
    bool show_source = false;
    bool colour = false;
    std::vector<std::string> disabled;
    std::vector<std::string> files;
};

struct assembly_deleter {
    void operator()(hoxen_assembly* assembly) const { hoxen_assembly_free(assembly); }
};
using assembly_ptr = std::unique_ptr<hoxen_assembly, assembly_deleter>;

void complain(const std::string& text)
{
    std::fflush(stdout);
    std::fprintf(stderr, "hoxen-check: %s\n", text.c_str());
}

bool is_warning_code(std::string_view code)
{
    for (std::size_t i = 0; i < hoxen_code_count(); ++i)
        if (code == hoxen_code(i)->code)
            return hoxen_code(i)->severity == HOXEN_SEVERITY_WARNING;
    return false;
}

// Splits "a,b,c"; false for a name that is no warning's code.
bool add_disabled(std::string_view list, options& chosen)
{
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view code = list.substr(0, comma);
        if (!is_warning_code(code)) {
            complain("no warning is called '" + std::string(code) + "' (errors cannot be disabled)");
            return false;
        }
        chosen.disabled.emplace_back(code);
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    return true;
}

// 0 to go on, or the status to end with.
int scan_arguments(int argc, char** argv, options& chosen)
{
    int source_choice = -1; // -1 as the terminal says, 0 off, 1 on
    bool only_files = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (only_files || argument == "-" || argument.empty() || argument[0] != '-') {
            chosen.files.emplace_back(argument);
        } else if (argument == "--") {
            only_files = true;
        } else if (argument == "-h" || argument == "--help") {
            std::fputs(USAGE, stdout);
            return -1;
        } else if (argument == "--list-codes") {
            for (std::size_t code = 0; code < hoxen_code_count(); ++code)
                std::printf("%-21s %-8s %s\n", hoxen_code(code)->code, hoxen_severity_name(hoxen_code(code)->severity),
                            hoxen_code(code)->summary);
            return -1;
        } else if (argument == "--version") {
            std::printf("hoxen-check %s\n", hoxen_version());
            return -1;
        } else if (argument == "--format=text" || argument == "--format=gcc" || argument == "--format=json") {
            const std::string_view name = argument.substr(9);
            chosen.format = name == "text" ? output_format::text : name == "gcc" ? output_format::gcc : output_format::json;
        } else if (argument.substr(0, 10) == "--disable=") {
            if (!add_disabled(argument.substr(10), chosen))
                return STATUS_TROUBLE;
        } else if (argument == "--source" || argument == "--no-source") {
            source_choice = argument == "--source" ? 1 : 0;
        } else {
            complain("unknown option '" + std::string(argument) + "'; try 'hoxen-check --help'");
            return STATUS_TROUBLE;
        }
    }
    if (chosen.files.empty()) {
        complain("no file to check; try 'hoxen-check --help'");
        return STATUS_TROUBLE;
    }
    const bool terminal = isatty(STDOUT_FILENO) != 0;
    chosen.show_source = source_choice == -1 ? terminal : source_choice == 1;
    const char* no_colour = std::getenv("NO_COLOR");
    chosen.colour = terminal && (no_colour == nullptr || no_colour[0] == '\0');
    return 0;
}

// A source's bytes as read, in memory of the kind the library keeps large
// results in: reading a source of megabytes faults in a few huge pages
// instead of a page every 4 KiB.
struct source_bytes {
    struct releaser {
        void operator()(char* memory) const { std::free(memory); }
    };
    std::unique_ptr<char, releaser> data;
    std::size_t size = 0;
    std::size_t capacity = 0;

    std::string_view view() const { return {data.get(), size}; }

    bool reserve(std::size_t wanted)
    {
        if (wanted <= capacity)
            return true;
        const std::size_t grown = std::max(wanted, capacity * 2);
        std::unique_ptr<char, releaser> memory(static_cast<char*>(allocate_large(grown)));
        if (memory == nullptr)
            return false;
        if (size != 0)
            std::memcpy(memory.get(), data.get(), size);
        data = std::move(memory);
        capacity = grown;
        return true;
    }
};

// A regular file in one read of its size, anything else (a pipe, a file
// that grows) a block at a time after it.
bool read_whole(std::FILE* stream, source_bytes& bytes)
{
    struct stat status {};
    std::size_t size = 1 << 16;
    if (fstat(fileno(stream), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0)
        size = static_cast<std::size_t>(status.st_size) + 1; // one byte more sees the end in the same read
    for (;;) {
        if (!bytes.reserve(bytes.size + size))
            return false;
        const std::size_t got = std::fread(bytes.data.get() + bytes.size, 1, size, stream);
        bytes.size += got;
        if (got < size)
            break;
        size = 1 << 16;
    }
    return std::ferror(stream) == 0;
}

// The file's bytes, or false with the reason told.
bool read_source(const std::string& path, source_bytes& bytes)
{
    if (path == "-") {
        if (read_whole(stdin, bytes))
            return true;
        complain(std::string(STDIN_NAME) + ": " + std::strerror(errno));
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        complain(path + ": " + std::strerror(errno));
        return false;
    }
    const bool read = read_whole(file, bytes);
    const int reason = errno;
    std::fclose(file);
    if (!read)
        complain(path + ": " + std::strerror(reason));
    return read;
}

// ---- Rendering.

// The report as it is built. An append is a bounds check and a copy, with
// none of std::string's bookkeeping per piece: a report of tens of thousands
// of lines costs no formatted print and no allocation each.
class report_text {
public:
    std::size_t size() const { return used_; }
    const char* data() const { return bytes_.get(); }
    void clear() { used_ = 0; }

    void append(std::string_view piece)
    {
        std::memcpy(room(piece.size()), piece.data(), piece.size());
        used_ += piece.size();
    }

    void push_back(char c)
    {
        *room(1) = c;
        ++used_;
    }

    void append_number(std::uint64_t number)
    {
        char* at = room(20);
        used_ = static_cast<std::size_t>(std::to_chars(at, at + 20, number).ptr - bytes_.get());
    }

    report_text& operator<<(std::string_view piece)
    {
        append(piece);
        return *this;
    }
    report_text& operator<<(char c)
    {
        push_back(c);
        return *this;
    }

    // For a line of known greatest length: room for it reserved at once, the
    // pieces put with put() and put_number(), then where they ended handed back.
    char* reserve(std::size_t wanted) { return room(wanted); }
    void commit(const char* end) { used_ = static_cast<std::size_t>(end - bytes_.get()); }

private:
    char* room(std::size_t wanted)
    {
        if (capacity_ - used_ < wanted)
            grow(wanted);
        return bytes_.get() + used_;
    }

    void grow(std::size_t wanted)
    {
        const std::size_t capacity = std::max(capacity_ * 2, used_ + wanted + 4096);
        std::unique_ptr<char[]> bytes(new char[capacity]);
        if (used_ != 0)
            std::memcpy(bytes.get(), bytes_.get(), used_);
        bytes_ = std::move(bytes);
        capacity_ = capacity;
    }

    std::unique_ptr<char[]> bytes_;
    std::size_t used_ = 0;
    std::size_t capacity_ = 0;
};

using unchecked_put::NUMBER_DIGITS;
using unchecked_put::put;
using unchecked_put::put_number;

// JSON text: escapes, and U+FFFD for any byte that is not part of valid UTF-8.
void append_json_string(report_text& out, std::string_view text)
{
    constexpr char HEX[] = "0123456789abcdef";
    out.push_back('"');
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            const char escaped[] = {'\\', 'u', '0', '0', HEX[c >> 4], HEX[c & 0xF]};
            out.append(std::string_view(escaped, sizeof escaped));
            ++i;
        } else if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
        } else {
            const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
            bool valid = length != 0 && c <= 0xF4 && i + length <= text.size();
            for (std::size_t k = 1; valid && k < length; ++k)
                valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
            if (valid && length == 3) {
                const auto next = static_cast<unsigned char>(text[i + 1]);
                valid = !(c == 0xE0 && next < 0xA0) && !(c == 0xED && next >= 0xA0);
            } else if (valid && length == 4) {
                const auto next = static_cast<unsigned char>(text[i + 1]);
                valid = !(c == 0xF0 && next < 0x90) && !(c == 0xF4 && next >= 0x90);
            }
            if (valid) {
                out.append(text.substr(i, length));
                i += length;
            } else {
                out.append("\\ufffd");
                ++i;
            }
        }
    }
    out.push_back('"');
}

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

// The line a diagnostic is on, as the assembler cut it, without its line end.
std::string_view source_line(std::string_view source, const hoxen_diagnostic& d)
{
    const std::size_t start = d.offset - (d.column - 1);
    std::string_view line = source.substr(start, std::min<std::size_t>(511, source.size() - start));
    line = line.substr(0, line.find('\n'));
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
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

    text_layout(const options& chosen, std::string_view path)
        : colours(chosen.colour ? COLOURED : PLAIN)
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
    }

    const std::string& severity(hoxen_severity severity) const
    {
        return severity_part[severity <= HOXEN_SEVERITY_NOTE ? severity : HOXEN_SEVERITY_NOTE];
    }
};

// One diagnostic's line, then under text the source line and its caret line.
void append_text(report_text& out, const text_layout& layout, std::string_view source, const hoxen_diagnostic& d,
                 const options& chosen)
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
    if (chosen.format != output_format::text || !chosen.show_source)
        return;
    const palette& colours = layout.colours;
    const std::string_view line = source_line(source, d);
    append_printable(out, line);
    out << '\n' << colours.caret;
    append_caret_line(out, line, d);
    out << colours.reset << '\n';
}

// One element of the report's array; first tells whether one came before it.
void append_json(report_text& out, bool first, std::string_view path, const hoxen_diagnostic& d)
{
    out.append(first ? "\n  {" : ",\n  {");
    out.append("\"path\": ");
    append_json_string(out, path);
    const std::pair<std::string_view, std::uint64_t> numbers[] = {
        {", \"line\": ", d.line},     {", \"column\": ", d.column},         {", \"end_column\": ", d.end_column},
        {", \"offset\": ", d.offset}, {", \"end_offset\": ", d.end_offset},
    };
    for (const auto& [name, number] : numbers) {
        out.append(name);
        out.append_number(number);
    }
    out.append(", \"severity\": ");
    append_json_string(out, hoxen_severity_name(d.severity));
    out.append(", \"code\": ");
    append_json_string(out, d.code);
    out.append(", \"message\": ");
    append_json_string(out, d.message);
    out.push_back('}');
}

bool is_disabled(const options& chosen, const hoxen_diagnostic& d)
{
    return d.severity == HOXEN_SEVERITY_WARNING &&
           std::find(chosen.disabled.begin(), chosen.disabled.end(), d.code) != chosen.disabled.end();
}

// One file's report as the library hands it over, diagnostic by diagnostic.
struct file_report {
    const options& chosen;
    const std::string& path;
    const text_layout& layout;
    std::string_view source;
    report_text& out;
    bool& listed;  // a diagnostic went into the JSON array, of this file or an earlier one
    bool reported; // an error or a warning went out
};

// Bytes of report gathered before a write: a few system calls for a report
// of any length, and memory that does not grow with it.
constexpr std::size_t REPORT_BLOCK = 64 * 1024;

void write_report(report_text& out)
{
    std::fwrite(out.data(), 1, out.size(), stdout);
    out.clear();
}

void report_one(void* context, const hoxen_diagnostic* diagnostic)
{
    auto& report = *static_cast<file_report*>(context);
    const hoxen_diagnostic& d = *diagnostic;
    if (is_disabled(report.chosen, d))
        return;
    report.reported = report.reported || d.severity != HOXEN_SEVERITY_NOTE;
    if (report.chosen.format == output_format::json) {
        append_json(report.out, !report.listed, report.path, d);
        report.listed = true;
    } else {
        append_text(report.out, report.layout, report.source, d, report.chosen);
    }
    if (report.out.size() >= REPORT_BLOCK)
        write_report(report.out);
}

// Checks one file, its report appended to out; true when it reported an
// error or a warning.
bool check_file(const std::string& path, std::string_view source, const options& chosen, report_text& out,
                bool& listed)
{
    const text_layout layout(chosen, path);
    file_report report{chosen, path, layout, source, out, listed, false};
    if (hoxen_check_each(source.data(), source.size(), path.c_str(), report_one, &report) != HOXEN_OK) {
        complain(path + ": out of memory");
        return true;
    }
    return report.reported;
}

} // namespace

int main(int argc, char** argv)
{
    options chosen;
    if (const int status = scan_arguments(argc, argv, chosen); status != 0)
        return status < 0 ? STATUS_CLEAN : status;
    bool trouble = false;
    bool reported = false;
    bool listed = false;
    const bool json = chosen.format == output_format::json;
    report_text report;
    if (json)
        report.push_back('[');
    for (const std::string& file : chosen.files) {
        source_bytes source;
        if (!read_source(file, source)) {
            trouble = true;
            continue;
        }
        reported = check_file(file == "-" ? STDIN_NAME : file, source.view(), chosen, report, listed) || reported;
        write_report(report);
    }
    if (json)
        report.append(listed ? "\n]\n" : "]\n");
    write_report(report);
    if (std::fflush(stdout) != 0) {
        complain("cannot write the report");
        return STATUS_TROUBLE;
    }
    return trouble ? STATUS_TROUBLE : reported ? STATUS_REPORTED : STATUS_CLEAN;
}
