/*
 * Keeps each open document's text and line index in step. A ranged change looks up its offsets
 * before the text is edited, because the index still describes the old text until it is told what
 * was replaced.
 */
#include "documents.h"

#include <algorithm>
#include <utility>

namespace hoxen_lsp {

Document::Document(std::string text, std::int64_t version)
    : text_(std::move(text)), version_(version), lines_(text_)
{
}

void Document::apply(const TextChange& change)
{
    if (!change.range) {
        text_ = change.text;
        lines_ = LineIndex(text_);
    } else {
        const std::size_t end_of_text = text_.size();
        const std::size_t start = lines_.offset_of(change.range->start).value_or(end_of_text);
        // An end before the start is raised to it, so the change becomes an insertion and end -
        // start cannot wrap.
        const std::size_t end = std::max(start, lines_.offset_of(change.range->end).value_or(end_of_text));
        text_.replace(start, end - start, change.text);
        lines_.replace(text_, start, end - start, change.text.size());
    }
    ++revision_;
}

Document& DocumentStore::open(const std::string& uri, std::string text, std::int64_t version)
{
    auto& slot = documents_[uri];
    // Opening a uri again destroys its earlier Document, and pointers from find with it.
    slot = std::make_unique<Document>(std::move(text), version);
    return *slot;
}

void DocumentStore::close(std::string_view uri)
{
    const auto found = documents_.find(uri);
    if (found != documents_.end())
        documents_.erase(found);
}

Document* DocumentStore::find(std::string_view uri)
{
    const auto found = documents_.find(uri);
    return found == documents_.end() ? nullptr : found->second.get();
}

} // namespace hoxen_lsp
