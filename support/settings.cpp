/*
 * Turns settings text into a settings value, finds the file that governs a source, and decides
 * which diagnostics that value lets through. read_settings cuts the text into key=value lines and
 * passes each value to a helper that writes straight into the settings and returns an empty
 * string, or the reason for a refusal. settings_of_file ties the lookup together:
 * settings_files::nearest walks up the folders, then settings_files::read loads and parses what it
 * found, and both remember their answers. diagnostic_filter carries its verdict from one
 * diagnostic to the next, so it must see them in the library's order.
 */
#include "settings.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hoxen_settings {

namespace {

const hoxen_code_info* find_code(std::string_view code)
{
    for (std::size_t i = 0; i < hoxen_code_count(); ++i)
        if (code == hoxen_code(i)->code)
            return hoxen_code(i);
    return nullptr;
}

// No settings file is this long: a longer one (a device that never ends, say)
// is refused once this much is read, not read on for ever.
constexpr std::size_t SETTINGS_SIZE_MAX = 1 << 20;

// The bytes of a settings file, or why there are none: a folder or a device
// is no settings file, and neither is one past SETTINGS_SIZE_MAX.
std::string read_bounded(const std::string& file, std::string& text)
{
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before its kind could
    // be looked at.
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::strerror(errno);
    std::string failure;
    struct stat status {};
    // The kind is asked of the open descriptor, not the path, so what is tested is what is read. A
    // FIFO goes back to blocking reads, since otherwise a writer that has sent nothing yet would
    // make read fail with EAGAIN.
    if (fstat(fd, &status) != 0)
        failure = std::strerror(errno);
    else if (S_ISDIR(status.st_mode))
        failure = std::strerror(EISDIR);
    else if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) || S_ISSOCK(status.st_mode))
        failure = "not a regular file";
    // A pipe is read as it comes, as a file named by a shell's <(...) is.
    else if (S_ISFIFO(status.st_mode) && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        failure = std::strerror(errno);
    char block[4096];
    // A failure from above skips the loop, and one set inside ends it, leaving in text what was
    // read so far. The size is tested before appending, so text never passes 1048576 bytes: a file
    // of exactly that length is accepted, one byte more is refused.
    while (failure.empty()) {
        const ssize_t got = ::read(fd, block, sizeof block);
        // A signal arrived before any byte did; the read is simply tried again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            failure = std::strerror(errno);
        else if (got == 0)
            break;
        else if (text.size() + static_cast<std::size_t>(got) > SETTINGS_SIZE_MAX)
            failure = "longer than 1 MiB, which no settings file is";
        else
            text.append(block, static_cast<std::size_t>(got));
    }
    close(fd);
    return failure;
}

// The result is a view into text, so it lives no longer than text does. Dropping '\r' lets files
// with CRLF line ends parse. For " a b\r", first is 1 and the last kept index is 3, giving the 3
// characters "a b".
std::string_view trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t\r");
    // With nothing but blanks, substr(npos) below would throw std::out_of_range.
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

} // namespace

// Codes ahead of a refused one stay in chosen.disabled, so a caller that gets a reason holds a
// partly extended list. Repeated codes are kept as they come.
std::string add_disabled(std::string_view list, settings& chosen)
{
    for (;;) {
        const std::size_t comma = list.find(',');
        const std::string_view code = trimmed(list.substr(0, comma));
        const hoxen_code_info* info = find_code(code);
        if (code != EVERY_WARNING && (info == nullptr || info->severity != HOXEN_SEVERITY_WARNING)) {
            // A suggestion is looked up just for an unknown name, and dropped when the nearest
            // code is not a warning, since that would be refused as well.
            const hoxen_code_info* near = info == nullptr ? hoxen_code_near(code.data(), code.size()) : nullptr;
            const bool suggested = near != nullptr && near->severity == HOXEN_SEVERITY_WARNING;
            return "no warning is called '" + std::string(code) + "' (errors cannot be disabled)" +
                   (suggested ? "; did you mean '" + std::string(near->code) + "'?" : "");
        }
        chosen.disabled.emplace_back(code);
        if (comma == std::string_view::npos)
            return {};
        list.remove_prefix(comma + 1);
    }
}

