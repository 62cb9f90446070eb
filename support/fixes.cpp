#include "fixes.h"
#include "library_owned.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <span>
#include <tuple>
#include <vector>

namespace {

using assembly_ptr = library_owned<hoxen_assembly>;
using action_list_ptr = library_owned<hoxen_action_list>;

// Each round applies at least one action; a source whose actions kept
// making actions would stop here.
constexpr int ROUNDS_MAX = 64;

void require(hoxen_status status)
{
    if (status != HOXEN_OK)
        throw std::bad_alloc(); // a check of text in memory fails only for want of memory
}

assembly_ptr checked(std::string_view text, const std::string& path)
{
    hoxen_assembly* assembly = nullptr;
    require(hoxen_check(text.data(), text.size(), path.c_str(), &assembly));
    return assembly_ptr(assembly);
}

assembly_ptr assembled(std::string_view text, const std::string& path)
{
    hoxen_assembly* assembly = nullptr;
    require(hoxen_assemble(text.data(), text.size(), path.c_str(), &assembly));
    return assembly_ptr(assembly);
}

using diagnostic_key = std::tuple<std::size_t, std::string, std::string>; // line, code, message

struct reading {
    std::string object;
    std::vector<diagnostic_key> errors;   // sorted
    std::vector<diagnostic_key> warnings; // sorted
};

// What the fixes must keep: the object file and every error, and every
// warning but those they remove. A suppression comment alone on its line
// moves the lines after it, so for those no line is compared.
reading reading_of(const hoxen_assembly* assembly, bool with_lines)
{
    reading read;
    std::size_t size = 0;
    if (const unsigned char* object = hoxen_assembly_object(assembly, &size))
        read.object.assign(reinterpret_cast<const char*>(object), size);
    for (std::size_t i = 0; i < hoxen_assembly_diagnostic_count(assembly); ++i) {
        const hoxen_diagnostic& d = *hoxen_assembly_diagnostic(assembly, i);
        const diagnostic_key key{with_lines ? d.line : 0, d.code, d.message};
        if (d.severity == HOXEN_SEVERITY_ERROR)
            read.errors.push_back(key);
        else if (d.severity == HOXEN_SEVERITY_WARNING)
            read.warnings.push_back(key);
    }
    std::sort(read.errors.begin(), read.errors.end());
    std::sort(read.warnings.begin(), read.warnings.end());
    return read;
}

bool of_kind(const hoxen_action& action, fix_kind kind)
{
    // A diagnostic's own fix is preferred; its suppression comment is not.
    if (kind == fix_kind::suppressions)
        return action.preferred == 0 && action.safe != 0;
    return action.preferred != 0 && (action.safe != 0 || kind == fix_kind::unsafe);
}

// Which diagnostics the filter takes, asked of each in the library's order.
std::vector<bool> wanted_diagnostics(const hoxen_assembly* assembly, const fix_filter& wanted)
{
    std::vector<bool> taken(hoxen_assembly_diagnostic_count(assembly), true);
    if (wanted)
        for (std::size_t i = 0; i < taken.size(); ++i)
            taken[i] = wanted(*hoxen_assembly_diagnostic(assembly, i));
    return taken;
}

using refusal_key = std::tuple<std::size_t, std::string, std::string>; // line, code, title

// One round of a source: the actions of the kind asked that do not overlap
// one taken before them (two insertions at one offset overlap), and which of
// them pass the check of their sum.
class fix_round {
public:
    fix_round(std::string_view text, const std::string& path, fix_kind kind, const hoxen_assembly* assembly)
        : text_(text), path_(path), kind_(kind), assembly_(assembly), start_(reading_of(assembly, true))
    {
    }

