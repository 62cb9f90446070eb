// The built hoxen-check as its users run it, in a directory of its own:
// formats, statuses, standard input, unreadable files, options; and every
// example of its manual page raises the warning it stands under.
#include "run_program.h"

#include <hoxen/hoxen.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The operand starts at byte 9 of the line, so its offsets are 9 to 13 and its columns, counted
// from 1 with the end exclusive, are 10 to 14. The string is 14 bytes long with its newline;
// LongJsonReportIsOneArray builds its offsets from that size, and many expected texts below hold
// these numbers written out.
const std::string ZERO_X = "ADD %r1, 0x10\n"; // a not-a-number warning at 1:10-14
// Right only for a file reported as p.hasm whose first line is ZERO_X. A case that reports it
// under another path adds the prefix itself, as the folder case does with "./".
const std::string ZERO_X_LINE = "p.hasm:1:10: warning: operand '0x10' is read as 0 [not-a-number]\n";
// What opens a JSON report: the format's version, then the array of diagnostics.
const std::string JSON_REPORT = "{\"version\": 1, \"diagnostics\": [";

// One run of the program: what it is given and everything it must answer. The members are filled
// by position in the tables below, so a new member or another order means changing every row.
struct check_case {
    // Printed with a failed expectation, and the only thing that tells which row of a table
    // failed.
    const char* what;
    // The arguments alone, without the program's name. An empty list is a case of its own: the
    // usage error for no file to check.
    std::vector<std::string> args;
    // Paths relative to the case's directory, each with the exact bytes to write. A path may name
    // folders, as in sub/p.hasm, which run_cases creates. A file that a case needs to be missing
    // is simply left out.
    std::map<std::string, std::string> files;
    // Standard output and standard error are compared whole and apart, so an empty string here is
    // a claim too: nothing may be printed there.
    std::string out;
    std::string err;
    // In these tables 0 means nothing was reported, 1 that something was, and 2 that a file, a
    // setting or an option could not be used. 2 wins over 1: a missing file beside one with a
    // warning gives 2. --exit-zero turns 1 into 0 and leaves 2 alone.
    int status;
};

// The array is taken by reference so that its length is deduced, and a table can grow without a
// count to keep in step. The checks are EXPECT and not ASSERT, so a failed row does not hide the
// rows after it.
template <std::size_t N>
void run_cases(const check_case (&cases)[N])
{
    for (const auto& c : cases) {
        // Made inside the loop, so every row starts in a directory of its own. With a shared one,
        // a .hoxen-check or a source left by an earlier row would change what later rows report.
        scratch_dir dir;
        for (const auto& [name, bytes] : c.files) {
            // For a plain name the parent is the scratch directory, which already exists, and the
            // call does nothing. For sub/.hoxen-check it makes sub first, without which the file
            // could not be opened for writing.
            fs::create_directories((dir.path / name).parent_path());
            write_file(dir.path / name, bytes);
        }
        // The scratch directory is passed along so that relative arguments name the row's files.
        // The reports then show paths as the arguments gave them, and the expected texts need no
        // directory that differs from run to run.
        const program_run run = run_program(HOXEN_CHECK_PATH, c.args, dir.path);
        EXPECT_EQ(run.out, c.out) << c.what;
        EXPECT_EQ(run.err, c.err) << c.what;
        EXPECT_EQ(run.status, c.status) << c.what;
    }
}

