#include "server.h"

#include "codes_page.h"
#include "diagnostic_choice.h"

#include "fixes.h"
#include "unchecked_put.h"
#include "uri_path.h"

#include <hoxen/hoxen.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <string_view>

namespace hoxen_lsp {

namespace {

// The protocol's numbers for kinds and severities.
constexpr int symbol_kind_constant = 14;
constexpr int highlight_read = 2;
constexpr int highlight_write = 3;
constexpr int text_document_sync_incremental = 2;
// The code action kinds given: the library's actions, and every safe fix
// at once, which editors ask for on saving ("source.fixAll" and "source"
// hold it).
constexpr std::string_view QUICKFIX = "quickfix";
constexpr std::string_view FIX_ALL = "source.fixAll.hoxen";
constexpr std::string_view SOURCE_ACTIONS = "source";
// The largest text whose publication is made from the whole check that
// requests are answered from, its records about 14 times the text's size.
// A program that fills the code space is about 2 MiB: a larger text is
// mostly comments, blank lines or errors. It is checked for its
// publication keeping no record, and checked whole only once a request
// needs it.
constexpr std::size_t WHOLE_CHECK_MAX = std::size_t{4} << 20;
// About what one published diagnostic takes as JSON text.
constexpr std::size_t typical_diagnostic_bytes = 256;
constexpr int message_type_error = 1;
// What the user is told of a settings file with a bad line, after the line.
constexpr std::string_view SETTINGS_NOT_APPLIED =
    " (this settings file is not applied, as hoxen-check and hoxen-format refuse it: every diagnostic is shown, "
    "and formatting and fix-all are refused, until the line is mended)";

int severity_of(hoxen_severity severity)
{
    switch (severity) {
    case HOXEN_SEVERITY_ERROR: return 1;
    case HOXEN_SEVERITY_WARNING: return 2;
    case HOXEN_SEVERITY_NOTE: return 3;
    }
    return 3;
}

int completion_kind(hoxen_completion_kind kind)
{
    switch (kind) {
    case HOXEN_COMPLETION_MNEMONIC: return 3;  // Function
    case HOXEN_COMPLETION_KEYWORD: return 14;  // Keyword
    case HOXEN_COMPLETION_MODE: return 20;     // EnumMember
    case HOXEN_COMPLETION_LABEL: return 21;    // Constant
    case HOXEN_COMPLETION_REGISTER: return 6;  // Variable
    }
    return 1;
}

// Calls a service that answers through its last argument, and owns the
// answer until it is rendered.
template <typename Service, typename... Arguments>
library_owned<typename library_answer<Service>::type> ask(Service service, const Analysis& checked, Arguments... arguments)
{
    typename library_answer<Service>::type* answer = nullptr;
    require(service(checked.handle(), arguments..., &answer));
    return library_owned<typename library_answer<Service>::type>(answer);
}

template <typename List>
std::span<const std::remove_cvref_t<decltype(*List().items)>> items_of(const List& list)
{
    return {list.items, list.count};
}

json position_json(Position position)
{
    return {{"line", position.line}, {"character", position.character}};
}

// A diagnostic's JSON is built in a buffer of its greatest size and appended
// at once: a large program has tens of thousands of them, each with a range,
// and their rendering is in every change's wait.
using unchecked_put::NUMBER_DIGITS;
using unchecked_put::put;
using unchecked_put::put_number;

constexpr std::string_view RANGE_START = R"({"start":{"line":)";
constexpr std::string_view CHARACTER = R"(,"character":)";
constexpr std::string_view RANGE_END = R"(},"end":{"line":)";
constexpr std::string_view RANGE_CLOSE = "}}";
constexpr std::size_t RANGE_MAX =
    RANGE_START.size() + RANGE_END.size() + 2 * CHARACTER.size() + RANGE_CLOSE.size() + 4 * NUMBER_DIGITS;

char* put_range(char* at, const LineIndex& lines, Span span)
{
    const Position start = lines.position_of(span.begin);
    const Position end = lines.position_of(span.end);
    at = put_number(put(at, RANGE_START), start.line);
    at = put_number(put(at, CHARACTER), start.character);
    at = put_number(put(at, RANGE_END), end.line);
    return put(put_number(put(at, CHARACTER), end.character), RANGE_CLOSE);
}

void append_range(std::string& out, const LineIndex& lines, Span span)
{
    char text[RANGE_MAX];
    out.append(text, put_range(text, lines, span));
}

// The diagnostics that take the short way: no related place, a code and a
// message that stand in JSON as they are, neither longer than these.
constexpr std::size_t CODE_MAX = 64;
constexpr std::size_t MESSAGE_MAX = 1024;
constexpr std::string_view ITEM_RANGE = R"({"range":)";
constexpr std::string_view ITEM_SEVERITY = R"(,"severity":)";
constexpr std::string_view ITEM_CODE = R"(,"code":")";
constexpr std::string_view ITEM_HREF = R"(","codeDescription":{"href":")";
constexpr std::string_view ITEM_HREF_CLOSE = R"("})";
constexpr std::string_view ITEM_MESSAGE = R"(,"source":"hoxen-check","message":")";
constexpr std::string_view ITEM_CLOSE = R"("})";
constexpr std::size_t PAGE_MAX = 4096; // a longer page's address takes the long way
constexpr std::size_t ITEM_MAX = ITEM_RANGE.size() + RANGE_MAX + ITEM_SEVERITY.size() + 1 + ITEM_CODE.size() + CODE_MAX +
                                 ITEM_HREF.size() + PAGE_MAX + CODE_MAX + ITEM_HREF_CLOSE.size() + 1 +
                                 ITEM_MESSAGE.size() + MESSAGE_MAX + ITEM_CLOSE.size();

