// The built hoxen-format as its users run it, in a directory of its own:
// the formatted text, --check, --diff, --in-place, standard input, the
// options, usage errors and files that cannot be read or written.
#include "run_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Runs the formatter as a child process in scratch directories and compares its output, error text
// and exit status with literal texts. Most tests are tables that pair a command line with what it
// must give, and a loop fills a directory, starts the program and names the row that failed. The
// exit status follows one scheme throughout: 0 for success, 1 when --check finds something to
// change, 2 for an error. The constants here are shared: MESSY is the untidy input, TIDY the same
// source in the default layout, and MESSY_DIFF the step from one to the other.
const std::string MESSY = "start: set %r3, 42\n  ADD %r1 %r2 ; sum  \nHALT";
// By default statements start at offset 8 and comments at offset 32: ADD %r1, %r2 is 12
// characters, so 8 + 12 = 20 and 12 blanks lead to the semicolon. MESSY's missing comma and
// missing last line feed are put right too.
const std::string TIDY = "start:  set %r3, 42\n        ADD %r1, %r2            ; sum\n        HALT\n";
// All three lines differ, so the hunk has no context lines. The mark about the newline follows
// -HALT because MESSY ends without a line feed and TIDY does not.
const std::string MESSY_DIFF = "--- m.hasm\n+++ m.hasm\n@@ -1,3 +1,3 @@\n"
                               "-start: set %r3, 42\n-  ADD %r1 %r2 ; sum  \n-HALT\n\\ No newline at end of file\n"
                               "+start:  set %r3, 42\n+        ADD %r1, %r2            ; sum\n+        HALT\n";

struct format_case {
    const char* what;
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
    std::map<std::string, std::string> files_after; // every file of the directory afterwards
};

// Each case starts from these files.
const std::map<std::string, std::string> FILES = {{"m.hasm", MESSY}, {"t.hasm", TIDY}};

