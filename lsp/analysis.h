// One checked text: the handle hoxen_check fills, and lookups over its
// records by byte offset. Every answer of the language layer starts here.
#pragma once

#include <hoxen/hoxen.h>

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hoxen_lsp {

struct Span {
    std::size_t begin = 0;
    std::size_t end = 0; // one past the last byte
};

class Analysis {
public:
    // Throws std::bad_alloc when the library runs out of memory.
    Analysis(std::string_view text, const std::string& path);

    std::string_view text() const { return text_; }
    std::span<const hoxen_token> tokens() const { return tokens_; }
    std::span<const hoxen_statement> statements() const { return statements_; }
    std::span<const hoxen_label> labels() const { return labels_; }
    std::span<const hoxen_diagnostic> diagnostics() const { return diagnostics_; }

    // The token under offset, or the one that ends right at it (a cursor
    // just after a word); null when there is none.
    const hoxen_token* token_at(std::size_t offset) const;
    // The tokens that begin in [begin, end).
    std::span<const hoxen_token> tokens_in(std::size_t begin, std::size_t end) const;
    std::span<const hoxen_statement> statements_in(std::size_t begin, std::size_t end) const;
    // The definition a label definition token stands on.
    const hoxen_label* label_defined_at(const hoxen_token& token) const;
    // Operands of token's statement before token: 0 for the first operand.
    std::size_t operand_index(const hoxen_token& token) const;

    std::string_view text_of(const hoxen_token& token) const;

private:
    struct Free {
        void operator()(hoxen_assembly* assembly) const { hoxen_assembly_free(assembly); }
    };
    std::string_view text_;
    std::unique_ptr<hoxen_assembly, Free> assembly_;
    // In the handle: the records are never copied.
    std::span<const hoxen_token> tokens_;
    std::span<const hoxen_statement> statements_;
    std::span<const hoxen_label> labels_;
    std::span<const hoxen_diagnostic> diagnostics_;
};

} // namespace hoxen_lsp