// A trailing comma leaves an empty last piece: "gen," adds gen and then returns the reason.
std::string add_excluded(std::string_view list, settings& chosen)
{
    for (;;) {
        const std::size_t comma = list.find(',');
        const std::string_view glob = trimmed(list.substr(0, comma));
        if (glob.empty())
            return "an exclude names no file or folder (a glob such as gen or *_test.hasm)";
        chosen.excluded.emplace_back(glob);
        if (comma == std::string_view::npos)
            return {};
        list.remove_prefix(comma + 1);
    }
}

std::string choose_severity(std::string_view name, settings& chosen)
{
    for (const hoxen_severity severity : {HOXEN_SEVERITY_ERROR, HOXEN_SEVERITY_WARNING, HOXEN_SEVERITY_NOTE})
        if (name == hoxen_severity_name(severity)) {
            chosen.threshold = severity;
            // Records an explicit choice, which the threshold cannot show by itself: "note" is
            // also its default.
            chosen.threshold_chosen = true;
            return {};
        }
    return "no severity is called '" + std::string(name) + "' (error, warning or note)";
}

bool is_layout_setting(std::string_view name)
{
    return name == "indent" || name == "comment-column" || name == "mnemonic-case" || name == "suffix-case";
}

// The caller must have checked name with is_layout_setting: a name that is none of the first three
// tested is stored as the suffix case.
std::string choose_layout(std::string_view name, std::string_view value, settings& chosen, std::string_view shown)
{
    if (name == "indent" || name == "comment-column") {
        unsigned number = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
        // All three tests are needed. "4x" parses as 4 but stops before the end; a number too
        // large for unsigned reaches the end yet leaves number at 0, so error alone tells it from
        // a real 0.
        if (error != std::errc() || end != value.data() + value.size() || number > HOXEN_FORMAT_COLUMN_MAX)
            return "invalid value '" + std::string(value) + "' for " + std::string(shown) + " (0 to " +
                   std::to_string(HOXEN_FORMAT_COLUMN_MAX) + ")";
        (name == "indent" ? chosen.indent : chosen.comment_column) = number;
        return {};
    }
    constexpr std::pair<std::string_view, hoxen_case> CASES[] = {
        {"keep", HOXEN_CASE_KEEP}, {"upper", HOXEN_CASE_UPPER}, {"lower", HOXEN_CASE_LOWER}};
    for (const auto& [case_name, letter_case] : CASES)
        if (value == case_name) {
            (name == "mnemonic-case" ? chosen.mnemonic_case : chosen.suffix_case) = letter_case;
            return {};
        }
    return "invalid value '" + std::string(value) + "' for " + std::string(shown) + " (keep, upper or lower)";
}

void apply_layout(const settings& chosen, hoxen_format_options& layout)
{
    layout.indent = chosen.indent.value_or(layout.indent);
    layout.comment_column = chosen.comment_column.value_or(layout.comment_column);
    layout.mnemonic_case = chosen.mnemonic_case.value_or(layout.mnemonic_case);
    layout.suffix_case = chosen.suffix_case.value_or(layout.suffix_case);
}

std::string read_settings(std::string_view text, settings& chosen, std::size_t* bad_line)
{
    // Left in place, the mark would become part of the first key, and that line would be refused.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3); // a byte order mark an editor wrote
    // The count advances in the loop header, so blank and comment lines skipped by continue are
    // numbered too.
    for (std::size_t number = 1; !text.empty(); ++number) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // The comment is cut before '=' is looked for, so a '#' inside a value, a glob included,
        // ends it: "indent=4 # wide" becomes "indent=4".
        line = trimmed(line.substr(0, line.find('#')));
        if (line.empty())
            continue;
        // The first '=' splits the line and later ones belong to the value. A known key without
        // '=' falls through to the last branch and is refused.
        const std::size_t equals = line.find('=');
        const std::string_view key = trimmed(line.substr(0, equals));
        const std::string_view value = equals == std::string_view::npos ? std::string_view() : trimmed(line.substr(equals + 1));
        std::string reason;
        if (equals != std::string_view::npos && key == "disable")
            reason = add_disabled(value, chosen);
        else if (equals != std::string_view::npos && key == "severity")
            reason = choose_severity(value, chosen);
        else if (equals != std::string_view::npos && key == "exclude")
            reason = add_excluded(value, chosen);
        else if (equals != std::string_view::npos && is_layout_setting(key))
            reason = choose_layout(key, value, chosen, key);
        else
            reason.append("'").append(line).append(
                "' is no setting (disable, severity, exclude, indent, comment-column, mnemonic-case or suffix-case)");
        // Parsing stops at the first bad line; what earlier lines chose stays in chosen.
        if (!reason.empty()) {
            if (bad_line != nullptr)
                *bad_line = number;
            return std::to_string(number).append(": ").append(reason);
        }
    }
    return {};
}

