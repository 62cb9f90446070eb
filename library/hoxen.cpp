// The C API over the two engines. Every entry point checks its arguments,
// keeps its results in the handle it returns and turns a failed allocation
// into HOXEN_ERROR_NO_MEMORY: no exception crosses into C.
#include "assembly.h"
#include "large_memory.h"

#include "disas.h"
#include "disas_table.h"
#include "mnemonics.h"
#include "source_line.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

// Two separate allocations, the struct and its text, made together in hoxen_disassemble and
// released together by hoxen_listing_free. They come from the C allocation functions, so they must
// go back through free and not delete.
struct hoxen_listing {
    char* text; // malloc'd, ended by a zero
    // Counts the text without its closing zero, so text[length] is that zero.
    std::size_t length;
};

namespace {

// Built at compile time, one row for each row of MNEMONICS and in the same order, so an index
// means the same in both tables. Its static storage lets hoxen_mnemonic hand out plain pointers
// that the caller never frees.
constexpr std::array<hoxen_mnemonic_info, MNEMONIC_ROWS> MNEMONIC_INFOS = [] {
    std::array<hoxen_mnemonic_info, MNEMONIC_ROWS> infos{};
    for (std::size_t row = 0; row < MNEMONIC_ROWS; ++row) {
        const mnemonic_def& def = MNEMONICS[row];
        // The last field is 1 when find_disas_entry has an entry for this family and variant, and
        // 0 when it has none.
        infos[row] = {def.name, def.family, def.variant, def.category,
                      static_cast<std::uint8_t>(find_disas_entry(def.family, def.variant) != nullptr)};
    }
    return infos;
}();

// Both divisors round down: a source of 3600 bytes reserves 360 tokens and 100 statements, one of
// 30 bytes reserves 3 tokens and no statement. A wrong guess costs only time or unused room, since
// the vectors still grow.
constexpr std::size_t BYTES_PER_TOKEN = 10;
constexpr std::size_t BYTES_PER_STATEMENT = 36;

// What an assembly gathers: errors only, or the checker's findings too, and
// with them the source as read.
enum class gathering { errors, checks, checks_and_source };

// The common path of the assembling and checking calls. The result stays in a unique_ptr until the
// end, so every early return and a caught exception free it and leave *out null. Errors in the
// source are not a failed call: the status is still HOXEN_OK, with ok false in the handle.
hoxen_status assemble(const char* source, std::size_t length, const char* path, gathering gathered, hoxen_assembly** out,
                      hoxen_report_fn report = nullptr, void* report_context = nullptr)
{
    if (out == nullptr)
        return HOXEN_ERROR_ARGUMENT;
    *out = nullptr;
    // A null source is accepted with length 0 and stands for an empty program; below, "" takes its
    // place wherever a pointer is needed.
    if (path == nullptr || (source == nullptr && length != 0))
        return HOXEN_ERROR_ARGUMENT;
    try {
        auto result = std::make_unique<hoxen_assembly>();
        if (gathered == gathering::checks_and_source) {
            // Room guessed from the source's size, so that the records are
            // not copied at every doubling: a program has about a token in ten
            // bytes and a statement in thirty-six. Room a source of long
            // comments does not fill is never touched.
            result->tokens.reserve(length / BYTES_PER_TOKEN);
            result->statements.reserve(length / BYTES_PER_STATEMENT);
            // The language services answer from the source the records are about.
            result->source.assign(source != nullptr ? source : "", length);
            result->has_source = true;
        }
        // Left uninitialised (asm_start sets what an assembly reads first), as make_unique_for_overwrite
        // would, which the C++ library of the WebAssembly build does not have.
        std::unique_ptr<asm_state> state(new asm_state);
        std::unique_ptr<char[]> block(new char[ASM_READ_BLOCK_SIZE]);
        asm_start(*state);
        // The values are matched by position, so their order has to follow the collector's own
        // declaration.
        assembly_collector collector{*result, *state, std::string_view(source != nullptr ? source : "", length),
                                     gathered != gathering::errors,
                                     gathered == gathering::checks_and_source, false, {}, {}, {}, 0, report, report_context};
        const asm_listener listener = collector_listener(collector);
        const int assembled = asm_assemble_memory(*state, path, source, length, block.get(), listener);
        // Tested before anything else is taken from the result: records may be lacking after a
        // failed allocation, and a partial assembly must not reach the caller.
        if (collector.out_of_memory)
            return HOXEN_ERROR_NO_MEMORY;
        result->ok = assembled == 0;
        // With a report to hand them to, only the diagnostics leave the call:
        // the words and the object file would be made for no one.
        if (result->ok && report == nullptr) {
            // Copied because the state is freed when this call returns, while the handle lives on.
            result->words.assign(state->code, state->code + state->code_count);
            result->ext_count = state->ext_count;
            // The encoder writes into the vector's storage, so the vector must have its full size
            // first.
            result->object.resize(asm_object_size(*state));
            asm_encode_object(*state, result->object.data());
        }
        // Not tied to result->ok, so a source that failed to assemble gets this step too. It runs
        // before release(), while the unique_ptr can still free the result if an allocation
        // throws.
        if (collector.checking)
            finish_check(collector);
        *out = result.release();
        return HOXEN_OK;
    } catch (const std::bad_alloc&) {
        return HOXEN_ERROR_NO_MEMORY;
    }
}

// The pointer goes straight into the vector, so it lasts no longer than the assembly. An index at
// or past the end gives null: with three records, 2 is the last valid index and 3 gives null.
template <typename Record, typename Allocator>
const Record* record_at(const std::vector<Record, Allocator>& records, std::size_t index)
{
    return index < records.size() ? &records[index] : nullptr;
}

hoxen_status object_status(disas_failure failure)
{
    switch (failure) {
    case disas_failure::short_header:
        return HOXEN_ERROR_SHORT_HEADER;
    case disas_failure::bad_magic:
        return HOXEN_ERROR_BAD_MAGIC;
    case disas_failure::short_code:
        return HOXEN_ERROR_SHORT_CODE;
    case disas_failure::cannot_open: // memory is never opened
        return HOXEN_ERROR_ARGUMENT;
    case disas_failure::no_memory:
        return HOXEN_ERROR_NO_MEMORY;
    case disas_failure::none:
        break;
    }
    return HOXEN_OK;
}

// The checks both listing calls make before they list: the arguments, then
// the bytes, whose code object then views.
hoxen_status listable_object(const void* data, std::size_t size, const char* path, disas_object& object)
{
    // Null data with size 0 passes this test and goes on to the parser, whose failure then decides
    // the status.
    if (path == nullptr || (data == nullptr && size != 0))
        return HOXEN_ERROR_ARGUMENT;
    if (disas_parse_object(static_cast<const unsigned char*>(data), size, object) != 0)
        return object_status(object.failure);
    return HOXEN_OK;
}

} // namespace

