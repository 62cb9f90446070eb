#include "analysis.h"

#include <algorithm>
#include <new>

namespace hoxen_lsp {

namespace {

// The library's records of one kind, where they lie in the handle: one array
// in source order, which binary searches by offset read as they are.
template <typename Record, typename Count, typename At>
std::span<const Record> records_of(const hoxen_assembly* assembly, Count count, At at)
{
    const std::size_t total = count(assembly);
    return total == 0 ? std::span<const Record>() : std::span<const Record>(at(assembly, 0), total);
}

bool operand_token(const hoxen_token& token)
{
    return token.kind == HOXEN_TOKEN_REGISTER || token.kind == HOXEN_TOKEN_NUMBER ||
           token.kind == HOXEN_TOKEN_LABEL_REFERENCE;
}

} // namespace

Analysis::Analysis(std::string_view text, const std::string& path) : text_(text)
{
    hoxen_assembly* assembly = nullptr;
    if (hoxen_check(text.data(), text.size(), path.c_str(), &assembly) != HOXEN_OK || assembly == nullptr)
        throw std::bad_alloc();
    assembly_.reset(assembly);
    tokens_ = records_of<hoxen_token>(assembly, hoxen_assembly_token_count, hoxen_assembly_token);
    statements_ = records_of<hoxen_statement>(assembly, hoxen_assembly_statement_count, hoxen_assembly_statement);
    labels_ = records_of<hoxen_label>(assembly, hoxen_assembly_label_count, hoxen_assembly_label);
    diagnostics_ = records_of<hoxen_diagnostic>(assembly, hoxen_assembly_diagnostic_count, hoxen_assembly_diagnostic);
}

const hoxen_token* Analysis::token_at(std::size_t offset) const
{
    // The first token that ends at or after offset.
    const auto found = std::lower_bound(tokens_.begin(), tokens_.end(), offset,
                                        [](const hoxen_token& token, std::size_t at) { return token.end_offset < at; });
    if (found == tokens_.end() || found->offset > offset)
        return nullptr;
    // A token that begins right where this one ends wins over it.
    const auto next = found + 1;
    if (found->end_offset == offset && next != tokens_.end() && next->offset == offset)
        return &*next;
    return &*found;
}

std::span<const hoxen_token> Analysis::tokens_in(std::size_t begin, std::size_t end) const
{
    const auto by_offset = [](const hoxen_token& token, std::size_t at) { return token.offset < at; };
    const auto first = std::lower_bound(tokens_.begin(), tokens_.end(), begin, by_offset);
    const auto last = std::lower_bound(first, tokens_.end(), end, by_offset);
    return {first, last};
}

std::span<const hoxen_statement> Analysis::statements_in(std::size_t begin, std::size_t end) const
{
    const auto by_offset = [](const hoxen_statement& statement, std::size_t at) { return statement.offset < at; };
    const auto first = std::lower_bound(statements_.begin(), statements_.end(), begin, by_offset);
    const auto last = std::lower_bound(first, statements_.end(), end, by_offset);
    return {first, last};
}

const hoxen_label* Analysis::label_defined_at(const hoxen_token& token) const
{
    const auto found = std::find_if(labels_.begin(), labels_.end(),
                                    [&](const hoxen_label& label) { return label.offset == token.offset; });
    return found == labels_.end() ? nullptr : &*found;
}

std::size_t Analysis::operand_index(const hoxen_token& token) const
{
    const hoxen_token* first = &token;
    while (first != tokens_.data() && first[-1].statement == token.statement)
        --first;
    return static_cast<std::size_t>(std::count_if(first, &token, operand_token));
}

std::string_view Analysis::text_of(const hoxen_token& token) const
{
    return text_.substr(token.offset, token.end_offset - token.offset);
}

} // namespace hoxen_lsp
