// The built assembler, run as its users run it: in a directory of its own,
// comparing standard output, standard error, the exit status and the bytes
// of the object file.
#include "run_program.h"
#include "source_error_cases.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs the built assembler as a separate process and compares what it prints, its exit status and
// the files it leaves with expected values. Each test makes a scratch directory, fills it with
// sources, calls run_assembler with that directory's path and hands the result to expect_run.
// Expected standard output is pieced together in the order the program prints it: banner,
// assembled line, wrote line, closing line. A run that fails partway stops that sequence early, so
// the expected text also shows how far the run got.
const std::string USAGE = "HoxenOS Assembler v0.1\n"
                          "Usage: assembler [options] <file.hasm> [-o output.hobj]\n"
                          "\n"
                          "Options:\n"
                          "  -o <file>   Output .hobj file (default: a.hobj)\n"
                          "  -h, --help  Show this help\n";
// Printed before the source is opened, so even a "Cannot open" run expects it, while runs that end
// in the usage text do not.
const std::string BANNER = "=== HoxenOS Assembler v0.1 ===\n";
const std::string CLOSING = "=== Assembly complete ===\n";

// The number counts the words of the object file: the demo program expects 7, the same as the
// length of its word list.
std::string assembled(const std::string& source, unsigned words)
{
    return "Assembled " + source + ": " + std::to_string(words) + " instructions, 0 ext slots\n";
}

// The size is 20 header bytes plus 4 for each word, so one NOP gives 24 and the seven-word demo
// gives 48.
std::string wrote(const std::string& object, unsigned bytes)
{
    return "Wrote " + object + " (" + std::to_string(bytes) + " bytes)\n";
}

// The object file of a program without words.
const std::string EMPTY_OBJECT = object_file({});
// prog.hasm holds one NOP.
const std::string NOP_SOURCE = "NOP\n";
const std::string NOP_OBJECT = object_file({0x54020000});
// Not in object file form, so any rewrite of the file, even with an empty program, changes the
// bytes.
const std::string LEFT_OVER = "left from an earlier run";

program_run run_assembler(const scratch_dir& dir, const std::vector<std::string>& args, const run_options& options = {})
{
    run_options named = options;
    // USAGE contains the name "assembler", so a run that sets no name of its own must be given
    // this one for the texts to match.
    if (named.argv0.empty())
        named.argv0 = "assembler";
    return run_program(ASSEMBLER_PATH, args, dir.path, named);
}

// Filled by position in the tables below, so the order output, errors, status must stay.
struct expected_run {
    std::string out;
    std::string err;
    int status;
};

// The checks are EXPECT rather than ASSERT, so one mismatch still lets the other two be reported;
// the label tells which table row failed.
void expect_run(const program_run& run, const expected_run& expected, const std::string& what)
{
    EXPECT_EQ(run.out, expected.out) << what;
    EXPECT_EQ(run.err, expected.err) << what;
    EXPECT_EQ(run.status, expected.status) << what;
}

