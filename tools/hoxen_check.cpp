// hoxen-check: the checker's command line. Reads each file whole (a folder
// gives the sources below it), asks the library for its diagnostics and
// hands them, filtered by the settings of the nearest .hoxen-check file, to
// the report format chosen; fixes and suppresses on request.
#include <hoxen/hoxen.h>

#include "check_ahead.h"
#include "file_report.h"
#include "fixes.h"
#include "report_format.h"
#include "settings.h"
#include "source_file.h"
#include "source_tree.h"
#include "unified_diff.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <strings.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

constexpr int STATUS_CLEAN = 0;
constexpr int STATUS_REPORTED = 1;
constexpr int STATUS_TROUBLE = 2; // a usage error or a file that cannot be read

constexpr const char* STDIN_NAME = "<stdin>";

const char USAGE[] =
    "Usage: hoxen-check [OPTIONS] FILE...\n"
    "Finds what the HoxenOS assembler accepts in silence; FILE - reads standard input,\n"
    "and a folder gives the .hasm files below it.\n"
    "\n"
    "Options:\n"
    "  --format=FORMAT         text (the default) shows the source line under each\n"
    "                          message; gcc prints the message lines only; json one\n"
    "                          JSON document, json-lines an object a line; sarif one\n"
    "                          SARIF 2.1.0 log; github workflow commands; gitlab a\n"
    "                          Code Quality report; junit a JUnit XML report\n"
    "  --disable=CODE[,CODE]   silence these warnings everywhere (all: every warning)\n"
    "  --severity=error|warning|note  report what is at least this severe\n"
    "  --exit-zero             exit 0 even when something was reported\n"
    "  --summary               end with a line on standard error: 2 errors, 5 warnings\n"
    "                          in 3 files (as the text format does on a terminal)\n"
    "  --statistics            print how many of each code were reported, in place of\n"
    "                          the diagnostics\n"
    "  --rcfile=PATH           read the settings of PATH, not of the nearest .hoxen-check\n"
    "  --exclude=GLOB[,GLOB]   pass by these files and folders in a folder's search\n"
    "  --project-root=PATH     the folder the SARIF log's URIs are relative to (the\n"
    "                          nearest one up holding .git or .hoxen-check)\n"
    "  --jobs=N                check N files at once (the number of cores by default);\n"
    "                          the report stays in the order of the files\n"
    "  --norc                  read no .hoxen-check file\n"
    "  --source, --no-source   show or hide the source lines (shown on a terminal)\n"
    "  --list-codes            list every code with its severity and what it means\n"
    "  --explain=CODE          explain a code, with an example\n"
    "  --fix                   apply the safe fixes to each file, then report what is left\n"
    "  --unsafe-fixes          with --fix, apply the fixes that change the program too\n"
    "  --add-suppressions      add a suppression comment for every warning left\n"
    "  --diff                  with --fix or --add-suppressions, print the change as a\n"
    "                          unified diff and change nothing\n"
    "  --verbose               with --fix or --add-suppressions, tell what changed\n"
    "                          in each file too\n"
    "  --stdin-filename=PATH   name standard input PATH in messages and take the\n"
    "                          settings that govern PATH; with --fix -, the fixed\n"
    "                          text goes to standard output, the report to\n"
    "                          standard error\n"
    "  -h, --help              show this help\n"
    "  --version               show the version\n"
    "Every option that takes a value also takes it as the next argument.\n"
    "\n"
    "Exit status: 0 when nothing was reported, 1 when an error or a warning was\n"
    "(with --fix --diff: when a file would change), 2 for a usage error, a bad\n"
    "settings file or a file that cannot be read or written.\n";


struct options {
    output_format format = output_format::text;
    bool show_source = false;
    bool colour = false;
    bool exit_zero = false;
    bool read_rc = true;
    bool fix = false;
    bool unsafe_fixes = false;
    bool add_suppressions = false;
    bool diff = false;
    bool verbose = false;
    unsigned jobs = 0; // files checked at once; 0: as many as the machine has cores
    bool summary = false;    // the count of what was reported, on standard error
    bool statistics = false; // the count of each code, in place of the diagnostics
    std::string rc_file;        // named by --rcfile
    std::string stdin_filename; // named by --stdin-filename
    std::string project_root;   // named by --project-root
    hoxen_settings::settings command_line;
    std::vector<std::string> files;
};

