/*
 * Speaks JSON-RPC 2.0 over framed bytes. Receiving feeds the frame reader, parses each body it
 * yields and queues the messages that pass the checks; processing later takes them off in order of
 * arrival and calls the handler registered under the method's name. Cancellation acts on receipt
 * instead, so that it can reach a request still waiting. A state that normally runs from waiting
 * for initialize through running and shut down to exited decides which messages get to a handler.
 * Whatever is sent goes out through one writer, header first.
 */
#include "connection.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <new>
#include <utility>
#include <vector>

namespace hoxen_lsp {

std::string to_wire(const json& value)
{
    // An indent of -1 keeps the text on one line. The replace handler turns invalid UTF-8 into
    // U+FFFD, where the default one would throw while an answer is being written.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string milliseconds_since(std::chrono::steady_clock::time_point start)
{
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", spent.count());
    return text;
}

bool plain_json_text(std::string_view text)
{
    // Bytes from 0x80 up fail whether char is signed or not: they are either negative or above
    // '~'. Empty text passes and is written as two quotes.
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c <= '~' && c != '"' && c != '\\'; });
}

void append_json_string(std::string& out, std::string_view text)
{
    // Printable ASCII is written as it is; anything else takes the library's escaping.
    if (!plain_json_text(text)) {
        out += to_wire(json(text));
        return;
    }
    out += '"';
    out.append(text);
    out += '"';
}

