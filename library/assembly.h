// What a hoxen_assembly handle holds, and the collector that fills it from
// the engine's listener callbacks while an assembly runs.
#pragma once

#include "assembler.h"
#include "large_memory.h"
#include "source_line.h"

#include <hoxen/hoxen.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

// The bits of an enumeration's value as an integer: a caller in C, or
// through a binding, may pass any int, and loading it as the enumeration
// would be undefined for a value outside it.
template <typename Enumeration>
std::underlying_type_t<Enumeration> enumeration_bits(const Enumeration& value)
{
    std::underlying_type_t<Enumeration> bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The last word a label operand reaches whole: the operand holds the low
// 8 bits of the label's word index.
inline constexpr std::uint32_t LAST_REACHABLE_WORD = 255;
constexpr std::uint8_t operand_byte(std::int64_t value) { return static_cast<std::uint8_t>(value); }

// What opens a suppression comment's text, and the directive of one that
// silences its own line (or the next, standing alone on its line).
inline constexpr std::string_view SUPPRESSION_MARK = "hoxen-check:";
inline constexpr std::string_view LINE_DIRECTIVE = "disable=";

// The comment of one line as the assembler cuts lines: from its semicolon
// (npos when there is none) to end, a carriage return before the line feed
// left out. A comment alone on its line silences the next line.
struct line_comment {
    std::size_t semicolon = std::string_view::npos;
    std::size_t end = 0;
    bool whole_line = false;
};
// line holds the line's bytes without its line feed; only the first
// read_part of them are read (the rest follows a NUL byte).
line_comment find_line_comment(std::string_view line, std::size_t read_part, bool ends_with_line_feed);

// Whether a and b are one character apart (one changed, added or removed);
// with fold, a letter's case makes no difference. The rule of every
// did-you-mean of the checker and of the repairs.
bool one_edit_apart(std::string_view a, std::string_view b, bool fold);

// Texts the records point to, copied into blocks that never move.
struct text_arena {
    static constexpr std::size_t BLOCK_SIZE = 64 * 1024;
    std::vector<std::unique_ptr<char[]>> blocks;
    std::size_t used = 0;
    std::size_t capacity = 0;

    const char* keep(std::string_view text); // ended by a zero
    void clear(); // forgets every text; keeps one block for the next
};

struct hoxen_assembly {
    bool ok = false;
    bool has_source = false; // the tokens and statements were gathered, and the source kept
    std::string source;
    std::vector<std::uint32_t> words;
    std::uint32_t ext_count = 0;
    std::vector<unsigned char> object;
    std::vector<hoxen_diagnostic, large_allocator<hoxen_diagnostic>> diagnostics;
    std::vector<hoxen_token, large_allocator<hoxen_token>> tokens;
    std::vector<hoxen_statement, large_allocator<hoxen_statement>> statements;
    std::vector<hoxen_label> labels;
    text_arena texts; // messages and fix texts
    text_arena names; // label names

};

// One code of a suppression comment: the line it silences (0: every line),
// where it is written, and what removing it from its comment takes.
struct suppression_entry {
    std::uint64_t line;
    std::string code; // "all": every warning
    asm_span span;
    std::uint64_t comment_line;
    std::size_t comment_line_offset;
    asm_span removal; // the bytes whose removal leaves the comment's other words
    bool used = false;
};

// Gathers one assembly's diagnostics, and with checking on its tokens,
// statements and labels and the checker's warnings. An allocation that
// fails inside a callback is remembered, never thrown through the engine.
struct assembly_collector {
    hoxen_assembly& result;
    const asm_state& state;
    std::string_view source;
    bool checking;
    bool gathering_source; // the tokens and statements too
    bool out_of_memory = false;
    std::unordered_map<std::string, std::int32_t> first_label; // a recorded name and its first definition
    std::vector<suppression_entry> suppressions; // those whose line may still be checked
    asm_span pending_comment{};   // the last line's comment, told after its other tokens
    std::uint64_t pending_comment_line = 0; // 0 when there is none
    hoxen_report_fn report = nullptr; // when set, each line's diagnostics go here and are not kept
    void* report_context = nullptr;
    std::vector<std::uint32_t> label_columns{}; // the column of each label definition, by its index in labels
    // What the whole source holds, looked for once: most sources hold no NUL
    // byte, no carriage return and no suppression comment, and then no line
    // is searched for them.
    bool source_has_nul = true;
    bool source_has_carriage_return = true;
    bool source_has_suppression = true;
    bool source_has_file_suppression = true; // then no diagnostic goes out before the whole file is read

    const char* keep_text(std::string_view text);
    hoxen_diagnostic& add(hoxen_severity severity, const char* code, std::uint64_t line, std::size_t line_offset,
                          asm_span span, std::string_view message);
};

// A suppression comment as the checker reads it, from the text after a
// comment's semicolon: blanks, "hoxen-check:", blanks, then "disable=" (for
// its own line, or the next when the comment stands alone on its line) or
// "disable-file=" (for the whole file), then codes separated by commas with
// blanks around them, then blanks, and a further ";" before free text.
// Every span is an offset into the text read.
struct suppression_comment {
    bool whole_file = false;
    bool has_directive = false;  // "disable=" or "disable-file=" follows the mark
    std::vector<asm_span> codes; // "all" among them silences every warning
    std::size_t codes_end = 0;   // just past the last code (or the "="): where ",CODE" would be read
    asm_span unread{};           // text the comment does not read; empty when there is none
};

// False when text opens no suppression comment.
bool read_suppression(std::string_view text, suppression_comment& comment);

// A line as the records hold it. A source in memory has at most one line
// more than it has bytes, so its every line number fits a size_t.
inline std::size_t record_line(std::uint64_t line) { return static_cast<std::size_t>(line); }

// One line as the assembler cuts lines: up to ASM_CHUNK_MAX bytes, a line
// feed that ends it included. end excludes the line feed.
struct chunk_bounds {
    std::size_t offset = 0;
    std::size_t end = 0;
    bool ends_with_line_feed = false;
};

// The chunk that starts at offset.
inline chunk_bounds chunk_from(std::string_view text, std::size_t offset)
{
    const std::size_t room = std::min(ASM_CHUNK_MAX, text.size() - offset);
    const void* feed = std::memchr(text.data() + offset, '\n', room);
    const std::size_t end = feed != nullptr ? static_cast<std::size_t>(static_cast<const char*>(feed) - text.data()) : offset + room;
    return {offset, end, feed != nullptr};
}

// An edit that changes a chunk's length moves the assembler's cut of every
// chunk after it on its line: only the line's last chunk may change length,
// and only while it stays one chunk.
inline bool keeps_line_cuts(const chunk_bounds& chunk, std::size_t removed, std::size_t added)
{
    if (added == removed)
        return true;
    const std::size_t length = chunk.end - chunk.offset;
    const std::size_t limit = chunk.ends_with_line_feed ? ASM_CHUNK_MAX - 1 : ASM_CHUNK_MAX;
    const bool last_of_line = chunk.ends_with_line_feed || length < ASM_CHUNK_MAX;
    return last_of_line && length + added <= limit + removed;
}

// Runs a listener callback's work on its context, whose out_of_memory
// remembers an allocation that failed: never thrown through the engine,
// and no more work done after it.
template <typename Context, typename Work>
void guarded(void* context, Work work)
{
    auto& listening = *static_cast<Context*>(context);
    if (listening.out_of_memory)
        return;
    try {
        work(listening);
    } catch (const std::bad_alloc&) {
        listening.out_of_memory = true;
    }
}

// The listener that feeds a collector: errors always, and the source as read
// when collector.checking is set; for a check it first looks the source over.
asm_listener collector_listener(assembly_collector& collector);

// After the assembly: the label references' targets, the notes, the
// suppression comments and the order by position.
void finish_check(assembly_collector& collector);
