// The open documents: their text, version and line index, brought up to
// date by whole or incremental changes in the protocol's positions.
#pragma once

#include "line_index.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace hoxen_lsp {

struct Range {
    Position start;
    Position end;
};

// One change of didChange: a range to replace, or none for the whole text.
struct TextChange {
    std::optional<Range> range;
    std::string text;
};

class Document {
public:
    Document(std::string text, std::int64_t version);
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    const std::string& text() const { return text_; }
    std::int64_t version() const { return version_; }
    const LineIndex& lines() const { return lines_; }
    // Counts every change, so that results computed from one text are known stale.
    std::uint64_t revision() const { return revision_; }

    // Positions past the end of the text are taken as its end.
    void apply(const TextChange& change);
    void set_version(std::int64_t version) { version_ = version; }

private:
    std::string text_;
    std::int64_t version_;
    std::uint64_t revision_ = 0;
    LineIndex lines_;
};

class DocumentStore {
public:
    Document& open(const std::string& uri, std::string text, std::int64_t version);
    void close(std::string_view uri);
    Document* find(std::string_view uri);

    template <typename Visit> void for_each(Visit visit)
    {
        for (auto& [uri, document] : documents_)
            visit(uri, *document);
    }

private:
    // Held by pointer: a document's line index points into its own text.
    std::map<std::string, std::unique_ptr<Document>, std::less<>> documents_;
};

} // namespace hoxen_lsp