json range_json(const LineIndex& lines, Span span)
{
    return {{"start", position_json(lines.position_of(span.begin))}, {"end", position_json(lines.position_of(span.end))}};
}

// A position's line or character: a non-negative integer, however written
// (1e20 is one), and of any size. One past 32 bits is past every line and
// every line's end, and means what the protocol says of those, so it is
// taken as the largest 32-bit number.
std::uint32_t position_number(const json& value)
{
    constexpr std::uint32_t past_everything = std::numeric_limits<std::uint32_t>::max();
    if (value.is_number_unsigned())
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(value.get<std::uint64_t>(), past_everything));
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (number >= 0 && std::floor(number) == number)
            return number >= past_everything ? past_everything : static_cast<std::uint32_t>(number);
    }
    throw RpcError(ErrorCode::invalid_params, "a position's line and character are non-negative integers");
}

Position position_from(const json& position)
{
    return {position_number(position.at("line")), position_number(position.at("character"))};
}

std::size_t offset_from(const LineIndex& lines, const json& position)
{
    const std::optional<std::size_t> offset = lines.offset_of(position_from(position));
    if (!offset)
        throw RpcError(ErrorCode::invalid_params, "the position is outside the document");
    return *offset;
}

std::string uri_of(const json& params)
{
    return params.at("textDocument").at("uri").get<std::string>();
}

// Whether a document is a .hoxen-check settings file rather than a source.
bool is_settings_file(std::string_view uri)
{
    return uri.ends_with(hoxen_settings::FILE_NAME) && uri.size() > hoxen_settings::FILE_NAME.size() &&
           uri[uri.size() - hoxen_settings::FILE_NAME.size() - 1] == '/';
}

// 1309721 as "1,309,721".
std::string with_thousands(std::size_t number)
{
    std::string digits = std::to_string(number);
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, 1, ',');
    return digits;
}

// The path part of a file: URI, with its %XX escapes decoded.
std::string path_of(std::string_view uri)
{
    constexpr std::string_view scheme = "file://";
    if (uri.starts_with(scheme))
        uri.remove_prefix(scheme.size());
    std::string path;
    for (std::size_t at = 0; at < uri.size(); ++at) {
        if (uri[at] == '%' && at + 2 < uri.size() && std::isxdigit(static_cast<unsigned char>(uri[at + 1])) &&
            std::isxdigit(static_cast<unsigned char>(uri[at + 2]))) {
            path += static_cast<char>(std::stoi(std::string(uri.substr(at + 1, 2)), nullptr, 16));
            at += 2;
        } else {
            path += uri[at];
        }
    }
    return path.empty() ? "input.hasm" : path;
}

// A range's bounds: a line past the last means the end of the document.
Span span_from(const LineIndex& lines, const json& range, std::size_t text_size)
{
    const std::size_t begin = lines.offset_of(position_from(range.at("start"))).value_or(text_size);
    const std::size_t end = lines.offset_of(position_from(range.at("end"))).value_or(text_size);
    return {begin, std::max(begin, end)};
}

json text_edit(const LineIndex& lines, Span replaced, std::string_view text)
{
    return {{"range", range_json(lines, replaced)}, {"newText", text}};
}

json workspace_edit(const std::string& uri, json changes)
{
    return {{"changes", {{uri, std::move(changes)}}}};
}

