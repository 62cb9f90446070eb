// What formatting promises, checked through the library's public interface
// alone: the tests' generated sources and the fuzz target's arbitrary bytes
// both go through it.
#pragma once

#include "library_owned.h"

#include <hoxen/hoxen.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace format_guarantees {

using assembly_ptr = library_owned<hoxen_assembly>;
using formatted_ptr = library_owned<hoxen_formatted>;

inline assembly_ptr checked(std::string_view source)
{
    hoxen_assembly* assembly = nullptr;
    hoxen_check(source.data(), source.size(), "prog.hasm", &assembly);
    return assembly_ptr(assembly);
}

// Every diagnostic as a report would name it: severity, line, code, message.
inline std::string diagnostics_of(const hoxen_assembly* assembly)
{
    std::string text;
    for (std::size_t i = 0; i < hoxen_assembly_diagnostic_count(assembly); ++i) {
        const hoxen_diagnostic& d = *hoxen_assembly_diagnostic(assembly, i);
        text += std::string(hoxen_severity_name(d.severity)) + " " + std::to_string(d.line) + " [" + d.code + "] " +
                d.message + "\n";
    }
    return text;
}

inline std::string object_of(const hoxen_assembly* assembly)
{
    std::size_t size = 0;
    const unsigned char* object = hoxen_assembly_object(assembly, &size);
    return object != nullptr ? std::string(reinterpret_cast<const char*>(object), size) : std::string();
}

struct comment {
    std::size_t line;
    std::string text;
};

// Every comment token's text, without the blanks at the end of its line.
inline std::vector<comment> comments_of(const hoxen_assembly* assembly, std::string_view source)
{
    std::vector<comment> comments;
    for (std::size_t i = 0; i < hoxen_assembly_token_count(assembly); ++i) {
        const hoxen_token& token = *hoxen_assembly_token(assembly, i);
        if (token.kind != HOXEN_TOKEN_COMMENT)
            continue;
        std::string_view text = source.substr(token.offset, token.end_offset - token.offset);
        while (text.size() > 1 && (text.back() == ' ' || text.back() == '\t'))
            text.remove_suffix(1);
        comments.push_back({token.line, std::string(text)});
    }
    return comments;
}

// The line ends of the lines as the assembler counts them, in order: "\n",
// "\r\n", or "" for a chunk of 511 bytes cut from a longer line and for a
// last line without one.
inline std::vector<std::string> line_ends_of(std::string_view text)
{
    constexpr std::size_t CHUNK_MAX = 511;
    std::vector<std::string> ends;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t feed = text.substr(start, CHUNK_MAX).find('\n');
        if (feed == std::string_view::npos) {
            ends.emplace_back();
            start += CHUNK_MAX;
            continue;
        }
        ends.emplace_back(feed > 0 && text[start + feed - 1] == '\r' ? "\r\n" : "\n");
        start += feed + 1;
    }
    return ends;
}

// The largest line number any record of the check names.
inline std::size_t last_line_read(const hoxen_assembly* assembly)
{
    std::size_t last = 0;
    for (std::size_t i = 0; i < hoxen_assembly_token_count(assembly); ++i)
        last = std::max(last, hoxen_assembly_token(assembly, i)->line);
    for (std::size_t i = 0; i < hoxen_assembly_diagnostic_count(assembly); ++i)
        last = std::max(last, hoxen_assembly_diagnostic(assembly, i)->line);
    return last;
}

inline formatted_ptr formatted(std::string_view source, const hoxen_format_options* options)
{
    hoxen_formatted* result = nullptr;
    if (hoxen_format(source.data(), source.size(), options, &result) != HOXEN_OK)
        return nullptr;
    return formatted_ptr(result);
}

inline std::string text_of(const hoxen_formatted* result)
{
    std::size_t length = 0;
    const char* text = hoxen_formatted_text(result, &length);
    return std::string(text, length);
}

// The first promise that formatting source by options breaks, or "".
inline std::string broken(std::string_view source, const hoxen_format_options* options)
{
    const formatted_ptr once = formatted(source, options);
    if (once == nullptr)
        return "hoxen_format failed";
    const std::string text = text_of(once.get());
    if ((text != source) != (hoxen_formatted_changed(once.get()) != 0))
        return "hoxen_formatted_changed says otherwise";
    const assembly_ptr before = checked(source);
    const assembly_ptr after = checked(text);
    if (before == nullptr || after == nullptr)
        return "hoxen_check failed";
    if (object_of(before.get()) != object_of(after.get()))
        return "the object file differs";
    if (diagnostics_of(before.get()) != diagnostics_of(after.get()))
        return "the diagnostics differ:\n" + diagnostics_of(before.get()) + "--- formatted:\n" + diagnostics_of(after.get());
    const std::vector<comment> comments_before = comments_of(before.get(), source);
    const std::vector<comment> comments_after = comments_of(after.get(), text);
    if (comments_before.size() != comments_after.size())
        return "the number of comments differs";
    for (std::size_t i = 0; i < comments_before.size(); ++i)
        if (comments_before[i].line != comments_after[i].line || comments_before[i].text != comments_after[i].text)
            return "comment " + std::to_string(i) + " differs: '" + comments_before[i].text + "' on line " +
                   std::to_string(comments_before[i].line) + ", then '" + comments_after[i].text + "' on line " +
                   std::to_string(comments_after[i].line);
    // Every line keeps its number: only lines at the end that hold nothing
    // the assembler reads may go, and each line keeps its line end.
    const std::vector<std::string> ends_before = line_ends_of(source);
    const std::vector<std::string> ends_after = line_ends_of(text);
    if (ends_after.size() > ends_before.size() || last_line_read(before.get()) > ends_after.size())
        return "the lines are " + std::to_string(ends_before.size()) + ", then " + std::to_string(ends_after.size());
    for (std::size_t i = 0; i < ends_after.size(); ++i)
        if (ends_after[i] != ends_before[i] && !(i + 1 == ends_after.size() && i + 1 == ends_before.size()))
            return "line " + std::to_string(i + 1) + " has another line end";
    const formatted_ptr twice = formatted(text, options);
    if (twice == nullptr || text_of(twice.get()) != text)
        return "formatting again changes the text";
    return "";
}

} // namespace format_guarantees