    // The actions to try, in the library's order.
    void choose(const std::vector<bool>& wanted, const std::set<refusal_key>& refused)
    {
        hoxen_action_list* found = nullptr;
        require(hoxen_actions_with(assembly_, 0, text_.size(), HOXEN_ACTIONS_UNVERIFIED, &found));
        list_ = action_list_ptr(found);
        for (std::size_t i = 0; i < list_->count; ++i) {
            const hoxen_action& action = list_->items[i];
            if (!of_kind(action, kind_) || !wanted[action.diagnostic] ||
                refused.count(key_of(action)) != 0 ||
                std::any_of(action.edits, action.edits + action.edit_count, [this](const hoxen_edit& edit) { return overlaps(edit); }))
                continue;
            chosen_.push_back(&action);
            for (const hoxen_edit& edit : std::span(action.edits, action.edit_count))
                taken_edits_.emplace(edit.offset, edit.end_offset);
        }
    }

    bool empty() const { return chosen_.empty(); }

    // The chosen actions whose sum keeps what their kind must keep; each one
    // that fails, alone or with those accepted before it, is left out and
    // told in refused. Suppression comments are taken whole: one that changed
    // the program would be the library's fault, which the caller tells.
    std::vector<const hoxen_action*> accept(fixed_source& result, std::set<refusal_key>& refused)
    {
        if (kind_ == fix_kind::suppressions)
            return chosen_;
        split(std::span(chosen_), result, refused);
        return accepted_;
    }

    // The text with the actions' edits, which do not overlap, made in one
    // pass from the first to the last.
    std::string applied(const std::vector<const hoxen_action*>& actions) const
    {
        std::vector<hoxen_edit> edits;
        for (const hoxen_action* action : actions)
            edits.insert(edits.end(), action->edits, action->edits + action->edit_count);
        std::sort(edits.begin(), edits.end(), [](const hoxen_edit& a, const hoxen_edit& b) { return a.offset < b.offset; });
        std::string text;
        text.reserve(text_.size());
        std::size_t copied = 0;
        for (const hoxen_edit& edit : edits) {
            text.append(text_.substr(copied, edit.offset - copied)).append(edit.text);
            copied = edit.end_offset;
        }
        return text.append(text_.substr(copied));
    }

private:
    // An edit that takes bytes another takes, or inserts where another starts.
    bool overlaps(const hoxen_edit& edit) const
    {
        const auto next = taken_edits_.lower_bound(edit.offset);
        if (next != taken_edits_.end() && (next->first == edit.offset || next->first < edit.end_offset))
            return true;
        return next != taken_edits_.begin() && std::prev(next)->second > edit.offset;
    }

    refusal_key key_of(const hoxen_action& action) const
    {
        return {key_line(action), action.code, action.title};
    }

    // The lines of the errors that the actions' sum has and the round's
    // start had not: an unsafe fix may change the program but add no error.
    // A safe one keeps the object file and every error; empty when they pass.
    std::optional<std::set<std::size_t>> faults(const std::vector<const hoxen_action*>& actions) const
    {
        const assembly_ptr result = assembled(applied(actions), path_);
        const reading after = reading_of(result.get(), true);
        if (kind_ != fix_kind::unsafe)
            return after.object == start_.object && after.errors == start_.errors ? std::nullopt
                                                                                  : std::optional(std::set<std::size_t>{});
        std::vector<diagnostic_key> added;
        std::set_difference(after.errors.begin(), after.errors.end(), start_.errors.begin(), start_.errors.end(),
                            std::back_inserter(added));
        if (added.empty())
            return std::nullopt;
        std::set<std::size_t> lines;
        for (const diagnostic_key& error : added)
            lines.insert(std::get<0>(error));
        return lines;
    }

    void refuse(const hoxen_action& action, fixed_source& result, std::set<refusal_key>& refused) const
    {
        const refusal_key key = key_of(action);
        refused.insert(key);
        result.refused.push_back(
            {std::get<0>(key), action.title, kind_ == fix_kind::unsafe ? "it would add an error" : "it would change the program"});
    }

