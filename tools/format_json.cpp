// The JSON report, one object holding the format's version and the array
// of every diagnostic of every file, and json-lines, the same objects a line
// each as they come, each with the version: a note with the index of the
// diagnostic it belongs to. hoxen-check-report.schema.json describes both.
#include "report_format.h"

namespace {

// The format's version, raised when a member is removed or renamed or
// changes its meaning; a member may be added without it.
constexpr std::string_view VERSION_MEMBER = "\"version\": 1";

// The members of one diagnostic's object; parent, for a note, the index of
// the diagnostic it belongs to.
void append_json_members(report_text& out, std::size_t parent, std::string_view path, const hoxen_diagnostic& d,
                         std::size_t assembler_line)
{
    out.append("\"path\": ");
    append_json_string(out, path);
    append_json_number(out, ", \"line\": ", d.line);
    if (assembler_line != 0)
        append_json_number(out, ", \"assembler_line\": ", assembler_line);
    append_json_number(out, ", \"column\": ", d.column);
    append_json_number(out, ", \"end_column\": ", d.end_column);
    append_json_number(out, ", \"offset\": ", d.offset);
    append_json_number(out, ", \"end_offset\": ", d.end_offset);
    out.append(", \"severity\": ");
    append_json_string(out, hoxen_severity_name(d.severity));
    out.append(", \"code\": ");
    append_json_string(out, d.code);
    out.append(", \"message\": ");
    append_json_string(out, d.message);
    if (d.severity == HOXEN_SEVERITY_NOTE)
        append_json_number(out, ", \"note_of\": ", parent);
    if (d.has_fix) {
        out.append(", \"fix\": {\"title\": ");
        append_json_string(out, d.fix_title);
        append_json_number(out, ", \"offset\": ", d.fix_offset);
        append_json_number(out, ", \"end_offset\": ", d.fix_end_offset);
        out.append(", \"text\": ");
        append_json_string(out, d.fix_text);
        out.append(", \"applicability\": ");
        append_json_string(out, applicability(d));
        out.push_back('}');
    }
    if (d.has_related) {
        out.append(", \"related\": {\"path\": ");
        append_json_string(out, path);
        append_json_number(out, ", \"line\": ", d.related_line);
        append_json_number(out, ", \"column\": ", d.related_column);
        out.append(", \"message\": ");
        append_json_string(out, d.related_message);
        out.push_back('}');
    }
}

// The index of each object in the report, and of the last error or warning.
class object_count {
public:
    std::size_t parent_of(const hoxen_diagnostic& d)
    {
        if (d.severity != HOXEN_SEVERITY_NOTE)
            parent_ = listed_;
        ++listed_;
        return parent_;
    }
    std::size_t listed() const { return listed_; }

private:
    std::size_t listed_ = 0;
    std::size_t parent_ = 0;
};

class json_format final : public report_format {
public:
    void begin(report_text& out) override { out << '{' << VERSION_MEMBER << ", \"diagnostics\": ["; }

    void add(report_text& out, const report_file& file, const hoxen_diagnostic& d, std::size_t assembler_line,
             bool notes) override
    {
        (void)notes; // a note is an element of its own, kept or not by the settings
        out.append(count_.listed() == 0 ? "\n  {" : ",\n  {");
        append_json_members(out, count_.parent_of(d), file.path, d, assembler_line);
        out.push_back('}');
    }

    void end(report_text& out) override { out.append(count_.listed() != 0 ? "\n]}\n" : "]}\n"); }

private:
    object_count count_;
};

// Each object on a line of its own, written as it comes: a consumer reads a
// line at a time, and a report of any length is never held.
class json_lines_format final : public report_format {
public:
    void add(report_text& out, const report_file& file, const hoxen_diagnostic& d, std::size_t assembler_line,
             bool notes) override
    {
        (void)notes;
        out << '{' << VERSION_MEMBER << ", ";
        append_json_members(out, count_.parent_of(d), file.path, d, assembler_line);
        out.append("}\n");
    }

private:
    object_count count_;
};

} // namespace

std::unique_ptr<report_format> make_json_format(bool lines)
{
    if (lines)
        return std::make_unique<json_lines_format>();
    return std::make_unique<json_format>();
}
