// The diagnostics one publication holds, chosen as they come in the
// library's order (the order of their places), so that a check that keeps
// no record of its own can be published: at most limit of them, every
// error (with its notes) before any other, each kind the first by place,
// listed by place; and the place of the first one left out.
#pragma once

#include "analysis.h"

#include <hoxen/hoxen.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hoxen_lsp {

class DiagnosticChoice {
public:
    explicit DiagnosticChoice(std::size_t limit) : limit_(limit) {}

    // The next diagnostic shown, which counts as an error when it is one or
    // a note of one. render(out) appends its JSON to out; it is called only
    // for a diagnostic that may be published, at most limit of each kind.
    template <typename Render> void add(const hoxen_diagnostic& record, bool error, Render render)
    {
        Kind& kind = error ? errors_ : others_;
        const Item item{shown_++, kind.rendered.size(), {record.offset, record.end_offset}};
        if (kind.items.size() < limit_) {
            render(kind.rendered);
            kind.items.push_back(item);
        } else if (!kind.beyond) {
            kind.beyond = item;
        }
    }

    std::size_t shown() const { return shown_; }
    std::size_t published() const { return std::min(shown_, limit_); }
    std::size_t rendered_size() const { return errors_.rendered.size() + others_.rendered.size(); }
    // Appends the JSON of the published ones to out, comma-separated, by place.
    void write(std::string& out) const;
    // The place of the first diagnostic left out by the limit, if any.
    std::optional<Span> first_left_out() const;

private:
    struct Item {
        std::size_t order; // among every one shown
        std::size_t begin; // of its JSON in its kind's rendered text
        Span place;
    };
    struct Kind {
        std::string rendered;
        std::vector<Item> items; // the first limit of the kind
        std::optional<Item> beyond; // the one after them, never rendered
    };

    // How many of each kind are published: the errors first.
    std::size_t error_room() const { return std::min(errors_.items.size(), limit_); }
    std::size_t other_room() const { return limit_ - error_room(); }
    // The first of a kind left out when room of it are published.
    static std::optional<Item> first_beyond(const Kind& kind, std::size_t room);
    static std::string_view text_of(const Kind& kind, std::size_t index);

    std::size_t limit_;
    std::size_t shown_ = 0;
    Kind errors_;
    Kind others_;
};

} // namespace hoxen_lsp
