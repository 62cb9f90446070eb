// One checked text: the handle hoxen_check fills, which every answer of the
// server is asked of, and its records where the library keeps them.
#pragma once

#include "library_owned.h"

#include <hoxen/hoxen.h>

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace hoxen_lsp {

struct Span {
    std::size_t begin = 0;
    std::size_t end = 0; // one past the last byte
};

class Analysis {
public:
    // Throws std::bad_alloc when the library runs out of memory.
    Analysis(std::string_view text, const std::string& path);

    const hoxen_assembly* handle() const { return assembly_.get(); }
    std::string_view text() const { return text_; }
    std::span<const hoxen_token> tokens() const { return tokens_; }
    std::span<const hoxen_diagnostic> diagnostics() const { return diagnostics_; }

private:
    std::string_view text_;
    library_owned<hoxen_assembly> assembly_;
    // In the handle: the records are never copied.
    std::span<const hoxen_token> tokens_;
    std::span<const hoxen_diagnostic> diagnostics_;
};

// Throws std::bad_alloc for HOXEN_ERROR_NO_MEMORY; any other failure of a
// call over a checked handle is a fault of the server.
void require(hoxen_status status);

} // namespace hoxen_lsp
