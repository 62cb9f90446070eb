// The JSON report: one array of every diagnostic of every file, a note
// with the index of the diagnostic it belongs to.
#include "report_format.h"

namespace {

// One element of the report's array; index is its place in the array, and
// parent, for a note, the place of the diagnostic it belongs to.
void append_json(report_text& out, std::size_t index, std::size_t parent, std::string_view path, const hoxen_diagnostic& d,
                 std::size_t assembler_line)
{
    out.append(index == 0 ? "\n  {" : ",\n  {");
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
    out.push_back('}');
}

class json_format final : public report_format {
public:
    void begin(report_text& out) override { out.push_back('['); }

    void add(report_text& out, const report_file& file, const hoxen_diagnostic& d, std::size_t assembler_line,
             bool notes) override
    {
        (void)notes; // a note is an element of its own, kept or not by the settings
        if (d.severity != HOXEN_SEVERITY_NOTE)
            parent_ = listed_;
        append_json(out, listed_++, parent_, file.path, d, assembler_line);
    }

    void end(report_text& out) override { out.append(listed_ != 0 ? "\n]\n" : "]\n"); }

private:
    std::size_t listed_ = 0; // elements of the array so far
    std::size_t parent_ = 0; // the element of the last error or warning
};

} // namespace

std::unique_ptr<report_format> make_json_format() { return std::make_unique<json_format>(); }