std::vector<std::string> files_in(const fs::path& dir)
{
    std::vector<std::string> names;
    // Directory iteration has no specified order, hence the sort before names are compared.
    // Subdirectories are listed by name but not entered.
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(AssemblerCommandLine, WorkedExample)
{
    scratch_dir dir;
    write_file(dir.path / "demo.hasm", read_file(fs::path(SOURCE_DIR) / "examples" / "demo.hasm"));
    const program_run run = run_assembler(dir, {"demo.hasm"});
    expect_run(run, {BANNER + assembled("demo.hasm", 7) + wrote("a.hobj", 48) + CLOSING, "", 0}, "demo");
    EXPECT_EQ(read_file(dir.path / "a.hobj"),
              object_file({0x30410303, 0x5442032A, 0x0000002A, 0x20010507, 0x20090507, 0x40020300, 0x54020000}));
}

struct scan_case {
    const char* what;
    std::vector<std::string> args;
    expected_run expected;
    // The files the directory holds afterwards, with the object files' contents.
    std::vector<std::pair<std::string, std::string>> objects;
};

// Every directory starts with prog.hasm (one NOP) and bad.hasm (an unknown
// mnemonic), so assembling the wrong one shows.
TEST(AssemblerCommandLine, ArgumentScan)
{
    const std::string run_prog = BANNER + assembled("prog.hasm", 1);
    // Status tells apart runs with the same usage text: asking for help ends with 0, a missing
    // source with 1. Thus {"-o", "--help"} expects 1, because --help is consumed as the output
    // name and no source remains. In {"prog.hasm", "-o"} the final -o has no value, becomes the
    // source in place of prog.hasm and cannot be opened. Where the output cannot be created, the
    // assembled line is still expected, since assembling comes first.
    const scan_case cases[] = {
        {"no argument", {}, {USAGE, "", 1}, {}},
        {"-o with its value only", {"-o", "out.hobj"}, {USAGE, "", 1}, {}},
        {"-h after the source", {"prog.hasm", "-h"}, {USAGE, "", 0}, {}},
        {"-h before the source", {"-h", "prog.hasm"}, {USAGE, "", 0}, {}},
        {"--help after the source", {"prog.hasm", "--help"}, {USAGE, "", 0}, {}},
        {"--help before the source", {"--help", "prog.hasm"}, {USAGE, "", 0}, {}},
        {"help ends the scan", {"-h", "-o"}, {USAGE, "", 0}, {}},
        {"default output", {"prog.hasm"}, {run_prog + wrote("a.hobj", 24) + CLOSING, "", 0}, {{"a.hobj", NOP_OBJECT}}},
        {"-o names the output", {"prog.hasm", "-o", "out.hobj"}, {run_prog + wrote("out.hobj", 24) + CLOSING, "", 0},
         {{"out.hobj", NOP_OBJECT}}},
        {"-o before the source", {"-o", "out", "prog.hasm"}, {run_prog + wrote("out", 24) + CLOSING, "", 0},
         {{"out", NOP_OBJECT}}},
        {"-o takes -h as its value", {"-o", "-h", "prog.hasm"}, {run_prog + wrote("-h", 24) + CLOSING, "", 0},
         {{"-h", NOP_OBJECT}}},
        {"-o takes --help as its value", {"-o", "--help"}, {USAGE, "", 1}, {}},
        {"the last -o wins", {"-o", "x.hobj", "-o", "y.hobj", "prog.hasm"},
         {run_prog + wrote("y.hobj", 24) + CLOSING, "", 0}, {{"y.hobj", NOP_OBJECT}}},
        {"the last source wins", {"bad.hasm", "prog.hasm"}, {run_prog + wrote("a.hobj", 24) + CLOSING, "", 0},
         {{"a.hobj", NOP_OBJECT}}},
        {"a trailing -o is the source", {"prog.hasm", "-o"}, {BANNER, "Cannot open: -o\n", 1}, {}},
        {"no attached -o", {"-oout.hobj", "prog.hasm"}, {run_prog + wrote("a.hobj", 24) + CLOSING, "", 0},
         {{"a.hobj", NOP_OBJECT}}},
        {"attached -h is a path", {"-hx"}, {BANNER, "Cannot open: -hx\n", 1}, {}},
        {"other case forms are paths", {"--HELP"}, {BANNER, "Cannot open: --HELP\n", 1}, {}},
        {"-O is a path", {"prog.hasm", "-O"}, {BANNER, "Cannot open: -O\n", 1}, {}},
        {"a lone - is a path", {"-"}, {BANNER, "Cannot open: -\n", 1}, {}},
        {"an empty argument is a path", {""}, {BANNER, "Cannot open: \n", 1}, {}},
        {"an empty output path", {"-o", "", "prog.hasm"}, {run_prog, "Cannot create: \n", 1}, {}},
        {"output in a missing directory", {"prog.hasm", "-o", "no/such/dir/x.hobj"},
         {run_prog, "Cannot create: no/such/dir/x.hobj\n", 1}, {}},
        {"the source does not exist", {"missing.hasm"}, {BANNER, "Cannot open: missing.hasm\n", 1}, {}},
    };
    for (const auto& c : cases) {
        // A new directory for each row keeps an a.hobj from one row from satisfying or upsetting
        // the next.
        scratch_dir dir;
        write_file(dir.path / "prog.hasm", NOP_SOURCE);
        write_file(dir.path / "bad.hasm", "FOO\n");
        expect_run(run_assembler(dir, c.args), c.expected, c.what);
        // Starting from the two sources and adding the row's outputs makes the comparison catch
        // stray files as well as missing ones.
        std::vector<std::string> expected_files = {"bad.hasm", "prog.hasm"};
        for (const auto& [name, bytes] : c.objects) {
            expected_files.push_back(name);
            EXPECT_EQ(read_file(dir.path / name), bytes) << c.what;
        }
        // Output names can sort before the sources: "-h" and "a.hobj" come ahead of "bad.hasm".
        std::sort(expected_files.begin(), expected_files.end());
        EXPECT_EQ(files_in(dir.path), expected_files) << c.what;
    }
}

TEST(AssemblerCommandLine, ProgramNameIsPrintedWhole)
{
    scratch_dir dir;
    const program_run run = run_assembler(dir, {}, {.stdout_path = "", .empty_argv = false, .argv0 = "/opt/hoxen/bin/assembler"});
    // Only the usage line is searched for, because the rest of USAGE is fixed to the short name.
    EXPECT_NE(run.out.find("Usage: /opt/hoxen/bin/assembler [options]"), std::string::npos) << run.out;
}

TEST(AssemblerCommandLine, EmptyArgumentVectorPrintsUsage)
{
    scratch_dir dir;
    // With no argument vector there is no name to print, yet the usage text is still expected to
    // say "assembler".
    expect_run(run_assembler(dir, {}, {.stdout_path = "", .empty_argv = true, .argv0 = ""}), {USAGE, "", 1},
               "no program name");
}

TEST(AssemblerCommandLine, EmptySourceWritesTheHeaderAlone)
{
    scratch_dir dir;
    write_file(dir.path / "empty.hasm", "");
    expect_run(run_assembler(dir, {"empty.hasm"}), {BANNER + assembled("empty.hasm", 0) + wrote("a.hobj", 20) + CLOSING, "", 0},
               "empty source");
    // The explicit length 20 is needed because the literal holds zero bytes, at the first of which
    // a plain C string would end.
    EXPECT_EQ(read_file(dir.path / "a.hobj"), std::string("HOXENOBJ\x01\0\0\0\0\0\0\0\0\0\0\0", 20));
}

// A failed assembly prints the banner and its errors, ends with 1 and leaves
// an existing object file as it was.
TEST(AssemblerCommandLine, SourceErrorsInLineOrder)
{
    for (const auto& c : SOURCE_ERROR_CASES) {
        scratch_dir dir;
        write_file(dir.path / "p.hasm", c.source);
        // No -o is passed, so a.hobj is the default output and would be overwritten by a run that
        // went on to write.
        write_file(dir.path / "a.hobj", LEFT_OVER);
        expect_run(run_assembler(dir, {"p.hasm"}), {BANNER, c.errors, 1}, c.what);
        EXPECT_EQ(read_file(dir.path / "a.hobj"), LEFT_OVER) << c.what;
    }
}

TEST(AssemblerCommandLine, FullCodeSpaceIsWrittenWhole)
{
    scratch_dir dir;
    // 65536 is one more than 16 bits can hold, so a count cut to that width would show as 0. The
    // size is 20 + 4 * 65536 = 262164.
    write_file(dir.path / "p.hasm", repeat("NOP\n", 65536));
    expect_run(run_assembler(dir, {"p.hasm"}), {BANNER + assembled("p.hasm", 65536) + wrote("a.hobj", 262164) + CLOSING, "", 0},
               "65536 words");
    EXPECT_EQ(read_file(dir.path / "a.hobj"), object_file(std::vector<unsigned>(65536, 0x54020000)));
}

TEST(AssemblerCommandLine, UnreadableSourceFailsWithoutTouchingTheOutput)
{
    scratch_dir dir;
    // A directory can be opened for reading but not read, which leads to "Cannot read" instead of
    // "Cannot open".
    fs::create_directory(dir.path / "src.hasm");
    write_file(dir.path / "old.hobj", LEFT_OVER);
    expect_run(run_assembler(dir, {"src.hasm", "-o", "old.hobj"}), {BANNER, "Cannot read: src.hasm\n", 1}, "existing output");
    EXPECT_EQ(read_file(dir.path / "old.hobj"), LEFT_OVER);
    expect_run(run_assembler(dir, {"src.hasm"}), {BANNER, "Cannot read: src.hasm\n", 1}, "default output");
    EXPECT_FALSE(fs::exists(dir.path / "a.hobj"));
}

TEST(AssemblerCommandLine, FailedWritesAreReported)
{
    scratch_dir dir;
    write_file(dir.path / "prog.hasm", NOP_SOURCE);
    fs::create_directory(dir.path / "subdir");
    const std::string run_prog = BANNER + assembled("prog.hasm", 1);
    // /dev/full opens normally and fails on writing, whereas a directory cannot be opened for
    // writing at all; hence the two different messages.
    expect_run(run_assembler(dir, {"prog.hasm", "-o", "/dev/full"}), {run_prog, "Cannot write: /dev/full\n", 1}, "/dev/full");
    expect_run(run_assembler(dir, {"prog.hasm", "-o", "subdir"}), {run_prog, "Cannot create: subdir\n", 1}, "a directory");
}

} // namespace

