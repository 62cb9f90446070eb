#include "fixes.h"
#include "library_owned.h"

#include <hoxen/hoxen.h>

#include <algorithm>
#include <memory>
#include <new>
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

using diagnostic_key = std::tuple<std::size_t, std::string, std::string>; // line, code, message

struct reading {
    std::string object;
    std::vector<diagnostic_key> errors;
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
    std::sort(read.warnings.begin(), read.warnings.end());
    return read;
}

bool wanted(const hoxen_action& action, fix_kind kind)
{
    // A diagnostic's own fix or repair is preferred; its suppression comment is not.
    if (kind == fix_kind::suppressions)
        return action.preferred == 0 && action.safe != 0;
    return action.preferred != 0 && (action.safe != 0 || kind == fix_kind::unsafe);
}

// One round: the actions wanted, the first of those that overlap taken.
// Returns the number applied.
std::size_t apply_round(std::string& text, const hoxen_assembly* assembly, fix_kind kind)
{
    hoxen_action_list* found = nullptr;
    require(hoxen_actions(assembly, 0, text.size(), &found));
    const action_list_ptr list(found);
    std::size_t taken = 0;
    std::vector<hoxen_edit> edits;
    const auto overlaps = [&edits](const hoxen_edit& edit) {
        return std::any_of(edits.begin(), edits.end(), [&edit](const hoxen_edit& other) {
            return (edit.offset < other.end_offset && other.offset < edit.end_offset) || edit.offset == other.offset;
        });
    };
    for (std::size_t i = 0; i < list->count; ++i) {
        const hoxen_action& action = list->items[i];
        if (!wanted(action, kind) || std::any_of(action.edits, action.edits + action.edit_count, overlaps))
            continue;
        edits.insert(edits.end(), action.edits, action.edits + action.edit_count);
        ++taken;
    }
    // Last first, so that the offsets of the edits before stay right.
    std::sort(edits.begin(), edits.end(), [](const hoxen_edit& a, const hoxen_edit& b) { return a.offset > b.offset; });
    for (const hoxen_edit& edit : edits)
        text.replace(edit.offset, edit.end_offset - edit.offset, edit.text);
    return taken;
}

} // namespace

fixed_source apply_fixes(std::string_view source, const std::string& path, fix_kind kind, const fix_filter& wanted)
{
    (void)wanted;
    fixed_source result{std::string(source), 0, {}, {}};
    assembly_ptr assembly = checked(result.text, path);
    const bool with_lines = kind != fix_kind::suppressions;
    const reading before = reading_of(assembly.get(), with_lines);
    for (int round = 0; round < ROUNDS_MAX; ++round) {
        const std::size_t applied = apply_round(result.text, assembly.get(), kind);
        if (applied == 0)
            break;
        result.applied += applied;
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
