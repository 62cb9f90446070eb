// hoxen-check's report formats, each in a file of its own behind this one
// small interface: it is told the diagnostics of each file in the library's
// order, already filtered by the settings and placed on the file's own
// lines, and writes them to the report. Adding a format touches no other.
#pragma once

#include "report_text.h"

#include <hoxen/hoxen.h>

#include <filesystem>
#include <memory>
#include <string_view>

enum class output_format { text, gcc, json, json_lines, sarif, github, gitlab, junit };

struct format_name {
    std::string_view name;
    output_format format;
};

// The formats by the names --format takes, in the order --help lists them.
inline constexpr format_name FORMAT_NAMES[] = {
    {"text", output_format::text},     {"gcc", output_format::gcc},       {"json", output_format::json},
    {"json-lines", output_format::json_lines}, {"sarif", output_format::sarif}, {"github", output_format::github},
    {"gitlab", output_format::gitlab}, {"junit", output_format::junit}};

// What a format may be asked to show beside the diagnostics.
struct format_choices {
    bool show_source = false; // the source line and its caret, and the fix as a help line (text)
    bool colour = false;      // on a terminal (text)
    std::filesystem::path project_root; // what the paths are relative to (SARIF)
};

// One file as the report names it.
struct report_file {
    std::string_view path;
    std::string_view source;
};

class report_format {
public:
    virtual ~report_format() = default;

    // Before the first file and after the last.
    virtual void begin(report_text& out) { (void)out; }
    virtual void end(report_text& out) { (void)out; }

    // One diagnostic of file: assembler_line is the line the assembler
    // counts where it differs from the file's (0 where it does not); notes
    // whether the notes are reported.
    virtual void add(report_text& out, const report_file& file, const hoxen_diagnostic& d, std::size_t assembler_line,
                     bool notes) = 0;

    // Before a file's first diagnostic, and after its last.
    virtual void begin_file(report_text& out, const report_file& file)
    {
        (void)out;
        (void)file;
    }
    virtual void end_file(report_text& out) { (void)out; }

    // A new format of the same kind and choices for one file's report on
    // another thread, where a file's report depends on nothing of the
    // others' (no numbering, no separators, nothing gathered); else null.
    // Reads nothing that add changes, so it may be called while another
    // thread reports.
    virtual std::unique_ptr<report_format> for_one_file() const { return nullptr; }
};

std::unique_ptr<report_format> make_text_format(bool gcc, const format_choices& choices);
std::unique_ptr<report_format> make_json_format(bool lines);
std::unique_ptr<report_format> make_ci_format(output_format format); // github, gitlab or junit
std::unique_ptr<report_format> make_sarif_format(const format_choices& choices);

// The format of that kind.
std::unique_ptr<report_format> make_format(output_format format, const format_choices& choices);