extern "C" {

// The switch works on the plain value because a C caller can pass a number outside the
// enumeration. Such a number gets the default text, so the result is never null, and being a
// literal it is never freed.
const char* hoxen_strerror(hoxen_status status)
{
    switch (enumeration_bits(status)) {
    case HOXEN_OK:
        return "Success";
    case HOXEN_ERROR_ARGUMENT:
        return "Invalid argument";
    case HOXEN_ERROR_NO_MEMORY:
        return "Out of memory";
    case HOXEN_ERROR_SHORT_HEADER:
        return "Failed to read header";
    case HOXEN_ERROR_BAD_MAGIC:
        return "Bad magic";
    case HOXEN_ERROR_SHORT_CODE:
        return "Failed to read code";
    case HOXEN_STOPPED:
        return "Stopped by the caller";
    default:
        return "Unknown status";
    }
}

const char* hoxen_version(void) { return HOXEN_VERSION_STRING; }

const char* hoxen_severity_name(hoxen_severity severity)
{
    switch (enumeration_bits(severity)) {
    case HOXEN_SEVERITY_ERROR:
        return "error";
    case HOXEN_SEVERITY_WARNING:
        return "warning";
    case HOXEN_SEVERITY_NOTE:
        return "note";
    }
    return "unknown";
}

hoxen_status hoxen_assemble(const char* source, size_t length, const char* path, hoxen_assembly** out)
{
    return assemble(source, length, path, gathering::errors, out);
}

hoxen_status hoxen_check(const char* source, size_t length, const char* path, hoxen_assembly** out)
{
    return hoxen_check_with(source, length, path, HOXEN_CHECK_SOURCE, out);
}

// The handle is only scratch here: the diagnostics go out through report, and the assembly is
// dropped before returning. If assemble fails, the pointer is still null, which
// hoxen_assembly_free accepts.
hoxen_status hoxen_check_each(const char* source, size_t length, const char* path, hoxen_report_fn report, void* context)
{
    if (report == nullptr)
        return HOXEN_ERROR_ARGUMENT;
    hoxen_assembly* assembly = nullptr;
    const hoxen_status status = assemble(source, length, path, gathering::checks, &assembly, report, context);
    hoxen_assembly_free(assembly);
    return status;
}

hoxen_status hoxen_check_with(const char* source, size_t length, const char* path, unsigned flags, hoxen_assembly** out)
{
    // Unknown bits are refused, not ignored. assemble is not reached on this path, so *out has to
    // be cleared here for the caller to find null after any failure.
    if ((flags & ~HOXEN_CHECK_SOURCE) != 0) {
        if (out != nullptr)
            *out = nullptr;
        return HOXEN_ERROR_ARGUMENT;
    }
    return assemble(source, length, path, (flags & HOXEN_CHECK_SOURCE) != 0 ? gathering::checks_and_source : gathering::checks,
                    out);
}

// Ends the life of every pointer the accessors below gave out for this assembly. Deleting null
// does nothing.
void hoxen_assembly_free(hoxen_assembly* assembly) { delete assembly; }

int hoxen_assembly_ok(const hoxen_assembly* assembly) { return assembly != nullptr && assembly->ok ? 1 : 0; }

// An empty vector is reported as null with a count of 0. That happens after a failed assembly but
// also for one that made no words, so hoxen_assembly_ok is the test for success.
const uint32_t* hoxen_assembly_words(const hoxen_assembly* assembly, size_t* count)
{
    const bool any = assembly != nullptr && !assembly->words.empty();
    if (count != nullptr)
        *count = any ? assembly->words.size() : 0;
    return any ? assembly->words.data() : nullptr;
}

uint32_t hoxen_assembly_ext_count(const hoxen_assembly* assembly) { return assembly != nullptr ? assembly->ext_count : 0; }

const unsigned char* hoxen_assembly_object(const hoxen_assembly* assembly, size_t* size)
{
    const bool any = assembly != nullptr && !assembly->object.empty();
    if (size != nullptr)
        *size = any ? assembly->object.size() : 0;
    return any ? assembly->object.data() : nullptr;
}

size_t hoxen_assembly_diagnostic_count(const hoxen_assembly* assembly)
{
    return assembly != nullptr ? assembly->diagnostics.size() : 0;
}

const hoxen_diagnostic* hoxen_assembly_diagnostic(const hoxen_assembly* assembly, size_t index)
{
    return assembly != nullptr ? record_at(assembly->diagnostics, index) : nullptr;
}

size_t hoxen_assembly_token_count(const hoxen_assembly* assembly) { return assembly != nullptr ? assembly->tokens.size() : 0; }

const hoxen_token* hoxen_assembly_token(const hoxen_assembly* assembly, size_t index)
{
    return assembly != nullptr ? record_at(assembly->tokens, index) : nullptr;
}

size_t hoxen_assembly_statement_count(const hoxen_assembly* assembly)
{
    return assembly != nullptr ? assembly->statements.size() : 0;
}

const hoxen_statement* hoxen_assembly_statement(const hoxen_assembly* assembly, size_t index)
{
    return assembly != nullptr ? record_at(assembly->statements, index) : nullptr;
}

size_t hoxen_assembly_label_count(const hoxen_assembly* assembly) { return assembly != nullptr ? assembly->labels.size() : 0; }

const hoxen_label* hoxen_assembly_label(const hoxen_assembly* assembly, size_t index)
{
    return assembly != nullptr ? record_at(assembly->labels, index) : nullptr;
}

size_t hoxen_mnemonic_count(void) { return MNEMONIC_INFOS.size(); }

const hoxen_mnemonic_info* hoxen_mnemonic(size_t index) { return index < MNEMONIC_INFOS.size() ? &MNEMONIC_INFOS[index] : nullptr; }

const char* hoxen_category_name(unsigned category) { return category < CATEGORY_NAMES.size() ? CATEGORY_NAMES[category] : nullptr; }

// The range is tested before the cast to eight bits: without that, 256 would wrap to 0 and be
// given the name of mode 0.
const char* hoxen_mode_name(unsigned mode) { return mode <= MODE_RESERVED ? hoxen_mode_str(static_cast<std::uint8_t>(mode)) : nullptr; }

// Returns 1 for a name of 1 to ASM_LABEL_NAME_MAX bytes with none of the refused characters:
// "loop" passes, "loop:" fails at its fifth byte. The length is given, so the name needs no
// closing zero, and a zero inside it is refused.
int hoxen_label_name_valid(const char* name, size_t length)
{
    if (name == nullptr || length == 0 || length > ASM_LABEL_NAME_MAX)
        return 0;
    for (std::size_t i = 0; i < length; ++i) {
        // Where char is signed, a byte such as 0xE9 would otherwise reach is_white as -23 instead
        // of 233.
        const auto c = static_cast<unsigned char>(name[i]);
        if (is_white(c) || c == ',' || c == ':' || c == ';' || c == '\0')
            return 0;
    }
    return 1;
}

hoxen_status hoxen_disassemble(const void* data, size_t size, const char* path, hoxen_listing** out)
{
    if (out == nullptr)
        return HOXEN_ERROR_ARGUMENT;
    *out = nullptr;
    disas_object object{}; // a view of data: nothing to release
    if (const hoxen_status status = listable_object(data, size, path, object); status != HOXEN_OK)
        return status;
    auto* listing = static_cast<hoxen_listing*>(std::malloc(sizeof(hoxen_listing)));
    // The extra byte is for the closing zero.
    const std::size_t size_bound = disas_whole_listing_size(path, object) + 1;
    char* text = listing != nullptr ? static_cast<char*>(allocate_large(size_bound)) : nullptr;
    // Covers both failures, as text is also null when the struct could not be allocated; free then
    // takes the null listing harmlessly.
    if (text == nullptr) {
        std::free(listing);
        return HOXEN_ERROR_NO_MEMORY;
    }
    // One block of the whole listing's size takes it all at once.
    disas_listing formatting;
    disas_begin_listing(formatting, path, object);
    *listing = {text, disas_next_block(formatting, text, size_bound - 1)};
    // The formatter was given size_bound - 1 bytes, so the zero fits: with a bound of 101, length
    // is at most 100 and index 100 is the last byte.
    listing->text[listing->length] = '\0';
    // Give back what the bound held beyond the listing; a failure keeps it all.
    if (void* fitted = std::realloc(listing->text, listing->length + 1))
        listing->text = static_cast<char*>(fitted);
    *out = listing;
    return HOXEN_OK;
}

// Hands the listing over in blocks until each returns nonzero, which gives HOXEN_STOPPED. The same
// buffer is refilled for every block and has no closing zero, so the callback must use the length
// and copy what it wants to keep.
hoxen_status hoxen_disassemble_each(const void* data, size_t size, const char* path, hoxen_block_fn each, void* context)
{
    if (each == nullptr)
        return HOXEN_ERROR_ARGUMENT;
    disas_object object{}; // a view of data: nothing to release
    if (const hoxen_status status = listable_object(data, size, path, object); status != HOXEN_OK)
        return status;
    // A listing shorter than a block takes a buffer of its own size.
    const std::size_t capacity = std::min(DISAS_OUTPUT_SIZE, disas_whole_listing_size(path, object));
    // The nothrow form reports failure as null, since this function has no try block to turn an
    // exception into a status.
    const std::unique_ptr<char[]> block(new (std::nothrow) char[capacity]);
    if (block == nullptr)
        return HOXEN_ERROR_NO_MEMORY;
    disas_listing formatting;
    disas_begin_listing(formatting, path, object);
    // A length of 0 marks the end of the listing, so the callback never receives an empty block.
    for (std::size_t length; (length = disas_next_block(formatting, block.get(), capacity)) != 0;)
        if (each(context, block.get(), length) != 0)
            return HOXEN_STOPPED;
    return HOXEN_OK;
}

void hoxen_listing_free(hoxen_listing* listing)
{
    // The text goes first, because its pointer is read from the struct.
    if (listing != nullptr)
        std::free(listing->text);
    std::free(listing);
}

const char* hoxen_listing_text(const hoxen_listing* listing, size_t* length)
{
    if (length != nullptr)
        *length = listing != nullptr ? listing->length : 0;
    return listing != nullptr ? listing->text : nullptr;
}

// Formats one word, or a word with the one after it when value_word is given. words_taken tells
// the caller how far to advance before listing the next line.
hoxen_status hoxen_list_word(uint32_t index, uint32_t word, const uint32_t* value_word, char* out, size_t out_size,
                             size_t* length, unsigned* words_taken)
{
    // The size is settled here because the formatter gets only the pointer and no limit.
    if (out == nullptr || out_size < HOXEN_LINE_MAX)
        return HOXEN_ERROR_ARGUMENT;
    // Without a value word the second slot is just a filler: the count passed below is then 1.
    const std::uint32_t words[2] = {word, value_word != nullptr ? *value_word : 0};
    const disas_line listed = disas_format_line(index, words, value_word != nullptr ? 2 : 1, out);
    // For a line of 20 bytes, text_length is 19 and the zero overwrites the line feed at out[19],
    // so no extra byte is needed.
    const std::size_t text_length = listed.length - 1; // not the line feed
    out[text_length] = '\0';
    if (length != nullptr)
        *length = text_length;
    if (words_taken != nullptr)
        *words_taken = listed.words_taken;
    return HOXEN_OK;
}

} // extern "C"

// Ties the size callers are asked for to the longest line the formatter makes. If DISAS_LINE_MAX
// outgrows it, the build stops here instead of hoxen_list_word writing past the caller's buffer.
static_assert(HOXEN_LINE_MAX >= DISAS_LINE_MAX, "one listing line and its zero fit HOXEN_LINE_MAX");