std::string settings_files::nearest(const std::string& folder)
{
    // An empty answer is remembered too, so a settings file created later is not noticed by this
    // object. The key is the folder as spelled: "a" and "./a" are searched separately.
    if (const auto known = nearest_.find(folder); known != nearest_.end())
        return known->second;
    std::error_code error;
    std::string found;
    const std::filesystem::path current = std::filesystem::current_path(error);
    for (std::filesystem::path at = std::filesystem::absolute(folder.empty() ? "." : folder, error);;
         at = at.parent_path()) {
        const std::filesystem::path candidate = at / FILE_NAME;
        if (std::filesystem::is_regular_file(candidate, error)) {
            // Named in messages from the current folder, as the checked files are.
            found = candidate.lexically_normal().lexically_proximate(current).string();
            break;
        }
        // The root is its own parent, so the walk ends after looking there: from /a/b it tries
        // /a/b, /a and /.
        if (at == at.parent_path() || at.empty())
            break;
    }
    nearest_.emplace(folder, found);
    return found;
}

bool settings_files::read(const std::string& file, settings& out, std::string& reason, std::string* text)
{
    auto found = read_.find(file);
    if (found == read_.end()) {
        read_file result{false, {}, {}, {}};
        const std::string failure = read_bounded(file, result.text);
        if (failure.empty()) {
            // read_settings returns "3: what", so prefixing the file and a colon gives "PATH:3:
            // what".
            const std::string bad = read_settings(result.text, result.chosen);
            result.good = bad.empty();
            result.reason = result.good ? "" : file + ":" + bad;
        } else {
            result.reason = file + ": " + failure;
        }
        found = read_.emplace(file, std::move(result)).first;
    }
    // These are set on failure as well: out then holds the lines before the bad one, or the
    // defaults when the file could not be read. Callers must go by the returned bool.
    out = found->second.chosen;
    reason = found->second.reason;
    if (text != nullptr)
        *text = found->second.text;
    return found->second.good;
}

bool settings_of_file(settings_files& files, const std::string& rc_file, bool read_nearest, const std::string& file,
                      settings& out, std::string& reason)
{
    out = {};
    std::string rc = rc_file;
    // A bare file name has an empty parent path, which nearest takes as the current folder.
    if (rc.empty() && read_nearest)
        rc = files.nearest(file == "-" ? "." : std::filesystem::path(file).parent_path().string());
    // Having no settings file is a success: out keeps the defaults set above and reason is left
    // untouched.
    return rc.empty() || files.read(rc, out, reason);
}

bool diagnostic_filter::shows(const hoxen_diagnostic& d)
{
    // A note leaves parent_shown_ alone, so several notes in a row follow the same diagnostic. One
    // that comes before any error or warning is hidden.
    if (d.severity == HOXEN_SEVERITY_NOTE)
        return parent_shown_ && notes_shown();
    const auto disabled = [&d](const std::string& code) { return code == EVERY_WARNING || code == d.code; };
    // The comparison counts on more severe values being smaller. Disabled codes are consulted for
    // warnings alone, so "all" does not hide an error.
    parent_shown_ = d.severity <= chosen_->threshold &&
                    !(d.severity == HOXEN_SEVERITY_WARNING &&
                      std::any_of(chosen_->disabled.begin(), chosen_->disabled.end(), disabled));
    return parent_shown_;
}

} // namespace hoxen_settings
