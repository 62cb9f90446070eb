// hoxen-check --fix as its users run it, in a directory of its own: the
// safe fixes applied in place and the report of what is left, the unsafe
// ones only when asked, --fix --diff, and what a fix keeps of the program.
#include "library_handles.h"
#include "run_program.h"

#include <hoxen/hoxen.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each line raises one warning: dropped operands and a suffix that set
// ignores (repairs that would drop what was written: no fix), an unknown mode
// suffix one letter from kernel (its fix, unsafe, writes the .kernel meant),
// one a letter from user (its safe fix writes .user, which the assembler
// reads already), a hexadecimal operand (its fix changes the word), a value
// cut (no fix at all) and a suppression that silences nothing (its safe fix
// removes it).
const std::string SOURCE = "loop: ADD %r1, %r2, %r3\n"
                           "  ADD.kernal %r1\n"
                           "  ADD.usr %r1\n"
                           "  set.kernel %r1, 5\n"
                           "  ADD %r1, 0x10\n"
                           "  ADD %r1, 300\n"
                           "  NOP ; hoxen-check: disable=value-cut\n";
const std::string SAFE = "loop: ADD %r1, %r2, %r3\n"
                         "  ADD.kernal %r1\n"
                         "  ADD.user %r1\n"
                         "  set.kernel %r1, 5\n"
                         "  ADD %r1, 0x10\n"
                         "  ADD %r1, 300\n"
                         "  NOP\n";
const std::string UNSAFE = "loop: ADD %r1, %r2, %r3\n"
                           "  ADD.kernel %r1\n"
                           "  ADD.user %r1\n"
                           "  set.kernel %r1, 5\n"
                           "  ADD %r1, 16\n"
                           "  ADD %r1, 300\n"
                           "  NOP\n";
const std::string EXTRA = "p.hasm:1:21: warning: a statement reads two operands: '%r3' and what follows is dropped [extra-operands]\n";
// The column is that of the dot, not of the first letter of the suffix: two blanks and ADD fill
// columns 1 to 5.
const std::string KERNAL = "p.hasm:2:6: warning: mode suffix 'kernal' is not kernel, system or user: it is read as user mode [unknown-mode]\n";
const std::string IGNORED = "p.hasm:4:6: warning: mode suffix 'kernel' is ignored: set always writes user-mode words [mode-ignored]\n";
// This one is gone from the report once --unsafe-fixes has written 16, as the decimal operand is
// read as a number.
const std::string HEX = "p.hasm:5:12: warning: operand '0x10' is read as 0 [not-a-number]\n";
// 300 - 256 = 44 is what the low 8 bits keep.
const std::string CUT = "p.hasm:6:12: warning: operand 300 does not fit 8 bits: it becomes 44 [value-cut]\n";

// 254 labels, two names before a blank and a colon, then one more label: the
// two fixes of the colon, together, push the last label past the 256th.
std::string labels_to_the_limit()
{
    std::string source;
    for (int i = 0; i < 254; ++i)
        source.append("l").append(std::to_string(i)).append(": NOP\n");
    // Before any fix the program defines 255 labels: l0 to l253 and last. Making loop a label
    // gives 256, which is still accepted; making add one too would give 257, so that fix is
    // refused. Each line takes one word, so last stands at word 254 + 2 = 256 before and after the
    // fix, and the warning about JMP @last stays in the report.
    return source + "loop : NOP\nadd : NOP\nlast: NOP\nJMP @last\n";
}

// Gives the text with one line replaced, counting lines from 1 as the reports do. The source is
// taken by value, so the caller's string stays whole and can serve both as a case's input and as
// the base of its expected result.
std::string with_line(std::string source, std::size_t line, const std::string& text)
{
    std::size_t at = 0;
    for (std::size_t i = 1; i < line; ++i)
        at = source.find('\n', at) + 1;
    // The count stops before the newline, which therefore stays: text must not bring one of its
    // own.
    return source.replace(at, source.find('\n', at) - at, text);
}

