#include "fixes.h"

#include <hoxen/hoxen.h>

#include <algorithm>
#include <memory>
#include <new>
#include <tuple>
#include <vector>

namespace {

struct assembly_deleter {
    void operator()(hoxen_assembly* assembly) const { hoxen_assembly_free(assembly); }
};
struct action_list_deleter {
    void operator()(hoxen_action_list* list) const { hoxen_action_list_free(list); }
};
using assembly_ptr = std::unique_ptr<hoxen_assembly, assembly_deleter>;
using action_list_ptr = std::unique_ptr<hoxen_action_list, action_list_deleter>;

// A fix changes no line count, and each round at least one action is applied;
// a source whose fixes kept making fixes would stop here.
constexpr int ROUNDS_MAX = 16;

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

struct reading {
    std::string object;
    std::vector<std::tuple<std::size_t, std::string, std::string>> errors;   // line, code, message
    std::vector<std::tuple<std::size_t, std::string, std::string>> warnings; // sorted
};

// What the safe fixes must keep: the object file and every error, and
// every warning but those they remove.
reading reading_of(const hoxen_assembly* assembly)
{
    reading read;
    std::size_t size = 0;
    if (const unsigned char* object = hoxen_assembly_object(assembly, &size))
        read.object.assign(reinterpret_cast<const char*>(object), size);
    for (std::size_t i = 0; i < hoxen_assembly_diagnostic_count(assembly); ++i) {
        const hoxen_diagnostic& d = *hoxen_assembly_diagnostic(assembly, i);
        if (d.severity == HOXEN_SEVERITY_ERROR)
            read.errors.emplace_back(d.line, d.code, d.message);
        else if (d.severity == HOXEN_SEVERITY_WARNING)
            read.warnings.emplace_back(d.line, d.code, d.message);
    }
    std::sort(read.warnings.begin(), read.warnings.end());
    return read;
}

// One round: the actions that may be applied, the first of those that
// overlap taken. Returns the number applied.
std::size_t apply_round(std::string& text, const hoxen_assembly* assembly, bool unsafe)
{
    hoxen_action_list* found = nullptr;
    require(hoxen_actions(assembly, 0, text.size(), &found));
    const action_list_ptr list(found);
    std::vector<const hoxen_action*> taken;
    std::vector<hoxen_edit> edits;
    const auto overlaps = [&edits](const hoxen_edit& edit) {
        return std::any_of(edits.begin(), edits.end(), [&edit](const hoxen_edit& other) {
            return (edit.offset < other.end_offset && other.offset < edit.end_offset) || edit.offset == other.offset;
        });
    };
    for (std::size_t i = 0; i < list->count; ++i) {
        const hoxen_action& action = list->items[i];
        if (action.preferred == 0 || (action.safe == 0 && !unsafe))
            continue;
        if (std::any_of(action.edits, action.edits + action.edit_count, overlaps))
            continue;
        edits.insert(edits.end(), action.edits, action.edits + action.edit_count);
        taken.push_back(&action);
    }
    // Last first, so that the offsets of the edits before stay right.
    std::sort(edits.begin(), edits.end(), [](const hoxen_edit& a, const hoxen_edit& b) { return a.offset > b.offset; });
    for (const hoxen_edit& edit : edits)
        text.replace(edit.offset, edit.end_offset - edit.offset, edit.text);
    return taken.size();
}

} // namespace

fixed_source apply_fixes(std::string_view source, const std::string& path, bool unsafe)
{
    fixed_source result{std::string(source), 0, {}};
    assembly_ptr assembly = checked(result.text, path);
    const reading before = reading_of(assembly.get());
    for (int round = 0; round < ROUNDS_MAX; ++round) {
        const std::size_t applied = apply_round(result.text, assembly.get(), unsafe);
        if (applied == 0)
            break;
        result.applied += applied;
        assembly = checked(result.text, path);
    }
    if (unsafe || result.applied == 0)
        return result;
    const reading after = reading_of(assembly.get());
    if (after.object != before.object || after.errors != before.errors)
        result.refusal = "a safe fix changed the object file or an error; the file is left as it was";
    else if (!std::includes(before.warnings.begin(), before.warnings.end(), after.warnings.begin(), after.warnings.end()))
        result.refusal = "a safe fix added a warning; the file is left as it was";
    return result;
}
