/*
 * Joins a path fixed at build time to the running executable's directory, read through Linux's
 * /proc, and answers an empty string when that fails.
 */
#include "codes_page.h"

#include "uri_path.h"

#include <filesystem>
#include <system_error>

namespace {

constexpr std::size_t PAGE_MAX = 4096; // an address past this is none a client takes

} // namespace

std::string codes_page()
{
#ifdef HOXEN_CODES_PAGE_FROM_BINDIR
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    // Folds ".." by text alone, without looking whether the page exists.
    const std::string uri =
        "file://" + uri_path((program.parent_path() / HOXEN_CODES_PAGE_FROM_BINDIR).lexically_normal().string());
    // The "#" comes after the test, so the longest result is 4095 + 1 = 4096 bytes.
    return uri.size() < PAGE_MAX ? uri + "#" : std::string();
#else
    return {};
#endif
}
