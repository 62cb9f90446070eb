// Arbitrary bytes as a source, and every language service asked at offsets
// the bytes choose, past the end too: no crash, every span and edit inside
// the source, the edits of an answer in order and apart, one preferred action
// a diagnostic at most; a safe action applied keeps the object file and every
// error, and no action adds an error.
#include "fuzz_support.h"
#include "library_owned.h"

#include <hoxen/hoxen.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include <string_view>

namespace {

using assembly_ptr = library_owned<hoxen_assembly>;

// Whatever the bytes, the status must be HOXEN_OK with a handle: a source that does not assemble
// shows it in its error diagnostics instead.
assembly_ptr check(std::string_view source)
{
    hoxen_assembly* assembly = nullptr;
    const hoxen_status status = hoxen_check(source.data(), source.size(), "prog.hasm", &assembly);
    FUZZ_CHECK(status == HOXEN_OK && assembly != nullptr, "the check failed with status %d", status);
    return assembly_ptr(assembly);
}

// Puts the arguments between the handle and the address of the answer, so ask(hoxen_actions,
// assembly, 4, 9) calls hoxen_actions(assembly, 4, 9, &answer). The answer comes back as a bare
// pointer, which the caller must hand to a library_owned.
template <typename Service, typename... Arguments>
typename library_answer<Service>::type* ask(Service service, const hoxen_assembly* assembly, Arguments... arguments)
{
    typename library_answer<Service>::type* answer = nullptr;
    const hoxen_status status = service(assembly, arguments..., &answer);
    FUZZ_CHECK(status == HOXEN_OK, "a service failed with status %d", status);
    return answer;
}

void check_span(std::size_t offset, std::size_t end_offset, std::size_t size, const char* what)
{
    FUZZ_CHECK(offset <= end_offset && end_offset <= size, "%s at %zu..%zu of %zu bytes", what, offset, end_offset, size);
}

// The edits of one answer lie in the source, in order, none over another.
void check_edits(const hoxen_edit* edits, std::size_t count, std::size_t size, const char* what)
{
    for (std::size_t i = 0; i < count; ++i) {
        check_span(edits[i].offset, edits[i].end_offset, size, what);
        FUZZ_CHECK(edits[i].text != nullptr, "%s: an edit without text", what);
        // Edits may touch but not cross: 2..4 then 4..6 passes, 2..5 then 4..6 does not. applied()
        // relies on this order.
        FUZZ_CHECK(i == 0 || edits[i - 1].end_offset <= edits[i].offset, "%s: edits %zu and %zu overlap", what, i - 1, i);
    }
}

std::string applied(std::string_view source, const hoxen_edit* edits, std::size_t count)
{
    std::string edited(source);
    // Last edit first, so that the offsets of those still to come stay true. In "abcd", with 0..1
    // made "xyz" and 2..3 removed, the text becomes "abd" and then "xyzbd"; from the front, the
    // second edit would remove the z.
    for (std::size_t i = count; i-- > 0;)
        edited.replace(edits[i].offset, edits[i].end_offset - edits[i].offset, edits[i].text);
    return edited;
}

std::string object_of(const hoxen_assembly* assembly)
{
    std::size_t size = 0;
    const unsigned char* object = hoxen_assembly_object(assembly, &size);
    // A null object becomes an empty string, so two assemblies without one compare equal. The
    // length is given because an object may hold zero bytes.
    return object != nullptr ? std::string(reinterpret_cast<const char*>(object), size) : std::string();
}

// The errors, each as its line (unless the lines of the two texts differ in
// number, as a suppression comment on a line of its own makes them), code and
// message, sorted.
std::vector<std::string> errors_of(const hoxen_assembly* assembly, bool with_lines)
{
    std::vector<std::string> errors;
    for (std::size_t i = 0; i < hoxen_assembly_diagnostic_count(assembly); ++i)
        if (const hoxen_diagnostic* d = hoxen_assembly_diagnostic(assembly, i); d->severity == HOXEN_SEVERITY_ERROR)
            errors.push_back((with_lines ? std::to_string(d->line) : "") + " " + d->code + " " + d->message);
    std::sort(errors.begin(), errors.end());
    return errors;
}

void check_applied(const hoxen_assembly* assembly, std::string_view source, const hoxen_action& action)
{
    const std::string edited = applied(source, action.edits, action.edit_count);
    const assembly_ptr after = check(edited);
    const bool lines_kept = std::count(edited.begin(), edited.end(), '\n') == std::count(source.begin(), source.end(), '\n');
    const std::vector<std::string> before_errors = errors_of(assembly, lines_kept);
    const std::vector<std::string> after_errors = errors_of(after.get(), lines_kept);
    // Repeated errors count: when the same text stood once before and stands twice after, the
    // action added one. Losing errors is allowed here; only a safe action must keep them all.
    FUZZ_CHECK(std::includes(before_errors.begin(), before_errors.end(), after_errors.begin(), after_errors.end()),
               "the action '%s' added an error", action.title);
    if (action.safe) {
        FUZZ_CHECK(object_of(after.get()) == object_of(assembly), "the safe action '%s' changed the object", action.title);
        FUZZ_CHECK(after_errors == before_errors, "the safe action '%s' changed an error", action.title);
    }
}

void ask_at(const hoxen_assembly* assembly, std::string_view source, std::size_t offset, std::size_t end_offset,
            std::string_view name, bool apply_one)
{
    const std::size_t size = source.size();
    if (const library_owned<hoxen_hover_info> hover{ask(hoxen_hover, assembly, offset)})
        check_span(hover->offset, hover->end_offset, size, "a hover");
    for (hoxen_span_list* list : {ask(hoxen_definition, assembly, offset), ask(hoxen_references, assembly, offset, 0),
                                  ask(hoxen_highlights, assembly, offset)}) {
        // The three answers were all made before the loop began, so each has to get its owner on
        // its own turn.
        const library_owned<hoxen_span_list> owned_list{list};
        for (std::size_t i = 0; i < list->count; ++i)
            check_span(list->items[i].offset, list->items[i].end_offset, size, "a place");
    }
    // The name goes with its length, since it may be a piece of the source, with zero bytes in it
    // and no zero after it.
    const library_owned<hoxen_rename_result> renamed{
        ask(hoxen_rename, assembly, offset, name.data(), name.size())};
    check_edits(renamed->items, renamed->count, size, "a rename");
    // A rename has edits exactly when its status is HOXEN_RENAME_OK, and its reason is never null,
    // whatever the status.
    FUZZ_CHECK((renamed->status == HOXEN_RENAME_OK) == (renamed->count > 0) && renamed->reason != nullptr,
               "rename status %d with %zu edits", renamed->status, renamed->count);
    const library_owned<hoxen_completion_list> completions{ask(hoxen_complete, assembly, offset)};
    // Each completion is checked alone: they are alternatives, so their edits may overlap one
    // another.
    for (std::size_t i = 0; i < completions->count; ++i)
        check_edits(&completions->items[i].edit, 1, size, "a completion");
    const library_owned<hoxen_action_list> actions{ask(hoxen_actions, assembly, offset, end_offset)};
    std::set<std::size_t> preferred;
    bool tried[2] = {!apply_one, !apply_one}; // an unsafe action and a safe one applied
    for (std::size_t i = 0; i < actions->count; ++i) {
        const hoxen_action& action = actions->items[i];
        check_edits(action.edits, action.edit_count, size, "an action");
        FUZZ_CHECK(action.diagnostic < hoxen_assembly_diagnostic_count(assembly), "an action of no diagnostic");
        FUZZ_CHECK(!action.preferred || preferred.insert(action.diagnostic).second, "two preferred actions of diagnostic %zu",
                   action.diagnostic);
        // Applying an action checks a whole second source, so at most one of each kind is tried,
        // and none when apply_one is false.
        if (!tried[action.safe != 0]) {
            check_applied(assembly, source, action);
            tried[action.safe != 0] = true;
        }
    }
    const library_owned<hoxen_inlay_hint_list> hints{ask(hoxen_inlay_hints, assembly, offset, end_offset)};
    for (std::size_t i = 0; i < hints->count; ++i)
        check_span(hints->items[i].offset, hints->items[i].offset, size, "an inlay hint");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    const assembly_ptr assembly = check(source);
    const library_owned<hoxen_symbol_list> symbols{ask(hoxen_symbols, assembly.get())};
    for (std::size_t i = 0; i < symbols->count; ++i)
        check_span(symbols->items[i].offset, symbols->items[i].end_offset, size, "a symbol");
    // Offsets the bytes choose, the source's end and past it; a new name from the bytes too.
    std::uint64_t choice = size * 0x9E3779B97F4A7C15ull;
    // The choices follow from the size and at most the first eight bytes, so an input that fails
    // once asks the same questions when it is replayed.
    for (std::size_t i = 0; i < size && i < 8; ++i)
        choice = (choice ^ data[i]) * 0x100000001B3ull;
    const std::string_view name = source.substr(0, choice % 72);
    for (int round = 0; round < 8; ++round) {
        choice = choice * 6364136223846793005ull + 1442695040888963407ull;
        // For a source of 10 bytes this gives 0 to 12: 10 is the end, 11 and 12 lie past it.
        // Adding 3 also keeps the divisor above zero for an empty source.
        const std::size_t offset = static_cast<std::size_t>((choice >> 16) % (size + 3));
        const std::size_t end_offset = offset + static_cast<std::size_t>((choice >> 48) % 64);
        // Even rounds rename to a plain word, odd ones to bytes of the input. Only the first round
        // applies actions.
        ask_at(assembly.get(), source, offset, end_offset, round % 2 ? name : std::string_view("renamed"), round == 0);
    }
    return 0;
}
