// What a project's .hoxen-check file chooses, read the same way by
// hoxen-check and hoxen-lsp: the warnings silenced and the least severe
// diagnostic reported; and the filter that applies a choice to a check's
// diagnostics as the library hands them over.
#pragma once

#include <hoxen/hoxen.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hoxen_settings {

inline constexpr std::string_view FILE_NAME = ".hoxen-check";
inline constexpr std::string_view EVERY_WARNING = "all";

struct settings {
    std::vector<std::string> disabled;              // warning codes, or "all"
    std::vector<std::string> excluded;              // globs of the files a folder's search passes by
    hoxen_severity threshold = HOXEN_SEVERITY_NOTE; // the least severe reported
    bool threshold_chosen = false;
    // The formatter's layout, where chosen: hoxen-format and the server's
    // formatting read it, the checker passes it by.
    std::optional<unsigned> indent;
    std::optional<unsigned> comment_column;
    std::optional<hoxen_case> mnemonic_case;
    std::optional<hoxen_case> suffix_case;
};

// Whether name is one of the layout's settings: "indent", "comment-column",
// "mnemonic-case" or "suffix-case".
bool is_layout_setting(std::string_view name);

// Sets the layout's setting name to value (0 to HOXEN_FORMAT_COLUMN_MAX;
// keep, upper or lower); the reason, naming the setting as shown, when value
// is no such value.
std::string choose_layout(std::string_view name, std::string_view value, settings& chosen, std::string_view shown);

// The layout options with what chosen sets over them; later settings
// (the command line's) over earlier ones (a file's).
void apply_layout(const settings& chosen, hoxen_format_options& layout);

// Adds "a,b, c" to disabled; the reason a name is refused, or empty when
// each is a warning's code or "all".
std::string add_disabled(std::string_view list, settings& chosen);

// Adds "gen, *_test.hasm" to excluded; the reason when a glob is empty.
std::string add_excluded(std::string_view list, settings& chosen);

// "error", "warning" or "note" as the threshold; the reason otherwise.
std::string choose_severity(std::string_view name, settings& chosen);

// A settings file's text: "disable=CODE,...", "severity=..." and
// "exclude=GLOB,..." lines, the layout's settings ("indent=4"), blank lines
// and comments from '#' on. The reason, as "LINE: what", when a line is of
// another kind; empty when every line is good. bad_line, when given, is
// set to the number of the bad line (lines counted from 1 at each '\n').
std::string read_settings(std::string_view text, settings& chosen, std::size_t* bad_line = nullptr);

// The settings of each folder's nearest .hoxen-check file, each file read
// once.
class settings_files {
public:
    // The settings file nearest to folder (that folder or one above it),
    // named from the current folder; empty when there is none.
    std::string nearest(const std::string& folder);

    // The settings of file (by the path nearest() gave); false with the
    // reason, "PATH: ..." or "PATH:LINE: ...", when it cannot be read or
    // holds a bad line. text, when given, is set to the file's bytes.
    bool read(const std::string& file, settings& out, std::string& reason, std::string* text = nullptr);

private:
    struct read_file {
        bool good;
        settings chosen;
        std::string reason;
        std::string text;
    };
    std::map<std::string, std::string> nearest_; // a folder and its settings file
    std::map<std::string, read_file> read_;      // a settings file and what it holds
};

// The settings that govern file ("-" for standard input, governed from the
// current folder): those of rc_file when it is not empty, else of the
// nearest settings file when read_nearest is set, else none. False with the
// reason when the settings file cannot be read or holds a bad line.
bool settings_of_file(settings_files& files, const std::string& rc_file, bool read_nearest, const std::string& file,
                      settings& out, std::string& reason);

// Whether each diagnostic in the library's order is reported: an error or a
// warning at least as severe as the threshold and not disabled, and a note
// when the diagnostic it belongs to is and notes are wanted.
class diagnostic_filter {
public:
    explicit diagnostic_filter(const settings& chosen) : chosen_(&chosen) {}

    bool shows(const hoxen_diagnostic& d);
    bool notes_shown() const { return chosen_->threshold == HOXEN_SEVERITY_NOTE; }

private:
    const settings* chosen_;
    bool parent_shown_ = false;
};

} // namespace hoxen_settings
