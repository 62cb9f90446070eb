// hoxen-format: the formatter's command line. Reads each file whole, asks
// the library for its layout, and prints it, lists the files it would
// change, prints a unified diff, or rewrites the files in place.
#include <hoxen/hoxen.h>

#include "library_owned.h"
#include "settings.h"
#include "source_tree.h"
#include "source_file.h"
#include "unified_diff.h"

#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int STATUS_DONE = 0;
constexpr int STATUS_WOULD_CHANGE = 1; // --check found a file to change
constexpr int STATUS_TROUBLE = 2;      // a usage error, or a file that cannot be read or written

// Shown in messages and diff headers when standard input is read and --stdin-filename gave it no
// other name.
constexpr const char* STDIN_NAME = "<stdin>";

// The layout defaults in parentheses are plain text here, while the ones in force come from
// hoxen_format_defaults, so a change to either has to be carried over to the other.
const char USAGE[] =
    "Usage: hoxen-format [OPTIONS] [FILE...]\n"
    "Lays HoxenOS assembly sources out, changing nothing the assembler reads;\n"
    "with no FILE, or FILE -, reads standard input, and a folder gives the .hasm\n"
    "files below it. Prints the formatted text.\n"
    "\n"
    "Options:\n"
    "  --check                    list the files that would change, change nothing\n"
    "  --diff                     print a unified diff of the changes, change nothing\n"
    "  -i, --in-place             rewrite each file that changes (not standard input)\n"
    "  --indent=N                 blanks before a statement (8)\n"
    "  --comment-column=N         least column of an end-of-line comment, from 0 (32)\n"
    "  --mnemonic-case=CASE       keep, upper or lower: mnemonics and set (keep)\n"
    "  --suffix-case=CASE         keep, upper or lower: mode suffixes (keep)\n"
    "  --rcfile=PATH              read the layout of PATH, not of the nearest .hoxen-check\n"
    "  --norc                     read no .hoxen-check file\n"
    "  --exclude=GLOB[,GLOB]      pass by these files and folders in a folder's search\n"
    "  --stdin-filename=PATH      name standard input PATH in messages, and take\n"
    "                             the layout of the .hoxen-check nearest to PATH\n"
    "  -h, --help                 show this help\n"
    "  --version                  show the version\n"
    "\n"
    "Exit status: 0 when done; 1 when --check finds a file that would change;\n"
    "2 for a usage error, a bad settings file or a file that cannot be read or\n"
    "written. The layout's options override a .hoxen-check file's indent=,\n"
    "comment-column=, mnemonic-case= and suffix-case= lines.\n";

// No single option selects check_diff: choose() arrives at it when --check and --diff are both
// given, in either order.
enum class action { print, check, diff, check_diff, in_place };

struct options {
    action chosen = action::print;
    // Kept apart from any settings file so that layout_of can apply it last; its excluded list
    // also feeds the folder search in main.
    hoxen_settings::settings command_line; // the layout's options given
    bool read_rc = true;
    std::string rc_file;    // named by --rcfile
    std::string stdin_name; // named by --stdin-filename
    // As typed, with "-" for standard input; main has folders expanded into a separate list. Never
    // empty once scan_arguments has returned 0.
    std::vector<std::string> files;
};

using formatted_ptr = library_owned<hoxen_formatted>;

void complain(const std::string& text)
{
    // Standard output is buffered, so it is flushed first to keep a message after the output that
    // preceded it when both streams go to the same place.
    std::fflush(stdout);
    std::fprintf(stderr, "hoxen-format: %s\n", text.c_str());
}

