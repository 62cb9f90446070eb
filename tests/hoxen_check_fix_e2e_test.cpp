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

// Each line raises one warning: dropped operands, an unknown mode suffix (its
// safe fix writes .user, its unsafe one the .kernel meant), an ignored one
// (safe fixes), a hexadecimal operand (its fix changes the word) and a value
// cut (no fix at all).
const std::string SOURCE = "loop: ADD %r1, %r2, %r3\n"
                           "  ADD.kernal %r1\n"
                           "  set.kernel %r1, 5\n"
                           "  ADD %r1, 0x10\n"
                           "  ADD %r1, 300\n";
const std::string SAFE = "loop: ADD %r1, %r2\n"
                         "  ADD.user %r1\n"
                         "  set %r1, 5\n"
                         "  ADD %r1, 0x10\n"
                         "  ADD %r1, 300\n";
const std::string UNSAFE = "loop: ADD %r1, %r2\n"
                           "  ADD.kernel %r1\n"
                           "  set %r1, 5\n"
                           "  ADD %r1, 16\n"
                           "  ADD %r1, 300\n";
const std::string LEFT_AFTER_SAFE = "p.hasm:4:12: warning: operand '0x10' is read as 0 [not-a-number]\n"
                                    "p.hasm:5:12: warning: operand 300 does not fit 8 bits: it becomes 44 [value-cut]\n";
const std::string LEFT_AFTER_UNSAFE = "p.hasm:5:12: warning: operand 300 does not fit 8 bits: it becomes 44 [value-cut]\n";

struct fix_case {
    const char* what;
    std::vector<std::string> args;
    std::string source;
    std::string out;
    std::string err;
    int status;
    std::string after;
};

TEST(HoxenCheckFix, AppliesTheFixesAndReportsWhatIsLeft)
{
    const fix_case cases[] = {
        {"--fix applies the safe fixes and reports what is left", {"--fix", "p.hasm"}, SOURCE, LEFT_AFTER_SAFE, "", 1, SAFE},
        {"a second --fix changes nothing", {"--fix", "p.hasm"}, SAFE, LEFT_AFTER_SAFE, "", 1, SAFE},
        {"--unsafe-fixes applies those that change the program too", {"--fix", "--unsafe-fixes", "p.hasm"}, SOURCE,
         LEFT_AFTER_UNSAFE, "", 1, UNSAFE},
        {"'name :' is made a label only by an unsafe fix", {"--fix", "--unsafe-fixes", "p.hasm"}, "foo : NOP\n", "", "", 0,
         "foo: NOP\n"},
        {"--fix never adds a suppression comment", {"--fix", "p.hasm"}, "ADD %r1, 300\n",
         "p.hasm:1:10: warning: operand 300 does not fit 8 bits: it becomes 44 [value-cut]\n", "", 1, "ADD %r1, 300\n"},
        {"--fix --diff prints the change and changes nothing", {"--fix", "--diff", "p.hasm"}, "  ADD.kernal %r1\n",
         "--- p.hasm\n+++ p.hasm\n@@ -1,1 +1,1 @@\n-  ADD.kernal %r1\n+  ADD.user %r1\n", "", 1, "  ADD.kernal %r1\n"},
        {"--fix --diff with nothing to fix", {"--fix", "--diff", "p.hasm"}, "NOP\n", "", "", 0, "NOP\n"},
        {"--add-suppressions silences every warning left, each on its line", {"--fix", "--add-suppressions", "p.hasm"},
         "ADD %r1, 300, 2\n  ADD %r1, 0x10 ; old\nNOP\n", "", "", 0,
         "; hoxen-check: disable=value-cut\nADD %r1, 300\n  ; hoxen-check: disable=not-a-number\n  ADD %r1, 0x10 ; old\nNOP\n"},
        {"--add-suppressions --diff shows the lines it adds", {"--add-suppressions", "--diff", "p.hasm"},
         "NOP\nADD %r1, 300\nNOP\n", "--- p.hasm\n+++ p.hasm\n@@ -1,3 +1,4 @@\n NOP\n+; hoxen-check: disable=value-cut\n ADD %r1, 300\n NOP\n",
         "", 1, "NOP\nADD %r1, 300\nNOP\n"},
        {"--diff goes with --fix", {"--diff", "p.hasm"}, SOURCE, "",
         "hoxen-check: --diff goes with --fix or --add-suppressions; try 'hoxen-check --help'\n", 2, SOURCE},
        {"--unsafe-fixes goes with --fix", {"--unsafe-fixes", "p.hasm"}, SOURCE, "",
         "hoxen-check: --unsafe-fixes goes with --fix; try 'hoxen-check --help'\n", 2, SOURCE},
        {"--fix cannot rewrite standard input", {"--fix", "-"}, SOURCE, "",
         "hoxen-check: standard input cannot be rewritten; with --diff the change is printed\n", 2, SOURCE},
    };
    for (const fix_case& c : cases) {
        scratch_dir dir;
        write_file(dir.path / "p.hasm", c.source);
        fs::permissions(dir.path / "p.hasm", fs::perms(0640));
        const program_run run = run_program(HOXEN_CHECK_PATH, c.args, dir.path);
        EXPECT_EQ(run.out, c.out) << c.what;
        EXPECT_EQ(run.err, c.err) << c.what;
        EXPECT_EQ(run.status, c.status) << c.what;
        EXPECT_EQ(read_file(dir.path / "p.hasm"), c.after) << c.what;
        EXPECT_EQ(fs::status(dir.path / "p.hasm").permissions(), fs::perms(0640)) << c.what;
        EXPECT_EQ(files_in(dir.path), std::vector<std::string>{"p.hasm"}) << c.what;
    }
}

