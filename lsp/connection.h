// JSON-RPC 2.0 over the base protocol's frames, with the lifecycle every
// language server shares: initialize, shutdown, exit. It parses and checks
// each message, queues it, answers cancelled requests, routes the rest to the
// handlers registered by method name and turns every failure into the
// protocol's error response. It knows nothing of any language.
#pragma once

#include "framing.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace hoxen_lsp {

using nlohmann::json;

// The error codes of JSON-RPC and of the language server protocol.
enum class ErrorCode : int {
    parse_error = -32700,
    invalid_request = -32600,
    method_not_found = -32601,
    invalid_params = -32602,
    internal_error = -32603,
    server_not_initialized = -32002,
    request_failed = -32803,
    request_cancelled = -32800,
};

// Thrown by a handler to answer its request with an error.
struct RpcError : std::runtime_error {
    RpcError(ErrorCode code, const std::string& message) : std::runtime_error(message), code(code) {}
    ErrorCode code;
};

class Connection {
public:
    using Write = std::function<void(std::string_view framed)>;
    using Log = std::function<void(std::string_view line)>;
    using RequestHandler = std::function<json(const json& params)>;
    // Given the message's own parameters, which it may move from: a
    // document's text is megabytes, not worth a copy.
    using NotificationHandler = std::function<void(json& params)>;

    // At most this many messages wait in the queue; the reader stops
    // taking bytes until they are handled.
    static constexpr std::size_t max_queued = 1024;
    // Deeper JSON than this is refused.
    static constexpr std::size_t max_depth = 64;

    Connection(Write write, Log log);

    // initialize's handler returns the result, capabilities and all.
    void on_request(const std::string& method, RequestHandler handler);
    void on_notification(const std::string& method, NotificationHandler handler);

    // Takes bytes from the client; whole messages join the queue.
    void receive(std::string_view bytes);
    // The client closed its end: a frame cut short is logged.
    void end_of_input();
    bool queue_full() const { return queue_.size() >= max_queued; }

    // Handles every queued message in order.
    void process();

    void notify(const std::string& method, json params);
    // The same, with params already JSON text (for results too large to build as a tree).
    void notify_text(std::string_view method, std::string_view params);
    void log(std::string_view line) const { log_(line); }

    bool initialized() const { return state_ == State::running; }
    // Set once exit has been handled: 0 after shutdown, 1 without.
    std::optional<int> exit_status() const { return exit_status_; }

private:
    enum class State { waiting_for_initialize, running, shut_down, exited };

    struct Message {
        json id;           // null for a notification
        bool is_request = false;
        std::string method;
        json params;
        bool cancelled = false;
    };

    void take_body(std::string& body);
    std::optional<Message> checked(json& value);
    void cancel_queued(const json& params);
    void handle(Message& message);
    void handle_request(Message& message);
    void handle_notification(Message& message);
    json answer(const Message& message);
    void respond(const json& id, json result);
    void respond_error(const json& id, ErrorCode code, const std::string& message);
    void send(const json& message);
    void write_framed(std::initializer_list<std::string_view> body);

    Write write_;
    Log log_;
    FrameReader reader_;
    std::deque<Message> queue_;
    std::map<std::string, RequestHandler, std::less<>> requests_;
    std::map<std::string, NotificationHandler, std::less<>> notifications_;
    State state_ = State::waiting_for_initialize;
    std::optional<int> exit_status_;
    bool told_lone_surrogate_ = false;
};

// Mends a message's text for JSON's reader, which refuses a \uXXXX escape
// of a lone surrogate: each one becomes \uFFFD. Whether any was.
bool mend_lone_surrogates(std::string& body);

// JSON text for the wire: bytes that are not UTF-8 become U+FFFD.
std::string to_wire(const json& value);

// For log lines: the milliseconds since start, as "1.234".
std::string milliseconds_since(std::chrono::steady_clock::time_point start);

// Appends text as a JSON string, quotes included, as to_wire writes it.
void append_json_string(std::string& out, std::string_view text);
// Whether text stands between JSON's quotes as it is: printable ASCII but '"' and '\\'.
bool plain_json_text(std::string_view text);

} // namespace hoxen_lsp