// The usage errors here expect an empty standard output even though p.hasm holds a warning: a bad
// option stops the run before any report. An unreadable file does not stop it, and the other files
// are still reported.
TEST(HoxenCheckProgram, FormatsStatusesAndFiles)
{
    const check_case cases[] = {
        {"a clean program", {"p.hasm"}, {{"p.hasm", "start: NOP\nJMP @start\n"}}, "", "", 0},
        {"a warning; no source lines off a terminal", {"p.hasm"}, {{"p.hasm", ZERO_X}}, ZERO_X_LINE, "", 1},
        {"--source, and a fix as a help line", {"--source", "p.hasm"}, {{"p.hasm", ZERO_X}},
         ZERO_X_LINE + "ADD %r1, 0x10\n         ^~~~\np.hasm:1:10: help: write 16 in decimal\n", "", 1},
        {"tabs kept under the caret", {"--source", "p.hasm"}, {{"p.hasm", "\tADD\t%r1, 0x10\n"}},
         "p.hasm:1:11: warning: operand '0x10' is read as 0 [not-a-number]\n\tADD\t%r1, 0x10\n\t   \t     ^~~~\n"
         "p.hasm:1:11: help: write 16 in decimal\n",
         "", 1},
        {"a character of several bytes takes one column", {"--source", "p.hasm"}, {{"p.hasm", "\xC3\xA9: ADD %r1, 0x10\n"}},
         "p.hasm:1:14: warning: operand '0x10' is read as 0 [not-a-number]\n\xC3\xA9: ADD %r1, 0x10\n            ^~~~\n"
         "p.hasm:1:14: help: write 16 in decimal\n",
         "", 1},
        {"a wide character takes two columns, an emoji too", {"--source", "p.hasm"},
         {{"p.hasm", "\xE4\xB8\xAD\xF0\x9F\x98\x80: ADD %r1, 0x10\n"}},
         "p.hasm:1:19: warning: operand '0x10' is read as 0 [not-a-number]\n"
         "\xE4\xB8\xAD\xF0\x9F\x98\x80: ADD %r1, 0x10\n               ^~~~\np.hasm:1:19: help: write 16 in decimal\n",
         "", 1},
        {"wide characters under the caret and the tildes", {"--source", "p.hasm"}, {{"p.hasm", "\xEF\xBC\xA1X\xE4\xB8\xAD\n"}},
         "p.hasm:1:1: error: unknown mnemonic '\xEF\xBC\xA1X\xE4\xB8\xAD' [unknown-mnemonic]\n"
         "\xEF\xBC\xA1X\xE4\xB8\xAD\n^~~~~\n",
         "", 1},
        {"a combining mark takes no column", {"--source", "p.hasm"}, {{"p.hasm", "e\xCC\x81: ADD %r1, 0x10\n"}},
         "p.hasm:1:15: warning: operand '0x10' is read as 0 [not-a-number]\ne\xCC\x81: ADD %r1, 0x10\n            ^~~~\n"
         "p.hasm:1:15: help: write 16 in decimal\n",
         "", 1},
        {"a wide character cut short takes one column", {"--source", "p.hasm"}, {{"p.hasm", "\xE4\xB8: ADD %r1, 0x10\n"}},
         "p.hasm:1:14: warning: operand '0x10' is read as 0 [not-a-number]\n\xE4\xB8: ADD %r1, 0x10\n            ^~~~\n"
         "p.hasm:1:14: help: write 16 in decimal\n",
         "", 1},
        {"gcc format never shows the source", {"--format=gcc", "--source", "p.hasm"}, {{"p.hasm", ZERO_X}}, ZERO_X_LINE, "", 1},
        {"an error", {"p.hasm"}, {{"p.hasm", "NOP\n  FOO %r1\n"}}, "p.hasm:2:3: error: unknown mnemonic 'FOO' [unknown-mnemonic]\n",
         "", 1},
        {"a suppression written nearly as one is told the form read", {"p.hasm"},
         {{"p.hasm", "NOP ; HOXEN-CHECK: disable=value-cut \t\n"}}, // the blanks at its end are no part of it
         "p.hasm:1:7: warning: 'HOXEN-CHECK: disable=value-cut' is not read as a suppression comment: write "
         "'; hoxen-check: disable=value-cut' [bad-suppression]\n",
         "", 1},
        {"a note follows its error", {"p.hasm"}, {{"p.hasm", "Loop: NOP\nJMP @loop\n"}},
         "p.hasm:2:5: error: undefined label 'loop' [undefined-label]\n"
         "p.hasm:2:5: note: did you mean 'Loop'? [undefined-label]\n",
         "", 1},
        {"files in command-line order", {"b.hasm", "a.hasm"}, {{"a.hasm", "FOO\n"}, {"b.hasm", "BAR\n"}},
         "b.hasm:1:1: error: unknown mnemonic 'BAR' [unknown-mnemonic]\na.hasm:1:1: error: unknown mnemonic 'FOO' [unknown-mnemonic]\n",
         "", 1},
        {"an unreadable file, the others still checked", {"missing.hasm", "p.hasm"}, {{"p.hasm", ZERO_X}}, ZERO_X_LINE,
         "hoxen-check: missing.hasm: No such file or directory\n", 2},
        {"a folder gives its sources", {"."}, {{"p.hasm", ZERO_X}}, "./" + ZERO_X_LINE, "", 1},
        {"--disable", {"--disable=value-cut,not-a-number", "p.hasm"}, {{"p.hasm", ZERO_X}}, "", "", 0},
        {"errors cannot be disabled", {"--disable=unknown-mnemonic", "p.hasm"}, {{"p.hasm", ZERO_X}}, "",
         "hoxen-check: no warning is called 'unknown-mnemonic' (errors cannot be disabled)\n", 2},
        {"no file", {}, {}, "", "hoxen-check: no file to check; try 'hoxen-check --help'\n", 2},
        {"an unknown option", {"--frobnicate", "p.hasm"}, {{"p.hasm", ""}}, "",
         "hoxen-check: unknown option '--frobnicate'; try 'hoxen-check --help'\n", 2},
        {"--version", {"--version"}, {}, "hoxen-check " PROJECT_VERSION "\n", "", 0},
        {"json", {"--format=json", "p.hasm"}, {{"p.hasm", ZERO_X}},
         JSON_REPORT + "\n  {\"path\": \"p.hasm\", \"line\": 1, \"column\": 10, \"end_column\": 14, \"offset\": 9, \"end_offset\": 13, "
         "\"severity\": \"warning\", \"code\": \"not-a-number\", \"message\": \"operand '0x10' is read as 0\", "
         "\"fix\": {\"title\": \"write 16 in decimal\", \"offset\": 9, \"end_offset\": 13, \"text\": \"16\", \"applicability\": \"unsafe\"}}\n]}\n",
         "", 1},
        {"json of nothing", {"--format=json", "p.hasm"}, {{"p.hasm", "NOP\n"}}, JSON_REPORT + "]}\n", "", 0},
        {"json of nothing in several files, one unreadable", {"--format=json", "a.hasm", "missing.hasm", "b.hasm"},
         {{"a.hasm", "NOP\n"}, {"b.hasm", ""}}, JSON_REPORT + "]}\n", "hoxen-check: missing.hasm: No such file or directory\n", 2},
        {"json of several files: one array, in command-line order", {"--format=json", "b.hasm", "clean.hasm", "a.hasm"},
         {{"a.hasm", "FOO\n"}, {"b.hasm", "BAR\n"}, {"clean.hasm", "NOP\n"}},
         JSON_REPORT + "\n  {\"path\": \"b.hasm\", \"line\": 1, \"column\": 1, \"end_column\": 4, \"offset\": 0, \"end_offset\": 3, "
         "\"severity\": \"error\", \"code\": \"unknown-mnemonic\", \"message\": \"unknown mnemonic 'BAR'\"},\n"
         "  {\"path\": \"a.hasm\", \"line\": 1, \"column\": 1, \"end_column\": 4, \"offset\": 0, \"end_offset\": 3, "
         "\"severity\": \"error\", \"code\": \"unknown-mnemonic\", \"message\": \"unknown mnemonic 'FOO'\"}\n]}\n",
         "", 1},
        // Kept: U+D7FF, U+E000, U+10FFFF. Replaced byte by byte: the encodings of
        // surrogates (ED A0..BF), overlong forms, past U+10FFFF, F5.
        {"json is strict UTF-8 for any bytes", {"--format=json", "p.hasm"},
         {{"p.hasm", "F\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF"
                     "\xED\xA0\x80\xED\xBF\xBF\xC0\xAF\xE0\x80\xAF\xF0\x8F\xBF\xBF\xF4\x90\x80\x80\xF5\n"}},
         JSON_REPORT + "\n  {\"path\": \"p.hasm\", \"line\": 1, \"column\": 1, \"end_column\": 32, \"offset\": 0, \"end_offset\": 31, "
         "\"severity\": \"error\", \"code\": \"unknown-mnemonic\", \"message\": \"unknown mnemonic 'F\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF" +
             repeat("\\ufffd", 20) + "'\"}\n]}\n",
         "", 1},
        {"json paths are strict UTF-8 too", {"--format=json", "p\xED\xA0\x80.hasm"}, {{"p\xED\xA0\x80.hasm", "FOO\n"}},
         JSON_REPORT + "\n  {\"path\": \"p\\ufffd\\ufffd\\ufffd.hasm\", \"line\": 1, \"column\": 1, \"end_column\": 4, \"offset\": 0, "
         "\"end_offset\": 3, \"severity\": \"error\", \"code\": \"unknown-mnemonic\", \"message\": \"unknown mnemonic 'FOO'\"}\n]}\n",
         "", 1},
        {"json escapes and replaces bytes that are not UTF-8", {"--format=json", "p.hasm"}, {{"p.hasm", "F\"\\\xff\x01\n"}},
         JSON_REPORT + "\n  {\"path\": \"p.hasm\", \"line\": 1, \"column\": 1, \"end_column\": 6, \"offset\": 0, \"end_offset\": 5, "
         "\"severity\": \"error\", \"code\": \"unknown-mnemonic\", \"message\": \"unknown mnemonic 'F\\\"\\\\\\ufffd\\u0001'\"}\n]}\n",
         "", 1},
    };
    run_cases(cases);
}

const std::string DUPLICATE = "x: NOP\n  x: ADD %r1, 0x10\n"; // a label defined twice, and a fix on line 2
const std::string DUPLICATE_LINE =
    "p.hasm:2:3: warning: label 'x' is already defined on line 1: references go to the first definition [duplicate-label]\n";
// Text and gcc formats print the earlier place as a note line of its own, straight after the
// warning. JSON nests it in the warning as "related", where it takes no index in the array.
const std::string DUPLICATE_RELATED = "p.hasm:1:1: note: first defined here [duplicate-label]\n";
const std::string HEX_LINE = "p.hasm:2:15: warning: operand '0x10' is read as 0 [not-a-number]\n";
const std::string NOTED = "loop: NOP\nJMP loop\n"; // a warning, its fix and its note