// One run of the program and everything it must leave behind. The table fills it by position, so
// the order of the fields is the order of the values in each case.
struct fix_case {
    // Shown with each failed check, as the loop gives no other hint of which case failed.
    const char* what;
    std::vector<std::string> args;
    std::string source;
    // Expected standard output, compared whole: the report of what is left, the diff or the JSON.
    std::string out;
    // Expected standard error, compared whole: the count of fixes, the fixes not applied and the
    // usage errors. It is empty for --diff and for a plain check.
    std::string err;
    // 0 when nothing is left to report or to change, 1 when warnings or errors are left or --diff
    // has a change to show, 2 when the options do not go together.
    int status;
    // Full text of p.hasm after the run. It equals source wherever the program must not write:
    // with --diff, without --fix, and after a usage error.
    std::string after;
};

// Runs a table of command lines, each on a fresh p.hasm, and compares both output streams, the
// exit status, the file's text, its permissions and the list of files left in the directory. A new
// behaviour is covered by adding a case; the loop below needs no change.
TEST(HoxenCheckFix, AppliesTheFixesAndReportsWhatIsLeft)
{
    const std::string limit = labels_to_the_limit();
    // The counts can be checked by hand: SOURCE raises seven warnings, so 2 fixed leaves 5, and 4
    // fixed leaves 3. In the JSON case columns count from 1 and offsets from 0, both with an end
    // one past the last character: '.usr' in "ADD.usr %r1" is columns 4 to 8 and offsets 3 to 7.
    const fix_case cases[] = {
        {"--fix applies the safe fixes and reports what is left", {"--fix", "p.hasm"}, SOURCE,
         EXTRA + KERNAL + IGNORED + HEX + CUT, "2 fixed, 5 left (2 more with --unsafe-fixes)\n", 1, SAFE},
        {"a second --fix changes nothing", {"--fix", "p.hasm"}, SAFE, EXTRA + KERNAL + IGNORED + HEX + CUT,
         "0 fixed, 5 left (2 more with --unsafe-fixes)\n", 1, SAFE},
        {"--unsafe-fixes applies the preferred fixes that change the program too", {"--fix", "--unsafe-fixes", "p.hasm"},
         SOURCE, EXTRA + IGNORED + CUT, "4 fixed, 3 left\n", 1, UNSAFE},
        {"--verbose tells each file too", {"--fix", "--verbose", "p.hasm"}, SAFE, EXTRA + KERNAL + IGNORED + HEX + CUT,
         "p.hasm: 0 fixed, 5 left (2 more with --unsafe-fixes)\n0 fixed, 5 left (2 more with --unsafe-fixes)\n", 1, SAFE},
        {"the mistake .kernal is not hidden by writing what is read", {"--fix", "p.hasm"}, "start:  add.kernal %r1, %r2\n",
         "p.hasm:1:12: warning: mode suffix 'kernal' is not kernel, system or user: it is read as user mode [unknown-mode]\n",
         "0 fixed, 1 left (1 more with --unsafe-fixes)\n", 1, "start:  add.kernal %r1, %r2\n"},
        {"--unsafe-fixes writes the mode meant", {"--fix", "--unsafe-fixes", "p.hasm"}, "start:  add.kernal %r1, %r2\n", "",
         "1 fixed, 0 left\n", 0, "start:  add.kernel %r1, %r2\n"},
        {"a suffix near no mode gets no fix at all", {"--fix", "--unsafe-fixes", "p.hasm"}, "NOP.kernal.x\n",
         "p.hasm:1:4: warning: mode suffix 'kernal.x' is not kernel, system or user: it is read as user mode [unknown-mode]\n",
         "0 fixed, 1 left\n", 1, "NOP.kernal.x\n"},
        {"the text that shows what was meant stays", {"--fix", "--unsafe-fixes", "p.hasm"},
         "set %r1, 1 000 000\nADD %r1, %r2 // add them\nLOAD %r1, [%r2 + 4]\nSUB %r1 - %r2\n",
         "p.hasm:1:12: warning: a statement reads two operands: '000' and what follows are dropped [extra-operands]\n"
         "p.hasm:2:14: warning: a statement reads two operands: '//' and what follows are dropped [extra-operands]\n"
         "p.hasm:3:11: warning: operand '[%r2' is read as 0 [not-a-number]\n"
         "p.hasm:3:16: warning: a statement reads two operands: '+' and what follows are dropped [extra-operands]\n"
         "p.hasm:4:9: warning: operand '-' is read as 0 [not-a-number]\n"
         "p.hasm:4:11: warning: a statement reads two operands: '%r2' and what follows is dropped [extra-operands]\n",
         "0 fixed, 6 left\n", 1, "set %r1, 1 000 000\nADD %r1, %r2 // add them\nLOAD %r1, [%r2 + 4]\nSUB %r1 - %r2\n"},
        {"'name :' is made a label only by an unsafe fix, its operands kept", {"--fix", "p.hasm"}, "loop : ADD %r1, %r2\n",
         "p.hasm:1:1: warning: 'loop :' is read as the mnemonic 'loop' with the operand ':': write 'loop:' to define a label [space-before-colon]\n"
         "p.hasm:1:8: warning: operand 'ADD' is read as 0 [not-a-number]\n"
         "p.hasm:1:12: warning: a statement reads two operands: '%r1' and what follows are dropped [extra-operands]\n",
         "0 fixed, 3 left (1 more with --unsafe-fixes)\n", 1, "loop : ADD %r1, %r2\n"},
        {"--unsafe-fixes defines the label and keeps the statement whole", {"--fix", "--unsafe-fixes", "p.hasm"},
         "loop : ADD %r1, %r2\n", "", "1 fixed, 0 left\n", 0, "loop: ADD %r1, %r2\n"},
        {"a fix that would make an unknown mnemonic is not applied", {"--fix", "--unsafe-fixes", "p.hasm"}, "loop : FOO\n",
         "p.hasm:1:1: warning: 'loop :' is read as the mnemonic 'loop' with the operand ':': write 'loop:' to define a label [space-before-colon]\n"
         "p.hasm:1:8: warning: operand 'FOO' is read as 0 [not-a-number]\n",
         "hoxen-check: p.hasm:1: Remove ' ': not applied: it would add an error\n0 fixed, 2 left\n", 1, "loop : FOO\n"},
        {"a fix that would bring out undefined labels is not applied", {"--fix", "--unsafe-fixes", "p.hasm"},
         "x : ADD @p @q\n",
         "p.hasm:1:1: error: unknown mnemonic 'x' [unknown-mnemonic]\n"
         "p.hasm:1:1: warning: 'x :' is read as the mnemonic 'x' with the operand ':': write 'x:' to define a label [space-before-colon]\n",
         "hoxen-check: p.hasm:1: Remove ' ': not applied: it would add an error\n0 fixed, 2 left\n", 1, "x : ADD @p @q\n"},
        {"of two fixes that together push a label past the 256th, the second is left out", {"--fix", "--unsafe-fixes", "p.hasm"},
         limit,
         "p.hasm:256:1: warning: 'add :' is read as the mnemonic 'add' with the operand ':': write 'add:' to define a label [space-before-colon]\n"
         "p.hasm:256:7: warning: operand 'NOP' is read as 0 [not-a-number]\n"
         "p.hasm:258:5: warning: label 'last' is at word 256, beyond 255: the operand becomes 0 [label-address-cut]\n",
         "hoxen-check: p.hasm:256: Remove ' ': not applied: it would add an error\n1 fixed, 3 left\n", 1,
         with_line(limit, 255, "loop: NOP")},
        {"--fix never adds a suppression comment", {"--fix", "p.hasm"}, "ADD %r1, 300\n",
         "p.hasm:1:10: warning: operand 300 does not fit 8 bits: it becomes 44 [value-cut]\n", "0 fixed, 1 left\n", 1,
         "ADD %r1, 300\n"},
        {"--fix --diff prints the change and changes nothing", {"--fix", "--diff", "p.hasm"}, "  ADD.usr %r1\n",
         "--- p.hasm\n+++ p.hasm\n@@ -1,1 +1,1 @@\n-  ADD.usr %r1\n+  ADD.user %r1\n", "", 1, "  ADD.usr %r1\n"},
        {"--fix --diff with nothing to fix", {"--fix", "--diff", "p.hasm"}, "NOP\n", "", "", 0, "NOP\n"},
        {"--add-suppressions silences every warning left, in the line's own comment where there is one",
         {"--fix", "--add-suppressions", "p.hasm"}, "ADD %r1, 300, 2\n  ADD %r1, 0x10 ; old\nNOP\n", "",
         "0 fixed, 3 suppressed, 0 left\n", 0, "; hoxen-check: disable=value-cut,extra-operands\nADD %r1, 300, 2\n  ADD %r1, 0x10 ; hoxen-check: disable=not-a-number; old\nNOP\n"},
        {"--add-suppressions names no warning about a suppression comment", {"--add-suppressions", "p.hasm"},
         "NOP ; hoxen-check: disable=value-cutt\nADD %r1, %r2 ; hoxen-check: disable=value-cut\n",
         "p.hasm:1:28: warning: no warning is called 'value-cutt': the comment does not silence it [unknown-code]\n"
         "p.hasm:1:28: note: did you mean 'value-cut'? [unknown-code]\n"
         "p.hasm:2:37: warning: 'value-cut' silences nothing on this line [unused-suppression]\n",
         "0 suppressed, 2 left\n", 1, "NOP ; hoxen-check: disable=value-cutt\nADD %r1, %r2 ; hoxen-check: disable=value-cut\n"},
        {"--fix removes what silences nothing, keeping the comment's words", {"--fix", "p.hasm"},
         "NOP ; hoxen-check: disable=value-cut; kept for later\nADD %r1, 300 ; hoxen-check: disable=value-cut, not-a-number\n"
         "; hoxen-check: disable=all\nNOP\n",
         "", "3 fixed, 0 left\n", 0, "NOP ; kept for later\nADD %r1, 300 ; hoxen-check: disable=value-cut\n\nNOP\n"},
        // Round after round: the two codes' removals overlap, so the second waits and then takes the comment.
        {"--fix goes round until nothing is left to fix", {"--fix", "p.hasm"},
         "NOP ; hoxen-check: disable=value-cut, not-a-number\n", "", "2 fixed, 0 left\n", 0, "NOP\n"},
        // Both suppressions would be a line inserted at one offset: one waits, then joins the other's comment.
        {"--add-suppressions puts two codes of a line in one comment", {"--add-suppressions", "p.hasm"},
         "ADD %r300, 0x10\n", "", "2 suppressed, 0 left\n", 0, "; hoxen-check: disable=value-cut,not-a-number\nADD %r300, 0x10\n"},
        {"--add-suppressions --diff shows the lines it adds", {"--add-suppressions", "--diff", "p.hasm"},
         "NOP\nADD %r1, 300\nNOP\n", "--- p.hasm\n+++ p.hasm\n@@ -1,3 +1,4 @@\n NOP\n+; hoxen-check: disable=value-cut\n ADD %r1, 300\n NOP\n",
         "", 1, "NOP\nADD %r1, 300\nNOP\n"},
        {"a fix's class is in the JSON report", {"--format=json", "p.hasm"}, "ADD.usr %r1\n",
         "{\"version\": 1, \"diagnostics\": [\n  {\"path\": \"p.hasm\", \"line\": 1, \"column\": 4, \"end_column\": 8, \"offset\": 3, \"end_offset\": 7, "
         "\"severity\": \"warning\", \"code\": \"unknown-mode\", \"message\": \"mode suffix 'usr' is not kernel, system or user: "
         "it is read as user mode\", \"fix\": {\"title\": \"write '.user'\", \"offset\": 3, \"end_offset\": 7, \"text\": \".user\", "
         "\"applicability\": \"safe\"}}\n]}\n",
         "", 1, "ADD.usr %r1\n"},
        {"--diff goes with --fix", {"--diff", "p.hasm"}, SOURCE, "",
         "hoxen-check: --diff goes with --fix or --add-suppressions; try 'hoxen-check --help'\n", 2, SOURCE},
        {"--unsafe-fixes goes with --fix", {"--unsafe-fixes", "p.hasm"}, SOURCE, "",
         "hoxen-check: --unsafe-fixes goes with --fix; try 'hoxen-check --help'\n", 2, SOURCE},
        {"standard input is fixed alone", {"--fix", "-", "p.hasm"}, SOURCE, "",
         "hoxen-check: with --fix or --add-suppressions, standard input is fixed alone: its text goes to standard output\n", 2,
         SOURCE},
    };
    for (const fix_case& c : cases) {
        // Made anew in each turn, so that no case sees the file another one has changed.
        scratch_dir dir;
        write_file(dir.path / "p.hasm", c.source);
        // 0640 differs from the 0644 a new file gets under the common umask of 022, so a fix that
        // put a new file in place of the old one without carrying its mode over would show. The
        // mode is set after the write, since the file has to exist first.
        fs::permissions(dir.path / "p.hasm", fs::perms(0640));
        // The arguments name p.hasm without a folder, and the expected reports repeat that name,
        // so the program has to run inside the scratch directory.
        const program_run run = run_program(HOXEN_CHECK_PATH, c.args, dir.path);
        // EXPECT rather than ASSERT here and below: after one mismatch the other checks still run,
        // and so do the remaining cases.
        EXPECT_EQ(run.out, c.out) << c.what;
        EXPECT_EQ(run.err, c.err) << c.what;
        EXPECT_EQ(run.status, c.status) << c.what;
        EXPECT_EQ(read_file(dir.path / "p.hasm"), c.after) << c.what;
        // Checked for every case, those that write nothing included.
        EXPECT_EQ(fs::status(dir.path / "p.hasm").permissions(), fs::perms(0640)) << c.what;
        // Catches a temporary or backup file left beside the fixed one.
        EXPECT_EQ(files_in(dir.path), std::vector<std::string>{"p.hasm"}) << c.what;
    }
}