json workspace_edit(const std::string& uri, const LineIndex& lines, std::span<const hoxen_edit> edits)
{
    json changes = json::array();
    for (const hoxen_edit& edit : edits)
        changes.push_back(text_edit(lines, {edit.offset, edit.end_offset}, edit.text));
    return workspace_edit(uri, std::move(changes));
}

// Whether kind is base or below it in the hierarchy of dotted kinds; every
// kind is below the empty one.
bool kind_within(std::string_view kind, std::string_view base)
{
    return base.empty() || kind == base || (kind.starts_with(base) && kind[base.size()] == '.');
}

// Whether a code action request asks for actions of kind: its context.only
// holds the kind or one above it. Without only, every kind is asked for but
// the source actions, which change the whole document and are given only
// when asked for.
bool asked_for(const json& params, std::string_view kind)
{
    const json only = params.value("/context/only"_json_pointer, json());
    if (only.is_null())
        return !kind_within(kind, SOURCE_ACTIONS);
    return std::any_of(only.begin(), only.end(),
                       [kind](const json& base) { return kind_within(kind, base.get_ref<const std::string&>()); });
}

json spans_json(const std::string& uri, const LineIndex& lines, const hoxen_span_list& list)
{
    json locations = json::array();
    for (const hoxen_span& span : items_of(list))
        locations.push_back({{"uri", uri}, {"range", range_json(lines, {span.offset, span.end_offset})}});
    return locations;
}

// Semantic tokens as the protocol packs them: five numbers a token, each
// position relative to the one before; a token across lines is cut at each
// line end. The library classes each token.
json encode_semantic_tokens(const LineIndex& lines, std::span<const hoxen_token> tokens)
{
    json data = json::array();
    Position previous;
    const auto emit = [&](Position start, std::uint32_t length, int type, int declaration) {
        if (length == 0)
            return;
        const std::uint32_t delta_line = start.line - previous.line;
        data.push_back(delta_line);
        data.push_back(delta_line == 0 ? start.character - previous.character : start.character);
        data.push_back(length);
        data.push_back(type);
        data.push_back(declaration);
        previous = start;
    };
    for (const hoxen_token& token : tokens) {
        int declaration = 0;
        const int type = hoxen_token_class(token.kind, &declaration);
        if (type < 0)
            continue;
        Position start = lines.position_of(token.offset);
        const Position end = lines.position_of(token.end_offset);
        for (; start.line < end.line; start = {start.line + 1, 0})
            emit(start, lines.line_length(start.line) - start.character, type, declaration);
        emit(start, end.character - start.character, type, declaration);
    }
    return data;
}

json token_types()
{
    json types = json::array();
    for (std::size_t index = 0; index < hoxen_token_class_count(); ++index)
        types.push_back(hoxen_token_class_name(index));
    return types;
}

json capabilities()
{
    return {
        {"positionEncoding", "utf-16"},
        // save: a settings file saved governs the sources from then on.
        {"textDocumentSync", {{"openClose", true}, {"change", text_document_sync_incremental}, {"save", true}}},
        {"hoverProvider", true},
        {"definitionProvider", true},
        {"referencesProvider", true},
        {"documentHighlightProvider", true},
        {"renameProvider", {{"prepareProvider", true}}},
        {"documentSymbolProvider", true},
        {"completionProvider", {{"triggerCharacters", {"@", "%", "."}}}},
        {"inlayHintProvider", true},
        {"codeActionProvider", {{"codeActionKinds", {QUICKFIX, FIX_ALL}}}},
        {"documentFormattingProvider", true},
        {"documentRangeFormattingProvider", true},
        {"semanticTokensProvider",
         {{"legend", {{"tokenTypes", token_types()}, {"tokenModifiers", {"declaration"}}}},
          {"full", true}}},
    };
}

} // namespace

Server::Server(Connection& connection, WatchParent watch_parent)
    : connection_(connection), watch_parent_(std::move(watch_parent)), codes_page_(codes_page())
{
    connection_.on_request("initialize", [this](const json& params) { return initialize(params); });
    connection_.on_notification("initialized", [](const json&) {});
    connection_.on_notification("workspace/didChangeConfiguration", [this](const json& params) {
        const json settings = params.value("/settings/hoxen"_json_pointer, json());
        if (!settings.is_object())
            return;
        choose(settings);
        documents_.for_each([this](const std::string& uri, Document&) { unpublished_.insert(uri); });
    });
    register_documents();
    register_navigation();
    register_editing();
    register_display();
    register_formatting();
}

