// A unified diff of a file's text before and after a tool rewrote it, with
// three lines of context. The tools change lines in place and add or remove
// a few at a time (a suppression comment's line, empty lines at the end), so
// where the texts part the diff looks a few lines ahead for where they meet
// again, instead of searching the whole of both.
#pragma once

#include <string>
#include <string_view>

// "--- NAME", "+++ NAME" and the hunks; a line without a line feed at the
// end of either text is marked "\ No newline at end of file".
std::string unified_diff(const std::string& name, std::string_view before, std::string_view after);
