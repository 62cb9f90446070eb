// The pieces every report format is built of: the report text as it grows,
// JSON strings and numbers, a fix's class, a related place as a note, and
// the file's line a diagnostic is on.
#pragma once

#include <hoxen/hoxen.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>

// The report as it is built. An append is a bounds check and a copy, with
// none of std::string's bookkeeping per piece: a report of tens of thousands
// of lines costs no formatted print and no allocation each.
class report_text {
public:
    std::size_t size() const { return used_; }
    const char* data() const { return bytes_.get(); }
    void clear() { used_ = 0; }

    void append(std::string_view piece)
    {
        std::memcpy(room(piece.size()), piece.data(), piece.size());
        used_ += piece.size();
    }

    void push_back(char c)
    {
        *room(1) = c;
        ++used_;
    }

    void append_number(std::uint64_t number)
    {
        char* at = room(20);
        used_ = static_cast<std::size_t>(std::to_chars(at, at + 20, number).ptr - bytes_.get());
    }

    report_text& operator<<(std::string_view piece)
    {
        append(piece);
        return *this;
    }
    report_text& operator<<(char c)
    {
        push_back(c);
        return *this;
    }

    // For a line of known greatest length: room for it reserved at once, the
    // pieces put with put() and put_number(), then where they ended handed back.
    char* reserve(std::size_t wanted) { return room(wanted); }
    void commit(const char* end) { used_ = static_cast<std::size_t>(end - bytes_.get()); }

private:
    char* room(std::size_t wanted)
    {
        if (capacity_ - used_ < wanted)
            grow(wanted);
        return bytes_.get() + used_;
    }

    void grow(std::size_t wanted)
    {
        const std::size_t capacity = std::max(capacity_ * 2, used_ + wanted + 4096);
        std::unique_ptr<char[]> bytes(new char[capacity]);
        if (used_ != 0)
            std::memcpy(bytes.get(), bytes_.get(), used_);
        bytes_ = std::move(bytes);
        capacity_ = capacity;
    }

    std::unique_ptr<char[]> bytes_;
    std::size_t used_ = 0;
    std::size_t capacity_ = 0;
};

// JSON text: escapes, and U+FFFD for any byte that is not part of valid UTF-8.
void append_json_string(report_text& out, std::string_view text);

// name (", \"line\": ", say) and the number after it.
void append_json_number(report_text& out, std::string_view name, std::uint64_t number);

// A fix's class, as linters' reports name it: "safe" or "unsafe".
std::string_view applicability(const hoxen_diagnostic& d);

// The related place of d as a note of its own: "first defined here".
hoxen_diagnostic related_note(const hoxen_diagnostic& d);

// The file's line a diagnostic is on, without its line end.
std::string_view file_line(std::string_view source, const hoxen_diagnostic& d);

// What a CI service matches a result by from one run to the next, so that
// an edit above its line leaves it the same: its code and its line's words
// hashed (runs of white space count as one blank), and the how-manieth such
// line of its file it is, as "0123456789abcdef:2". One a file.
class line_fingerprints {
public:
    std::string next(std::string_view source, const hoxen_diagnostic& d);

private:
    std::map<std::uint64_t, unsigned> occurrences_; // of each hash in the file
};
