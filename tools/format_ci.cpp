// The formats that CI services read without a converter: GitHub's workflow
// commands, which annotate the lines of a pull request; GitLab's Code
// Quality report; and a JUnit report, a test case a file and a failure a
// diagnostic, which most CI services show as tests.
#include "report_format.h"

#include <string>

namespace {

std::uint64_t end_line_of(const hoxen_diagnostic& d) { return d.line; } // a diagnostic lies on one line

// ---- GitHub: "::warning file=p.hasm,line=3,col=10,endColumn=14,title=not-a-number::operand ...".

// A workflow command's data: %, carriage return and line feed escaped; in a
// property the colon and the comma too.
void append_escaped(report_text& out, std::string_view text, bool property)
{
    for (const char c : text) {
        switch (c) {
        case '%': out << "%25"; break;
        case '\r': out << "%0D"; break;
        case '\n': out << "%0A"; break;
        case ':': property ? out << "%3A" : out << c; break;
        case ',': property ? out << "%2C" : out << c; break;
        default: out.push_back(c);
        }
    }
}

class github_format final : public report_format {
public:
    void add(report_text& out, const report_file& file, const hoxen_diagnostic& d, std::size_t assembler_line,
             bool notes) override
    {
        (void)assembler_line;
        (void)notes;
        if (d.severity == HOXEN_SEVERITY_NOTE)
            return; // a note's words go with its diagnostic's
        out << (d.severity == HOXEN_SEVERITY_ERROR ? "::error file=" : "::warning file=");
        append_escaped(out, file.path, true);
        out << ",line=";
        out.append_number(d.line);
        out << ",endLine=";
        out.append_number(end_line_of(d));
        out << ",col=";
        out.append_number(d.column);
        out << ",endColumn=";
        out.append_number(d.end_column);
        out << ",title=";
        append_escaped(out, d.code, true);
        out << "::";
        append_escaped(out, d.message, false);
        out << '\n';
    }

    std::unique_ptr<report_format> for_one_file() const override { return std::make_unique<github_format>(); }
};

// ---- GitLab Code Quality: a JSON array of issues, each with a fingerprint.

// GitLab's severities: an error is critical, a warning minor.
std::string_view gitlab_severity(const hoxen_diagnostic& d) { return d.severity == HOXEN_SEVERITY_ERROR ? "critical" : "minor"; }

class gitlab_format final : public report_format {
public:
    void begin(report_text& out) override { out.push_back('['); }

    void add(report_text& out, const report_file& file, const hoxen_diagnostic& d, std::size_t assembler_line,
             bool notes) override
    {
        (void)assembler_line;
        (void)notes;
        if (d.severity == HOXEN_SEVERITY_NOTE)
            return;
        if (file.path != path_) {
            path_ = file.path;
            fingerprints_ = {};
        }
        out << (issues_++ == 0 ? "\n  {\"description\": " : ",\n  {\"description\": ");
        append_json_string(out, d.message);
        out << ", \"check_name\": ";
        append_json_string(out, d.code);
        out << ", \"fingerprint\": ";
        append_json_string(out, std::string(file.path) + ":" + fingerprints_.next(file.source, d));
        out << ", \"severity\": ";
        append_json_string(out, gitlab_severity(d));
        out << ", \"location\": {\"path\": ";
        append_json_string(out, file.path);
        append_json_number(out, ", \"lines\": {\"begin\": ", d.line);
        append_json_number(out, ", \"end\": ", end_line_of(d));
        out << "}}}";
    }

    void end(report_text& out) override { out << (issues_ != 0 ? "\n]\n" : "]\n"); }

private:
    std::size_t issues_ = 0;
    std::string path_;
    line_fingerprints fingerprints_; // of path_
};

// ---- JUnit: a test case a file, checked clean or failing once a diagnostic.

void append_xml(report_text& out, std::string_view text)
{
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '&': out << "&amp;"; break;
        case '<': out << "&lt;"; break;
        case '>': out << "&gt;"; break;
        case '"': out << "&quot;"; break;
        default:
            // XML 1.0 holds no control character but tab and the line ends.
            if (byte < 0x20 && c != '\t' && c != '\n' && c != '\r')
                out << "&#xFFFD;";
            else
                out.push_back(c);
        }
    }
}

class junit_format final : public report_format {
public:
    // The suite's counts come first, so the cases are held until the end.
    void begin_file(report_text& out, const report_file& file) override
    {
        (void)out;
        close_case();
        ++cases_;
        cases_text_ << "    <testcase classname=\"hoxen-check\" name=\"";
        append_xml(cases_text_, file.path);
        cases_text_ << "\"";
        open_ = true;
        failing_ = false;
    }

    void add(report_text& out, const report_file& file, const hoxen_diagnostic& d, std::size_t assembler_line,
             bool notes) override
    {
        (void)out;
        (void)assembler_line;
        (void)notes;
        if (d.severity == HOXEN_SEVERITY_NOTE)
            return;
        if (!failing_) {
            cases_text_ << ">\n";
            failing_ = true;
            ++failures_;
        }
        cases_text_ << "      <failure type=\"";
        append_xml(cases_text_, d.code);
        cases_text_ << "\" message=\"";
        append_xml(cases_text_, d.message);
        cases_text_ << "\">";
        append_xml(cases_text_, file.path);
        cases_text_ << ':';
        cases_text_.append_number(d.line);
        cases_text_ << ':';
        cases_text_.append_number(d.column);
        cases_text_ << ": " << hoxen_severity_name(d.severity) << ": ";
        append_xml(cases_text_, d.message);
        cases_text_ << " [";
        append_xml(cases_text_, d.code);
        cases_text_ << "]</failure>\n";
    }

    void end(report_text& out) override
    {
        close_case();
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites>\n  <testsuite name=\"hoxen-check\" tests=\"";
        out.append_number(cases_);
        out << "\" failures=\"";
        out.append_number(failures_);
        out << "\" errors=\"0\">\n" << std::string_view(cases_text_.data(), cases_text_.size()) << "  </testsuite>\n</testsuites>\n";
    }

private:
    void close_case()
    {
        if (open_)
            cases_text_ << (failing_ ? "    </testcase>\n" : "/>\n");
        open_ = false;
    }

    report_text cases_text_;
    std::size_t cases_ = 0;
    std::size_t failures_ = 0; // the cases that fail
    bool open_ = false;
    bool failing_ = false;
};

} // namespace

std::unique_ptr<report_format> make_ci_format(output_format format)
{
    switch (format) {
    case output_format::gitlab:
        return std::make_unique<gitlab_format>();
    case output_format::junit:
        return std::make_unique<junit_format>();
    default:
        break;
    }
    return std::make_unique<github_format>();
}
