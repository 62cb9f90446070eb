/*
 * Writes JSON strings and numbers into a growing report and derives from a diagnostic its fix
 * class, related note, source line and fingerprint. A fingerprint hashes the line file_line finds,
 * so offset and column must agree on where that line starts. Only line_fingerprints keeps state
 * between calls, so its results depend on call order.
 */
#include "report_text.h"

#include <cstdio>

void append_json_string(report_text& out, std::string_view text)
{
    constexpr char HEX[] = "0123456789abcdef";
    out.push_back('"');
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            const char escaped[] = {'\\', 'u', '0', '0', HEX[c >> 4], HEX[c & 0xF]};
            out.append(std::string_view(escaped, sizeof escaped));
            ++i;
        } else if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
        } else {
            // Continuation bytes, and 0xC0 and 0xC1, which could only start overlong forms, get
            // length 0 and so are invalid.
            const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
            bool valid = length != 0 && c <= 0xF4 && i + length <= text.size();
            for (std::size_t k = 1; valid && k < length; ++k)
                valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
            if (valid && length == 3) {
                const auto next = static_cast<unsigned char>(text[i + 1]);
                // After 0xE0 a byte below 0xA0 is overlong; after 0xED one from 0xA0 up makes a
                // surrogate.
                valid = !(c == 0xE0 && next < 0xA0) && !(c == 0xED && next >= 0xA0);
            } else if (valid && length == 4) {
                const auto next = static_cast<unsigned char>(text[i + 1]);
                // Below 0x90 after 0xF0 is overlong; from 0x90 up after 0xF4 is past U+10FFFF.
                valid = !(c == 0xF0 && next < 0x90) && !(c == 0xF4 && next >= 0x90);
            }
            if (valid) {
                out.append(text.substr(i, length));
                i += length;
            } else {
                out.append("\\ufffd");
                // Only one byte is skipped, so in C3 41 the A is still written.
                ++i;
            }
        }
    }
    out.push_back('"');
}


void append_json_number(report_text& out, std::string_view name, std::uint64_t number)
{
    out.append(name);
    out.append_number(number);
}

std::string_view applicability(const hoxen_diagnostic& d) { return hoxen_fix_safe(&d) ? "safe" : "unsafe"; }

hoxen_diagnostic related_note(const hoxen_diagnostic& d)
{
    hoxen_diagnostic note = d;
    note.line = d.related_line;
    note.column = d.related_column;
    // Column 5 with offsets 40 to 43 ends at 8, one past the last byte.
    note.end_column = static_cast<std::uint32_t>(d.related_column + (d.related_end_offset - d.related_offset));
    note.offset = d.related_offset;
    note.end_offset = d.related_end_offset;
    note.severity = HOXEN_SEVERITY_NOTE;
    note.message = d.related_message;
    note.has_related = 0;
    note.has_fix = 0;
    return note;
}

std::string_view file_line(std::string_view source, const hoxen_diagnostic& d)
{
    const std::size_t start = d.offset - (d.column - 1);
    std::string_view line = source.substr(start);
    line = line.substr(0, line.find('\n'));
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

std::string line_fingerprints::next(std::string_view source, const hoxen_diagnostic& d)
{
    const std::string_view line = file_line(source, d);
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a
    const auto take = [&hash](char c) { hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull; };
    for (const char c : std::string_view(d.code))
        take(c);
    // Separates code from line, so "A1" with "2" hashes unlike "A" with "12".
    take('\0');
    bool started = false;
    bool blank = false;
    for (const char c : line) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f') {
            // Only remembered here and hashed before the next word, so leading and trailing blanks
            // never count.
            blank = started;
            continue;
        }
        if (blank)
            take(' ');
        take(c);
        started = true;
        blank = false;
    }
    char text[40];
    // A new hash starts from 0, so its first line ends in ":1".
    std::snprintf(text, sizeof text, "%016llx:%u", static_cast<unsigned long long>(hash), ++occurrences_[hash]);
    return text;
}