// processId is the editor's process, watched as --clientProcessId is; null
// means there is none to watch.
json Server::initialize(const json& params)
{
    const json parent = params.value("processId", json());
    if (parent.is_number_integer() && parent.get<std::int64_t>() > 0) {
        if (watch_parent_)
            watch_parent_(parent.get<std::int64_t>());
    } else if (!parent.is_null()) {
        connection_.log("processId is no process id: no process watched");
    }
    if (const json options = params.value("initializationOptions", json()); options.is_object())
        choose(options);
    return json{{"capabilities", capabilities()}, {"serverInfo", {{"name", "hoxen-lsp"}, {"version", hoxen_version()}}}};
}

// {"diagnostics": {"limit": N}}: at most N diagnostics a publication, N a
// whole number from 1. Any other value is logged and changes nothing.
void Server::choose(const json& settings)
{
    const json limit = settings.value("/diagnostics/limit"_json_pointer, json());
    if (limit.is_number_unsigned() && limit.get<std::uint64_t>() > 0)
        diagnostics_limit_ = static_cast<std::size_t>(std::min<std::uint64_t>(limit.get<std::uint64_t>(), SIZE_MAX));
    else if (!limit.is_null())
        connection_.log("diagnostics.limit is no whole number from 1: " + to_wire(limit) + "; the limit stays " +
                        std::to_string(diagnostics_limit_));
}

void Server::on_source_request(const std::string& method, json nothing, Connection::RequestHandler handler)
{
    connection_.on_request(method, [nothing = std::move(nothing), handler = std::move(handler)](const json& params) {
        return is_settings_file(uri_of(params)) ? nothing : handler(params);
    });
}

void Server::register_documents()
{
    connection_.on_notification("textDocument/didOpen", [this](json& params) {
        json& item = params.at("textDocument");
        const std::string uri = item.at("uri").get<std::string>();
        documents_.open(uri, std::move(item.at("text").get_ref<std::string&>()), item.at("version").get<std::int64_t>());
        checked_.erase(uri);
        unpublished_.insert(uri);
    });
    connection_.on_notification("textDocument/didChange", [this](json& params) {
        Document& changed = document(params);
        const std::int64_t version = params.at("textDocument").at("version").get<std::int64_t>();
        for (json& change : params.at("contentChanges")) {
            TextChange text_change{std::nullopt, std::move(change.at("text").get_ref<std::string&>())};
            if (change.contains("range"))
                text_change.range = Range{position_from(change["range"].at("start")), position_from(change["range"].at("end"))};
            changed.apply(text_change);
        }
        changed.set_version(version);
        const std::string uri = uri_of(params);
        checked_.erase(uri);
        unpublished_.insert(uri);
    });
    // The settings file as saved is what the sources' next publication reads.
    connection_.on_notification("textDocument/didSave", [this](const json& params) {
        if (is_settings_file(uri_of(params)))
            documents_.for_each([this](const std::string& uri, Document&) {
                if (!is_settings_file(uri))
                    unpublished_.insert(uri);
            });
    });
    connection_.on_notification("textDocument/didClose", [this](const json& params) {
        const std::string uri = uri_of(params);
        documents_.close(uri);
        checked_.erase(uri);
        unpublished_.erase(uri);
        connection_.notify("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", json::array()}});
    });
}

void Server::register_navigation()
{
    on_source_request("textDocument/hover", nullptr, [this](const json& params) -> json {
        const auto found = ask(hoxen_hover, analysis(params), offset(params));
        if (!found)
            return nullptr;
        return {{"contents", {{"kind", "markdown"}, {"value", found->markdown}}},
                {"range", range_json(document(params).lines(), {found->offset, found->end_offset})}};
    });
    on_source_request("textDocument/definition", json::array(), [this](const json& params) {
        const auto found = ask(hoxen_definition, analysis(params), offset(params));
        return spans_json(uri_of(params), document(params).lines(), *found);
    });
    on_source_request("textDocument/references", json::array(), [this](const json& params) {
        const int declarations = params.value("/context/includeDeclaration"_json_pointer, true) ? 1 : 0;
        const auto found = ask(hoxen_references, analysis(params), offset(params), declarations);
        return spans_json(uri_of(params), document(params).lines(), *found);
    });
    on_source_request("textDocument/documentHighlight", json::array(), [this](const json& params) {
        const auto found = ask(hoxen_highlights, analysis(params), offset(params));
        json highlights = json::array();
        for (const hoxen_span& span : items_of(*found))
            highlights.push_back({{"range", range_json(document(params).lines(), {span.offset, span.end_offset})},
                                  {"kind", span.definition ? highlight_write : highlight_read}});
        return highlights;
    });
    on_source_request("textDocument/documentSymbol", json::array(), [this](const json& params) {
        const auto found = ask(hoxen_symbols, analysis(params));
        const LineIndex& lines = document(params).lines();
        json symbols = json::array();
        for (const hoxen_symbol& symbol : items_of(*found)) {
            const json range = range_json(lines, {symbol.offset, symbol.end_offset});
            symbols.push_back({{"name", symbol.name}, {"detail", symbol.detail}, {"kind", symbol_kind_constant},
                               {"range", range}, {"selectionRange", range}});
        }
        return symbols;
    });
}

