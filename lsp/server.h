// The language server's methods: each takes the protocol's parameters,
// finds the document, asks the language layer in byte offsets and answers
// in the protocol's positions and shapes.
#pragma once

#include "analysis.h"
#include "connection.h"
#include "documents.h"
#include "settings.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace hoxen_lsp {

class Server {
public:
    // Given initialize's processId, the editor's process: ends the server
    // once that process is gone. Without one, nothing is watched.
    using WatchParent = std::function<void(std::int64_t process)>;

    // Registers every method on connection, which must outlive the server.
    explicit Server(Connection& connection, WatchParent watch_parent = {});

    // Called when no message waits: publishes the diagnostics of every
    // document changed since its last publication, for its newest version.
    void idle();

private:
    struct Checked {
        std::uint64_t revision = 0;
        std::unique_ptr<Analysis> analysis;
        // Whether the analysis is of the document's newest text.
        bool current(const Document& document) const { return analysis && revision == document.revision(); }
    };

    // What governs a document: the settings of its nearest .hoxen-check
    // file, or none, with the file's problem, when a line of it is bad.
    struct Governing {
        hoxen_settings::settings chosen;
        std::string problem; // "PATH:LINE: reason"; empty when the file is good or there is none
    };

    void register_documents();
    void register_navigation();
    void register_editing();
    void register_display();
    void register_formatting();
    // A request on a source; on a settings file it answers nothing.
    void on_source_request(const std::string& method, json nothing, Connection::RequestHandler handler);

    json initialize(const json& params);
    // The client's settings: initializationOptions, or the "hoxen" section
    // of workspace/didChangeConfiguration.
    void choose(const json& settings);

    Document& document(const json& params);
    const Analysis& analysis(const std::string& uri, Document& document);
    const Analysis& analysis(const json& params);
    std::size_t offset(const json& params);
    void append_diagnostic(std::string& out, const std::string& uri, const LineIndex& lines,
                           const hoxen_diagnostic& record) const;
    json diagnostic_json(const std::string& uri, const LineIndex& lines, const hoxen_diagnostic& record) const;
    Governing settings_of(const std::string& uri);
    void tell_settings_problem(const std::string& file, const std::string& text, const std::string& problem);
    template <typename Visit> void check_for_publication(const std::string& uri, Document& changed, Visit visit);
    void publish(const std::string& uri, Document& document);
    void publish_settings_problem(const std::string& uri, const Document& settings_document);
    json quick_fixes(const json& params);
    json fix_all(const json& params);
    json formatting_edits(const json& params, bool in_range);

    Connection& connection_;
    WatchParent watch_parent_;
    DocumentStore documents_;
    std::map<std::string, Checked, std::less<>> checked_;
    std::set<std::string, std::less<>> unpublished_;
    // The most diagnostics one publication holds, besides the one that
    // tells how many more there are.
    std::size_t diagnostics_limit_ = 1000;
    // Each bad settings file told to the user, with the text it was told
    // for: told again only once that text changes.
    std::map<std::string, std::string, std::less<>> told_settings_;
    // The text of the last publication, kept for the next: the megabytes of a
    // large program's diagnostics are faulted in once, not at every change.
    std::string publication_;
    // "file://.../hoxen-check.html#", the installed page of the codes that a
    // diagnostic's code links to; empty when the build made no page.
    std::string codes_page_;
};

} // namespace hoxen_lsp
