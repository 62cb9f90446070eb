// What the server says about a .hasm text, in the library's terms: byte
// offsets into the text and the records of one Analysis. The server turns
// these into the protocol's positions and shapes.
#pragma once

#include "analysis.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hoxen_lsp {

struct Hover {
    Span span;
    std::string markdown;
};

struct Edit {
    Span span;
    std::string text;
};

struct Occurrence {
    Span span;
    bool definition;
};

struct Symbol {
    std::string name;
    Span span;
    std::string detail;
};

struct CompletionItem {
    enum class Kind { mnemonic, keyword, mode, label, register_name };
    std::string label;
    Kind kind;
    std::string detail;
    std::string documentation;
};

struct Completion {
    Span replace; // the bytes of the word being typed that the item replaces
    std::vector<CompletionItem> items;
};

struct InlayHint {
    std::size_t offset;
    std::string label;
    bool before; // stands before the text it is about, not after
};

struct CodeAction {
    std::string title;
    std::size_t diagnostic; // index into Analysis::diagnostics()
    std::vector<Edit> edits;
    bool preferred;
};

struct SemanticToken {
    Span span;
    unsigned type;      // index into semantic_token_types
    unsigned modifiers; // bits over semantic_token_modifiers
};

// The legend of semantic tokens, in the order of their indices.
extern const std::vector<std::string> semantic_token_types;
extern const std::vector<std::string> semantic_token_modifiers;

std::optional<Hover> hover(const Analysis& analysis, std::size_t offset);
// The definitions of the label under offset.
std::vector<Span> definition(const Analysis& analysis, std::size_t offset);
// Its definitions and references, the names without their @.
std::vector<Occurrence> occurrences(const Analysis& analysis, std::size_t offset);
// The name under offset that rename would change.
std::optional<Span> rename_target(const Analysis& analysis, std::size_t offset);
// The edits, or the reason for refusing (thrown as std::invalid_argument).
std::vector<Edit> rename(const Analysis& analysis, std::size_t offset, const std::string& new_name);
std::vector<Symbol> symbols(const Analysis& analysis);
Completion completion(const Analysis& analysis, std::size_t offset);
std::vector<InlayHint> inlay_hints(const Analysis& analysis, std::size_t begin, std::size_t end);
// Quick fixes for the diagnostics that touch [begin, end].
std::vector<CodeAction> code_actions(const Analysis& analysis, std::size_t begin, std::size_t end);
std::vector<SemanticToken> semantic_tokens(const Analysis& analysis);

} // namespace hoxen_lsp