void Server::register_editing()
{
    on_source_request("textDocument/prepareRename", nullptr, [this](const json& params) -> json {
        const Analysis& checked = analysis(params);
        const auto target = ask(hoxen_rename, checked, offset(params), nullptr, 0);
        if (target->status == HOXEN_RENAME_NOTHING)
            return nullptr;
        return {{"range", range_json(document(params).lines(), {target->offset, target->end_offset})},
                {"placeholder", checked.text().substr(target->offset, target->end_offset - target->offset)}};
    });
    on_source_request("textDocument/rename", nullptr, [this](const json& params) {
        const std::string new_name = params.at("newName").get<std::string>();
        const auto renamed = ask(hoxen_rename, analysis(params), offset(params), new_name.data(), new_name.size());
        if (renamed->status != HOXEN_RENAME_OK)
            throw RpcError(ErrorCode::request_failed, renamed->reason);
        return workspace_edit(uri_of(params), document(params).lines(), items_of(*renamed));
    });
    on_source_request("textDocument/completion", json::array(), [this](const json& params) {
        const auto found = ask(hoxen_complete, analysis(params), offset(params));
        const LineIndex& lines = document(params).lines();
        json items = json::array();
        for (const hoxen_completion& item : items_of(*found))
            items.push_back({{"label", item.label},
                             {"kind", completion_kind(item.kind)},
                             {"detail", item.detail},
                             {"documentation", {{"kind", "markdown"}, {"value", item.documentation}}},
                             {"textEdit", {{"range", range_json(lines, {item.edit.offset, item.edit.end_offset})},
                                           {"newText", item.edit.text}}}});
        return json{{"isIncomplete", false}, {"items", std::move(items)}};
    });
    on_source_request("textDocument/codeAction", json::array(), [this](const json& params) {
        json actions = asked_for(params, QUICKFIX) ? quick_fixes(params) : json::array();
        if (asked_for(params, FIX_ALL))
            if (json action = fix_all(params); !action.is_null())
                actions.push_back(std::move(action));
        return actions;
    });
}

json Server::quick_fixes(const json& params)
{
    const Analysis& checked = analysis(params);
    const std::string uri = uri_of(params);
    const LineIndex& lines = document(params).lines();
    const Span range = span_from(lines, params.at("range"), checked.text().size());
    const auto found = ask(hoxen_actions, checked, range.begin, range.end);
    json actions = json::array();
    for (const hoxen_action& action : items_of(*found))
        actions.push_back({{"title", action.title},
                           {"kind", QUICKFIX},
                           {"diagnostics", {diagnostic_json(uri, lines, checked.diagnostics()[action.diagnostic])}},
                           {"isPreferred", action.preferred != 0},
                           {"edit", workspace_edit(uri, lines, {action.edits, action.edit_count})}});
    return actions;
}

// Every safe fix of the document as one action of whole lines: the text
// hoxen-check --fix writes, the settings of the document's .hoxen-check file
// choosing the diagnostics fixed as they choose those published. Null when
// nothing changes or the fixed text is refused.
json Server::fix_all(const json& params)
{
    const std::string uri = uri_of(params);
    const Document& fixed_document = document(params);
    const Governing governing = settings_of(uri);
    if (!governing.problem.empty()) {
        connection_.log("no fix-all for " + uri + ": " + governing.problem);
        return nullptr; // as hoxen-check --fix fixes nothing under a bad settings file
    }
    const fixed_source fixed =
        apply_fixes(fixed_document.text(), path_of(uri), fix_kind::safe, settings_filter(governing.chosen));
    if (!fixed.refusal.empty()) {
        connection_.log("no fix-all for " + uri + ": " + fixed.refusal);
        return nullptr;
    }
    const std::string_view before = fixed_document.text();
    std::size_t offset = 0, end_offset = 0, text_offset = 0, text_length = 0;
    if (!hoxen_lines_edit(before.data(), before.size(), fixed.text.data(), fixed.text.size(), &offset, &end_offset, &text_offset,
                          &text_length))
        return nullptr;
    const std::string_view text = std::string_view(fixed.text).substr(text_offset, text_length);
    return {{"title", "Apply every safe fix"},
            {"kind", FIX_ALL},
            {"edit", workspace_edit(uri, json::array({text_edit(fixed_document.lines(), {offset, end_offset}, text)}))}};
}

