// hoxen-check --fix, --add-suppressions and the server's fix-all: the
// library's code actions applied to a source, round after round, until none
// that may be applied is left, each round's sum checked against the source.
#pragma once

#include "settings.h"

#include <hoxen/hoxen.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// An action left out, its line in the text it was offered for, and why:
// "it would add an error" (an unsafe fix), "it would change the program"
// (a safe one).
struct refused_fix {
    std::size_t line;
    std::string title;
    std::string reason;
};

struct fixed_source {
    std::string text;
    std::size_t applied = 0; // the actions applied
    // The fixes left out because, alone or with the others of their round,
    // their result has an error the source did not have (or, for a safe fix,
    // changes the object file or an error).
    std::vector<refused_fix> refused;
    // Empty, or why the fixed text was refused: a safe fix or a suppression
    // that changed the object file or an error, or added a warning (which
    // would be a fault of the library, never the user's).
    std::string refusal;
};

enum class fix_kind {
    safe,         // the fixes that keep the object file, every error and every token written
    unsafe,       // those and the preferred ones that change the program
    suppressions, // a suppression comment for every warning, as linters' --add-noqa does
};

// Which diagnostics are fixed or suppressed (the settings' filter, in the
// library's order); empty for every one.
using fix_filter = std::function<bool(const hoxen_diagnostic&)>;

// The diagnostics that settings report, as the fixes ask: a note goes with
// the diagnostic it belongs to, shown or not, so that its fix is made
// whenever that diagnostic's would be.
fix_filter settings_filter(const hoxen_settings::settings& settings);

// Applies each wanted diagnostic's preferred fix of the kind asked (never a
// suppression comment, which silences a warning and fixes nothing), or the
// suppression comments. Edits that overlap one applied in the same round wait
// for the next, which checks the text again, until none is left. Throws
// std::bad_alloc when the library runs out of memory.
fixed_source apply_fixes(std::string_view source, const std::string& path, fix_kind kind, const fix_filter& wanted = {});