// Usage errors expect no output even where m.hasm stands before the bad option, so the options
// must be read through before a file is formatted. A file that cannot be read is different: the
// others are still done, and the status is 2.
TEST(HoxenFormatProgram, PrintsChecksDiffsAndRewrites)
{
    const auto unchanged = FILES;
    // With indent 2 and comment column 20 the ADD line is 2 + 12 = 14 characters, so 6 blanks
    // reach the semicolon; start: is longer than the indent, so one blank parts it from SET. In
    // the folder row m.hasm is reached through . and by name, and is listed under both paths.
    const format_case cases[] = {
        {"the formatted text", {"m.hasm"}, TIDY, "", 0, unchanged},
        {"each file's text in turn", {"m.hasm", "t.hasm"}, TIDY + TIDY, "", 0, unchanged},
        {"--check lists the files that would change", {"--check", "m.hasm", "t.hasm"}, "m.hasm\n", "", 1, unchanged},
        {"--check with nothing to change", {"--check", "t.hasm"}, "", "", 0, unchanged},
        {"--diff prints a unified diff and changes nothing", {"--diff", "t.hasm", "m.hasm"}, MESSY_DIFF, "", 0, unchanged},
        {"--check --diff prints the diff and tells", {"--diff", "--check", "m.hasm"}, MESSY_DIFF, "", 1, unchanged},
        {"--in-place rewrites what changes", {"-i", "m.hasm", "t.hasm"}, "", "", 0, {{"m.hasm", TIDY}, {"t.hasm", TIDY}}},
        {"--in-place goes on after a file it cannot read", {"--in-place", "none.hasm", "m.hasm"}, "",
         "hoxen-format: none.hasm: No such file or directory\n", 2, {{"m.hasm", TIDY}, {"t.hasm", TIDY}}},
        {"a folder gives its sources", {"--check", ".", "m.hasm"}, "./m.hasm\nm.hasm\n", "", 1, unchanged},
        {"the layout's options, with = or a blank",
         {"--indent", "2", "--comment-column=20", "--mnemonic-case", "upper", "--suffix-case=lower", "m.hasm"},
         "start: SET %r3, 42\n  ADD %r1, %r2      ; sum\n  HALT\n", "", 0, unchanged},
        {"-- ends the options", {"--", "--check"}, "", "hoxen-format: --check: No such file or directory\n", 2, unchanged},
        {"an unknown option", {"--fix", "m.hasm"}, "", "hoxen-format: unknown option '--fix'; try 'hoxen-format --help'\n", 2,
         unchanged},
        {"a value out of range", {"--indent=201", "m.hasm"}, "", "hoxen-format: invalid value '201' for --indent (0 to 200)\n",
         2, unchanged},
        {"a case that does not exist", {"--suffix-case", "title"}, "",
         "hoxen-format: invalid value 'title' for --suffix-case (keep, upper or lower)\n", 2, unchanged},
        {"a value missing", {"m.hasm", "--comment-column"}, "",
         "hoxen-format: --comment-column needs a value; try 'hoxen-format --help'\n", 2, unchanged},
        {"--in-place with --check", {"-i", "--check", "m.hasm"}, "",
         "hoxen-format: --in-place goes with neither --check nor --diff; try 'hoxen-format --help'\n", 2, unchanged},
        {"--in-place cannot rewrite standard input", {"-i", "-"}, "", "hoxen-format: --in-place cannot rewrite standard input\n",
         2, unchanged},
        {"--in-place cannot rewrite the file standard input is named for", {"-i", "--stdin-filename=m.hasm"}, "",
         "hoxen-format: --in-place cannot rewrite standard input\n", 2, unchanged},
        {"an empty name for standard input", {"--stdin-filename=", "m.hasm"}, "",
         "hoxen-format: --stdin-filename needs a value; try 'hoxen-format --help'\n", 2, unchanged},
        {"--version", {"--version", "m.hasm"}, "hoxen-format " PROJECT_VERSION "\n", "", 0, unchanged},
    };
    for (const format_case& c : cases) {
        // A new directory for each row, since the --in-place rows change m.hasm and later rows
        // need MESSY in it again.
        scratch_dir dir;
        for (const auto& [name, bytes] : FILES)
            write_file(dir.path / name, bytes);
        const program_run run = run_program(HOXEN_FORMAT_PATH, c.args, dir.path);
        EXPECT_EQ(run.out, c.out) << c.what;
        EXPECT_EQ(run.err, c.err) << c.what;
        EXPECT_EQ(run.status, c.status) << c.what;
        // Comparing whole maps catches more than wrong bytes: a temporary file left behind would
        // be an extra key, a lost source a missing one.
        std::map<std::string, std::string> after;
        for (const std::string& name : files_in(dir.path))
            after[name] = read_file(dir.path / name);
        EXPECT_EQ(after, c.files_after) << c.what;
    }
}

