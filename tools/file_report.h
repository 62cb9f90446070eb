// One file's report as hoxen-check makes it: each diagnostic the settings
// show, placed on the file's own lines, counted and handed to the format.
// The reporting thread makes it as it goes; a worker makes it whole, held
// for its turn, where the format's files stand alone.
#pragma once

#include "report_format.h"
#include "settings.h"

#include <hoxen/hoxen.h>

#include <cstdio>
#include <map>
#include <string>
#include <string_view>

// What a report counts: of one file, then summed over the run for --summary
// and --statistics.
struct report_counts {
    bool reported = false; // an error or a warning went out
    std::size_t errors = 0;
    std::size_t warnings = 0;
    std::size_t files_reported = 0; // files with an error or a warning reported
    std::map<std::string_view, std::size_t> per_code{}; // a code's constant text and its count, with --statistics
    // The errors and warnings reported, and those of them whose fix changes
    // the program (theirs or their note's): what is left of a file after fixing.
    std::size_t left = 0;
    std::size_t unsafe_left = 0;

    void add(const report_counts& file);
};

// Where a file's report goes and how it is made.
struct report_target {
    report_text& out;
    report_format& format;
    bool statistics; // counted only: --statistics prints the counts instead
    std::FILE* stream; // out is written there whenever it holds a block; null holds it all
};

// Reports the diagnostics of path's check: those of assembly, or where it is
// null, those hoxen_check_each finds as it reads the source. The status of
// that check; the counts of what was reported in counts.
hoxen_status report_diagnostics(const report_target& target, const hoxen_settings::settings& settings, const std::string& path,
                         std::string_view source, const hoxen_assembly* assembly, report_counts& counts);

// Appends a report made apart (a worker's, held for its turn) to
// target.out, which is written to target.stream once it holds a block.
void add_held_report(const report_target& target, const report_text& held);

// Writes out to stream and empties it.
void write_report(report_text& out, std::FILE* stream);