void complain(const std::string& text)
{
    std::fflush(stdout);
    std::fprintf(stderr, "hoxen-check: %s\n", text.c_str());
}

const hoxen_code_info* find_code(std::string_view code, std::size_t* index = nullptr)
{
    for (std::size_t i = 0; i < hoxen_code_count(); ++i)
        if (code == hoxen_code(i)->code) {
            if (index != nullptr)
                *index = i;
            return hoxen_code(i);
        }
    return nullptr;
}

// The settings a file is checked with: those of its nearest .hoxen-check
// file (or of --rcfile), then the command line's over them. False, with the
// reason, when the settings file is bad.
bool settings_for(const options& chosen, hoxen_settings::settings_files& files, const std::string& file,
                  hoxen_settings::settings& out, std::string& reason)
{
    if (!hoxen_settings::settings_of_file(files, chosen.rc_file, chosen.read_rc, file, out, reason))
        return false;
    const hoxen_settings::settings& given = chosen.command_line;
    out.disabled.insert(out.disabled.end(), given.disabled.begin(), given.disabled.end());
    if (given.threshold_chosen)
        out.threshold = given.threshold;
    return true;
}

// --explain CODE: the code's paragraph and its example, as the manual page has them.
int explain(std::string_view code)
{
    std::size_t index = 0;
    const hoxen_code_info* near = hoxen_code_near(code.data(), code.size());
    // A code written in another case is that code; one a character away is
    // only suggested.
    const bool same_but_case = near != nullptr && strcasecmp(near->code, std::string(code).c_str()) == 0;
    const hoxen_code_info* info = same_but_case ? find_code(near->code, &index) : nullptr;
    if (info == nullptr) {
        complain("no code is called '" + std::string(code) + "'; " +
                 (near != nullptr ? "did you mean '" + std::string(near->code) + "'?"
                                  : std::string("'hoxen-check --list-codes' lists them")));
        return STATUS_TROUBLE;
    }
    std::printf("%s (%s): %s\n\n%s\n\nExample:\n\n    %s\n", info->code, hoxen_severity_name(info->severity), info->summary,
                hoxen_code_explanation(index), hoxen_code_example(index));
    return -1;
}

// An option's value: after its "=", or the next argument. Null, with the
// reason told, when there is none.
const char* option_value(int argc, char** argv, int& i, std::string_view name)
{
    const std::string_view argument = argv[i];
    if (argument.size() > name.size() && argument[name.size()] == '=')
        return argv[i] + name.size() + 1;
    if (i + 1 < argc)
        return argv[++i];
    complain("option '" + std::string(name) + "' needs a value; try 'hoxen-check --help'");
    return nullptr;
}

bool takes(std::string_view argument, std::string_view name)
{
    return argument.substr(0, name.size()) == name && (argument.size() == name.size() || argument[name.size()] == '=');
}

// --jobs N: 1 to JOBS_MAX files at once.
constexpr unsigned JOBS_MAX = 256;

std::string choose_jobs(std::string_view value, options& chosen)
{
    unsigned jobs = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), jobs);
    if (error != std::errc() || end != value.data() + value.size() || jobs == 0 || jobs > JOBS_MAX)
        return "invalid value '" + std::string(value) + "' for --jobs (1 to " + std::to_string(JOBS_MAX) + ")";
    chosen.jobs = jobs;
    return {};
}

int choose_format(std::string_view name, options& chosen)
{
    for (const auto& [format_name, format] : FORMAT_NAMES)
        if (name == format_name) {
            chosen.format = format;
            return 0;
        }
    std::string names;
    for (const format_name& known : FORMAT_NAMES)
        names.append(names.empty() ? "" : ", ").append(known.name);
    complain("no format is called '" + std::string(name) + "' (" + names + ")");
    return STATUS_TROUBLE;
}