// Writes by length, since a view need not end in a null byte and a source may contain one.
void put(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// Expects the option without its "=value" part. Layout options are the settings' own names with
// "--" in front, so a setting the library of settings knows becomes an option here with no further
// change.
bool takes_value(std::string_view name)
{
    return (name.starts_with("--") && hoxen_settings::is_layout_setting(name.substr(2))) || name == "--rcfile" ||
           name == "--stdin-filename" || name == "--exclude";
}

bool choose(action wanted, options& chosen)
{
    // check_diff is left out on purpose, as the last branch deals with it. For example, --check
    // --diff --check goes from print to check, then to check_diff, and stays there, while -i after
    // any of these falls through to false.
    const bool checking = chosen.chosen == action::check || chosen.chosen == action::diff;
    const bool wants_report = wanted == action::check || wanted == action::diff;
    if (chosen.chosen == action::print || chosen.chosen == wanted)
        chosen.chosen = wanted;
    else if (checking && wants_report)
        chosen.chosen = action::check_diff;
    else if (!(chosen.chosen == action::check_diff && wants_report))
        return false;
    return true;
}

// 0 to go on, -1 to end at once with status 0, or the status to end with.
int scan_arguments(int argc, char** argv, options& chosen)
{
    bool only_files = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        const std::size_t equals = argument.find('=');
        // Without an "=", equals is npos and name is the whole argument. With several, the first
        // one splits, so a value may itself contain "=".
        const std::string_view name = argument.substr(0, equals);
        // The test for an empty argument must come before argument[0] is looked at. A lone "-" is
        // a file here, not an option, and after "--" everything is.
        if (only_files || argument == "-" || argument.empty() || argument[0] != '-') {
            chosen.files.emplace_back(argument);
        } else if (argument == "--") {
            only_files = true;
        } else if (argument == "-h" || argument == "--help") {
            put(USAGE);
            // Ends the scan at once, so later arguments are not checked, though an error in an
            // earlier one has already been reported.
            return -1;
        } else if (argument == "--version") {
            std::printf("hoxen-format %s\n", hoxen_version());
            return -1;
        } else if (argument == "--norc") {
            chosen.read_rc = false;
        } else if (argument == "--check" || argument == "--diff" || argument == "-i" || argument == "--in-place") {
            const action wanted = argument == "--check" ? action::check : argument == "--diff" ? action::diff : action::in_place;
            if (!choose(wanted, chosen)) {
                complain("--in-place goes with neither --check nor --diff; try 'hoxen-format --help'");
                return STATUS_TROUBLE;
            }
        } else if (takes_value(name)) {
            const bool attached = equals != std::string_view::npos;
            const bool missing = !attached && i + 1 == argc;
            // Both spellings end up here: for --indent=4, equals is 8 and the value starts at 9,
            // while for --indent 4 the next argument is consumed by ++i, whatever it begins with.
            // The missing test comes first, so argv is not read past its last argument.
            const std::string_view value =
                missing ? std::string_view() : attached ? argument.substr(equals + 1) : std::string_view(argv[++i]);
            // An empty name for standard input would be no name at all.
            if (missing || (value.empty() && name == "--stdin-filename")) {
                complain(std::string(name) + " needs a value; try 'hoxen-format --help'");
                return STATUS_TROUBLE;
            }
            if (name == "--exclude") {
                const std::string reason = hoxen_settings::add_excluded(value, chosen.command_line);
                if (!reason.empty()) {
                    complain(reason);
                    return STATUS_TROUBLE;
                }
                continue;
            }
            if (name == "--rcfile" || name == "--stdin-filename") {
                std::string& named = name == "--rcfile" ? chosen.rc_file : chosen.stdin_name;
                // Given twice, the last one wins.
                named = value;
                continue;
            }
            // An empty reason means success, as with add_excluded above. The setting is looked up
            // without its dashes, just as takes_value did.
            const std::string reason = hoxen_settings::choose_layout(name.substr(2), value, chosen.command_line, name);
            if (!reason.empty()) {
                complain(reason);
                return STATUS_TROUBLE;
            }
        } else {
            complain("unknown option '" + std::string(argument) + "'; try 'hoxen-format --help'");
            return STATUS_TROUBLE;
        }
    }
    if (chosen.files.empty())
        chosen.files.emplace_back("-");
    // Checked only after the loop, because -i may follow the files, and after "-" is filled in, so
    // that -i with no file at all is refused too.
    if (chosen.chosen == action::in_place) {
        for (const std::string& file : chosen.files)
            if (file == "-") {
                complain("--in-place cannot rewrite standard input");
                return STATUS_TROUBLE;
            }
    }
    return 0;
}

// ---- One file.

// The file path stands for: standard input is the file --stdin-filename
// names, where it does, in messages and in finding its settings.
const std::string& stands_for(const std::string& path, const options& chosen)
{
    // Returns a reference to one of its arguments, so the result lives no longer than they do.
    return path == "-" && !chosen.stdin_name.empty() ? chosen.stdin_name : path;
}

