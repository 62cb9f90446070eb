// hoxen-check --fix: the library's code actions applied to a source, round
// after round, until none that may be applied is left.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct fixed_source {
    std::string text;
    std::size_t applied = 0; // the actions applied
    // Empty, or why the fixed text was refused: a safe fix that changed the
    // object file or an error, or added a warning (which would be a fault of
    // the library, never the user's).
    std::string refusal;
};

// Applies each diagnostic's own fix or repair (never a suppression comment,
// which silences a warning and fixes nothing): the safe ones, and with
// unsafe also those that change the program. Edits that overlap one applied
// in the same round wait for the next, which checks the text again. Throws
// std::bad_alloc when the library runs out of memory.
fixed_source apply_fixes(std::string_view source, const std::string& path, bool unsafe);