// 0 to go on, -1 to end at once with status 0, or the status to end with.
int scan_arguments(int argc, char** argv, options& chosen)
{
    int source_choice = -1; // -1 as the terminal says, 0 off, 1 on
    bool only_files = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        std::string reason;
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
        } else if (argument == "--exit-zero") {
            chosen.exit_zero = true;
        } else if (argument == "--norc") {
            chosen.read_rc = false;
        } else if (argument == "--verbose") {
            chosen.verbose = true;
        } else if (argument == "--summary") {
            chosen.summary = true;
        } else if (argument == "--statistics") {
            chosen.statistics = true;
        } else if (argument == "--fix" || argument == "--unsafe-fixes" || argument == "--diff" || argument == "--add-suppressions") {
            (argument == "--fix"    ? chosen.fix
             : argument == "--diff" ? chosen.diff
             : argument == "--unsafe-fixes" ? chosen.unsafe_fixes
                                            : chosen.add_suppressions) = true;
        } else if (argument == "--source" || argument == "--no-source") {
            source_choice = argument == "--source" ? 1 : 0;
        } else if (takes(argument, "--format") || takes(argument, "--disable") || takes(argument, "--severity") ||
                   takes(argument, "--rcfile") || takes(argument, "--explain") || takes(argument, "--stdin-filename") ||
                   takes(argument, "--exclude") || takes(argument, "--jobs") || takes(argument, "--project-root")) {
            const std::string_view name = argument.substr(0, argument.find('='));
            const char* value = option_value(argc, argv, i, name);
            if (value == nullptr)
                return STATUS_TROUBLE;
            if (name == "--explain")
                return explain(value);
            if (name == "--format" && choose_format(value, chosen) != 0)
                return STATUS_TROUBLE;
            if (name == "--disable")
                reason = hoxen_settings::add_disabled(value, chosen.command_line);
            else if (name == "--severity")
                reason = hoxen_settings::choose_severity(value, chosen.command_line);
            else if (name == "--exclude")
                reason = hoxen_settings::add_excluded(value, chosen.command_line);
            else if (name == "--jobs")
                reason = choose_jobs(value, chosen);
            else if (name == "--project-root")
                chosen.project_root = value;
            else if (name == "--rcfile" && value[0] == '\0')
                reason = "option '--rcfile' needs a file";
            else if (name == "--rcfile")
                chosen.rc_file = value;
            else if (name == "--stdin-filename" && value[0] == '\0')
                reason = "option '--stdin-filename' needs a path";
            else if (name == "--stdin-filename")
                chosen.stdin_filename = value;
        } else {
            reason = "unknown option '" + std::string(argument) + "'; try 'hoxen-check --help'";
        }
        if (!reason.empty()) {
            complain(reason);
            return STATUS_TROUBLE;
        }
    }
    if (chosen.files.empty()) {
        complain("no file to check; try 'hoxen-check --help'");
        return STATUS_TROUBLE;
    }
    const bool rewrites = chosen.fix || chosen.add_suppressions;
    if ((chosen.unsafe_fixes && !chosen.fix) || (chosen.diff && !rewrites)) {
        complain(std::string(chosen.unsafe_fixes && !chosen.fix ? "--unsafe-fixes goes with --fix"
                                                                 : "--diff goes with --fix or --add-suppressions") +
                 "; try 'hoxen-check --help'");
        return STATUS_TROUBLE;
    }
    const bool reads_stdin = std::find(chosen.files.begin(), chosen.files.end(), "-") != chosen.files.end();
    if (rewrites && !chosen.diff && reads_stdin && chosen.files.size() > 1) {
        complain("with --fix or --add-suppressions, standard input is fixed alone: its text goes to standard output");
        return STATUS_TROUBLE;
    }
    if (chosen.statistics && chosen.format != output_format::text && chosen.format != output_format::gcc) {
        complain("--statistics goes with the text and gcc formats; try 'hoxen-check --help'");
        return STATUS_TROUBLE;
    }
    const bool terminal = isatty(STDOUT_FILENO) != 0;
    chosen.summary = chosen.summary || (terminal && chosen.format == output_format::text);
    chosen.show_source = source_choice == -1 ? terminal : source_choice == 1;
    const char* no_colour = std::getenv("NO_COLOR");
    chosen.colour = terminal && (no_colour == nullptr || no_colour[0] == '\0');
    return 0;
}

// The file's bytes, or false with the reason told.
bool read_source(const std::string& path, const std::string& name, source_text& text)
{
    std::string reason;
    if (read_source_file(path, text, reason))
        return true;
    complain(name + ": " + reason);
    return false;
}

// What the SARIF log's URIs are relative to: --project-root, else the
// nearest folder from the current one up that holds .git or a settings
// file, else the current folder.
std::filesystem::path project_root(const options& chosen)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path current = fs::current_path(error);
    if (!chosen.project_root.empty())
        return (current / chosen.project_root).lexically_normal();
    for (fs::path at = current; !at.empty(); at = at.parent_path()) {
        if (fs::exists(at / ".git", error) || fs::exists(at / hoxen_settings::FILE_NAME, error))
            return at;
        if (at == at.parent_path())
            break;
    }
    return current;
}