// Standard input, named <stdin>, or the path --stdin-filename gives, whose
// folder's settings file then chooses the layout, as an editor that pipes a
// buffer through the formatter needs. The path need not exist.
TEST(HoxenFormatProgram, ReadsStandardInput)
{
    // Indent 2 comes from sub/.hoxen-check, while the comment column keeps its default: 2 + 12 =
    // 14, then 18 blanks to offset 32.
    const std::string messy_at_two = "start: set %r3, 42\n  ADD %r1, %r2                  ; sum\n  HALT\n";
    // In the row that reads from sub, the shell can open the folder but reading it fails, and the
    // message bears the --stdin-filename path. In the last row standard input is left alone, or a
    // second text would follow TIDY, and the settings in sub do not reach t.hasm.
    const struct {
        const char* command;
        std::string out;
        std::string err;
        int status;
    } cases[] = {
        {" < in.hasm", TIDY, "", 0},
        {" - < in.hasm", TIDY, "", 0},
        {" --check < in.hasm", "<stdin>\n", "", 1},
        {" --stdin-filename=sub/p.hasm < in.hasm", messy_at_two, "", 0},
        {" --stdin-filename sub/p.hasm --norc - < in.hasm", TIDY, "", 0},
        {" --stdin-filename=sub/p.hasm --check < in.hasm", "sub/p.hasm\n", "", 1},
        {" --stdin-filename=p.hasm --diff - < in.hasm",
         "--- p.hasm\n+++ p.hasm\n@@ -1,3 +1,3 @@\n"
         "-start: set %r3, 42\n-  ADD %r1 %r2 ; sum  \n-HALT\n\\ No newline at end of file\n"
         "+start:  set %r3, 42\n+        ADD %r1, %r2            ; sum\n+        HALT\n",
         "", 0},
        {" --stdin-filename=sub/p.hasm < sub", "", "hoxen-format: sub/p.hasm: Is a directory\n", 2},
        {" --stdin-filename=sub/p.hasm t.hasm < in.hasm", TIDY, "", 0}, // named files are read as they are
    };
    // One directory serves all rows, as none of them rewrites a file. sub/p.hasm is never created:
    // its folder is enough to find the settings.
    scratch_dir dir;
    write_file(dir.path / "in.hasm", MESSY);
    write_file(dir.path / "t.hasm", TIDY);
    fs::create_directory(dir.path / "sub");
    write_file(dir.path / "sub" / ".hoxen-check", "indent=2\n");
    for (const auto& c : cases) {
        // In a plain argument list < would reach the program as a file name, so a shell does the
        // redirection.
        const program_run run = run_program("/bin/sh", {"-c", std::string(HOXEN_FORMAT_PATH) + c.command}, dir.path);
        EXPECT_EQ(run.out, c.out) << c.command;
        EXPECT_EQ(run.err, c.err) << c.command;
        EXPECT_EQ(run.status, c.status) << c.command;
    }
}

// What -i leaves where it rewrites a file: source_rewrite_e2e_test.cpp.
// A file it may not write is told of, and the others are still rewritten.
TEST(HoxenFormatProgram, LeavesAFileItCannotWrite)
{
    scratch_dir dir;
    write_file(dir.path / "r.hasm", MESSY);
    write_file(dir.path / "t.hasm", MESSY);
    fs::permissions(dir.path / "r.hasm", fs::perms(0444));
    // Root is not held back by mode bits, so with root's rights the write could succeed; without
    // them 0444 counts.
    run_options as_user;
    as_user.without_privileges = true;
    // r.hasm is named first, so a tidy t.hasm shows that the run went on after the refusal.
    const program_run run = run_program(HOXEN_FORMAT_PATH, {"-i", "r.hasm", "t.hasm"}, dir.path, as_user);
    EXPECT_EQ(run.err, "hoxen-format: r.hasm: Permission denied\n");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(read_file(dir.path / "r.hasm"), MESSY);
    EXPECT_EQ(read_file(dir.path / "t.hasm"), TIDY);
    EXPECT_EQ(files_in(dir.path), (std::vector<std::string>{"r.hasm", "t.hasm"}));
}

