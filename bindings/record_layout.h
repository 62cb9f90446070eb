// Where the fields of the library's records lie, and the values of the
// header's enumerations and limits, as the compiler of the reader's build
// sees them: the bindings (the page's WebAssembly module, the Python
// package's ctypes records) read records by this description instead of
// restating the header. The text is JSON:
// {"hoxen_token": {"size": 40, "offset": [0, "u64"], ...}, ..., "constants": {...}}
// A field kind is "u8" to "u64" or "i8" to "i64" by its size and sign,
// "u32[3]" for the words of a statement, "string" for a text and "pointer"
// for records it points to.
#pragma once

#include <hoxen/hoxen.h>

#include <cstddef>
#include <string>
#include <type_traits>

namespace record_layout {

template <typename T>
std::string field_kind()
{
    std::string kind;
    if constexpr (std::is_same_v<T, const char*>)
        kind = "string";
    else if constexpr (std::is_pointer_v<T>)
        kind = "pointer";
    else if constexpr (std::is_array_v<T>)
        kind.append(field_kind<std::remove_extent_t<T>>()).append("[").append(std::to_string(std::extent_v<T>)).append("]");
    else
        kind.append(std::is_signed_v<T> ? "i" : "u").append(std::to_string(8 * sizeof(T)));
    return kind;
}

// The kind of a field whose type is an enumeration is that of the integer beneath it.
template <typename T>
std::string kind_of()
{
    if constexpr (std::is_enum_v<T>)
        return field_kind<std::underlying_type_t<T>>();
    else
        return field_kind<T>();
}

inline void add_field(std::string& text, const char* name, std::size_t offset, const std::string& kind)
{
    text.append(",\"").append(name).append("\":[").append(std::to_string(offset)).append(",\"").append(kind).append("\"]");
}

#define HOXEN_LAYOUT_RECORD(type, ...)                                                                                 \
    do {                                                                                                               \
        using record = type;                                                                                           \
        text += text.size() > 1 ? ",\"" #type "\":{" : "\"" #type "\":{";                                              \
        text += "\"size\":" + std::to_string(sizeof(record));                                                          \
        __VA_ARGS__                                                                                                    \
        text += "}";                                                                                                   \
    } while (false)
// A member, or a member of a member ("edit.offset").
#define HOXEN_LAYOUT_FIELD(member)                                                                                     \
    add_field(text, #member, offsetof(record, member), kind_of<std::remove_cv_t<decltype(record::member)>>());

// The constants are one more record, whose "size" is unused.
struct constants {};
#define HOXEN_LAYOUT_CONSTANT(name) text += ",\"" #name "\":" + std::to_string(static_cast<long long>(name));

inline std::string describe()
{
#define FIELD HOXEN_LAYOUT_FIELD
#define CONSTANT HOXEN_LAYOUT_CONSTANT
    std::string text = "{";
    HOXEN_LAYOUT_RECORD(hoxen_diagnostic,
           FIELD(line) FIELD(column) FIELD(end_column) FIELD(offset) FIELD(end_offset) FIELD(severity)
           FIELD(code) FIELD(message) FIELD(has_related) FIELD(related_line) FIELD(related_column)
           FIELD(related_offset) FIELD(related_end_offset) FIELD(related_message) FIELD(has_fix) FIELD(fix_offset)
           FIELD(fix_end_offset) FIELD(fix_text) FIELD(fix_title));
    HOXEN_LAYOUT_RECORD(hoxen_token,
           FIELD(offset) FIELD(end_offset) FIELD(line) FIELD(kind) FIELD(statement) FIELD(label) FIELD(value));
    HOXEN_LAYOUT_RECORD(hoxen_statement,
           FIELD(offset) FIELD(end_offset) FIELD(line) FIELD(kind) FIELD(word_index) FIELD(word_count)
           FIELD(words) FIELD(mnemonic) FIELD(family) FIELD(variant) FIELD(category) FIELD(mode));
    HOXEN_LAYOUT_RECORD(hoxen_label,
           FIELD(name) FIELD(offset) FIELD(end_offset) FIELD(line) FIELD(word_index) FIELD(first) FIELD(recorded));
    HOXEN_LAYOUT_RECORD(hoxen_mnemonic_info, FIELD(name) FIELD(family) FIELD(variant) FIELD(category) FIELD(listable));
    HOXEN_LAYOUT_RECORD(hoxen_code_info, FIELD(code) FIELD(severity) FIELD(summary));
    HOXEN_LAYOUT_RECORD(hoxen_span, FIELD(offset) FIELD(end_offset) FIELD(definition));
    HOXEN_LAYOUT_RECORD(hoxen_edit, FIELD(offset) FIELD(end_offset) FIELD(text));
    HOXEN_LAYOUT_RECORD(hoxen_hover_info, FIELD(offset) FIELD(end_offset) FIELD(markdown));
    HOXEN_LAYOUT_RECORD(hoxen_span_list, FIELD(count) FIELD(items));
    HOXEN_LAYOUT_RECORD(hoxen_rename_result,
           FIELD(status) FIELD(reason) FIELD(offset) FIELD(end_offset) FIELD(count) FIELD(items));
    HOXEN_LAYOUT_RECORD(hoxen_completion,
           FIELD(label) FIELD(kind) FIELD(detail) FIELD(documentation) FIELD(edit.offset) FIELD(edit.end_offset)
           FIELD(edit.text));
    HOXEN_LAYOUT_RECORD(hoxen_completion_list, FIELD(count) FIELD(items));
    HOXEN_LAYOUT_RECORD(hoxen_action,
           FIELD(title) FIELD(code) FIELD(diagnostic) FIELD(safe) FIELD(preferred) FIELD(edit_count) FIELD(edits));
    HOXEN_LAYOUT_RECORD(hoxen_action_list, FIELD(count) FIELD(items));
    HOXEN_LAYOUT_RECORD(hoxen_inlay_hint, FIELD(offset) FIELD(label) FIELD(before));
    HOXEN_LAYOUT_RECORD(hoxen_inlay_hint_list, FIELD(count) FIELD(items));
    HOXEN_LAYOUT_RECORD(hoxen_symbol, FIELD(name) FIELD(offset) FIELD(end_offset) FIELD(detail));
    HOXEN_LAYOUT_RECORD(hoxen_symbol_list, FIELD(count) FIELD(items));
    HOXEN_LAYOUT_RECORD(hoxen_format_options, FIELD(indent) FIELD(comment_column) FIELD(mnemonic_case) FIELD(suffix_case));
    HOXEN_LAYOUT_RECORD(constants,
           CONSTANT(HOXEN_OK) CONSTANT(HOXEN_ERROR_ARGUMENT) CONSTANT(HOXEN_ERROR_NO_MEMORY)
           CONSTANT(HOXEN_ERROR_SHORT_HEADER) CONSTANT(HOXEN_ERROR_BAD_MAGIC) CONSTANT(HOXEN_ERROR_SHORT_CODE)
           CONSTANT(HOXEN_STOPPED)
           CONSTANT(HOXEN_LINE_MAX) CONSTANT(HOXEN_CHECK_SOURCE)
           CONSTANT(HOXEN_SEVERITY_ERROR) CONSTANT(HOXEN_SEVERITY_WARNING) CONSTANT(HOXEN_SEVERITY_NOTE)
           CONSTANT(HOXEN_TOKEN_MNEMONIC) CONSTANT(HOXEN_TOKEN_MODE)
           CONSTANT(HOXEN_TOKEN_REGISTER) CONSTANT(HOXEN_TOKEN_NUMBER) CONSTANT(HOXEN_TOKEN_LABEL_DEFINITION)
           CONSTANT(HOXEN_TOKEN_LABEL_REFERENCE) CONSTANT(HOXEN_TOKEN_COMMENT) CONSTANT(HOXEN_TOKEN_IGNORED)
           CONSTANT(HOXEN_STATEMENT_MNEMONIC) CONSTANT(HOXEN_STATEMENT_SET) CONSTANT(HOXEN_STATEMENT_UNKNOWN)
           CONSTANT(HOXEN_RENAME_OK) CONSTANT(HOXEN_RENAME_NOTHING) CONSTANT(HOXEN_RENAME_NOT_A_NAME)
           CONSTANT(HOXEN_RENAME_TOO_LONG) CONSTANT(HOXEN_RENAME_TAKEN)
           CONSTANT(HOXEN_COMPLETION_MNEMONIC) CONSTANT(HOXEN_COMPLETION_KEYWORD) CONSTANT(HOXEN_COMPLETION_MODE)
           CONSTANT(HOXEN_COMPLETION_LABEL) CONSTANT(HOXEN_COMPLETION_REGISTER)
           CONSTANT(HOXEN_CASE_KEEP) CONSTANT(HOXEN_CASE_UPPER) CONSTANT(HOXEN_CASE_LOWER) CONSTANT(HOXEN_FORMAT_COLUMN_MAX));
    return text + "}";
#undef FIELD
#undef CONSTANT
}

} // namespace record_layout