// Checks one file, or reports the check a worker made of it (assembly), its
// report appended to target.out; what it counted is added to totals and
// kept in counts. False, with the reason told, when it could not be checked.
bool check_file(const report_target& target, const hoxen_settings::settings& settings, const std::string& path,
                std::string_view source, const hoxen_assembly* assembly, report_counts& totals, report_counts& counts)
{
    counts = {};
    if (report_diagnostics(target, settings, path, source, assembly, counts) != HOXEN_OK) {
        complain(path + ": out of memory");
        return false;
    }
    totals.add(counts);
    return true;
}

// Up to this size a worker makes the report of a file it checked, for a
// format whose files stand alone; a larger one is reported here as it
// would be by one thread, so that what a worker holds stays small.
constexpr std::size_t REPORTED_AHEAD_MAX = 256 * 1024;

// The settings of a file, or why it has none.
struct governance {
    bool good = false;
    std::string reason;
    hoxen_settings::settings chosen;
};

// The files checked on jobs workers and reported here in their order. Every
// file's settings are found first, so that a worker can make the report of a
// format whose files stand alone; this thread then only writes it. False
// when a file's settings, its reading or its check failed, with the reason
// told in its turn.
bool check_in_parallel(const options& chosen, const std::vector<std::string>& sources,
                       hoxen_settings::settings_files& settings_files, unsigned jobs, const report_target& target,
                       report_counts& totals)
{
    std::vector<governance> governed(sources.size());
    for (std::size_t index = 0; index < sources.size(); ++index)
        governed[index].good =
            settings_for(chosen, settings_files, sources[index], governed[index].chosen, governed[index].reason);
    check_ahead::report_maker make_report;
    if (target.format.for_one_file() != nullptr) {
        make_report = [&](std::size_t index, check_ahead::checked& file) {
            if (!governed[index].good || file.source.size > REPORTED_AHEAD_MAX)
                return false;
            const std::unique_ptr<report_format> format = target.format.for_one_file();
            const report_target held{file.report, *format, target.statistics, nullptr};
            file.status = report_diagnostics(held, governed[index].chosen, sources[index], file.source.view(), nullptr,
                                             file.counts);
            file.reported = file.status == HOXEN_OK;
            return true;
        };
    }
    check_ahead workers(sources, jobs, std::move(make_report));
    bool good = true;
    for (std::size_t index = 0; index < sources.size(); ++index) {
        const std::string& name = sources[index];
        check_ahead::checked& ahead = workers.take(index);
        report_counts counts;
        if (!governed[index].good) {
            complain(governed[index].reason);
            good = false;
        } else if (!ahead.read) {
            complain(name + ": " + ahead.reason);
            good = false;
        } else if (ahead.reported) {
            add_held_report(target, ahead.report);
            totals.add(ahead.counts);
        } else if (ahead.status != HOXEN_OK) {
            complain(name + ": out of memory");
            good = false;
        } else {
            good = check_file(target, governed[index].chosen, name, ahead.source.view(), ahead.assembly.get(), totals,
                              counts) && good;
            write_report(target.out, target.stream);
        }
        workers.release(index);
    }
    return good;
}

// The name a file goes by in messages: standard input's is "<stdin>" or
// the --stdin-filename path, whose settings it takes too.
std::string shown_name(const options& chosen, const std::string& file)
{
    if (file != "-")
        return file;
    return chosen.stdin_filename.empty() ? STDIN_NAME : chosen.stdin_filename;
}

// What the rewriting options did to a file, or to every file.
struct fix_tally {
    std::size_t fixed = 0;
    std::size_t suppressed = 0;
    std::size_t left = 0;
    std::size_t unsafe_left = 0;

    void add(const fix_tally& other)
    {
        fixed += other.fixed;
        suppressed += other.suppressed;
        left += other.left;
        unsafe_left += other.unsafe_left;
    }
};

// "3 fixed, 2 left (1 more with --unsafe-fixes)", as linters say it.
std::string tally_text(const options& chosen, const fix_tally& tally)
{
    std::string text;
    if (chosen.fix)
        text += std::to_string(tally.fixed) + " fixed, ";
    if (chosen.add_suppressions)
        text += std::to_string(tally.suppressed) + " suppressed, ";
    text += std::to_string(tally.left) + " left";
    if (chosen.fix && !chosen.unsafe_fixes && tally.unsafe_left != 0)
        text += " (" + std::to_string(tally.unsafe_left) + " more with --unsafe-fixes)";
    return text;
}

