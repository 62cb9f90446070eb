#include "file_report.h"

#include "physical_lines.h"

namespace {

// Bytes of report gathered before a write: a few system calls for a report
// of any length, and memory that does not grow with it.
constexpr std::size_t REPORT_BLOCK = 64 * 1024;

// The file being reported, as report_one sees it.
struct file_reporting {
    const report_target& target;
    report_file file;
    const physical_lines& lines;
    hoxen_settings::diagnostic_filter filter;
    report_counts& counts;
    bool unsafe_counted = false; // for the last error or warning
};

// What is left of a file, and what --unsafe-fixes would fix of it: a
// diagnostic whose own fix, or whose note's, changes the program.
void count(file_reporting& reporting, const hoxen_diagnostic& d)
{
    report_counts& counts = reporting.counts;
    if (d.severity != HOXEN_SEVERITY_NOTE) {
        counts.reported = true;
        ++counts.left;
        ++(d.severity == HOXEN_SEVERITY_ERROR ? counts.errors : counts.warnings);
        if (reporting.target.statistics)
            ++counts.per_code[d.code];
        reporting.unsafe_counted = false;
    }
    if (d.has_fix && !hoxen_fix_safe(&d) && !reporting.unsafe_counted) {
        ++counts.unsafe_left;
        reporting.unsafe_counted = true;
    }
}

void report_one(void* context, const hoxen_diagnostic* diagnostic)
{
    auto& reporting = *static_cast<file_reporting*>(context);
    if (!reporting.filter.shows(*diagnostic))
        return;
    // In the file's own lines; the assembler's line is told where it differs.
    hoxen_diagnostic d = *diagnostic;
    reporting.lines.place(d);
    const std::size_t assembler_line = d.line != diagnostic->line ? diagnostic->line : 0;
    count(reporting, d);
    const report_target& target = reporting.target;
    if (target.statistics)
        return;
    target.format.add(target.out, reporting.file, d, assembler_line, reporting.filter.notes_shown());
    if (target.stream != nullptr && target.out.size() >= REPORT_BLOCK)
        write_report(target.out, target.stream);
}

} // namespace

void report_counts::add(const report_counts& file)
{
    reported = reported || file.reported;
    errors += file.errors;
    warnings += file.warnings;
    files_reported += file.files_reported + (file.left != 0 ? 1 : 0);
    for (const auto& [code, count] : file.per_code)
        per_code[code] += count;
    left += file.left;
    unsafe_left += file.unsafe_left;
}

hoxen_status report_diagnostics(const report_target& target, const hoxen_settings::settings& settings, const std::string& path,
                         std::string_view source, const hoxen_assembly* assembly, report_counts& counts)
{
    const physical_lines lines(source);
    file_reporting reporting{target, {path, source}, lines, hoxen_settings::diagnostic_filter(settings), counts};
    target.format.begin_file(target.out, reporting.file);
    hoxen_status status = HOXEN_OK;
    if (assembly != nullptr) {
        for (std::size_t i = 0; i < hoxen_assembly_diagnostic_count(assembly); ++i)
            report_one(&reporting, hoxen_assembly_diagnostic(assembly, i));
    } else {
        status = hoxen_check_each(source.data(), source.size(), path.c_str(), report_one, &reporting);
    }
    target.format.end_file(target.out);
    return status;
}

void add_held_report(const report_target& target, const report_text& held)
{
    if (held.size() == 0)
        return; // a report never written to holds no memory to copy from
    target.out.append({held.data(), held.size()});
    if (target.out.size() >= REPORT_BLOCK)
        write_report(target.out, target.stream);
}

void write_report(report_text& out, std::FILE* stream)
{
    std::fwrite(out.data(), 1, out.size(), stream);
    out.clear();
}
