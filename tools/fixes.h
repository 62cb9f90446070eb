// hoxen-check --fix and --add-suppressions: the library's code actions
// applied to a source, round after round, until none that may be applied is left.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct fixed_source {
    std::string text;
    std::size_t applied = 0; // the actions applied
    // Empty, or why the fixed text was refused: a safe fix or a suppression
    // that changed the object file or an error, or added a warning (which
    // would be a fault of the library, never the user's).
    std::string refusal;
};

enum class fix_kind {
    safe,         // the fixes and repairs that keep the object file and every error
    unsafe,       // those and the ones that change the program
    suppressions, // a suppression comment for every warning, as linters' --add-noqa does
};

// Applies each diagnostic's own fix or repair of the kind asked (a fix is
// never a suppression comment, which silences a warning and fixes nothing),
// or the suppression comments. Edits that overlap one applied in the same
// round wait for the next, which checks the text again, until none is left.
// Throws std::bad_alloc when the library runs out of memory.
fixed_source apply_fixes(std::string_view source, const std::string& path, fix_kind kind);