namespace {

// The code unit of a \uXXXX escape at text[at], or -1 where there is none.
int escaped_unit(std::string_view text, std::size_t at)
{
    // The length is tested first, so an offset at or past the end gives -1 and reads nothing. The
    // caller relies on this when it looks for a second escape after one that ends the body.
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u')
        return -1;
    int unit = 0;
    for (const char digit : text.substr(at + 2, 4)) {
        const int value = digit >= '0' && digit <= '9'   ? digit - '0'
                          : digit >= 'a' && digit <= 'f' ? digit - 'a' + 10
                          : digit >= 'A' && digit <= 'F' ? digit - 'A' + 10
                                                         : -1;
        if (value < 0)
            return -1;
        // Four hex digits make one unit, the most significant first: 00E9 goes 0, 0, 14, 233.
        unit = unit * 16 + value;
    }
    return unit;
}

bool high_surrogate(int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool low_surrogate(int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Builds a message's tree as the library's own parser does, but moves each
// string and key out of the reader rather than copying it (a document's
// text is megabytes), and builds no value nested deeper than a message of
// the protocol ever is: copying or printing one would recurse that deep.
class TreeBuilder {
public:
    TreeBuilder(json& root, std::size_t max_depth) : root_(root), max_depth_(max_depth) {}

    bool too_deep() const { return too_deep_; }

    bool null() { return scalar(nullptr); }
    bool boolean(bool value) { return scalar(value); }
    bool number_integer(json::number_integer_t value) { return scalar(value); }
    bool number_unsigned(json::number_unsigned_t value) { return scalar(value); }
    bool number_float(json::number_float_t value, const json::string_t&) { return scalar(value); }
    bool string(json::string_t& value) { return scalar(std::move(value)); }
    bool binary(json::binary_t& value) { return scalar(json::binary(std::move(value))); }
    bool start_object(std::size_t) { return open(json::object()); }
    bool start_array(std::size_t) { return open(json::array()); }
    bool key(json::string_t& name)
    {
        // The slot is made here, or found again when the object repeats a key, in which case the
        // later value replaces the earlier one. Whatever value comes next, scalar or container, is
        // put into it.
        member_ = &(*open_.back())[std::move(name)];
        return true;
    }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    // Returning false ends the parse, so sax_parse reports failure both for text that is not JSON
    // and for a container refused by open; too_deep tells the two apart.
    bool parse_error(std::size_t, const std::string&, const json::exception&) { return false; }

private:
    // Where value now lies: the root, the end of the open array, or the
    // member of the open object named last.
    json* put(json value)
    {
        if (open_.empty())
            return &(root_ = std::move(value));
        if (open_.back()->is_array()) {
            open_.back()->push_back(std::move(value));
            return &open_.back()->back();
        }
        return &(*member_ = std::move(value));
    }
    bool scalar(json value)
    {
        put(std::move(value));
        return true;
    }
    bool open(json container)
    {
        // The size counts the containers around the new one, so one with exactly max_depth_ around
        // it is still built and the next level is refused.
        if (open_.size() > max_depth_) {
            too_deep_ = true;
            return false;
        }
        open_.push_back(put(std::move(container)));
        return true;
    }
    bool close()
    {
        open_.pop_back();
        return true;
    }

    json& root_;
    std::size_t max_depth_;
    // The containers begun and not yet ended, outermost first. The pointers hold because only the
    // innermost one grows: an array gets no further element, which could move the earlier ones,
    // until the container inside it has ended.
    std::vector<json*> open_;
    // Set by key before each value of an object. After a nested object ends it still points into
    // that object, until the outer object's next key sets it anew.
    json* member_ = nullptr;
    bool too_deep_ = false;
};

} // namespace

// A backslash stands only in a string, where each one opens an escape: the
// escapes are found by stepping from backslash to backslash. A lone
// surrogate's escape becomes U+FFFD's, of the same length, in place.
bool mend_lone_surrogates(std::string& body)
{
    bool mended = false;
    for (std::size_t at = body.find('\\'); at != std::string::npos; at = body.find('\\', at)) {
        const int unit = escaped_unit(body, at);
        if (high_surrogate(unit) && low_surrogate(escaped_unit(body, at + 6))) {
            at += 12;
        } else if (high_surrogate(unit) || low_surrogate(unit)) {
            body.replace(at + 2, 4, "FFFD");
            mended = true;
            at += 6;
        } else {
            at += 2; // \uXXXX's digits hold no backslash
        }
    }
    return mended;
}

Connection::Connection(Write write, Log log) : write_(std::move(write)), log_(std::move(log)) {}

void Connection::on_request(const std::string& method, RequestHandler handler)
{
    requests_[method] = std::move(handler);
}

void Connection::on_notification(const std::string& method, NotificationHandler handler)
{
    notifications_[method] = std::move(handler);
}

void Connection::receive(std::string_view bytes)
{
    reader_.feed(bytes);
    // One call may complete several frames or none, so the reader is asked until it has nothing
    // more. Messages are only queued here; their handlers run in process.
    for (FrameEvent event = reader_.next(); event.kind != FrameEvent::Kind::none; event = reader_.next()) {
        if (event.kind == FrameEvent::Kind::malformed)
            log_("dropped a malformed frame: " + event.text);
        else
            take_body(event.text);
    }
}

void Connection::end_of_input()
{
    // Input that stops in the middle of a frame can still be reported as malformed; no body is
    // taken at this point.
    const FrameEvent event = reader_.finish();
    if (event.kind == FrameEvent::Kind::malformed)
        log_("dropped a malformed frame: " + event.text);
}

void Connection::take_body(std::string& body)
{
    // Mending has to come before parsing, because the parser rejects a lone surrogate and the
    // whole message would be lost. It stands first in the condition so that it still runs on every
    // body once the log line has been written.
    if (mend_lone_surrogates(body) && !told_lone_surrogate_) {
        log_("read a lone surrogate escape (\\uD800 to \\uDFFF) as U+FFFD; told once");
        told_lone_surrogate_ = true;
    }
    json value;
    TreeBuilder builder(value, max_depth);
    const bool parsed = json::sax_parse(body, &builder);
    // Swapping with an empty string releases the buffer, which clear() would usually keep, so a
    // large text is not held twice while its message is checked.
    std::string().swap(body); // what it said is in the tree now
    if (!parsed && !builder.too_deep()) {
        log_("a body that is not JSON");
        respond_error(nullptr, ErrorCode::parse_error, "the body is not JSON");
        return;
    }
    if (builder.too_deep()) {
        log_("a body nested too deep");
        respond_error(nullptr, ErrorCode::invalid_request, "values nested deeper than " + std::to_string(max_depth));
        return;
    }
    std::optional<Message> message = checked(value);
    if (!message)
        return;
    // Handled at once rather than queued: in the queue it would come up only after the request it
    // names had been answered.
    if (!message->is_request && message->method == "$/cancelRequest") {
        cancel_queued(message->params);
        return;
    }
    queue_.push_back(std::move(*message));
}

// A request, a notification, or nothing: invalid requests are answered here,
// responses (this server sends no requests) are dropped.
std::optional<Connection::Message> Connection::checked(json& value)
{
    const auto invalid = [&](const std::string& why, const json& id) -> std::optional<Message> {
        log_("invalid request: " + why);
        respond_error(id, ErrorCode::invalid_request, why);
        return std::nullopt;
    };
    if (!value.is_object())
        return invalid("a message must be a JSON object", nullptr);
    const auto id = value.find("id");
    const bool has_id = id != value.end();
    const bool usable_id = has_id && (id->is_number_integer() || id->is_string());
    // Errors carry the request's own id where it is an integer or a string, and null otherwise. It
    // is worked out before the other checks so that each of them can answer with it.
    const json reply_id = usable_id ? *id : json(nullptr);
    const auto version = value.find("jsonrpc");
    if (version == value.end() || *version != "2.0")
        return invalid("jsonrpc must be \"2.0\"", reply_id);
    const auto method = value.find("method");
    if (method == value.end()) {
        // Something with an id and a result or an error is a response. It is dropped without an
        // answer, since an error sent back would itself answer a response.
        if (has_id && (value.contains("result") || value.contains("error"))) {
            log_("dropped a response to no request of this server");
            return std::nullopt;
        }
        return invalid("a message without a method", reply_id);
    }
    if (!method->is_string())
        return invalid("method must be a string", reply_id);
    // A null or fractional id is refused rather than ignored; without this check the message would
    // count as a request answered under a null id.
    if (has_id && !usable_id)
        return invalid("id must be a number or a string", nullptr);
    const auto params = value.find("params");
    // null params, which some clients send with shutdown, count as none.
    if (params != value.end() && !params->is_object() && !params->is_array() && !params->is_null())
        return invalid("params must be an object or an array", reply_id);
    // The presence of an id is what makes the message a request. The params are moved out of the
    // parsed tree, which the caller does not use again.
    return Message{reply_id, has_id, method->get<std::string>(), params == value.end() ? json(nullptr) : std::move(*params),
                   false};
}

// A request still in the queue is answered as cancelled; one already answered is left be.
void Connection::cancel_queued(const json& params)
{
    if (!params.is_object() || !params.contains("id"))
        return;
    for (Message& queued : queue_)
        if (queued.is_request && queued.id == params["id"])
            queued.cancelled = true;
}

void Connection::process()
{
    // After exit the rest of the queue is left unhandled. Each message leaves the queue before its
    // handler runs, so a later cancel no longer finds it.
    while (!queue_.empty() && state_ != State::exited) {
        Message message = std::move(queue_.front());
        queue_.pop_front();
        handle(message);
    }
}

void Connection::handle(Message& message)
{
    if (message.is_request)
        handle_request(message);
    else
        handle_notification(message);
}

void Connection::handle_request(Message& message)
{
    if (message.cancelled) {
        respond_error(message.id, ErrorCode::request_cancelled, "cancelled");
        return;
    }
    // The clauses go from specific to general: json::exception and std::bad_alloc both derive from
    // std::exception, so its clause must stay last or it would take theirs. A handler that reads a
    // missing or mistyped parameter through the json library thus yields invalid_params without
    // checks of its own.
    try {
        const auto start = std::chrono::steady_clock::now();
        json result = answer(message);
        log_("answered " + message.method + " in " + milliseconds_since(start) + " ms");
        respond(message.id, std::move(result));
    } catch (const RpcError& error) {
        respond_error(message.id, error.code, error.what());
    } catch (const json::exception& error) {
        respond_error(message.id, ErrorCode::invalid_params, std::string("parameters of the wrong form: ") + error.what());
    } catch (const std::bad_alloc&) {
        respond_error(message.id, ErrorCode::internal_error, "out of memory");
    } catch (const std::exception& error) {
        respond_error(message.id, ErrorCode::internal_error, error.what());
    }
}

// The result of a request: initialize and shutdown change the state, which
// answers every other request before its handler does.
json Connection::answer(const Message& message)
{
    if (message.method == "initialize") {
        if (state_ != State::waiting_for_initialize)
            throw RpcError(ErrorCode::invalid_request, "initialize was already sent");
        // The state changes only once the handler has returned. If it throws, the client gets the
        // error and may send initialize again.
        json result = requests_.at("initialize")(message.params);
        state_ = State::running;
        return result;
    }
    if (state_ == State::waiting_for_initialize)
        throw RpcError(ErrorCode::server_not_initialized, "initialize must come first");
    // This stands before the test for shutdown, so a second shutdown is refused too.
    if (state_ == State::shut_down)
        throw RpcError(ErrorCode::invalid_request, "the server is shut down");
    if (message.method == "shutdown") {
        state_ = State::shut_down;
        return nullptr;
    }
    const auto handler = requests_.find(message.method);
    if (handler == requests_.end())
        throw RpcError(ErrorCode::method_not_found, "no method " + message.method);
    return handler->second(message.params);
}

void Connection::handle_notification(Message& message)
{
    if (message.method == "exit") {
        // exit is obeyed in any state, but the status is 0 only when shutdown came before it.
        exit_status_ = state_ == State::shut_down ? 0 : 1;
        state_ = State::exited;
        return;
    }
    if (state_ != State::running) {
        log_("dropped " + message.method + ": the server is not running");
        return;
    }
    const auto handler = notifications_.find(message.method);
    if (handler == notifications_.end()) {
        // The search is limited to position 0, which makes it a test of the prefix. Notifications
        // under "$/" are optional in the protocol, so unknown ones are passed over without a log
        // line.
        if (message.method.rfind("$/", 0) != 0)
            log_("dropped " + message.method + ": no such notification");
        return;
    }
    try {
        handler->second(message.params);
    } catch (const std::exception& error) {
        log_("dropped " + message.method + ": " + error.what());
    }
}

void Connection::respond(const json& id, json result)
{
    // A braced list of pairs that each begin with a string becomes a JSON object.
    send({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

void Connection::respond_error(const json& id, ErrorCode code, const std::string& message)
{
    send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", static_cast<int>(code)}, {"message", message}}}});
}

void Connection::notify(const std::string& method, json params)
{
    send({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
}

void Connection::notify_text(std::string_view method, std::string_view params)
{
    // The params must already be valid JSON text: they are written as given, between this opening
    // and a closing brace. Only the method is quoted and escaped.
    std::string opening = R"({"jsonrpc":"2.0","method":)";
    append_json_string(opening, method);
    opening += R"(,"params":)";
    write_framed({opening, params, "}"});
}

void Connection::send(const json& message)
{
    const std::string body = to_wire(message);
    write_framed({body});
}

// The header and the parts of the body as they are: a body can be megabytes, not worth a copy.
void Connection::write_framed(std::initializer_list<std::string_view> body)
{
    // The header states the length of the whole body in bytes, so all parts are summed before
    // anything is written. For method "a" with params [] that is 39 + 2 + 1 = 42.
    std::size_t length = 0;
    for (const std::string_view part : body)
        length += part.size();
    write_(header_for(length));
    for (const std::string_view part : body)
        write_(part);
}

} // namespace hoxen_lsp