void Server::register_display()
{
    on_source_request("textDocument/inlayHint", json::array(), [this](const json& params) {
        const Analysis& checked = analysis(params);
        const LineIndex& lines = document(params).lines();
        const Span range = span_from(lines, params.at("range"), checked.text().size());
        const auto found = ask(hoxen_inlay_hints, checked, range.begin, range.end);
        json hints = json::array();
        for (const hoxen_inlay_hint& hint : items_of(*found))
            hints.push_back({{"position", position_json(lines.position_of(hint.offset))},
                             {"label", hint.label},
                             {hint.before ? "paddingRight" : "paddingLeft", true}});
        return hints;
    });
    on_source_request("textDocument/semanticTokens/full", nullptr, [this](const json& params) {
        const Analysis& checked = analysis(params);
        return json{{"data", encode_semantic_tokens(document(params).lines(), checked.tokens())}};
    });
}

// The formatter's text as the one edit of whole lines that makes it, or no
// edit; a range formats only the lines it touches. The protocol's tab size
// and blanks are not the layout's: the layout is the library's, with what
// the document's .hoxen-check file chooses of it. Under a settings file
// with a bad line nothing is formatted, as hoxen-format formats nothing.
json Server::formatting_edits(const json& params, bool in_range)
{
    const Document& formatted_document = document(params);
    const std::string& text = formatted_document.text();
    const LineIndex& lines = formatted_document.lines();
    const Governing governing = settings_of(uri_of(params));
    if (!governing.problem.empty())
        throw RpcError(ErrorCode::request_failed,
                       "not formatted: " + governing.problem + std::string(SETTINGS_NOT_APPLIED));
    hoxen_format_options layout;
    hoxen_format_defaults(&layout);
    hoxen_settings::apply_layout(governing.chosen, layout);
    hoxen_formatted* result = nullptr;
    if (in_range) {
        const Span range = span_from(lines, params.at("range"), text.size());
        require(hoxen_format_range(text.data(), text.size(), &layout, range.begin, range.end, &result));
    } else {
        require(hoxen_format(text.data(), text.size(), &layout, &result));
    }
    const library_owned<hoxen_formatted> formatted(result);
    json edits = json::array();
    if (hoxen_formatted_changed(result) != 0) {
        std::size_t offset = 0, end_offset = 0, length = 0;
        const char* replacement = nullptr;
        hoxen_formatted_edit(result, &offset, &end_offset, &replacement, &length);
        edits.push_back(text_edit(lines, {offset, end_offset}, {replacement, length}));
    }
    return edits;
}

void Server::register_formatting()
{
    on_source_request("textDocument/formatting", json::array(),
                      [this](const json& params) { return formatting_edits(params, false); });
    on_source_request("textDocument/rangeFormatting", json::array(),
                      [this](const json& params) { return formatting_edits(params, true); });
}

json Server::diagnostic_json(const std::string& uri, const LineIndex& lines, const hoxen_diagnostic& record) const
{
    std::string text;
    append_diagnostic(text, uri, lines, record);
    return json::parse(text);
}

// The settings of the .hoxen-check file nearest to a file: document's
// folder, as hoxen-check reads them; read anew at each publication, so an
// edit of the file counts from the document's next change. A file that
// cannot be read or has a bad line applies not at all, and is told.
Server::Governing Server::settings_of(const std::string& uri)
{
    Governing governing;
    if (!uri.starts_with("file://"))
        return governing;
    hoxen_settings::settings_files files;
    const std::string nearest = files.nearest(std::filesystem::path(path_of(uri)).parent_path().string());
    if (nearest.empty())
        return governing;
    // Named in full to the user: the server's current folder is nobody's.
    const std::string rc = std::filesystem::absolute(nearest).lexically_normal().string();
    std::string text;
    if (files.read(rc, governing.chosen, governing.problem, &text)) {
        told_settings_.erase(rc);
        return governing;
    }
    governing.chosen = {};
    tell_settings_problem(rc, text, governing.problem);
    return governing;
}