// --fix and --add-suppressions: the file's fixes applied, then its
// suppression comments added, and the file rewritten when they change it,
// or with --diff their diff printed; standard input's text goes to standard
// output. The fixed text in *fixed, which the report then reads; false, with
// the reason told, when the fixes could not be made or the file not
// rewritten.
bool fix_file(const std::string& file, std::string_view source, const options& chosen,
              const hoxen_settings::settings& settings, std::string& fixed, fix_tally& tally)
{
    const std::string name = shown_name(chosen, file);
    fixed.assign(source);
    const fix_kind fixes = chosen.unsafe_fixes ? fix_kind::unsafe : fix_kind::safe;
    for (const fix_kind kind : {fixes, fix_kind::suppressions}) {
        if (kind == fix_kind::suppressions ? !chosen.add_suppressions : !chosen.fix)
            continue;
        fixed_source result;
        try {
            result = apply_fixes(fixed, name, kind, settings_filter(settings));
        } catch (const std::bad_alloc&) {
            complain(name + ": out of memory");
            return false;
        }
        if (!result.refusal.empty()) {
            complain(name + ": " + result.refusal);
            return false;
        }
        for (const refused_fix& refused : result.refused)
            complain(name + ":" + std::to_string(refused.line) + ": " + refused.title + ": not applied: " + refused.reason);
        (kind == fix_kind::suppressions ? tally.suppressed : tally.fixed) += result.applied;
        fixed = std::move(result.text);
    }
    if (file == "-" && !chosen.diff) {
        std::fwrite(fixed.data(), 1, fixed.size(), stdout);
        return true;
    }
    if (fixed == source)
        return true;
    if (chosen.diff) {
        const std::string diff = unified_diff(name, source, fixed);
        std::fwrite(diff.data(), 1, diff.size(), stdout);
        return true;
    }
    std::string reason;
    if (!replace_file(file, fixed, reason)) {
        complain(name + ": " + reason);
        return false;
    }
    return true;
}

std::string counted(std::size_t count, std::string_view what)
{
    return std::to_string(count) + " " + std::string(what) + (count == 1 ? "" : "s");
}

// "2 errors, 5 warnings in 3 files", nothing when nothing was reported.
void tell_summary(const report_counts& totals, std::FILE* stream)
{
    if (totals.errors + totals.warnings == 0)
        return;
    std::string line;
    if (totals.errors != 0)
        line = counted(totals.errors, "error");
    if (totals.warnings != 0)
        line += (line.empty() ? "" : ", ") + counted(totals.warnings, "warning");
    std::fflush(stream);
    std::fprintf(stderr, "%s in %s\n", line.c_str(), counted(totals.files_reported, "file").c_str());
}

// --statistics: each code reported, the most first, with its count and summary.
void print_statistics(const report_counts& totals, std::FILE* stream)
{
    std::vector<std::pair<std::size_t, std::size_t>> rows; // count, code index
    for (std::size_t i = 0; i < hoxen_code_count(); ++i)
        if (const auto found = totals.per_code.find(hoxen_code(i)->code); found != totals.per_code.end())
            rows.emplace_back(found->second, i);
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [count, index] : rows)
        std::fprintf(stream, "%6zu  %-21s %s\n", count, hoxen_code(index)->code, hoxen_code(index)->summary);
}

// The end of an option that only prints (--help, --list-codes, ...): status
// 0 once what it printed is written, 2 when standard output takes it not.
int printed()
{
    if (std::fflush(stdout) == 0)
        return STATUS_CLEAN;
    complain(std::string("cannot write standard output: ") + std::strerror(errno));
    return STATUS_TROUBLE;
}

// The rewriting options' account on standard error: a line for each file
// with --verbose, then the sum.
void tell_tally(const options& chosen, const std::vector<std::string>& per_file, const fix_tally& total)
{
    std::fflush(stdout);
    if (chosen.verbose)
        for (const std::string& line : per_file)
            std::fprintf(stderr, "%s\n", line.c_str());
    std::fprintf(stderr, "%s\n", tally_text(chosen, total).c_str());
}