// The layout of a file: the defaults, its settings file's, the command line's.
bool layout_of(const std::string& path, const options& chosen, hoxen_settings::settings_files& files,
               hoxen_format_options& layout)
{
    hoxen_settings::settings from_file;
    std::string reason;
    if (!hoxen_settings::settings_of_file(files, chosen.rc_file, chosen.read_rc, path, from_file, reason)) {
        complain(reason);
        return false;
    }
    // The order sets the precedence, as each step overwrites what the one before it set: with
    // indent=4 in the settings file and --indent=2 given, the file is laid out with 2.
    hoxen_format_defaults(&layout);
    hoxen_settings::apply_layout(from_file, layout);
    hoxen_settings::apply_layout(chosen.command_line, layout);
    return true;
}

// Formats one file as chosen; false when it would change under --check.
bool format_file(const std::string& path, const options& chosen, hoxen_settings::settings_files& files, bool& trouble)
{
    // From here on, file and name serve for settings and messages, while reading and writing use
    // path, so that a named standard input is still read from standard input.
    const std::string& file = stands_for(path, chosen);
    const std::string name = file == "-" ? STDIN_NAME : file;
    hoxen_format_options layout;
    if (!layout_of(file, chosen, files, layout)) {
        // Failures are reported through trouble and return true, so that a file that could not be
        // judged does not count as one that would change. The caller goes on to the next file.
        trouble = true;
        return true;
    }
    source_text read;
    std::string reason;
    if (!read_source_file(path, read, reason)) {
        complain(name + ": " + reason);
        trouble = true;
        return true;
    }
    const std::string_view source = read.view();
    hoxen_formatted* result = nullptr;
    if (hoxen_format(source.data(), source.size(), &layout, &result) != HOXEN_OK) {
        complain(name + ": out of memory");
        trouble = true;
        return true;
    }
    // Takes over the result, so each return below releases it. The text is only viewed, not
    // copied, so this must outlive its last use.
    const formatted_ptr formatted(result);
    std::size_t length = 0;
    const char* bytes = hoxen_formatted_text(result, &length);
    const std::string_view text(bytes, length);
    const bool changed = hoxen_formatted_changed(result) != 0;
    switch (chosen.chosen) {
    case action::print:
        put(text);
        return true;
    case action::check:
        if (changed)
            put(name + "\n");
        return !changed;
    case action::diff:
    case action::check_diff:
        if (changed)
            put(unified_diff(name, source, text));
        return !changed;
    case action::in_place:
        // An unchanged file is not written at all.
        if (changed && !replace_file(path, text, reason)) {
            complain(name + ": " + reason);
            trouble = true;
        }
        return true;
    }
    return true;
}

// The end of an option that only prints (--help, --version): status 0 once
// what it printed is written, 2 when standard output takes it not.
int printed()
{
    if (std::fflush(stdout) == 0)
        return STATUS_DONE;
    // The message is built before complain runs, because the flush in there could alter errno.
    complain(std::string("cannot write standard output: ") + std::strerror(errno));
    return STATUS_TROUBLE;
}

} // namespace

int main(int argc, char** argv)
{
    options chosen;
    // Zero means go on, which is why --help and --version, though they end with status 0, are
    // signalled by -1.
    if (const int status = scan_arguments(argc, argv, chosen); status != 0)
        return status < 0 ? printed() : status;
    bool trouble = false;
    bool unchanged = true;
    // One object serves both the folder search and every file's layout lookup.
    hoxen_settings::settings_files files;
    std::vector<std::string> sources;
    std::string reason;
    // Runs before anything is formatted, so a failure here leaves every file untouched.
    if (!hoxen_settings::expand_sources(chosen.files, {chosen.command_line.excluded, chosen.rc_file, chosen.read_rc}, files,
                                        sources, reason)) {
        complain(reason);
        return STATUS_TROUBLE;
    }
    for (const std::string& file : sources)
        unchanged = format_file(file, chosen, files, trouble) && unchanged;
    // Buffered output may fail only when it is flushed, so the status is settled after this.
    if (std::fflush(stdout) != 0) {
        complain("cannot write the output");
        return STATUS_TROUBLE;
    }
    // Plain --diff is not counted, so it ends with 0 even when it printed changes. Trouble
    // outranks a change: one unreadable file and one that would change give 2, not 1.
    const bool checking = chosen.chosen == action::check || chosen.chosen == action::check_diff;
    return trouble ? STATUS_TROUBLE : checking && !unchanged ? STATUS_WOULD_CHANGE : STATUS_DONE;
}