TEST(HoxenFormatProgram, TakesTheLayoutOfTheNearestSettingsFile)
{
    struct rc_case {
        const char* what;
        std::vector<std::string> args;
        std::string out;
        std::string err;
        int status;
    };
    // The blanks tell which settings held. The nearest file gives 2 + 3 = 5, then 18 blanks to
    // column 23; --indent 4 gives 4 + 3 + 16 = 23, so an option overrides its own key and leaves
    // the rest to the file. --rcfile=other replaces the nearest file altogether, as nop stays in
    // small letters, and with column 0 one blank still parts code and comment.
    const rc_case cases[] = {
        {"the nearest file's layout", {"sub/deeper/p.hasm"}, "  NOP                  ; x\n", "", 0},
        {"the command line over it", {"--indent", "4", "sub/deeper/p.hasm"}, "    NOP                ; x\n", "", 0},
        {"--norc", {"--norc", "sub/deeper/p.hasm"}, "        nop                     ; x\n", "", 0},
        {"--rcfile", {"--rcfile=other", "sub/deeper/p.hasm"}, "nop ; x\n", "", 0},
        {"a folder as --rcfile", {"--rcfile=sub", "sub/deeper/p.hasm"}, "", "hoxen-format: sub: Is a directory\n", 2},
        {"a bad line", {"bad/p.hasm", "sub/deeper/p.hasm"}, "  NOP                  ; x\n",
         "hoxen-format: bad/.hoxen-check:1: invalid value 'wide' for indent (0 to 200)\n", 2},
    };
    for (const rc_case& c : cases) {
        scratch_dir dir;
        fs::create_directories(dir.path / "sub" / "deeper");
        fs::create_directory(dir.path / "bad");
        // sub/deeper has no settings file of its own, so the search has to climb one folder to
        // find this one.
        write_file(dir.path / "sub" / ".hoxen-check", "# the layout\nindent = 2\ncomment-column=23\nmnemonic-case=upper\n");
        write_file(dir.path / "other", "indent=0\ncomment-column=0\n");
        // The bad value costs bad/p.hasm its output but does not end the run: sub/deeper/p.hasm is
        // still printed, and the status becomes 2.
        write_file(dir.path / "bad" / ".hoxen-check", "indent=wide\n");
        write_file(dir.path / "sub" / "deeper" / "p.hasm", "nop ; x\n");
        write_file(dir.path / "bad" / "p.hasm", "nop ; x\n");
        const program_run run = run_program(HOXEN_FORMAT_PATH, c.args, dir.path);
        EXPECT_EQ(run.out, c.out) << c.what;
        EXPECT_EQ(run.err, c.err) << c.what;
        EXPECT_EQ(run.status, c.status) << c.what;
    }
    // The checker reads the same file and passes the layout by.
    scratch_dir dir;
    write_file(dir.path / ".hoxen-check", "indent=2\nsuffix-case=lower\n");
    // NOP at the start of the line goes against indent=2, yet the checker must still answer 0.
    write_file(dir.path / "p.hasm", "NOP\n");
    EXPECT_EQ(run_program(HOXEN_CHECK_PATH, {"p.hasm"}, dir.path).status, 0);
}

TEST(HoxenFormatProgram, HelpNamesEveryOption)
{
    scratch_dir dir;
    const program_run run = run_program(HOXEN_FORMAT_PATH, {"--help"}, dir.path);
    EXPECT_EQ(run.status, 0);
    // rfind from position 0 can match only at the start, so this asks that the help begins with
    // the usage line.
    EXPECT_EQ(run.out.rfind("Usage: hoxen-format [OPTIONS] [FILE...]\n", 0), 0u);
    for (const char* option : {"--check", "--diff", "-i, --in-place", "--indent=N", "--comment-column=N", "--mnemonic-case=CASE",
                               "--suffix-case=CASE", "--rcfile=PATH", "--norc", "--stdin-filename=PATH", "-h, --help",
                               "--version"})
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
}

// A folder gives the .hasm files below it, as hoxen-check takes them: in the
// order of their paths, a hidden folder and an excluded one passed by.
TEST(HoxenFormatProgram, SearchesFolders)
{
    scratch_dir dir;
    // b.hasm is created before a.hasm, so the expected order cannot come from the order of
    // creation. tidy.hasm already has its 8 blanks, so --check does not list it.
    for (const char* name : {"src/b.hasm", "src/a.hasm", "src/gen/g.hasm", ".hidden/h.hasm", "src/tidy.hasm"}) {
        fs::create_directories((dir.path / name).parent_path());
        write_file(dir.path / name, std::string(name) == "src/tidy.hasm" ? "        NOP\n" : "NOP\n");
    }
    write_file(dir.path / ".hoxen-check", "exclude=gen\n");
    const program_run run = run_program(HOXEN_FORMAT_PATH, {"--check", "."}, dir.path);
    EXPECT_EQ(run.out, "./src/a.hasm\n./src/b.hasm\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 1);
}

} // namespace
