// The SARIF 2.1.0 log, for code scanning: a rule for each code, a result for
// each error and warning.
#include "report_format.h"

#include "codes_page.h"
#include "uri_path.h"

#include <cstdio>
#include <string>
#include <system_error>

namespace {

// A path as a URI reference: relative paths stay relative (to %SRCROOT%,
// the current folder), absolute ones become file: URIs.
std::string path_uri(std::string_view path)
{
    return (!path.empty() && path[0] == '/' ? "file://" : "") + uri_path(path);
}

// The characters of line_start to offset, plus one: SARIF counts columns in
// Unicode code points, which are the report's byte columns on ASCII lines.
std::uint64_t code_point_column(std::string_view source, std::size_t line_start, std::size_t offset)
{
    std::uint64_t column = 1;
    for (std::size_t i = line_start; i < offset && i < source.size(); ++i)
        column += (static_cast<unsigned char>(source[i]) & 0xC0) != 0x80;
    return column;
}

// The SARIF log, a result at a time: an error or a warning becomes a
// result, its notes and its related place the result's related locations,
// and every fix among them one of its fixes. A result stays open until the
// next error or warning, or the end of its file.
class sarif_format final : public report_format {
public:
    explicit sarif_format(const std::filesystem::path& root) : root_(root)
    {
        std::error_code error;
        current_ = std::filesystem::current_path(error);
    }

    // The log opens with every rule, each linked to its entry of the codes'
    // page where it is installed, and the project's root, which the results'
    // URIs are relative to.
    void begin(report_text& out) override
    {
        const std::filesystem::path& root = root_;
        const std::string page = codes_page();
        out << "{\n  \"$schema\": \"https://json.schemastore.org/sarif-2.1.0.json\",\n  \"version\": \"2.1.0\",\n"
               "  \"runs\": [{\n    \"tool\": {\"driver\": {\"name\": \"hoxen-check\", \"version\": ";
        append_json_string(out, hoxen_version());
        out << ", \"rules\": [";
        for (std::size_t i = 0; i < hoxen_code_count(); ++i) {
            const hoxen_code_info& code = *hoxen_code(i);
            out << (i == 0 ? "\n      {\"id\": " : ",\n      {\"id\": ");
            append_json_string(out, code.code);
            out << ", \"shortDescription\": {\"text\": ";
            append_json_string(out, code.summary);
            out << "}, \"fullDescription\": {\"text\": ";
            append_json_string(out, hoxen_code_explanation(i));
            out << "}, \"help\": {\"text\": ";
            append_json_string(out, std::string(hoxen_code_explanation(i)) + "\n\nExample:\n    " + hoxen_code_example(i));
            out << "}, \"defaultConfiguration\": {\"level\": ";
            append_json_string(out, hoxen_severity_name(code.severity));
            out << "}";
            if (!page.empty()) {
                out << ", \"helpUri\": ";
                append_json_string(out, page + code.code);
            }
            out << "}";
        }
        out << "]}},\n    \"columnKind\": \"unicodeCodePoints\",\n    \"originalUriBaseIds\": {\"%SRCROOT%\": {\"uri\": ";
        std::string folder = root.string();
        if (folder.empty() || folder.back() != '/')
            folder.push_back('/');
        append_json_string(out, path_uri(folder));
        out << "}},\n    \"results\": [";
    }

    void add(report_text& out, const report_file& file, const hoxen_diagnostic& d, std::size_t assembler_line,
             bool notes) override
    {
        (void)assembler_line; // SARIF's places are the file's own
        const std::string_view path = file.path;
        const std::string_view source = file.source;
        if (d.severity == HOXEN_SEVERITY_NOTE) {
            if (open_)
                add_related(source, d, d.message);
            return;
        }
        finish_result(out);
        if (path != path_) {
            path_ = path;
            fingerprints_ = {};
            // Below the root, relative to it; elsewhere, where it is.
            const std::filesystem::path whole = (current_ / path).lexically_normal();
            const std::filesystem::path relative = whole.lexically_relative(root_);
            const bool below_root = !relative.empty() && *relative.begin() != "..";
            location_ = std::string("{\"artifactLocation\": {\"uri\": ");
            report_text uri;
            append_json_string(uri, path_uri(below_root ? relative.string() : whole.string()));
            location_.append(uri.data(), uri.size());
            location_ += below_root ? ", \"uriBaseId\": \"%SRCROOT%\"}" : "}";
        }
        open_ = true;
        related_count_ = 0;
        head_.clear();
        related_.clear();
        fixes_.clear();
        head_ << (results_++ == 0 ? "\n      {\"ruleId\": " : ",\n      {\"ruleId\": ");
        append_json_string(head_, d.code);
        head_ << ", \"level\": ";
        append_json_string(head_, hoxen_severity_name(d.severity));
        head_ << ", \"message\": {\"text\": ";
        append_json_string(head_, d.message);
        head_ << "}, \"locations\": [{\"physicalLocation\": ";
        append_location(head_, source, d);
        head_ << "}], \"partialFingerprints\": {\"primaryLocationLineHash\": ";
        append_json_string(head_, fingerprints_.next(source, d));
        head_ << "}";
        if (d.has_fix)
            add_fix(d);
        if (d.has_related && notes) {
            const hoxen_diagnostic related = related_note(d);
            add_related(source, related, d.related_message);
        }
    }