// Once for each text of a bad settings file: the user sees the file, its
// line and the reason.
void Server::tell_settings_problem(const std::string& file, const std::string& text, const std::string& problem)
{
    const auto told = told_settings_.find(file);
    if (told != told_settings_.end() && told->second == text)
        return;
    told_settings_.insert_or_assign(file, text);
    connection_.log("settings file not applied: " + problem);
    connection_.notify("window/showMessage",
                       {{"type", message_type_error}, {"message", problem + std::string(SETTINGS_NOT_APPLIED)}});
}

Document& Server::document(const json& params)
{
    Document* found = documents_.find(uri_of(params));
    if (!found)
        throw RpcError(ErrorCode::invalid_params, "the document is not open: " + uri_of(params));
    return *found;
}

const Analysis& Server::analysis(const std::string& uri, Document& document)
{
    Checked& entry = checked_[uri];
    if (!entry.current(document)) {
        const auto start = std::chrono::steady_clock::now();
        entry.analysis.reset(); // stale: its memory is the new check's
        entry.analysis = std::make_unique<Analysis>(document.text(), path_of(uri));
        entry.revision = document.revision();
        connection_.log("checked version " + std::to_string(document.version()) + " in " + milliseconds_since(start) + " ms");
    }
    return *entry.analysis;
}

const Analysis& Server::analysis(const json& params)
{
    return analysis(uri_of(params), document(params));
}

std::size_t Server::offset(const json& params)
{
    return offset_from(document(params).lines(), params.at("position"));
}

// The one rendering of a diagnostic, written as text: a large program has
// tens of thousands of them, and a tree of them costs more than the check.
void Server::append_diagnostic(std::string& out, const std::string& uri, const LineIndex& lines,
                               const hoxen_diagnostic& record) const
{
    const std::string_view code = record.code;
    const std::string_view message = record.message;
    const char severity = static_cast<char>('0' + severity_of(record.severity));
    if (!record.has_related && code.size() <= CODE_MAX && message.size() <= MESSAGE_MAX && plain_json_text(code) &&
        plain_json_text(message)) {
        char item[ITEM_MAX];
        char* at = put_range(put(item, ITEM_RANGE), lines, {record.offset, record.end_offset});
        at = put(put(at, ITEM_SEVERITY), std::string_view(&severity, 1));
        at = put(put(at, ITEM_CODE), code);
        if (!codes_page_.empty())
            at = put(put(put(put(at, ITEM_HREF), codes_page_), code), ITEM_HREF_CLOSE);
        else
            *at++ = '"';
        at = put(put(at, ITEM_MESSAGE), message);
        out.append(item, put(at, ITEM_CLOSE));
        return;
    }
    out += R"({"range":)";
    append_range(out, lines, {record.offset, record.end_offset});
    out += R"(,"severity":)";
    out += severity;
    out += R"(,"code":)";
    append_json_string(out, record.code);
    if (!codes_page_.empty()) {
        out += R"(,"codeDescription":{"href":)";
        append_json_string(out, codes_page_ + record.code);
        out += '}';
    }
    out += R"(,"source":"hoxen-check","message":)";
    append_json_string(out, record.message);
    if (record.has_related) {
        out += R"(,"relatedInformation":[{"location":{"uri":)";
        append_json_string(out, uri);
        out += R"(,"range":)";
        append_range(out, lines, {record.related_offset, record.related_end_offset});
        out += R"(},"message":)";
        append_json_string(out, record.related_message);
        out += "}]";
    }
    out += '}';
}

namespace {

// Checks text as hoxen_check_each does, handing each diagnostic to visit;
// what visit throws is thrown once the library has returned.
template <typename Visit> void check_each(std::string_view text, const std::string& path, Visit& visit)
{
    struct Context {
        Visit* visit;
        std::exception_ptr failure;
    } context{&visit, nullptr};
    const hoxen_report_fn report = [](void* opaque, const hoxen_diagnostic* record) {
        auto* visiting = static_cast<Context*>(opaque);
        if (visiting->failure)
            return;
        try {
            (*visiting->visit)(*record);
        } catch (...) {
            visiting->failure = std::current_exception();
        }
    };
    const hoxen_status status = hoxen_check_each(text.data(), text.size(), path.c_str(), report, &context);
    if (context.failure)
        std::rethrow_exception(context.failure);
    require(status);
}

} // namespace

