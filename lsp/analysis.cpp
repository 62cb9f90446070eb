/*
 * Runs the library's check over a text and keeps the resulting handle with views of its tokens and
 * diagnostics, turning failure statuses into exceptions.
 */
#include "analysis.h"

#include <new>
#include <stdexcept>

namespace hoxen_lsp {

namespace {

// The library's records of one kind, where they lie in the handle: one array in source order.
template <typename Record, typename Count, typename At>
std::span<const Record> records_of(const hoxen_assembly* assembly, Count count, At at)
{
    const std::size_t total = count(assembly);
    // Record 0 is asked for only when there is one; its address and the count then span the whole
    // array.
    return total == 0 ? std::span<const Record>() : std::span<const Record>(at(assembly, 0), total);
}

} // namespace

Analysis::Analysis(std::string_view text, const std::string& path) : text_(text)
{
    hoxen_assembly* assembly = nullptr;
    require(hoxen_check(text.data(), text.size(), path.c_str(), &assembly));
    // Ownership passes to assembly_ before the spans are taken, since they point into the handle
    // and last only as long as it does.
    assembly_.reset(assembly);
    tokens_ = records_of<hoxen_token>(assembly, hoxen_assembly_token_count, hoxen_assembly_token);
    diagnostics_ = records_of<hoxen_diagnostic>(assembly, hoxen_assembly_diagnostic_count, hoxen_assembly_diagnostic);
}

void require(hoxen_status status)
{
    if (status == HOXEN_ERROR_NO_MEMORY)
        throw std::bad_alloc();
    if (status != HOXEN_OK)
        throw std::logic_error(hoxen_strerror(status));
}

} // namespace hoxen_lsp