// An editor's buffer through a pipe: the fixed text on standard output, the
// report on standard error under the buffer's own name, the settings of the
// folder it names (here the hexadecimal operand's warning is disabled, so it
// is neither fixed nor reported).
TEST(HoxenCheckFix, FixesStandardInputToStandardOutput)
{
    // Only the folder sub is made, not sub/q.hasm: the name given with --stdin-filename serves for
    // the report and for finding the settings, while the text comes from the pipe.
    scratch_dir dir;
    fs::create_directory(dir.path / "sub");
    write_file(dir.path / "sub" / ".hoxen-check", "disable=not-a-number\n");
    // With --unsafe-fixes the 0x10 would become 16, as in UNSAFE; here it has to stay, which shows
    // that the settings in sub were read although the input itself lies one folder up.
    write_file(dir.path / "p.hasm", "  ADD.kernal %r1, 0x10\n  ADD %r1, 300\n");
    // The shell is there only for the redirection. The first argument after the script becomes $0,
    // so the program's path needs no quoting inside the script text, and exec puts the program in
    // the shell's place, so the status seen is its own.
    const program_run run = run_program("/bin/sh", {"-c", "exec \"$0\" --fix --unsafe-fixes --stdin-filename=sub/q.hasm - <p.hasm",
                                                    HOXEN_CHECK_PATH}, dir.path);
    // The whole text comes out, the line that was not fixed included, so that an editor can
    // replace its buffer with it.
    EXPECT_EQ(run.out, "  ADD.kernel %r1, 0x10\n  ADD %r1, 300\n");
    // With the text on standard output, the report moves to standard error and stands before the
    // count. The one fix is .kernal; the one warning left is the cut 300.
    EXPECT_EQ(run.err, "sub/q.hasm:2:12: warning: operand 300 does not fit 8 bits: it becomes 44 [value-cut]\n1 fixed, 1 left\n");
    EXPECT_EQ(run.status, 1);
    // The file behind the redirection is input only and must not be written.
    EXPECT_EQ(read_file(dir.path / "p.hasm"), "  ADD.kernal %r1, 0x10\n  ADD %r1, 300\n");
}