// One source is put through each format to show which extras it carries. Related places appear in
// all of them, the suggested fix only in JSON and in text with --source.
TEST(HoxenCheckProgram, FixesNotesAndRelatedPlaces)
{
    // In the JSON case "note_of" is an index from 0 into the diagnostics array: the duplicate
    // label is 0, the 0x10 operand 1, the loop operand 2 and the note 3, so the note says 2. A
    // diagnostic added before the loop operand would have to raise that number.
    const check_case cases[] = {
        {"text: a related place is a note", {"p.hasm"}, {{"p.hasm", DUPLICATE}}, DUPLICATE_LINE + DUPLICATE_RELATED + HEX_LINE,
         "", 1},
        {"text with the source: each place under its line, a fix as a help line", {"--source", "p.hasm"},
         {{"p.hasm", DUPLICATE}},
         DUPLICATE_LINE + "  x: ADD %r1, 0x10\n  ^\n" + DUPLICATE_RELATED + "x: NOP\n^\n" + HEX_LINE +
             "  x: ADD %r1, 0x10\n              ^~~~\np.hasm:2:15: help: write 16 in decimal\n",
         "", 1},
        {"gcc: the related note, no help line", {"--format=gcc", "p.hasm"}, {{"p.hasm", DUPLICATE}},
         DUPLICATE_LINE + DUPLICATE_RELATED + HEX_LINE, "", 1},
        {"json: fix, related place, and the note's diagnostic", {"--format", "json", "p.hasm"},
         {{"p.hasm", DUPLICATE + NOTED}},
         JSON_REPORT + "\n  {\"path\": \"p.hasm\", \"line\": 2, \"column\": 3, \"end_column\": 4, \"offset\": 9, \"end_offset\": 10, "
         "\"severity\": \"warning\", \"code\": \"duplicate-label\", \"message\": \"label 'x' is already defined on line 1: "
         "references go to the first definition\", \"related\": {\"path\": \"p.hasm\", \"line\": 1, \"column\": 1, "
         "\"message\": \"first defined here\"}},\n"
         "  {\"path\": \"p.hasm\", \"line\": 2, \"column\": 15, \"end_column\": 19, \"offset\": 21, \"end_offset\": 25, "
         "\"severity\": \"warning\", \"code\": \"not-a-number\", \"message\": \"operand '0x10' is read as 0\", "
         "\"fix\": {\"title\": \"write 16 in decimal\", \"offset\": 21, \"end_offset\": 25, \"text\": \"16\", \"applicability\": \"unsafe\"}},\n"
         "  {\"path\": \"p.hasm\", \"line\": 4, \"column\": 5, \"end_column\": 9, \"offset\": 40, \"end_offset\": 44, "
         "\"severity\": \"warning\", \"code\": \"not-a-number\", \"message\": \"operand 'loop' is read as 0\", "
         "\"fix\": {\"title\": \"write '@loop' to reach the label\", \"offset\": 40, \"end_offset\": 44, \"text\": \"@loop\", \"applicability\": \"unsafe\"}},\n"
         "  {\"path\": \"p.hasm\", \"line\": 4, \"column\": 5, \"end_column\": 9, \"offset\": 40, \"end_offset\": 44, "
         "\"severity\": \"note\", \"code\": \"not-a-number\", \"message\": \"did you mean '@loop'?\", \"note_of\": 2}\n]}\n",
         "", 1},
    };
    run_cases(cases);
}

const std::string WARNING_AND_ERROR = "JMP loop\nloop: FOO\n";
const std::string WARNING_AND_ERROR_LINES = "p.hasm:1:5: warning: operand 'loop' is read as 0 [not-a-number]\n"
                                            "p.hasm:1:5: note: did you mean '@loop'? [not-a-number]\n"
                                            "p.hasm:2:7: error: unknown mnemonic 'FOO' [unknown-mnemonic]\n";

// The status follows what is left after filtering and not what was found: a file whose only
// warning is below --severity gives 0. A note never outlives its warning, so disabling the code
// removes both lines.
TEST(HoxenCheckProgram, SeverityExitPolicyAndOptionValues)
{
    // Operand 300 becomes 44 because only the low 8 bits stay: 300 - 256 = 44. --summary goes to
    // standard error, which leaves the report on standard output as it was, and its file count
    // takes only files with a diagnostic: three are given, 2 are counted. --statistics takes the
    // place of the diagnostics on standard output. A code one letter off gets a suggestion, while
    // "cut" gets only the pointer to --list-codes.
    const check_case cases[] = {
        {"--severity=note reports everything", {"--severity=note", "p.hasm"}, {{"p.hasm", WARNING_AND_ERROR}},
         WARNING_AND_ERROR_LINES, "", 1},
        {"--severity=warning drops the notes", {"--severity=warning", "p.hasm"}, {{"p.hasm", WARNING_AND_ERROR}},
         "p.hasm:1:5: warning: operand 'loop' is read as 0 [not-a-number]\n"
         "p.hasm:2:7: error: unknown mnemonic 'FOO' [unknown-mnemonic]\n",
         "", 1},
        {"--severity error (a space) keeps the errors", {"--severity", "error", "p.hasm"}, {{"p.hasm", WARNING_AND_ERROR}},
         "p.hasm:2:7: error: unknown mnemonic 'FOO' [unknown-mnemonic]\n", "", 1},
        {"below the severity nothing is reported: status 0", {"--severity=error", "p.hasm"}, {{"p.hasm", ZERO_X}}, "", "", 0},
        {"a disabled warning takes its note", {"--disable", "not-a-number", "p.hasm"}, {{"p.hasm", WARNING_AND_ERROR}},
         "p.hasm:2:7: error: unknown mnemonic 'FOO' [unknown-mnemonic]\n", "", 1},
        {"--disable=all, blanks after commas", {"--disable=all", "p.hasm"}, {{"p.hasm", ZERO_X + "ADD %r1, 300\n"}}, "", "", 0},
        {"--exit-zero", {"--exit-zero", "p.hasm"}, {{"p.hasm", WARNING_AND_ERROR}}, WARNING_AND_ERROR_LINES, "", 0},
        {"--exit-zero keeps 2 for an unreadable file", {"--exit-zero", "p.hasm", "missing.hasm"}, {{"p.hasm", ZERO_X}},
         ZERO_X_LINE, "hoxen-check: missing.hasm: No such file or directory\n", 2},
        {"--exit-zero keeps 2 for a usage error", {"--exit-zero", "--severity=loud", "p.hasm"}, {{"p.hasm", ZERO_X}}, "",
         "hoxen-check: no severity is called 'loud' (error, warning or note)\n", 2},
        {"--format gcc (a space)", {"--format", "gcc", "p.hasm"}, {{"p.hasm", ZERO_X}}, ZERO_X_LINE, "", 1},
        {"an unknown format", {"--format=xml", "p.hasm"}, {{"p.hasm", ZERO_X}}, "",
         "hoxen-check: no format is called 'xml' (text, gcc, json, json-lines, sarif, github, gitlab, junit)\n", 2},
        {"a value missing at the end", {"p.hasm", "--format"}, {{"p.hasm", ZERO_X}}, "",
         "hoxen-check: option '--format' needs a value; try 'hoxen-check --help'\n", 2},
        {"--explain", {"--explain", "extra-operands"}, {},
         "extra-operands (warning): operands past the second are dropped\n\n"
         "More than two operands: a statement reads the first two and drops the rest.\n\nExample:\n\n    ADD %r1, %r2, %r3\n",
         "", 0},
        {"--explain=CODE of an error", {"--explain=set-operands"}, {},
         "set-operands (error): set needs a register and a value\n\nset needs a register and a value, as in set %r1, 42.\n\n"
         "Example:\n\n    set %r1\n",
         "", 0},
        {"--summary counts what was reported, and in how many files", {"--summary", "p.hasm", "q.hasm", "c.hasm"},
         {{"p.hasm", ZERO_X}, {"q.hasm", "XYZZY\nADD %r1, 300\n"}, {"c.hasm", "NOP\n"}},
         ZERO_X_LINE + "q.hasm:1:1: error: unknown mnemonic 'XYZZY' [unknown-mnemonic]\n"
                       "q.hasm:2:10: warning: operand 300 does not fit 8 bits: it becomes 44 [value-cut]\n",
         "1 error, 2 warnings in 2 files\n", 1},
        {"--summary of a clean file says nothing", {"--summary", "c.hasm"}, {{"c.hasm", "NOP\n"}}, "", "", 0},
        {"--statistics counts each code, the most first", {"--statistics", "p.hasm", "q.hasm"},
         {{"p.hasm", ZERO_X + ZERO_X}, {"q.hasm", "XYZZY\nADD %r1, 300\n"}},
         "     2  not-a-number          an operand read as a decimal number is not wholly one\n"
         "     1  unknown-mnemonic      the mnemonic matches no row of the opcode table\n"
         "     1  value-cut             a value does not fit its field and is cut to its low bits\n",
         "", 1},
        {"--statistics goes with the text formats", {"--statistics", "--format=json", "p.hasm"}, {{"p.hasm", ZERO_X}}, "",
         "hoxen-check: --statistics goes with the text and gcc formats; try 'hoxen-check --help'\n", 2},
        {"--explain of a code in another case", {"--explain", "SET-Operands"}, {},
         "set-operands (error): set needs a register and a value\n\nset needs a register and a value, as in set %r1, 42.\n\n"
         "Example:\n\n    set %r1\n",
         "", 0},
        {"--explain of a code misspelt", {"--explain", "value-cutt"}, {}, "",
         "hoxen-check: no code is called 'value-cutt'; did you mean 'value-cut'?\n", 2},
        {"--explain of no code", {"--explain", "cut"}, {}, "",
         "hoxen-check: no code is called 'cut'; 'hoxen-check --list-codes' lists them\n", 2},
    };
    run_cases(cases);
}

