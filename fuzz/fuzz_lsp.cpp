// Arbitrary bytes from a client into the language server's message reader
// and dispatcher. Whatever comes in, everything the server writes is a
// whole frame holding a JSON-RPC 2.0 message, and the bytes give the same
// answers whether they arrive at once or in small pieces.
#include "fuzz_support.h"

#include "connection.h"
#include "framing.h"
#include "server.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace {

// Everything the server writes for data, taken in pieces of piece bytes.
std::string session(std::string_view data, std::size_t piece)
{
    std::string written;
    hoxen_lsp::Connection connection([&](std::string_view framed) { written.append(framed); },
                                     [](std::string_view) {});
    hoxen_lsp::Server server(connection);
    for (std::size_t at = 0; at < data.size(); at += piece)
        connection.receive(data.substr(at, piece));
    connection.end_of_input();
    connection.process();
    if (!connection.exit_status())
        server.idle();
    return written;
}

void check_frames(const std::string& written)
{
    hoxen_lsp::FrameReader reader;
    reader.feed(written);
    for (hoxen_lsp::FrameEvent event = reader.next(); event.kind != hoxen_lsp::FrameEvent::Kind::none;
         event = reader.next()) {
        FUZZ_CHECK(event.kind == hoxen_lsp::FrameEvent::Kind::body, "the server wrote a malformed frame: %s",
                   event.text.c_str());
        const nlohmann::json message = nlohmann::json::parse(event.text, nullptr, false);
        FUZZ_CHECK(!message.is_discarded(), "the server wrote a body that is not JSON: %.200s", event.text.c_str());
        FUZZ_CHECK(message.is_object() && message.value("jsonrpc", "") == "2.0",
                   "the server wrote no JSON-RPC 2.0 message: %.200s", event.text.c_str());
        FUZZ_CHECK(message.contains("method") != message.contains("id"), "neither notification nor response: %.200s",
                   event.text.c_str());
    }
    FUZZ_CHECK(reader.buffered() == 0, "the server's output ends inside a frame");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string at_once = session(bytes, std::max<std::size_t>(size, 1));
    check_frames(at_once);
    const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 61;
    FUZZ_CHECK(session(bytes, piece) == at_once, "pieces of %zu bytes give other answers than the whole input", piece);
    return 0;
}
