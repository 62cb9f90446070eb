#include "framing.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>

namespace hoxen_lsp {

namespace {

constexpr std::string_view header_end_mark = "\r\n\r\n";
constexpr std::string_view content_length = "content-length";

std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool equal_ignoring_case(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::size_t find_ignoring_case(std::string_view text, std::string_view word)
{
    for (std::size_t at = 0; at + word.size() <= text.size(); ++at)
        if (equal_ignoring_case(text.substr(at, word.size()), word))
            return at;
    return std::string_view::npos;
}

// Where the last word in text begins, or npos.
std::size_t find_last_ignoring_case(std::string_view text, std::string_view word)
{
    std::size_t last = std::string_view::npos;
    for (std::size_t at = find_ignoring_case(text, word); at != std::string_view::npos;) {
        last = at;
        const std::size_t next = find_ignoring_case(text.substr(at + 1), word);
        at = next == std::string_view::npos ? next : at + 1 + next;
    }
    return last;
}

// Whether a header line ends in a line feed with no carriage return before it.
bool holds_bare_line_feed(std::string_view header)
{
    for (std::size_t at = header.find('\n'); at != std::string_view::npos; at = header.find('\n', at + 1))
        if (at == 0 || header[at - 1] != '\r')
            return true;
    return false;
}

struct ParsedHeader {
    std::optional<std::size_t> length;
    std::string error;
};

// The header's lines, each "Name: value"; only Content-Length matters.
ParsedHeader parse_header(std::string_view header)
{
    ParsedHeader parsed;
    while (!header.empty()) {
        const std::size_t line_end = std::min(header.find("\r\n"), header.size());
        const std::string_view line = header.substr(0, line_end);
        header.remove_prefix(std::min(line_end + 2, header.size()));
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            return {std::nullopt, "a header line without a colon"};
        if (!equal_ignoring_case(trimmed(line.substr(0, colon)), content_length))
            continue;
        const std::string_view value = trimmed(line.substr(colon + 1));
        std::size_t length = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
        if (value.empty() || error != std::errc() || end != value.data() + value.size())
            return {std::nullopt, "a Content-Length that is no number: '" + std::string(value.substr(0, 40)) + "'"};
        parsed.length = length;
    }
    if (!parsed.length)
        parsed.error = "a header without Content-Length";
    return parsed;
}

} // namespace

void FrameReader::feed(std::string_view bytes)
{
    const std::size_t skipped = std::min(skip_left_, bytes.size());
    skip_left_ -= skipped;
    bytes.remove_prefix(skipped);
    if (start_ > 0 && start_ >= buffer_.size() / 2) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    buffer_.append(bytes);
}

void FrameReader::drop(std::size_t count)
{
    start_ += count;
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
}

FrameEvent FrameReader::next()
{
    const std::string_view pending = std::string_view(buffer_).substr(start_);
    if (pending.empty())
        return {};
    const std::size_t header_end = pending.substr(0, max_header_bytes + header_end_mark.size()).find(header_end_mark);
    if (header_end != std::string_view::npos)
        return take_header(header_end);
    if (pending.size() <= max_header_bytes)
        return {};
    // No end of header in reach: drop what was searched, but what may begin the end mark.
    drop(max_header_bytes + 1);
    return {FrameEvent::Kind::malformed, "a header longer than " + std::to_string(max_header_bytes) + " bytes"};
}

FrameEvent FrameReader::take_header(std::size_t header_end)
{
    const std::string_view pending = std::string_view(buffer_).substr(start_);
    // Bytes left of a frame that was dropped run into the next header: a
    // header starts at its Content-Length line when no line break comes before it.
    const std::size_t field = find_ignoring_case(pending.substr(0, header_end), content_length);
    const std::size_t line_break = pending.substr(0, header_end).find("\r\n");
    if (field != std::string_view::npos && field > 0 && (line_break == std::string_view::npos || line_break > field)) {
        drop(field);
        return {FrameEvent::Kind::malformed, std::to_string(field) + " bytes before a header"};
    }
    // A header ended by bare line feeds hides where its body ends: the end
    // mark found is the next frame's, and that frame begins at the last
    // Content-Length before it.
    if (holds_bare_line_feed(pending.substr(0, header_end))) {
        const std::size_t next_field = find_last_ignoring_case(pending.substr(1, header_end - 1), content_length);
        drop(next_field == std::string_view::npos ? header_end + header_end_mark.size() : next_field + 1);
        return {FrameEvent::Kind::malformed, "a header line ended by a line feed alone"};
    }
    const ParsedHeader header = parse_header(pending.substr(0, header_end));
    const std::size_t body_start = header_end + header_end_mark.size();
    if (!header.length) {
        drop(body_start);
        return {FrameEvent::Kind::malformed, header.error};
    }
    const std::size_t length = *header.length;
    if (length > max_body_bytes) {
        const std::size_t held = std::min(pending.size() - body_start, length);
        drop(body_start + held);
        skip_left_ = length - held;
        return {FrameEvent::Kind::malformed, "a body of " + std::to_string(length) + " bytes, over the limit of " +
                                                 std::to_string(max_body_bytes)};
    }
    const std::size_t frame_end = start_ + body_start + length;
    if (buffer_.size() < frame_end) {
        buffer_.reserve(frame_end); // a large body grows the buffer once, not by doubling
        return {};
    }
    if (frame_end < buffer_.size()) {
        FrameEvent event{FrameEvent::Kind::body, std::string(pending.substr(body_start, length))};
        drop(body_start + length);
        return event;
    }
    // The body ends what is held, as a large one does: it is handed out
    // where it lies rather than copied.
    buffer_.erase(0, start_ + body_start);
    start_ = 0;
    return {FrameEvent::Kind::body, std::exchange(buffer_, std::string())};
}

FrameEvent FrameReader::finish()
{
    if (buffered() == 0 && skip_left_ == 0)
        return {};
    const std::size_t held = buffered();
    buffer_.clear();
    start_ = 0;
    skip_left_ = 0;
    return {FrameEvent::Kind::malformed, "the input ended inside a frame, " + std::to_string(held) + " bytes left unread"};
}

std::string header_for(std::size_t length)
{
    return "Content-Length: " + std::to_string(length) + "\r\n\r\n";
}

} // namespace hoxen_lsp