// A .hoxen-check file in the file's folder or above it: the nearest wins.
TEST(HoxenCheckProgram, SettingsFiles)
{
    // Packs the forms the reader must accept into one file: a comment line, an empty line, blanks
    // around the equals sign and after the comma, a comment after a value, and a line ending in CR
    // LF. If the CR stayed on the value, the severity would not be a known name.
    const std::string RC = "# the project's settings\n\ndisable = value-cut, not-listable  # too noisy\nseverity=warning\r\n";
    const std::string SOURCE = ZERO_X + "ADD %r1, 300\nJMP loop\nloop: NOP\n";
    // What SOURCE gives with no settings applied; the other expected texts are this one with lines
    // taken out.
    const std::string ALL = "p.hasm:1:10: warning: operand '0x10' is read as 0 [not-a-number]\n"
                            "p.hasm:2:10: warning: operand 300 does not fit 8 bits: it becomes 44 [value-cut]\n"
                            "p.hasm:3:5: warning: operand 'loop' is read as 0 [not-a-number]\n"
                            "p.hasm:3:5: note: did you mean '@loop'? [not-a-number]\n";
    // RC applied to SOURCE: disable drops the value-cut line, and severity=warning drops the note.
    const std::string SETTLED = "p.hasm:1:10: warning: operand '0x10' is read as 0 [not-a-number]\n"
                                "p.hasm:3:5: warning: operand 'loop' is read as 0 [not-a-number]\n";
    const std::string SUB_SETTLED = "sub/p.hasm:1:10: warning: operand '0x10' is read as 0 [not-a-number]\n"
                                    "sub/p.hasm:3:5: warning: operand 'loop' is read as 0 [not-a-number]\n";
    // "Whole" means settings files are not merged: with sub/.hoxen-check present, RC's
    // disable=value-cut no longer counts and the 300 is reported again. The command line is
    // different: its --disable adds to the file's, so value-cut from RC and not-a-number from the
    // option together leave nothing. A bad settings file gives status 2 and no report. The
    // oversized file is 70000 lines of 17 bytes, 1190000 bytes against the 1048576 of 1 MiB, and
    // holds only comments, so its size is the one reason to refuse it.
    const check_case cases[] = {
        {"the folder's file", {"p.hasm"}, {{".hoxen-check", RC}, {"p.hasm", SOURCE}}, SETTLED, "", 1},
        {"a folder above", {"sub/p.hasm"}, {{".hoxen-check", RC}, {"sub/p.hasm", SOURCE}}, SUB_SETTLED, "", 1},
        {"the nearest wins, whole", {"sub/p.hasm"},
         {{".hoxen-check", RC}, {"sub/.hoxen-check", "disable=not-a-number\n"}, {"sub/p.hasm", SOURCE}},
         "sub/p.hasm:2:10: warning: operand 300 does not fit 8 bits: it becomes 44 [value-cut]\n", "", 1},
        {"the command line over the file", {"--severity=note", "--disable=not-a-number", "p.hasm"},
         {{".hoxen-check", RC}, {"p.hasm", SOURCE}}, "", "", 0},
        {"--severity over the file's severity=", {"--severity=warning", "p.hasm"},
         {{".hoxen-check", "severity=error\n"}, {"p.hasm", SOURCE}},
         "p.hasm:1:10: warning: operand '0x10' is read as 0 [not-a-number]\n"
         "p.hasm:2:10: warning: operand 300 does not fit 8 bits: it becomes 44 [value-cut]\n"
         "p.hasm:3:5: warning: operand 'loop' is read as 0 [not-a-number]\n", "", 1},
        {"--norc", {"--norc", "p.hasm"}, {{".hoxen-check", RC}, {"p.hasm", SOURCE}}, ALL, "", 1},
        {"--rcfile names one", {"--rcfile", "settings", "sub/p.hasm"},
         {{"settings", RC}, {"sub/.hoxen-check", "disable=all\n"}, {"sub/p.hasm", SOURCE}}, SUB_SETTLED, "", 1},
        {"a line of no setting", {"p.hasm"}, {{".hoxen-check", "# fine\ndisable=value-cut\nignore=value-cut\n"}, {"p.hasm", SOURCE}},
         "", "hoxen-check: " + std::string(".hoxen-check") + ":3: 'ignore=value-cut' is no setting (disable, severity, "
         "exclude, indent, comment-column, mnemonic-case or suffix-case)\n", 2},
        {"a code of no warning", {"--rcfile=settings", "p.hasm"}, {{"settings", "disable=not-a-numbr\n"}, {"p.hasm", SOURCE}}, "",
         "hoxen-check: settings:1: no warning is called 'not-a-numbr' (errors cannot be disabled); did you mean 'not-a-number'?\n", 2},
        {"a missing --rcfile", {"--rcfile=none", "p.hasm"}, {{"p.hasm", SOURCE}}, "",
         "hoxen-check: none: No such file or directory\n", 2},
        {"a folder as --rcfile", {"--rcfile=.", "p.hasm"}, {{"p.hasm", SOURCE}}, "", "hoxen-check: .: Is a directory\n", 2},
        {"a device as --rcfile, read no further than a settings file's size", {"--rcfile=/dev/zero", "p.hasm"},
         {{"p.hasm", SOURCE}}, "", "hoxen-check: /dev/zero: not a regular file\n", 2},
        {"a file longer than any settings file", {"--rcfile=settings", "p.hasm"},
         {{"settings", repeat("# a comment line\n", 70000)}, {"p.hasm", SOURCE}}, "",
         "hoxen-check: settings: longer than 1 MiB, which no settings file is\n", 2},
        {"a byte order mark before the first setting", {"p.hasm"},
         {{".hoxen-check", "\xEF\xBB\xBF" + RC}, {"p.hasm", SOURCE}}, SETTLED, "", 1},
    };
    run_cases(cases);
}

