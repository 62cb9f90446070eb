// The base protocol's framing: a header of "Name: value" lines ended by an
// empty line, with Content-Length giving the size of the body that follows.
// Bytes go in as they arrive; whole bodies come out. Nothing here knows what
// a body says.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace hoxen_lsp {

struct FrameEvent {
    enum class Kind { none, body, malformed };
    Kind kind = Kind::none;
    std::string text; // the body, or what was wrong with the bytes dropped
};

class FrameReader {
public:
    // A header longer than this is dropped; a body longer than this is skipped.
    static constexpr std::size_t max_header_bytes = 8 * 1024;
    static constexpr std::size_t max_body_bytes = 64 * 1024 * 1024;

    void feed(std::string_view bytes);

    // The next whole body, or a malformed frame that was dropped, or none
    // when more bytes are needed.
    FrameEvent next();

    // At the end of the input: a frame cut short, as a malformed event, or none.
    FrameEvent finish();

    // Bytes held for frames not yet whole.
    std::size_t buffered() const { return buffer_.size() - start_; }

private:
    FrameEvent take_header(std::size_t header_end);
    void drop(std::size_t count);

    std::string buffer_;
    std::size_t start_ = 0;     // bytes before it are consumed
    std::size_t skip_left_ = 0; // bytes of an oversized body still to drop
};

// The header of a body of length bytes.
std::string header_for(std::size_t length);

} // namespace hoxen_lsp