// Each check takes and gives back the same few hundred kilobytes (the
// assembler's state, the records): kept by the allocator rather than handed
// back to the system after every file and faulted in again for the next,
// which cost a tree of small files more than checking it.
void keep_freed_memory()
{
#if defined(__GLIBC__)
    constexpr int KEPT_BLOCK_MAX = 32 << 20;
    mallopt(M_MMAP_THRESHOLD, KEPT_BLOCK_MAX);
    mallopt(M_TRIM_THRESHOLD, 4 * KEPT_BLOCK_MAX);
#endif
}

} // namespace

int main(int argc, char** argv)
{
    keep_freed_memory();
    options chosen;
    if (const int status = scan_arguments(argc, argv, chosen); status != 0)
        return status < 0 ? printed() : status;
    bool trouble = false;
    report_text out;
    const std::unique_ptr<report_format> format =
        make_format(chosen.format, {chosen.show_source, chosen.colour, project_root(chosen)});
    const bool rewrites = chosen.fix || chosen.add_suppressions;
    // The fixed text of standard input takes standard output.
    const bool fixes_stdin = rewrites && !chosen.diff && chosen.files.front() == "-";
    const report_target target{out, *format, chosen.statistics, fixes_stdin ? stderr : stdout};
    report_counts totals;
    format->begin(out);
    hoxen_settings::settings_files settings_files;
    bool would_change = false;
    fix_tally total;
    std::vector<std::string> per_file;
    std::vector<std::string> sources;
    std::string walk_failure;
    if (!hoxen_settings::expand_sources(chosen.files, {chosen.command_line.excluded, chosen.rc_file, chosen.read_rc},
                                        settings_files, sources, walk_failure)) {
        complain(walk_failure);
        return STATUS_TROUBLE;
    }
    // Many files are read and checked on worker threads, the report made in
    // their order; rewriting them and standard input stay on this one.
    const unsigned jobs = chosen.jobs != 0 ? chosen.jobs : std::max(1u, std::thread::hardware_concurrency());
    const bool parallel = jobs > 1 && sources.size() > 1 && !rewrites &&
                          std::find(sources.begin(), sources.end(), "-") == sources.end();
    if (parallel)
        trouble = !check_in_parallel(chosen, sources, settings_files,
                                     static_cast<unsigned>(std::min<std::size_t>(jobs, sources.size())), target, totals);
    for (std::size_t index = 0; !parallel && index < sources.size(); ++index) {
        const std::string& file = sources[index];
        const std::string name = shown_name(chosen, file);
        const std::string& governed = file == "-" && !chosen.stdin_filename.empty() ? chosen.stdin_filename : file;
        hoxen_settings::settings file_settings;
        std::string reason;
        if (!settings_for(chosen, settings_files, governed, file_settings, reason)) {
            complain(reason);
            trouble = true;
            continue;
        }
        source_text source;
        if (!read_source(file, name, source)) {
            trouble = true;
            continue;
        }
        std::string fixed;
        fix_tally tally;
        if (rewrites && !fix_file(file, source.view(), chosen, file_settings, fixed, tally)) {
            trouble = true;
            continue;
        }
        would_change = would_change || (rewrites && fixed != source.view());
        if (chosen.diff)
            continue; // the diff stands for the report
        report_counts counts;
        trouble = !check_file(target, file_settings, name, rewrites ? fixed : source.view(), nullptr, totals, counts) ||
                  trouble;
        write_report(out, target.stream);
        tally.left = counts.left;
        tally.unsafe_left = counts.unsafe_left;
        total.add(tally);
        per_file.push_back(name + ": " + tally_text(chosen, tally));
    }
    if (chosen.diff) {
        if (std::fflush(stdout) != 0) {
            complain("cannot write the diff");
            return STATUS_TROUBLE;
        }
        return trouble ? STATUS_TROUBLE : would_change ? STATUS_REPORTED : STATUS_CLEAN;
    }
    format->end(out);
    write_report(out, target.stream);
    if (chosen.statistics)
        print_statistics(totals, target.stream);
    if (std::fflush(stdout) != 0 || std::fflush(target.stream) != 0) {
        complain("cannot write the report");
        return STATUS_TROUBLE;
    }
    if (rewrites && !per_file.empty())
        tell_tally(chosen, per_file, total);
    if (chosen.summary)
        tell_summary(totals, target.stream);
    if (trouble)
        return STATUS_TROUBLE;
    return totals.reported && !chosen.exit_zero ? STATUS_REPORTED : STATUS_CLEAN;
}