// What the library makes of a program, in a form that two versions of the same source can be
// compared by.
struct reading {
    // The object's bytes, or empty when the library gives no object.
    std::string object;
    // Each entry is "line code message". The column is left out because a fix may move what
    // follows it: in "  SUB.usr %r1, 300, 7", writing .user shifts 300 from column 16 to 17,
    // though the diagnostic is the same.
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
};

// Asks the library directly instead of running the program, so the object file and the diagnostics
// come without parsing a printed report. The strings in the result are copies and outlive the
// library's handle.
reading read(const std::string& source)
{
    hoxen_assembly* handle = nullptr;
    // An ASSERT cannot be used here: it returns without a value, and this function has to return a
    // reading.
    EXPECT_EQ(hoxen_check(source.data(), source.size(), "p.hasm", &handle), HOXEN_OK);
    // Takes over the handle, which is released on return; the raw pointer is used below only while
    // this owner lives.
    const assembly_ptr assembly(handle);
    reading result;
    std::size_t size = 0;
    // The size goes along because an object may hold zero bytes, where a plain C string would end.
    // A null pointer leaves the object empty.
    if (const unsigned char* object = hoxen_assembly_object(handle, &size))
        result.object.assign(reinterpret_cast<const char*>(object), size);
    for (std::size_t i = 0; i < hoxen_assembly_diagnostic_count(handle); ++i) {
        const hoxen_diagnostic& d = *hoxen_assembly_diagnostic(handle, i);
        // The line number is part of the text, so a fix that moved a diagnostic to another line
        // would count as a change.
        const std::string shown = std::to_string(d.line) + " " + d.code + " " + d.message;
        // Notes and other severities are left out of the comparison.
        if (d.severity == HOXEN_SEVERITY_ERROR)
            result.errors.push_back(shown);
        else if (d.severity == HOXEN_SEVERITY_WARNING)
            result.warnings.push_back(shown);
    }
    return result;
}