// The formats CI services read, each as its consumer documents it: GitHub's
// workflow commands (data and properties escaped), GitLab's Code Quality
// issues (with a fingerprint of the line), a JUnit suite (a case a file, a
// failure a diagnostic, a clean file a case that passes) and JSON lines.
TEST(HoxenCheckProgram, WritesTheFormatsCiServicesRead)
{
    const std::map<std::string, std::string> files = {{"g.hasm", "loop: NOP\nJMP @Loop\nADD %r1, 0x10 ; 100%\n"},
                                                      {"c,d.hasm", "NOP\n"}};
    // Kept apart from the map, whose keys are sorted and would put c,d.hasm first. The junit case
    // expects g.hasm first, which shows that the order comes from the command line.
    const std::vector<std::string> paths = {"g.hasm", "c,d.hasm"};
    // Puts the format before both paths and returns a new list, so each row owns its arguments.
    const auto with = [&paths](const char* format) {
        std::vector<std::string> args{format};
        args.insert(args.end(), paths.begin(), paths.end());
        return args;
    };
    // The misspelt label also carries a note, which only json-lines writes out; github and junit
    // leave it out. In junit, failures="1" counts files that failed and not <failure> elements, of
    // which g.hasm has two. In json-lines every line repeats the version, since each is a document
    // of its own, and the note's fix starts at offset 15, one past the diagnostic's 14, so that
    // the @ stays.
    const check_case cases[] = {
        {"github", with("--format=github"), files,
         "::error file=g.hasm,line=2,endLine=2,col=5,endColumn=10,title=undefined-label::undefined label 'Loop'\n"
         "::warning file=g.hasm,line=3,endLine=3,col=10,endColumn=14,title=not-a-number::operand '0x10' is read as 0\n",
         "", 1},
        {"github escapes a property's comma and colon, and the data's percent sign", {"--format=github", "c,d.hasm"},
         {{"c,d.hasm", "FOO%\n"}},
         "::error file=c%2Cd.hasm,line=1,endLine=1,col=1,endColumn=5,title=unknown-mnemonic::unknown mnemonic 'FOO%25'\n", "", 1},
        {"junit", with("--format=junit"), files,
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites>\n"
         "  <testsuite name=\"hoxen-check\" tests=\"2\" failures=\"1\" errors=\"0\">\n"
         "    <testcase classname=\"hoxen-check\" name=\"g.hasm\">\n"
         "      <failure type=\"undefined-label\" message=\"undefined label 'Loop'\">g.hasm:2:5: error: undefined label 'Loop' "
         "[undefined-label]</failure>\n"
         "      <failure type=\"not-a-number\" message=\"operand '0x10' is read as 0\">g.hasm:3:10: warning: operand '0x10' is "
         "read as 0 [not-a-number]</failure>\n"
         "    </testcase>\n"
         "    <testcase classname=\"hoxen-check\" name=\"c,d.hasm\"/>\n"
         "  </testsuite>\n</testsuites>\n",
         "", 1},
        {"json-lines", {"--format=json-lines", "g.hasm"}, files,
         "{\"version\": 1, \"path\": \"g.hasm\", \"line\": 2, \"column\": 5, \"end_column\": 10, \"offset\": 14, \"end_offset\": 19, "
         "\"severity\": \"error\", \"code\": \"undefined-label\", \"message\": \"undefined label 'Loop'\"}\n"
         "{\"version\": 1, \"path\": \"g.hasm\", \"line\": 2, \"column\": 5, \"end_column\": 10, \"offset\": 14, \"end_offset\": 19, "
         "\"severity\": \"note\", \"code\": \"undefined-label\", \"message\": \"did you mean 'loop'?\", \"note_of\": 0, "
         "\"fix\": {\"title\": \"write 'loop', as the label is defined\", \"offset\": 15, \"end_offset\": 19, \"text\": \"loop\", "
         "\"applicability\": \"unsafe\"}}\n"
         "{\"version\": 1, \"path\": \"g.hasm\", \"line\": 3, \"column\": 10, \"end_column\": 14, \"offset\": 29, \"end_offset\": 33, "
         "\"severity\": \"warning\", \"code\": \"not-a-number\", \"message\": \"operand '0x10' is read as 0\", "
         "\"fix\": {\"title\": \"write 16 in decimal\", \"offset\": 29, \"end_offset\": 33, \"text\": \"16\", "
         "\"applicability\": \"unsafe\"}}\n",
         "", 1},
        {"junit of no file with a diagnostic", {"--format=junit", "c,d.hasm"}, files,
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites>\n"
         "  <testsuite name=\"hoxen-check\" tests=\"1\" failures=\"0\" errors=\"0\">\n"
         "    <testcase classname=\"hoxen-check\" name=\"c,d.hasm\"/>\n  </testsuite>\n</testsuites>\n",
         "", 0},
    };
    run_cases(cases);
    // GitLab: an issue an error or warning, with the fields its Code Quality report documents.
    scratch_dir dir;
    // Run by hand and not through a table, because the fingerprint is worked out by the program
    // and the test compares it between two runs instead of writing it down.
    write_file(dir.path / "g.hasm", files.at("g.hasm"));
    const program_run gitlab = run_program(HOXEN_CHECK_PATH, {"--format=gitlab", "g.hasm"}, dir.path);
    EXPECT_EQ(gitlab.status, 1);
    // rfind with position 0 can match only at the start of the text, which makes this a test for a
    // prefix. The prefix stops inside the fingerprint, after the path and its colon.
    EXPECT_EQ(gitlab.out.rfind("[\n  {\"description\": \"undefined label 'Loop'\", \"check_name\": \"undefined-label\", "
                               "\"fingerprint\": \"g.hasm:", 0),
              0u)
        << gitlab.out;
    // An error becomes "critical", and the warning checked next becomes "minor". The comma and
    // newline at the end of the pattern show that another issue follows this one in the array.
    EXPECT_NE(gitlab.out.find("\"severity\": \"critical\", \"location\": {\"path\": \"g.hasm\", \"lines\": {\"begin\": 2, "
                              "\"end\": 2}}},\n"),
              std::string::npos)
        << gitlab.out;
    EXPECT_NE(gitlab.out.find("\"severity\": \"minor\""), std::string::npos) << gitlab.out;
    // The fingerprint stays when a line is added above.
    write_file(dir.path / "g.hasm", "; above\n" + files.at("g.hasm"));
    // Every diagnostic is now one line lower, so a fingerprint that used the line number would
    // differ from the first run's.
    const program_run moved = run_program(HOXEN_CHECK_PATH, {"--format=gitlab", "g.hasm"}, dir.path);
    // Collects each fingerprint with its key, cut at the next comma, in the order of the report.
    // It relies on no comma inside the value, which holds for g.hasm but would not for a path such
    // as c,d.hasm. The search goes on from at + 1, or it would find the same key for ever.
    const auto fingerprints = [](const std::string& out) {
        std::vector<std::string> found;
        for (std::size_t at = out.find("\"fingerprint\": "); at != std::string::npos; at = out.find("\"fingerprint\": ", at + 1))
            found.push_back(out.substr(at, out.find(',', at) - at));
        return found;
    };
    EXPECT_EQ(fingerprints(moved.out), fingerprints(gitlab.out));
    // Two empty lists would also compare equal above, so the count is checked as well. Two is one
    // for the error and one for the warning; the error's note makes no issue.
    EXPECT_EQ(fingerprints(gitlab.out).size(), 2u);
}