    void end_file(report_text& out) override { finish_result(out); }

    void end(report_text& out) override { out << (results_ != 0 ? "\n    ]\n  }]\n}\n" : "]\n  }]\n}\n"); }

private:
    void finish_result(report_text& out)
    {
        if (!open_)
            return;
        open_ = false;
        out.append({head_.data(), head_.size()});
        if (related_.size() != 0)
            out << ", \"relatedLocations\": [" << std::string_view(related_.data(), related_.size()) << ']';
        if (fixes_.size() != 0)
            out << ", \"fixes\": [" << std::string_view(fixes_.data(), fixes_.size()) << ']';
        out << '}';
    }

    void append_location(report_text& out, std::string_view source, const hoxen_diagnostic& d)
    {
        const std::size_t line_start = d.offset - (d.column - 1);
        out << location_ << ", \"region\": {\"startLine\": ";
        out.append_number(d.line);
        out << ", \"startColumn\": ";
        out.append_number(code_point_column(source, line_start, d.offset));
        out << ", \"endColumn\": ";
        out.append_number(code_point_column(source, line_start, d.end_offset));
        out << ", \"byteOffset\": ";
        out.append_number(d.offset);
        out << ", \"byteLength\": ";
        out.append_number(d.end_offset - d.offset);
        out << "}}";
    }

    void add_related(std::string_view source, const hoxen_diagnostic& d, std::string_view message)
    {
        related_ << (related_count_ == 0 ? "{\"id\": " : ", {\"id\": ");
        related_.append_number(related_count_++);
        related_ << ", \"physicalLocation\": ";
        append_location(related_, source, d);
        related_ << ", \"message\": {\"text\": ";
        append_json_string(related_, message);
        related_ << "}}";
        if (d.has_fix)
            add_fix(d);
    }

    void add_fix(const hoxen_diagnostic& d)
    {
        fixes_ << (fixes_.size() == 0 ? "{\"description\": {\"text\": " : ", {\"description\": {\"text\": ");
        append_json_string(fixes_, d.fix_title);
        // The artifact's location without its region: the object opened in location_.
        fixes_ << "}, \"artifactChanges\": [{\"artifactLocation\": "
               << std::string_view(location_).substr(location_.find(':') + 2)
               << ", \"replacements\": [{\"deletedRegion\": {\"byteOffset\": ";
        fixes_.append_number(d.fix_offset);
        fixes_ << ", \"byteLength\": ";
        fixes_.append_number(d.fix_end_offset - d.fix_offset);
        fixes_ << "}, \"insertedContent\": {\"text\": ";
        append_json_string(fixes_, d.fix_text);
        fixes_ << "}}]}], \"properties\": {\"applicability\": ";
        append_json_string(fixes_, applicability(d));
        fixes_ << "}}";
    }

    report_text head_;
    report_text related_;
    report_text fixes_;
    bool open_ = false;
    std::size_t results_ = 0;
    std::uint64_t related_count_ = 0;
    std::string path_;
    std::string location_; // {"artifactLocation": {...} of path_, without its closing brace
    std::filesystem::path root_;
    std::filesystem::path current_; // the folder relative paths are named from
    line_fingerprints fingerprints_; // of the file's results
};

} // namespace

std::unique_ptr<report_format> make_sarif_format(const format_choices& choices)
{
    return std::make_unique<sarif_format>(choices.project_root);
}