    // The actions taken, with those accepted before them, when their sum
    // passes; false otherwise.
    bool take(std::span<const hoxen_action* const> trying)
    {
        std::vector<const hoxen_action*> with(accepted_);
        with.insert(with.end(), trying.begin(), trying.end());
        if (faults(with))
            return false;
        accepted_ = std::move(with);
        return true;
    }

    // A set that fails loses first the actions on the lines of the errors it
    // adds, which nearly always are the ones at fault (a label that leaves an
    // unknown mnemonic after it): one assembly more for any number of them.
    // Else it is halved until each failing action stands alone.
    void split(std::span<const hoxen_action* const> trying, fixed_source& result, std::set<refusal_key>& refused)
    {
        std::vector<const hoxen_action*> with(accepted_);
        with.insert(with.end(), trying.begin(), trying.end());
        const std::optional<std::set<std::size_t>> lines = faults(with);
        if (!lines) {
            accepted_ = std::move(with);
            return;
        }
        if (trying.size() == 1) {
            refuse(*trying.front(), result, refused);
            return;
        }
        std::vector<const hoxen_action*> rest;
        std::vector<const hoxen_action*> at_fault;
        for (const hoxen_action* action : trying)
            (lines->count(key_line(*action)) != 0 ? at_fault : rest).push_back(action);
        if (!at_fault.empty() && !rest.empty() && take(rest)) {
            for (const hoxen_action* action : at_fault)
                refuse(*action, result, refused);
            return;
        }
        split(trying.first(trying.size() / 2), result, refused);
        split(trying.subspan(trying.size() / 2), result, refused);
    }

    std::size_t key_line(const hoxen_action& action) const { return hoxen_assembly_diagnostic(assembly_, action.diagnostic)->line; }

    std::string_view text_;
    const std::string& path_;
    fix_kind kind_;
    const hoxen_assembly* assembly_;
    reading start_;
    action_list_ptr list_;
    std::vector<const hoxen_action*> chosen_;
    std::map<std::size_t, std::size_t> taken_edits_; // the offset and end of each edit chosen
    std::vector<const hoxen_action*> accepted_;
};

} // namespace

fix_filter settings_filter(const hoxen_settings::settings& settings)
{
    return [filter = hoxen_settings::diagnostic_filter(settings), parent = false](const hoxen_diagnostic& d) mutable {
        const bool shown = filter.shows(d);
        if (d.severity != HOXEN_SEVERITY_NOTE)
            parent = shown;
        return parent;
    };
}

fixed_source apply_fixes(std::string_view source, const std::string& path, fix_kind kind, const fix_filter& wanted)
{
    fixed_source result{std::string(source), 0, {}, {}};
    assembly_ptr assembly = checked(result.text, path);
    const bool with_lines = kind != fix_kind::suppressions;
    const reading before = reading_of(assembly.get(), with_lines);
    std::set<refusal_key> refused;
    for (int round = 0; round < ROUNDS_MAX; ++round) {
        fix_round fixes(result.text, path, kind, assembly.get());
        fixes.choose(wanted_diagnostics(assembly.get(), wanted), refused);
        if (fixes.empty())
            break;
        const std::vector<const hoxen_action*> accepted = fixes.accept(result, refused);
        if (accepted.empty())
            continue; // every one was refused; the next round offers the rest
        result.text = fixes.applied(accepted);
        result.applied += accepted.size();
        assembly = checked(result.text, path);
    }
    if (kind == fix_kind::unsafe || result.applied == 0)
        return result;
    const reading after = reading_of(assembly.get(), with_lines);
    const char* what = kind == fix_kind::suppressions ? "a suppression comment" : "a safe fix";
    if (after.object != before.object || after.errors != before.errors)
        result.refusal = std::string(what) + " changed the object file or an error; the file is left as it was";
    else if (!std::includes(before.warnings.begin(), before.warnings.end(), after.warnings.begin(), after.warnings.end()))
        result.refusal = std::string(what) + " added a warning; the file is left as it was";
    return result;
}