// A folder gives the .hasm files below it, in the order of their paths:
// hidden folders and other files passed by, the excludes of the command line
// and of each file's nearest settings applied, each file with its own
// settings; a file named as it is is checked whatever the excludes say.
TEST(HoxenCheckProgram, SearchesFolders)
{
    // Takes the path as the program prints it: the folder argument as it was given, then the path
    // below it. Searching "." therefore gives ./src/a.hasm and searching src gives src/a.hasm.
    const auto warning_of = [](const std::string& path) {
        return path + ":1:10: warning: operand '0x10' is read as 0 [not-a-number]\n";
    };
    // Nearly every source holds the same warning, so a file missing from a report was passed over
    // or silenced, never just clean. Files in .git and lib/.cache must not show up, nor notes.txt,
    // whose name does not end in .hasm. The settings in src exclude a_test.hasm, and those in
    // lib/quiet silence q.hasm.
    const std::map<std::string, std::string> tree = {
        {"src/b.hasm", ZERO_X},           {"src/a.hasm", ZERO_X},         {"src/gen/g.hasm", ZERO_X},
        {"src/a_test.hasm", ZERO_X},      {"src/notes.txt", "0x10\n"},    {".git/x.hasm", ZERO_X},
        {"lib/.cache/c.hasm", ZERO_X},    {"lib/l.hasm", ZERO_X},         {"lib/quiet/q.hasm", ZERO_X},
        {"src/.hoxen-check", "exclude = *_test.hasm\n"},
        {"lib/quiet/.hoxen-check", "disable=not-a-number\n"},
    };
    // Paths are sorted within one folder argument, but the arguments keep their order: src before
    // lib gives src's files first. An --exclude value is a list split at commas, so "src/gen,lib"
    // is two patterns. src/a_test.hasm is matched both by the option and by the settings in src,
    // yet is checked because it is named itself. A folder with no source in it is no error:
    // nothing is printed and the status is 0.
    const check_case cases[] = {
        {"the current folder", {"."}, tree,
         warning_of("./lib/l.hasm") + warning_of("./src/a.hasm") + warning_of("./src/b.hasm") + warning_of("./src/gen/g.hasm"),
         "", 1},
        {"two folders, in the order given", {"src", "lib"}, tree,
         warning_of("src/a.hasm") + warning_of("src/b.hasm") + warning_of("src/gen/g.hasm") + warning_of("lib/l.hasm"), "",
         1},
        {"--exclude names a folder at any depth", {"--exclude=gen", "lib", "src"}, tree,
         warning_of("lib/l.hasm") + warning_of("src/a.hasm") + warning_of("src/b.hasm"), "", 1},
        {"--exclude with a slash names a path from the folder searched", {"--exclude", "src/gen,lib", "."}, tree,
         warning_of("./src/a.hasm") + warning_of("./src/b.hasm"), "", 1},
        {"a file named as it is is checked", {"--exclude=*.hasm", "src/a_test.hasm"}, tree,
         warning_of("src/a_test.hasm"), "", 1},
        {"--norc reads no exclude=", {"--norc", "src"}, tree,
         warning_of("src/a.hasm") + warning_of("src/a_test.hasm") + warning_of("src/b.hasm") + warning_of("src/gen/g.hasm"),
         "", 1},
        {"a folder without sources", {"src/gen/none"}, {{"src/gen/none/notes.txt", "x\n"}}, "", "", 0},
    };
    run_cases(cases);
}

// Files checked at once make the report one thread makes, byte for byte, in
// every format: each file's diagnostics in its turn, an unreadable file and a
// bad settings file told in theirs, the counts of --statistics and
// --summary, the statuses alike. A source of more than a quarter of a
// megabyte is reported by the reporting thread among files whose reports
// the workers made.
TEST(HoxenCheckProgram, ManyJobsReportAsOneDoes)
{
    // One tree is built once and serves all the runs, so any difference between two reports comes
    // from the number of jobs alone.
    scratch_dir dir;
    // The fixed seed gives the same files on every run, so a failure can be repeated. The
    // generator's sequence is set by the C++ standard, and the values are reduced with % because
    // the standard's distributions may differ between libraries.
    std::mt19937 random(20270102);
    // A mix that gives errors, warnings, notes, related places and suppressed lines. The label
    // line is listed twice to make duplicate definitions in one file more likely.
    const char* const lines[] = {"ADD %r1, 0x10", "loop: NOP", "loop: NOP", "  JMP @nowhere", "  SUB %r1, 300 ; c",
                                 "  ADD.kernal %r1", "; hoxen-check: disable=value-cut", "NOP ;", "FOO"};
    // The 48 files are dealt out over f0 to f4 by remainder, so files that are neighbours by
    // number are in different folders. The loop also creates all five folders, which the writes
    // after it rely on.
    for (int file = 0; file < 48; ++file) {
        std::string source;
        // The bound is drawn again before every line, so a file has at least one line and at most
        // 30, and short files are more frequent than long ones. About one line in nine gets 520
        // more bytes, which takes it past the assembler's limit of 510.
        for (int line = 0; line < 1 + static_cast<int>(random() % 30); ++line)
            source.append(lines[random() % std::size(lines)]).append(random() % 9 == 0 ? 520 : 0, 'c').append("\n");
        const fs::path folder = dir.path / std::string("f").append(std::to_string(file % 5));
        fs::create_directories(folder);
        write_file(folder / std::string("p").append(std::to_string(file)).append(".hasm"), source);
    }
    // Each step adds 14 bytes, and the loop stops at the first size above 262144: 18725 lines,
    // 262150 bytes.
    std::string large;
    while (large.size() <= 256 * 1024)
        large.append("ADD %r1, 0x10\n");
    // By path this sorts after p16.hasm and before p21.hasm, so the large file is in the middle of
    // f1's reports and not at an end, where a mistake in the order could go unseen.
    write_file(dir.path / "f1" / "p1x.hasm", large);
    write_file(dir.path / "f3" / ".hoxen-check", "disable=not-a-number\n");
    write_file(dir.path / "f4" / ".hoxen-check", "disable=not-a-numbr\n"); // every file of f4 is refused in its turn
    fs::create_directories(dir.path / "f2" / "unreadable.hasm");      // a folder by a source's name is searched, and empty
    // Both --statistics and --summary are among the choices because their counts are gathered over
    // all files, whichever job checked them.
    const std::vector<std::vector<std::string>> choices = {
        {"--format=text"}, {"--format=gcc"},   {"--format=json"},    {"--format=json-lines"},      {"--format=sarif"},
        {"--format=github"}, {"--format=junit"}, {"--format=gitlab"}, {"--format=gcc", "--statistics"}, {"--summary"}};
    for (const std::vector<std::string>& chosen : choices) {
        std::vector<std::string> arguments = chosen;
        // --jobs=1 goes right behind the chosen options, at index chosen.size(), which is the
        // element replaced for the second run. missing.hasm stands between two folders, so its
        // message has to come out in the middle of the run.
        arguments.insert(arguments.end(), {"--jobs=1", "f0", "missing.hasm", "f1", "f2", "f3", "f4"});
        const program_run one = run_program(HOXEN_CHECK_PATH, arguments, dir.path);
        arguments[chosen.size()] = "--jobs=7";
        const program_run many = run_program(HOXEN_CHECK_PATH, arguments, dir.path);
        EXPECT_EQ(many.out, one.out) << chosen.front();
        EXPECT_EQ(many.err, one.err) << chosen.front();
        EXPECT_EQ(many.status, one.status) << chosen.front();
        // Two runs that both failed at once would agree with each other. This and the status make
        // sure the single-job run got as far as the missing file and told of it.
        EXPECT_NE(one.err.find("missing.hasm: No such file or directory"), std::string::npos) << one.err;
        EXPECT_EQ(one.status, 2);
    }
}

