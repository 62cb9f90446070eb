// A unified diff of a file's text before and after a tool rewrote it. The
// tools never add, remove or move a line but for empty lines at the end of a
// file (the formatter) or none (the fixes), so line i of one text is line i
// of the other: the hunks come from comparing the lines in step, with three
// lines of context.
#pragma once

#include <string>
#include <string_view>

// "--- NAME", "+++ NAME" and the hunks; a line without a line feed at the
// end of either text is marked "\ No newline at end of file".
std::string unified_diff(const std::string& name, std::string_view before, std::string_view after);
