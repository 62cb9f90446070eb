// The language server's methods: each takes the protocol's parameters,
// finds the document, asks the language layer in byte offsets and answers
// in the protocol's positions and shapes.
#pragma once

#include "analysis.h"
#include "connection.h"
#include "documents.h"
#include "settings.h"

#include <map>
#include <memory>
#include <set>
#include <string>

namespace hoxen_lsp {

class Server {
public:
    // Registers every method on connection, which must outlive the server.
    explicit Server(Connection& connection);

    // Called when no message waits: publishes the diagnostics of every
    // document changed since its last publication, for its newest version.
    void idle();

private:
    struct Checked {
        std::uint64_t revision = 0;
        std::unique_ptr<Analysis> analysis;
    };

    void register_documents();
    void register_navigation();
    void register_editing();
    void register_display();
    void register_formatting();

    Document& document(const json& params);
    const Analysis& analysis(const std::string& uri, Document& document);
    const Analysis& analysis(const json& params);
    std::size_t offset(const json& params);
    void append_diagnostic(std::string& out, const std::string& uri, const LineIndex& lines,
                           const hoxen_diagnostic& record) const;
    json diagnostic_json(const std::string& uri, const LineIndex& lines, const hoxen_diagnostic& record) const;
    hoxen_settings::settings settings_of(const std::string& uri);
    json quick_fixes(const json& params);
    json fix_all(const json& params);
    json formatting_edits(const json& params, bool in_range);

    Connection& connection_;
    DocumentStore documents_;
    std::map<std::string, Checked, std::less<>> checked_;
    std::set<std::string, std::less<>> unpublished_;
    // The text of the last publication, kept for the next: the megabytes of a
    // large program's diagnostics are faulted in once, not at every change.
    std::string publication_;
    // "file://.../hoxen-check.html#", the installed page of the codes that a
    // diagnostic's code links to; empty when the build made no page.
    std::string codes_page_;
};

} // namespace hoxen_lsp