// A line past 510 bytes is two lines for the assembler; every report gives
// the file's own lines and columns, and the text and JSON reports the
// assembler's line where it differs. The line's second part is a comment.
TEST(HoxenCheckProgram, ReportsTheFilesOwnLines)
{
    // The NOP and its comment take 8 + 503 = 511 bytes, and the text after them begins with its
    // own semicolon. The number of c's matters: with more of them, the part read as a new line
    // would start with a c instead of a comment and raise an error of its own.
    const std::string source = "x: NOP ;" + std::string(503, 'c') + "; more\nx: NOP\nADD %r1, 0x10\n";
    const std::string too_long = "p.hasm:1:1: warning: line is longer than 510 bytes: the rest is read as a new line, and every "
                                 "later line is numbered one further [line-too-long]\n";
    const std::string duplicate = "p.hasm:2:1: warning: label 'x' is already defined on line 1: references go to the first "
                                  "definition [duplicate-label]\n";
    const std::string hex = "p.hasm:3:10: warning: operand '0x10' is read as 0 [not-a-number]\n";
    const check_case cases[] = {
        {"text: the file's lines, and the assembler's", {"p.hasm"}, {{"p.hasm", source}},
         too_long + duplicate + "p.hasm:2:1: note: the assembler counts this as line 3 [duplicate-label]\n"
         "p.hasm:1:1: note: first defined here [duplicate-label]\n" + hex +
         "p.hasm:3:10: note: the assembler counts this as line 4 [not-a-number]\n",
         "", 1},
        {"gcc: the file's lines", {"--format=gcc", "p.hasm"}, {{"p.hasm", source}},
         too_long + duplicate + "p.hasm:1:1: note: first defined here [duplicate-label]\n" + hex, "", 1},
    };
    run_cases(cases);
    scratch_dir dir;
    write_file(dir.path / "p.hasm", source);
    const program_run json = run_program(HOXEN_CHECK_PATH, {"--format=json", "p.hasm"}, dir.path);
    EXPECT_NE(json.out.find("\"line\": 3, \"assembler_line\": 4, \"column\": 10, \"end_column\": 14"), std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"related\": {\"path\": \"p.hasm\", \"line\": 1, \"column\": 1"), std::string::npos) << json.out;
    EXPECT_EQ(json.out.find("\"line\": 1, \"assembler_line\""), std::string::npos) << "the first line is the assembler's too";
    const program_run sarif = run_program(HOXEN_CHECK_PATH, {"--format=sarif", "p.hasm"}, dir.path);
    // The expected offset is searched for in the source instead of written down: 0x10 occurs there
    // once, at 511 + 7 + 7 + 9 = 534. A change in the long line's length needs no change here.
    EXPECT_NE(sarif.out.find("\"startLine\": 3, \"startColumn\": 10, \"endColumn\": 14, \"byteOffset\": " +
                             std::to_string(source.find("0x10"))),
              std::string::npos)
        << sarif.out;
}

// Whatever an option prints, a standard output that takes no more is
// status 2 and said, never a silent 0.
TEST(HoxenCheckProgram, AnOutputThatCannotBeWrittenIsStatus2)
{
    // Unlike check_case this names the program, because the rule is checked for hoxen-format as
    // well.
    struct write_case {
        std::string program;
        std::vector<std::string> args;
    };
    // One row for each kind of output: help, version, the list of codes, an explanation and a
    // report or formatted file. Each may be written by another path through the program, and each
    // has to notice the failure.
    const write_case cases[] = {
        {HOXEN_CHECK_PATH, {"--help"}},        {HOXEN_CHECK_PATH, {"--version"}},
        {HOXEN_CHECK_PATH, {"--list-codes"}},  {HOXEN_CHECK_PATH, {"--explain", "not-a-number"}},
        {HOXEN_CHECK_PATH, {"p.hasm"}},        {HOXEN_FORMAT_PATH, {"--help"}},
        {HOXEN_FORMAT_PATH, {"--version"}},    {HOXEN_FORMAT_PATH, {"p.hasm"}},
    };
    scratch_dir dir;
    write_file(dir.path / "p.hasm", ZERO_X);
    run_options to_full;
    // On Linux this device opens normally and then fails every write as if the disk were full, so
    // the error shows up when writing and not when opening.
    to_full.stdout_path = "/dev/full";
    for (const write_case& c : cases) {
        const program_run run = run_program(c.program, c.args, dir.path, to_full);
        const std::string name = fs::path(c.program).filename().string();
        // For the row that checks p.hasm the warning alone would give 1; the failed write has to
        // win over it.
        EXPECT_EQ(run.status, 2) << name << " " << c.args.front();
        // The message has to begin with the program's own name, taken from the last part of its
        // path, so one check serves both programs. What follows "cannot write" is left open.
        EXPECT_EQ(run.err.rfind(name + ": cannot write ", 0), 0u) << name << " " << c.args.front() << ": " << run.err;
    }
}

// A report of many times the block the program writes at once: one array,
// every element whole and in order, whatever block boundary it straddles.
TEST(HoxenCheckProgram, LongJsonReportIsOneArray)
{
    // Large enough to fill the output block many times over. As line numbers and offsets gain
    // digits, the elements grow in length, so block boundaries fall at different places within
    // them.
    constexpr std::size_t LINES = 5000;
    std::string expected = JSON_REPORT;
    for (std::size_t i = 0; i < LINES; ++i) {
        // Every line before this one is the same 14 bytes, and the operand is 9 bytes into its
        // own: 9 for the first line, 23 for the second, 37 for the third.
        const std::size_t offset = i * ZERO_X.size() + 9;
        // The separator is written before each element and not after it: a bare newline for the
        // first, a comma and newline for the rest. That leaves no comma after the last one, which
        // JSON does not allow.
        expected += std::string(i == 0 ? "\n" : ",\n") + "  {\"path\": \"p.hasm\", \"line\": " + std::to_string(i + 1) +
                    ", \"column\": 10, \"end_column\": 14, \"offset\": " + std::to_string(offset) +
                    ", \"end_offset\": " + std::to_string(offset + 4) +
                    ", \"severity\": \"warning\", \"code\": \"not-a-number\", \"message\": \"operand '0x10' is read as 0\", "
                    "\"fix\": {\"title\": \"write 16 in decimal\", \"offset\": " + std::to_string(offset) +
                    ", \"end_offset\": " + std::to_string(offset + 4) + ", \"text\": \"16\", \"applicability\": \"unsafe\"}}";
    }
    expected += "\n]}\n";
    scratch_dir dir;
    write_file(dir.path / "p.hasm", repeat(ZERO_X, LINES));
    const program_run run = run_program(HOXEN_CHECK_PATH, {"--format=json", "p.hasm"}, dir.path);
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.status, 1);
}

TEST(HoxenCheckProgram, StandardInputIsNamedStdin)
{
    scratch_dir dir;
    write_file(dir.path / "in.hasm", ZERO_X);
    // The shell is there for the redirection: it opens in.hasm as standard input, and the program
    // is given only "-". It never learns the file's name, so the report has to say <stdin>.
    const program_run run =
        run_program("/bin/sh", {"-c", std::string(HOXEN_CHECK_PATH) + " - < in.hasm"}, dir.path);
    EXPECT_EQ(run.out, "<stdin>:1:10: warning: operand '0x10' is read as 0 [not-a-number]\n");
    EXPECT_EQ(run.status, 1);
}

// The manual page's errors and warnings: each ".TP" / ".B code" entry, its
// paragraph and its example.
struct page_example {
    std::string code;
    // The paragraph's lines joined by single blanks, still with troff's escapes; a caller passes
    // it through unescaped before comparing.
    std::string explanation;
    // The lines between .EX and .EE joined with nothing between them and no newline at the end, so
    // whoever writes it to a file has to add one.
    std::string example;
};

