// Tells the page where the fields of the library's records lie in the
// module's memory and what the header's enumerations and limits are, so that
// the page reads the records the library returns instead of restating the
// header. The text is JSON:
// {"hoxen_token": {"size": 40, "offset": [0, "u32"], ...}, ..., "constants": {...}}
#include <hoxen/hoxen.h>

#include <cstddef>
#include <string>
#include <type_traits>

namespace {

// The kinds of field the page knows how to read from memory.
template <typename T> struct field_kind;
template <> struct field_kind<uint8_t> { static constexpr const char* name = "u8"; };
template <> struct field_kind<int32_t> { static constexpr const char* name = "i32"; };
template <> struct field_kind<uint32_t> { static constexpr const char* name = "u32"; };
template <> struct field_kind<uint32_t[3]> { static constexpr const char* name = "u32[3]"; };
template <> struct field_kind<int64_t> { static constexpr const char* name = "i64"; };
template <> struct field_kind<size_t> { static constexpr const char* name = "u32"; };
template <> struct field_kind<const char*> { static constexpr const char* name = "string"; };
template <> struct field_kind<hoxen_severity> { static constexpr const char* name = "u32"; };
template <> struct field_kind<hoxen_token_kind> { static constexpr const char* name = "u32"; };
template <> struct field_kind<hoxen_statement_kind> { static constexpr const char* name = "u32"; };
static_assert(sizeof(size_t) == 4 && sizeof(void*) == 4, "the page reads a 32-bit memory");
static_assert(sizeof(int) == sizeof(int32_t), "int fields are read as i32");
static_assert(sizeof(hoxen_severity) == 4 && sizeof(hoxen_token_kind) == 4 && sizeof(hoxen_statement_kind) == 4);

void add_field(std::string& text, const char* name, size_t offset, const char* kind)
{
    text += ",\"";
    text += name;
    text += "\":[" + std::to_string(offset) + ",\"" + kind + "\"]";
}

#define RECORD(type, ...)                                                                                              \
    do {                                                                                                               \
        using record = type;                                                                                           \
        text += text.size() > 1 ? ",\"" #type "\":{" : "\"" #type "\":{";                                              \
        text += "\"size\":" + std::to_string(sizeof(record));                                                          \
        __VA_ARGS__                                                                                                    \
        text += "}";                                                                                                   \
    } while (false)
#define FIELD(member)                                                                                                  \
    add_field(text, #member, offsetof(record, member), field_kind<std::remove_cv_t<decltype(record::member)>>::name);

// The constants are one more record, whose "size" is unused.
struct constants {};
#define CONSTANT(name) text += ",\"" #name "\":" + std::to_string(static_cast<long long>(name));

std::string describe_layout()
{
    std::string text = "{";
    RECORD(hoxen_diagnostic,
           FIELD(line) FIELD(column) FIELD(end_column) FIELD(offset) FIELD(end_offset) FIELD(severity)
           FIELD(code) FIELD(message) FIELD(has_related) FIELD(related_line) FIELD(related_column)
           FIELD(related_offset) FIELD(related_end_offset) FIELD(related_message) FIELD(has_fix) FIELD(fix_offset)
           FIELD(fix_end_offset) FIELD(fix_text) FIELD(fix_title));
    RECORD(hoxen_token,
           FIELD(offset) FIELD(end_offset) FIELD(line) FIELD(kind) FIELD(statement) FIELD(label) FIELD(value));
    RECORD(hoxen_statement,
           FIELD(offset) FIELD(end_offset) FIELD(line) FIELD(kind) FIELD(word_index) FIELD(word_count)
           FIELD(words) FIELD(mnemonic) FIELD(family) FIELD(variant) FIELD(category) FIELD(mode));
    RECORD(hoxen_label,
           FIELD(name) FIELD(offset) FIELD(end_offset) FIELD(line) FIELD(word_index) FIELD(first) FIELD(recorded));
    RECORD(hoxen_mnemonic_info, FIELD(name) FIELD(family) FIELD(variant) FIELD(category) FIELD(listable));
    RECORD(hoxen_code_info, FIELD(code) FIELD(severity) FIELD(summary));
    RECORD(constants,
           CONSTANT(HOXEN_OK) CONSTANT(HOXEN_ERROR_NO_MEMORY) CONSTANT(HOXEN_LINE_MAX)
           CONSTANT(HOXEN_SEVERITY_ERROR) CONSTANT(HOXEN_SEVERITY_WARNING) CONSTANT(HOXEN_SEVERITY_NOTE)
           CONSTANT(HOXEN_TOKEN_MNEMONIC) CONSTANT(HOXEN_TOKEN_MODE)
           CONSTANT(HOXEN_TOKEN_REGISTER) CONSTANT(HOXEN_TOKEN_NUMBER) CONSTANT(HOXEN_TOKEN_LABEL_DEFINITION)
           CONSTANT(HOXEN_TOKEN_LABEL_REFERENCE) CONSTANT(HOXEN_TOKEN_COMMENT) CONSTANT(HOXEN_TOKEN_IGNORED)
           CONSTANT(HOXEN_STATEMENT_MNEMONIC) CONSTANT(HOXEN_STATEMENT_SET) CONSTANT(HOXEN_STATEMENT_UNKNOWN));
    return text + "}";
}

} // namespace

extern "C" HOXEN_API const char* hoxen_playground_layout(void)
{
    static const std::string layout = describe_layout();
    return layout.c_str();
}