namespace {

// However the output path reaches the source, the source survives.
TEST(AssemblerCommandLine, RefusesToWriteOverTheSource)
{
    struct same_file_case {
        const char* what;
        std::vector<std::string> args;
        std::string named_output;
    };
    // The message repeats the output path as it was typed, not a resolved one. In the hard link
    // row neither path is a link to follow, so comparing resolved names would not be enough; the
    // two names share only the file itself.
    const same_file_case cases[] = {
        {"the same spelling", {"prog.hasm", "-o", "prog.hasm"}, "prog.hasm"},
        {"another spelling", {"prog.hasm", "-o", "./prog.hasm"}, "./prog.hasm"},
        {"a symbolic link", {"prog.hasm", "-o", "link.hobj"}, "link.hobj"},
        {"a hard link", {"hard.hasm", "-o", "prog.hasm"}, "prog.hasm"},
    };
    for (const auto& c : cases) {
        scratch_dir dir;
        write_file(dir.path / "prog.hasm", NOP_SOURCE);
        // The relative target is resolved from the link's own directory, so it reaches the
        // prog.hasm beside it.
        fs::create_symlink("prog.hasm", dir.path / "link.hobj");
        fs::create_hard_link(dir.path / "prog.hasm", dir.path / "hard.hasm");
        // The banner alone is expected, so the refusal comes before the assembled line is printed.
        expect_run(run_assembler(dir, c.args), {BANNER, "Input and output are the same file: " + c.named_output + "\n", 1},
                   c.what);
        // Every name used in the table leads to this one file, so reading it here covers all rows.
        EXPECT_EQ(read_file(dir.path / "prog.hasm"), NOP_SOURCE) << c.what;
    }
}

} // namespace