// Reads the page line by line, with three flags for where it stands. An entry goes .TP, .B code,
// paragraph, .RS, .EX, example, .EE, and the order of the branches depends on it: the paragraph
// branch comes before the one for .EX, so .RS has to end the paragraph first or .EX would be taken
// as its text. A page that cannot be opened gives an empty list, which the caller's count check
// turns into a failure.
std::vector<page_example> page_examples()
{
    std::ifstream page(fs::path(MAN_DIR) / "hoxen-check.1");
    std::vector<page_example> examples;
    std::string line;
    std::string previous;
    bool in_codes = false;
    bool in_paragraph = false;
    bool in_example = false;
    while (std::getline(page, line)) {
        if (line.rfind(".SH", 0) == 0) {
            // Set again at every section heading, so a bold tagged entry in another section, such
            // as an option, is not taken for a code.
            in_codes = line == ".SH ERRORS" || line == ".SH WARNINGS";
        } else if (in_codes && previous == ".TP" && line.rfind(".B ", 0) == 0) {
            // The 3 skips the macro and its blank. The entry is added with empty texts, and the
            // later branches fill the last element; in_paragraph is set only here, so back() there
            // has an element to return.
            examples.push_back({line.substr(3), "", ""});
            in_paragraph = true;
        } else if (in_codes && line == ".RS") {
            in_paragraph = false;
        } else if (in_paragraph) {
            examples.back().explanation += (examples.back().explanation.empty() ? "" : " ") + line;
        } else if (in_codes && line == ".EX") {
            in_example = true;
        } else if (line == ".EE") {
            in_example = false;
        } else if (in_example && !examples.empty()) {
            examples.back().example += line;
        }
        // Kept for every line, whichever branch took it, because an entry counts only when .B
        // comes directly after .TP.
        previous = line;
    }
    return examples;
}

// troff's escapes in the examples: \e a backslash, \- a hyphen.
std::string unescaped(std::string text)
{
    // The hyphen goes first because the second pass makes new backslashes: in "\e-" it would
    // otherwise leave "\-", which would then shrink to a lone hyphen. Both escapes are two
    // characters long, hence the 2. Searching on from at + 1 steps over the character just put in,
    // so "\ee" becomes "\e" and is not replaced again.
    for (const auto& [escape, plain] : {std::pair{"\\-", "-"}, std::pair{"\\e", "\\"}})
        for (std::size_t at = text.find(escape); at != std::string::npos; at = text.find(escape, at + 1))
            text.replace(at, 2, plain);
    return text;
}

// First compares the page with the library entry by entry, then runs each example. Three examples
// raise their code only after other lines, which the preludes supply: 300 NOPs before a label, a
// first definition of loop, or 256 labels.
TEST(HoxenCheckManualPage, EveryCodeHasTheLibrarysTextAndAnExampleThatRaisesIt)
{
    // What the page says stands before the example lines.
    const std::map<std::string, std::string> preludes = {
        {"label-address-cut", repeat("NOP\n", 300) + "far: NOP\n"},
        {"duplicate-label", "loop: NOP\n"},
        {"too-many-labels", repeat("l:\n", 256)},
    };
    const auto examples = page_examples();
    // Has to stop the test on a mismatch, because the loop below uses the page's index to ask the
    // library, which has entries only up to its own count.
    ASSERT_EQ(examples.size(), hoxen_code_count()) << "one entry for each code, in the library's order";
    for (std::size_t i = 0; i < examples.size(); ++i) {
        EXPECT_EQ(examples[i].code, hoxen_code(i)->code);
        EXPECT_EQ(unescaped(examples[i].explanation), hoxen_code_explanation(i)) << examples[i].code;
        EXPECT_EQ(unescaped(examples[i].example), hoxen_code_example(i)) << examples[i].code;
    }
    for (const auto& [code, explanation, written] : examples) {
        ASSERT_FALSE(written.empty()) << code << " has no example";
        const std::string example = unescaped(written);
        scratch_dir dir;
        program_run run;
        // An example that begins with a dollar sign and a blank is a command to type and not a
        // line of source, so it goes to the shell without the two characters.
        if (example.rfind("$ ", 0) == 0) {
            // The built program's folder comes first, so that a command naming hoxen-check runs
            // this build and not one installed on the system. The other two folders provide the
            // usual tools.
            const std::string path = fs::path(HOXEN_CHECK_PATH).parent_path().string() + ":/usr/bin:/bin";
            run = run_program("/bin/sh", {"-c", "PATH=" + path + "; " + example.substr(2)}, dir.path);
        } else {
            const auto prelude = preludes.find(code);
            // The prelude, when there is one, ends in a newline, so the example starts on a line
            // of its own.
            write_file(dir.path / "p.hasm", (prelude != preludes.end() ? prelude->second : "") + example + "\n");
            run = run_program(HOXEN_CHECK_PATH, {"p.hasm"}, dir.path);
        }
        // The brackets make the match exact: a code that is part of a longer one's name does not
        // count. Other diagnostics may appear beside it, since an example need only raise its own
        // code.
        EXPECT_NE(run.out.find("[" + code + "]"), std::string::npos) << code << ": " << example << "\n" << run.out << run.err;
        // 1 and not 2: the example has to be a source that is read and reported on, not a usage
        // error that happens to name the code.
        EXPECT_EQ(run.status, 1) << code;
    }
}

// The page's table of fixes: a row for each code whose diagnostics carry a
// fix, in the library's order, with the library's class and reason.
TEST(HoxenCheckManualPage, TheFixesTableIsTheLibrarys)
{
    std::ifstream page(fs::path(MAN_DIR) / "hoxen-check.1");
    std::string line;
    // Skips to the table's header row. If the row is never found, the stream is at its end, the
    // next loop adds nothing, and the comparison below fails against a list that is not empty.
    while (std::getline(page, line) && line != "code|class|why")
        ;
    std::vector<std::string> rows;
    // A row opens with a line holding bars, such as code|class|T{, and its reason follows on lines
    // of its own up to T}. The single underscore is the rule drawn under the header. Lines are
    // joined without a blank, so the finished row reads code|class|T{reason, the form the expected
    // rows are built in.
    while (std::getline(page, line) && line != ".TE")
        if (line.find('|') != std::string::npos)
            rows.push_back(line);
        else if (line != "_" && line != "T}" && !rows.empty())
            rows.back() += line; // the reason, in its text block
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < hoxen_code_count(); ++i) {
        // Null means the code has no fix, and such a code gets no row. Going by index keeps the
        // rows in the library's order, which the comparison of whole lists then checks too.
        const char* reason = hoxen_fix_reason(hoxen_code(i)->code);
        if (reason == nullptr)
            continue;
        // A diagnostic of the code with a fix, to ask its class of.
        hoxen_diagnostic d{};
        d.code = hoxen_code(i)->code;
        d.has_fix = 1;
        // An empty text and not a null pointer, as the diagnostic claims to have a fix.
        d.fix_text = "";
        // The page gives unknown-mode a class with a condition, which a yes or no from
        // hoxen_fix_safe cannot express, so its wording is fixed here and the library is not
        // asked.
        const std::string safety = std::string(d.code) == "unknown-mode" ? "safe for .user" : hoxen_fix_safe(&d) ? "safe" : "unsafe";
        expected.push_back(std::string(d.code) + "|" + safety + "|T{" + reason);
    }
    // Stops here if the library gave no reason at all: an empty list would match a page without a
    // table.
    ASSERT_FALSE(expected.empty());
    std::vector<std::string> written;
    for (const std::string& row : rows)
        written.push_back(unescaped(row));
    EXPECT_EQ(written, expected);
    EXPECT_EQ(hoxen_fix_reason("value-cut"), nullptr) << "a code without a fix has no reason";
}

} // namespace