// What the safe fixes keep, on programs with every kind of fix and none.
TEST(HoxenCheckFix, KeepsTheObjectFileAndTheErrorsAndAddsNoWarning)
{
    // Each program needs at least one safe fix, or the check below that the text changed fails.
    // Between them they hold errors that must survive, such as a jump to a label no line defines,
    // suppressions that silence nothing or name an unknown code, empty operands, and a UTF-8 byte
    // order mark with mixed line endings. The escape \xBF ends before "start" because s is no
    // hexadecimal digit.
    const std::vector<std::string> sources = {
        SOURCE,
        "start: ADD %r1, %r2, %r3, %r4 ; hoxen-check: disable=value-cut\n  SUB.usr %r1, 300, 7\n  JMP @nowhere, 1\n",
        "  set.system %r1 5 6\n  FOO.bar 1 2 3 ; hoxen-check: disable=not-a-numbr\nloop: NOP.kernal, ,%r1,%r2,%r3\n  JMP @loop\n",
        "\xEF\xBB\xBFstart: NOP\n  ADD %r1, 0x10, 9\r\n  ADD.USR\r\n",
    };
    for (const std::string& source : sources) {
        scratch_dir dir;
        write_file(dir.path / "p.hasm", source);
        // The output and the status are not looked at: this test is about the text the run leaves
        // in the file.
        run_program(HOXEN_CHECK_PATH, {"--fix", "p.hasm"}, dir.path);
        const std::string fixed = read_file(dir.path / "p.hasm");
        // Both texts are read under the same name, so differences can come only from the text.
        const reading before = read(source);
        const reading after = read(fixed);
        // Without this the comparisons below would also pass for a run that fixed nothing.
        EXPECT_NE(fixed, source) << source;
        // Where neither text yields an object both strings are empty and equal, and it is the
        // errors, compared next, that show the program was kept.
        EXPECT_EQ(after.object, before.object) << source;
        EXPECT_EQ(after.errors, before.errors) << source;
        // Looks for each warning in the earlier list instead of comparing the lists, because fixed
        // warnings are meant to disappear; only one that was not there before is a failure.
        for (const std::string& warning : after.warnings)
            EXPECT_NE(std::find(before.warnings.begin(), before.warnings.end(), warning), before.warnings.end())
                << source << "added: " << warning;
        // One run has to reach the end of the safe fixes: if applying one brought out another, the
        // first run should already have taken it, and the text must now stay the same.
        run_program(HOXEN_CHECK_PATH, {"--fix", "p.hasm"}, dir.path);
        EXPECT_EQ(read_file(dir.path / "p.hasm"), fixed) << "a second --fix changes nothing: " << source;
    }
}

} // namespace
