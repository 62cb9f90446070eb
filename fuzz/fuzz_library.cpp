// Arbitrary bytes through the public C API: checked, assembled and listed
// from memory. Every position lies inside the source and agrees with its
// line and columns; the checker's errors are the assembler's; an assembly
// equals what the engine makes of the same bytes in a file, and its object
// always lists; the bytes themselves listed never crash.
#include "fuzz_assembly.h"
#include "library_owned.h"

#include <hoxen/hoxen.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// Static because the record spans the whole code space; fuzz_assemble initializes it again for
// each input.
asm_state state;

using assembly_ptr = library_owned<hoxen_assembly>;

// Takes hoxen_check or hoxen_assemble, which share one signature. Errors in the source are no
// failure of the call: it must still return HOXEN_OK and an assembly, whose diagnostics hold them.
// The returned pointer owns that assembly.
assembly_ptr run(hoxen_status (*call)(const char*, size_t, const char*, hoxen_assembly**), const std::uint8_t* data,
                 std::size_t size)
{
    hoxen_assembly* assembly = nullptr;
    const hoxen_status status = call(reinterpret_cast<const char*>(data), size, "prog.hasm", &assembly);
    FUZZ_CHECK(status == HOXEN_OK && assembly != nullptr, "the library failed with status %d", status);
    return assembly_ptr(assembly);
}

void check_positions(const hoxen_assembly* assembly, std::size_t size)
{
    for (std::size_t i = 0; i < hoxen_assembly_diagnostic_count(assembly); ++i) {
        const hoxen_diagnostic& d = *hoxen_assembly_diagnostic(assembly, i);
        // Ranges are half-open, so an end equal to size is allowed, and so is an empty range at
        // the end of the source.
        FUZZ_CHECK(d.offset <= d.end_offset && d.end_offset <= size, "diagnostic %zu at %zu..%zu of %zu bytes", i, d.offset,
                   d.end_offset, size);
        // Columns start at 1 and advance one per byte: a diagnostic at offsets 10..13 that starts
        // in column 5 must end in column 8.
        FUZZ_CHECK(d.column >= 1 && d.end_column - d.column == d.end_offset - d.offset,
                   "diagnostic %zu: columns %u..%u for offsets %zu..%zu", i, d.column, d.end_column, d.offset, d.end_offset);
        // The fix offsets are held to the bounds only when has_fix is set.
        FUZZ_CHECK(!d.has_fix || (d.fix_offset <= d.fix_end_offset && d.fix_end_offset <= size), "fix of diagnostic %zu", i);
    }
    for (std::size_t i = 0; i < hoxen_assembly_token_count(assembly); ++i) {
        const hoxen_token& token = *hoxen_assembly_token(assembly, i);
        FUZZ_CHECK(token.offset <= token.end_offset && token.end_offset <= size, "token %zu at %zu..%zu", i, token.offset,
                   token.end_offset);
        // Editors search the tokens by offset as they lie, in one array.
        const bool in_array = &token == hoxen_assembly_token(assembly, 0) + i;
        // Equal offsets pass; only a step backwards breaks the order.
        const bool in_order = i == 0 || hoxen_assembly_token(assembly, i - 1)->offset <= token.offset;
        FUZZ_CHECK(in_array && in_order, "token %zu out of the array or out of order", i);
    }
}

// Joins line and message of each error in the order reported, so two results compare as one
// string. A different order counts as a difference, while columns and diagnostics of other
// severities do not.
std::string errors_of(const hoxen_assembly* assembly)
{
    std::string errors;
    for (std::size_t i = 0; i < hoxen_assembly_diagnostic_count(assembly); ++i) {
        const hoxen_diagnostic& d = *hoxen_assembly_diagnostic(assembly, i);
        if (d.severity == HOXEN_SEVERITY_ERROR)
            errors += std::to_string(d.line) + ": " + d.message + "\n";
    }
    return errors;
}

// Accepts success and failure alike, as long as a listing comes back exactly when the status is
// HOXEN_OK. After a failure the free gets a null pointer.
void check_listing(const void* data, std::size_t size)
{
    hoxen_listing* listing = nullptr;
    const hoxen_status status = hoxen_disassemble(data, size, "prog.hobj", &listing);
    FUZZ_CHECK((status == HOXEN_OK) == (listing != nullptr), "status %d with listing %p", status, static_cast<void*>(listing));
    hoxen_listing_free(listing);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const assembly_ptr checked = run(hoxen_check, data, size);
    const assembly_ptr assembled = run(hoxen_assemble, data, size);
    check_positions(checked.get(), size);
    check_positions(assembled.get(), size);
    FUZZ_CHECK(errors_of(checked.get()) == errors_of(assembled.get()), "the checker's errors differ from the assembler's");
    FUZZ_CHECK(hoxen_assembly_ok(checked.get()) == hoxen_assembly_ok(assembled.get()), "check and assembly disagree");

    // The engine's own run through a scratch file is the reference for the library's run from
    // memory. Its 0 for success is matched below with the library's 1.
    const fuzz_assembly from_file = fuzz_assemble(data, size, state);
    FUZZ_CHECK((from_file.assembled == 0) == (hoxen_assembly_ok(assembled.get()) == 1),
               "the engine on a file says %d, the library %d", from_file.assembled, hoxen_assembly_ok(assembled.get()));
    std::size_t object_size = 0;
    // The bytes are borrowed from assembled, which must outlive their use here; they are not freed
    // separately.
    const unsigned char* object = hoxen_assembly_object(assembled.get(), &object_size);
    if (from_file.assembled == 0) {
        // Built from pointer and length, because object bytes may contain zeros that would end a C
        // string.
        FUZZ_CHECK(std::string(reinterpret_cast<const char*>(object), object_size) == from_file.object,
                   "the object from memory differs from the object from the file");
        hoxen_listing* listing = nullptr;
        FUZZ_CHECK(hoxen_disassemble(object, object_size, "prog.hobj", &listing) == HOXEN_OK, "an assembled object does not list");
        hoxen_listing_free(listing);
    }
    // The raw input takes the place of an object file here, so a refusal is as good as a listing.
    check_listing(data, size);

    char line[HOXEN_LINE_MAX];
    std::uint32_t words[2] = {};
    // Copies at most eight bytes and leaves the rest zero: an input of 5 bytes fills words[0] and
    // one byte of words[1].
    std::memcpy(words, data, size < sizeof words ? size : sizeof words);
    // Whatever the two words hold, a line must come out, and HOXEN_LINE_MAX bytes must be room
    // enough for it.
    FUZZ_CHECK(hoxen_list_word(0, words[0], &words[1], line, sizeof line, nullptr, nullptr) == HOXEN_OK, "list_word failed");
    return 0;
}