// Hands each diagnostic of the document's newest text to visit, in the
// library's order. A large document that no request has yet needed the
// whole check of is checked keeping none: its records would take many times
// its own size, and only a publication's worth of them is shown.
template <typename Visit> void Server::check_for_publication(const std::string& uri, Document& changed, Visit visit)
{
    const auto held = checked_.find(uri);
    if ((held != checked_.end() && held->second.current(changed)) || changed.text().size() <= WHOLE_CHECK_MAX) {
        for (const hoxen_diagnostic& record : analysis(uri, changed).diagnostics())
            visit(record);
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    check_each(changed.text(), path_of(uri), visit);
    connection_.log("checked version " + std::to_string(changed.version()) + " in " + milliseconds_since(start) +
                    " ms, keeping only what is published");
}

// The diagnostics of a source, at most diagnostics_limit_ of them: every
// error (with its notes) before any warning, each kind the first by place,
// and then one that tells, at the first place left out, how many more
// there are. What is left out is never rendered.
void Server::publish(const std::string& uri, Document& changed)
{
    const auto start = std::chrono::steady_clock::now();
    const Governing governing = settings_of(uri);
    const LineIndex& lines = changed.lines();
    DiagnosticChoice choice(diagnostics_limit_);
    hoxen_settings::diagnostic_filter filter(governing.chosen);
    bool under_error = false;
    check_for_publication(uri, changed, [&](const hoxen_diagnostic& record) {
        if (record.severity != HOXEN_SEVERITY_NOTE)
            under_error = record.severity == HOXEN_SEVERITY_ERROR;
        if (filter.shows(record))
            choice.add(record, under_error, [&](std::string& out) { append_diagnostic(out, uri, lines, record); });
    });
    std::string& params = publication_;
    params.reserve(choice.rendered_size() + typical_diagnostic_bytes);
    params.assign(R"({"diagnostics":[)");
    choice.write(params);
    const std::size_t published = choice.published(), shown = choice.shown();
    if (const std::optional<Span> first_left_out = choice.first_left_out()) {
        const std::size_t left_out = shown - published;
        params += R"(,{"range":)";
        append_range(params, lines, *first_left_out);
        params += R"(,"severity":3,"source":"hoxen-lsp","message":)"; // 3: information
        const std::string counted = with_thousands(left_out) + (left_out == 1 ? " more diagnostic" : " more diagnostics");
        append_json_string(params, counted + " not shown (the limit is " + with_thousands(diagnostics_limit_) + ")");
        params += '}';
    }
    params += R"(],"uri":)";
    append_json_string(params, uri);
    params += R"(,"version":)" + std::to_string(changed.version()) + "}";
    const std::string rendered = milliseconds_since(start);
    connection_.notify_text("textDocument/publishDiagnostics", params);
    connection_.log("published " + std::to_string(published) + " diagnostics of version " +
                    std::to_string(changed.version()) + " in " + milliseconds_since(start) +
                    " ms (checked and rendered in " + rendered + " ms; " + std::to_string(shown - published) +
                    " left out by the limit)");
}

// An open settings file's first bad line, as hoxen-check and hoxen-format
// read it, as a diagnostic over that line; none when every line is good.
void Server::publish_settings_problem(const std::string& uri, const Document& settings_document)
{
    const std::string_view text = settings_document.text();
    hoxen_settings::settings ignored;
    std::size_t bad_line = 0;
    const std::string problem = hoxen_settings::read_settings(text, ignored, &bad_line);
    json diagnostics = json::array();
    if (!problem.empty()) {
        // The line as read_settings counts them, from one line feed to the next.
        std::size_t begin = 0;
        for (std::size_t line = 1; line < bad_line; ++line)
            begin = text.find('\n', begin) + 1;
        const std::size_t end = std::min(text.find('\n', begin), text.size());
        const std::string prefix = std::to_string(bad_line) + ": ";
        diagnostics.push_back({{"range", range_json(settings_document.lines(), {begin, end})},
                               {"severity", severity_of(HOXEN_SEVERITY_ERROR)},
                               {"source", "hoxen-check"},
                               {"message", problem.substr(prefix.size()) + std::string(SETTINGS_NOT_APPLIED)}});
    }
    connection_.notify("textDocument/publishDiagnostics", {{"uri", uri},
                                                           {"version", settings_document.version()},
                                                           {"diagnostics", std::move(diagnostics)}});
}

void Server::idle()
{
    for (const std::string& uri : unpublished_) {
        Document* changed = documents_.find(uri);
        if (!changed)
            continue;
        if (is_settings_file(uri))
            publish_settings_problem(uri, *changed);
        else
            publish(uri, *changed);
    }
    unpublished_.clear();
}

} // namespace hoxen_lsp
