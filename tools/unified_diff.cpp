#include "unified_diff.h"

#include <algorithm>
#include <vector>

namespace {

constexpr std::size_t DIFF_CONTEXT = 3;
// How far ahead a line is looked for when the two texts part: a tool adds or
// removes a few lines at a time (a suppression comment's line), never more.
constexpr std::size_t LOOK_AHEAD = 16;

struct text_line {
    std::string_view text; // without its line feed
    bool ended;            // a line feed follows it

    bool operator==(const text_line&) const = default;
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

enum class step_kind { same, removed, added };

struct step {
    step_kind kind;
    std::size_t old_line; // the line of the old text it stands at (for added, the next one)
    std::size_t new_line;
};

// The steps from the old lines to the new: where the two part, the fewer
// lines added or removed that bring them together again, else one line
// changed.
std::vector<step> steps_between(const std::vector<text_line>& old_lines, const std::vector<text_line>& new_lines)
{
    std::vector<step> steps;
    std::size_t i = 0, j = 0;
    const auto ahead = [](const std::vector<text_line>& lines, std::size_t from, const text_line& wanted) {
        for (std::size_t k = 1; k <= LOOK_AHEAD && from + k < lines.size(); ++k)
            if (lines[from + k] == wanted)
                return k;
        return std::size_t{0};
    };
    while (i < old_lines.size() || j < new_lines.size()) {
        if (i < old_lines.size() && j < new_lines.size() && old_lines[i] == new_lines[j]) {
            steps.push_back({step_kind::same, i++, j++});
            continue;
        }
        const std::size_t added = i < old_lines.size() && j < new_lines.size() ? ahead(new_lines, j, old_lines[i]) : 0;
        const std::size_t removed = i < old_lines.size() && j < new_lines.size() ? ahead(old_lines, i, new_lines[j]) : 0;
        if (added != 0 && (removed == 0 || added <= removed)) {
            for (std::size_t k = 0; k < added; ++k)
                steps.push_back({step_kind::added, i, j++});
        } else if (removed != 0) {
            for (std::size_t k = 0; k < removed; ++k)
                steps.push_back({step_kind::removed, i++, j});
        } else {
            if (i < old_lines.size())
                steps.push_back({step_kind::removed, i++, j});
            if (j < new_lines.size())
                steps.push_back({step_kind::added, i, j++});
        }
    }
    return steps;
}

void put_line(std::string& out, char mark, const text_line& line)
{
    out.push_back(mark);
    out.append(line.text);
    out.append(line.ended ? "\n" : "\n\\ No newline at end of file\n");
}

// "START,COUNT" of a hunk, a start of the line before for no lines.
std::string hunk_range(std::size_t first, std::size_t count)
{
    return std::to_string(count == 0 ? first : first + 1) + "," + std::to_string(count);
}

} // namespace

std::string unified_diff(const std::string& name, std::string_view before, std::string_view after)
{
    const std::vector<text_line> old_lines = lines_of(before);
    const std::vector<text_line> new_lines = lines_of(after);
    const std::vector<step> steps = steps_between(old_lines, new_lines);
    std::string out = "--- " + name + "\n+++ " + name + "\n";
    for (std::size_t at = 0; at < steps.size();) {
        if (steps[at].kind == step_kind::same) {
            ++at;
            continue;
        }
        // A hunk: its changes and those less than twice the context apart.
        const std::size_t first = at >= DIFF_CONTEXT ? at - DIFF_CONTEXT : 0;
        std::size_t last_change = at;
        for (std::size_t k = at + 1; k < steps.size() && k <= last_change + 2 * DIFF_CONTEXT; ++k)
            if (steps[k].kind != step_kind::same)
                last_change = k;
        const std::size_t end = std::min(steps.size(), last_change + 1 + DIFF_CONTEXT);
        std::size_t old_count = 0, new_count = 0;
        for (std::size_t k = first; k < end; ++k) {
            old_count += steps[k].kind != step_kind::added;
            new_count += steps[k].kind != step_kind::removed;
        }
        out += "@@ -" + hunk_range(steps[first].old_line, old_count) + " +" + hunk_range(steps[first].new_line, new_count) +
               " @@\n";
        for (std::size_t k = first; k < end;) {
            if (steps[k].kind == step_kind::same) {
                put_line(out, ' ', old_lines[steps[k++].old_line]);
                continue;
            }
            // A run of changes: what goes, then what comes.
            std::size_t run_end = k;
            while (run_end < end && steps[run_end].kind != step_kind::same)
                ++run_end;
            for (std::size_t r = k; r < run_end; ++r)
                if (steps[r].kind == step_kind::removed)
                    put_line(out, '-', old_lines[steps[r].old_line]);
            for (std::size_t r = k; r < run_end; ++r)
                if (steps[r].kind == step_kind::added)
                    put_line(out, '+', new_lines[steps[r].new_line]);
            k = run_end;
        }
        at = end;
    }
    return out;
}
