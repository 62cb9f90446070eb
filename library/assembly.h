// What a hoxen_assembly handle holds, and the collector that fills it from
// the engine's listener callbacks while an assembly runs.
#pragma once

#include "assembler.h"

#include <hoxen/hoxen.h>

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

struct hoxen_assembly {
    bool ok = false;
    std::vector<std::uint32_t> words;
    std::uint32_t ext_count = 0;
    std::vector<unsigned char> object;
    std::vector<hoxen_diagnostic> diagnostics;
    std::vector<hoxen_token> tokens;
    std::vector<hoxen_statement> statements;
    std::vector<hoxen_label> labels;
    // Messages, fix texts and label names; a deque never moves what it holds,
    // so the records may point into it.
    std::deque<std::string> texts;
};

// Gathers one assembly's diagnostics, and with checking on its tokens,
// statements and labels and the checker's warnings. An allocation that
// fails inside a callback is remembered, never thrown through the engine.
struct assembly_collector {
    hoxen_assembly& result;
    const asm_state& state;
    std::string_view source;
    bool checking;
    bool out_of_memory = false;
    std::unordered_map<std::string, std::int32_t> first_label; // a recorded name and its first definition
    std::vector<std::pair<std::int32_t, std::string>> suppressions; // a line and a code silenced on it

    const char* keep_text(std::string text);
    hoxen_diagnostic& add(hoxen_severity severity, const char* code, std::int32_t line, std::size_t line_offset,
                          asm_span span, std::string message);
};

// The listener that feeds a collector: errors always, and the source as read
// when collector.checking is set.
asm_listener collector_listener(assembly_collector& collector);

// After the assembly: the label references' targets, the notes, the
// suppression comments and the order by position.
void finish_check(assembly_collector& collector);
