#include "unified_diff.h"

#include <algorithm>
#include <vector>

namespace {

constexpr std::size_t DIFF_CONTEXT = 3;

struct text_line {
    std::string_view text; // without its line feed
    bool ended;            // a line feed follows it
};

std::vector<text_line> lines_of(std::string_view text)
{
    std::vector<text_line> lines;
    while (!text.empty()) {
        const std::size_t feed = text.find('\n');
        if (feed == std::string_view::npos) {
            lines.push_back({text, false});
            break;
        }
        lines.push_back({text.substr(0, feed), true});
        text.remove_prefix(feed + 1);
    }
    return lines;
}

bool same_line(const std::vector<text_line>& a, const std::vector<text_line>& b, std::size_t i)
{
    return i < a.size() && i < b.size() && a[i].text == b[i].text && a[i].ended == b[i].ended;
}

void put_line(std::string& out, char mark, const text_line& line)
{
    out.push_back(mark);
    out.append(line.text);
    out.append(line.ended ? "\n" : "\n\\ No newline at end of file\n");
}

// "@@ -START,COUNT +START,COUNT @@", a start of 0 for no lines.
std::string hunk_range(std::size_t first, std::size_t count)
{
    return std::to_string(count == 0 ? first : first + 1) + "," + std::to_string(count);
}

} // namespace

std::string unified_diff(const std::string& name, std::string_view before, std::string_view after)
{
    const std::vector<text_line> old_lines = lines_of(before);
    const std::vector<text_line> new_lines = lines_of(after);
    const std::size_t total = std::max(old_lines.size(), new_lines.size());
    std::string out = "--- " + name + "\n+++ " + name + "\n";
    for (std::size_t i = 0; i < total;) {
        if (same_line(old_lines, new_lines, i)) {
            ++i;
            continue;
        }
        // A hunk: its changed lines and those less than twice the context apart.
        const std::size_t first = i >= DIFF_CONTEXT ? i - DIFF_CONTEXT : 0;
        std::size_t last_change = i;
        for (std::size_t j = i + 1; j < total && j <= last_change + 2 * DIFF_CONTEXT; ++j)
            if (!same_line(old_lines, new_lines, j))
                last_change = j;
        const std::size_t end = std::min(total, last_change + 1 + DIFF_CONTEXT);
        const std::size_t old_end = std::min(end, old_lines.size());
        const std::size_t new_end = std::min(end, new_lines.size());
        const std::size_t old_first = std::min(first, old_lines.size());
        const std::size_t new_first = std::min(first, new_lines.size());
        out += "@@ -" + hunk_range(old_first, old_end - old_first) + " +" + hunk_range(new_first, new_end - new_first) + " @@\n";
        for (std::size_t j = first; j < end; ++j) {
            if (same_line(old_lines, new_lines, j)) {
                put_line(out, ' ', old_lines[j]);
                continue;
            }
            // A changed line and the changed lines right after it: the old, then the new.
            std::size_t run_end = j;
            while (run_end < end && !same_line(old_lines, new_lines, run_end))
                ++run_end;
            for (std::size_t k = j; k < run_end && k < old_lines.size(); ++k)
                put_line(out, '-', old_lines[k]);
            for (std::size_t k = j; k < run_end && k < new_lines.size(); ++k)
                put_line(out, '+', new_lines[k]);
            j = run_end - 1;
        }
        i = end;
    }
    return out;
}