struct reading {
    std::string object;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
};

reading read(const std::string& source)
{
    hoxen_assembly* handle = nullptr;
    EXPECT_EQ(hoxen_check(source.data(), source.size(), "p.hasm", &handle), HOXEN_OK);
    const assembly_ptr assembly(handle);
    reading result;
    std::size_t size = 0;
    if (const unsigned char* object = hoxen_assembly_object(handle, &size))
        result.object.assign(reinterpret_cast<const char*>(object), size);
    for (std::size_t i = 0; i < hoxen_assembly_diagnostic_count(handle); ++i) {
        const hoxen_diagnostic& d = *hoxen_assembly_diagnostic(handle, i);
        const std::string shown = std::to_string(d.line) + " " + d.code + " " + d.message;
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
    const std::vector<std::string> sources = {
        SOURCE,
        "start: ADD %r1, %r2, %r3, %r4 ; hoxen-check: disable=value-cut\n  SUB.kernal %r1, 300, 7\n  JMP @nowhere, 1\n",
        "  set.system %r1 5 6\n  FOO.bar 1 2 3\nloop: NOP.kernal, ,%r1,%r2,%r3\n  JMP @loop\n",
        "\xEF\xBB\xBFstart: NOP\n  ADD %r1, 0x10, 9\r\n  ADD.KERNAL\r\n",
    };
    for (const std::string& source : sources) {
        scratch_dir dir;
        write_file(dir.path / "p.hasm", source);
        run_program(HOXEN_CHECK_PATH, {"--fix", "p.hasm"}, dir.path);
        const std::string fixed = read_file(dir.path / "p.hasm");
        const reading before = read(source);
        const reading after = read(fixed);
        EXPECT_NE(fixed, source) << source;
        EXPECT_EQ(after.object, before.object) << source;
        EXPECT_EQ(after.errors, before.errors) << source;
        for (const std::string& warning : after.warnings)
            EXPECT_NE(std::find(before.warnings.begin(), before.warnings.end(), warning), before.warnings.end())
                << source << "added: " << warning;
        run_program(HOXEN_CHECK_PATH, {"--fix", "p.hasm"}, dir.path);
        EXPECT_EQ(read_file(dir.path / "p.hasm"), fixed) << "a second --fix changes nothing: " << source;
    }
}

} // namespace
