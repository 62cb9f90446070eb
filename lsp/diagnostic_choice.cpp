/*
 * Picks what to publish from the two kinds and merges their separately rendered text back into one
 * list by place. Errors take the room first and the others get what remains. With a limit of 3,
 * two errors and five others, both errors and one other are written, and the second other is the
 * first left out.
 */
#include "diagnostic_choice.h"

namespace hoxen_lsp {

std::optional<DiagnosticChoice::Item> DiagnosticChoice::first_beyond(const Kind& kind, std::size_t room)
{
    if (room < kind.items.size())
        return kind.items[room];
    return kind.beyond;
}

std::string_view DiagnosticChoice::text_of(const Kind& kind, std::size_t index)
{
    // An item's text runs to where the next one begins, the last one's to the end of rendered.
    const std::size_t end = index + 1 < kind.items.size() ? kind.items[index + 1].begin : kind.rendered.size();
    return std::string_view(kind.rendered).substr(kind.items[index].begin, end - kind.items[index].begin);
}

void DiagnosticChoice::write(std::string& out) const
{
    const std::size_t errors = error_room(), others = std::min(other_room(), others_.items.size());
    std::size_t error = 0, other = 0;
    while (error < errors || other < others) {
        const bool error_next =
            other == others || (error < errors && errors_.items[error].order < others_.items[other].order);
        if (error + other > 0)
            out += ',';
        out += error_next ? text_of(errors_, error++) : text_of(others_, other++);
    }
}

std::optional<Span> DiagnosticChoice::first_left_out() const
{
    const std::optional<Item> error = first_beyond(errors_, error_room());
    const std::optional<Item> other = first_beyond(others_, other_room());
    if (error && (!other || error->order < other->order))
        return error->place;
    if (other)
        return other->place;
    return std::nullopt;
}

} // namespace hoxen_lsp
