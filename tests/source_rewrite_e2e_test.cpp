// How hoxen-format -i and hoxen-check --add-suppressions write a source
// back: a new file renamed over it where that keeps what the file is (its
// mode, group and symbolic links), its old bytes written over where a rename
// would not (hard links, another user's file, a folder that takes no new
// file), a refusal where it cannot be written (a FIFO, a read-only file),
// and the old text whole when a write fails. Every case runs for both
// programs, each in a directory of its own.
#include "run_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct rewriter {
    const char* name; // as the program names itself in messages
    const char* program;
    const char* option; // the option that rewrites the files named
    std::string line;   // a source line that the option changes
    std::string rewritten;
    std::string told; // standard error once a file of that line is rewritten
};

const rewriter REWRITERS[] = {
    {"hoxen-format", HOXEN_FORMAT_PATH, "-i", "NOP\n", "        NOP\n", ""},
    {"hoxen-check", HOXEN_CHECK_PATH, "--add-suppressions", "ADD %r1, 300\n",
     "; hoxen-check: disable=value-cut\nADD %r1, 300\n", "1 suppressed, 0 left\n"},
};

// gtest names a case's program by this, not by the row's bytes.
void PrintTo(const rewriter& tool, std::ostream* out) { *out << tool.name; }

// Another user, who owns no file of the tests.
constexpr uid_t NOBODY = 65534;

struct stat status_of(const fs::path& path)
{
    struct stat status {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return status;
}

program_run run_rewriter(const rewriter& tool, const fs::path& where, const std::string& file,
                         const run_options& options = {})
{
    return run_program(tool.program, {tool.option, file}, where, options);
}

run_options unprivileged()
{
    run_options options;
    options.without_privileges = true;
    return options;
}

class SourceRewrite : public testing::TestWithParam<rewriter> {
protected:
    const rewriter& tool = GetParam();
    scratch_dir dir;

    program_run rewrite(const std::string& file, const run_options& options = {}) const
    {
        return run_rewriter(tool, dir.path, file, options);
    }

    void expect_refused(const program_run& run, const std::string& file, const std::string& reason) const
    {
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, std::string(tool.name) + ": " + file + ": " + reason + "\n");
        EXPECT_EQ(run.status, 2);
    }

    void expect_done(const program_run& run) const
    {
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, tool.told);
        EXPECT_EQ(run.status, 0);
    }
};

// ln -f a.hasm b.hasm: the file is written over, so both names see the new
// text and stay one file.
TEST_P(SourceRewrite, KeepsHardLinks)
{
    write_file(dir.path / "a.hasm", tool.line);
    fs::create_hard_link(dir.path / "a.hasm", dir.path / "b.hasm");
    const ino_t inode = status_of(dir.path / "a.hasm").st_ino;
    expect_done(rewrite("a.hasm"));
    EXPECT_EQ(read_file(dir.path / "a.hasm"), tool.rewritten);
    EXPECT_EQ(read_file(dir.path / "b.hasm"), tool.rewritten);
    EXPECT_EQ(status_of(dir.path / "a.hasm").st_ino, inode);
    EXPECT_EQ(status_of(dir.path / "b.hasm").st_ino, inode);
    EXPECT_EQ(files_in(dir.path), (std::vector<std::string>{"a.hasm", "b.hasm"}));
}

// Root rewriting a file keeps its owner and group: another user's file is
// written over, root's own file of another group renamed with that group.
TEST_P(SourceRewrite, KeepsTheOwnerAndGroup)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    const struct {
        const char* what;
        uid_t owner;
        gid_t group;
    } cases[] = {
        {"another user's file", NOBODY, NOBODY},
        {"root's file of another group", 0, NOBODY},
    };
    for (const auto& c : cases) {
        write_file(dir.path / "p.hasm", tool.line);
        ASSERT_EQ(chown((dir.path / "p.hasm").c_str(), c.owner, c.group), 0);
        expect_done(rewrite("p.hasm"));
        EXPECT_EQ(read_file(dir.path / "p.hasm"), tool.rewritten) << c.what;
        EXPECT_EQ(status_of(dir.path / "p.hasm").st_uid, c.owner) << c.what;
        EXPECT_EQ(status_of(dir.path / "p.hasm").st_gid, c.group) << c.what;
        EXPECT_EQ(files_in(dir.path), std::vector<std::string>{"p.hasm"}) << c.what;
    }
}

TEST_P(SourceRewrite, KeepsTheModeAndSymbolicLinks)
{
    write_file(dir.path / "m.hasm", tool.line);
    fs::permissions(dir.path / "m.hasm", fs::perms(0640));
    fs::create_symlink("m.hasm", dir.path / "link.hasm");
    expect_done(rewrite("link.hasm"));
    EXPECT_TRUE(fs::is_symlink(dir.path / "link.hasm"));
    EXPECT_EQ(read_file(dir.path / "m.hasm"), tool.rewritten);
    EXPECT_EQ(fs::status(dir.path / "m.hasm").permissions(), fs::perms(0640));
    EXPECT_EQ(files_in(dir.path), (std::vector<std::string>{"link.hasm", "m.hasm"})); // nothing left beside them
}

// A folder of mode 0555 takes no new file, but the file in it may be
// written: it is, in place, and nothing is left beside it.
TEST_P(SourceRewrite, WritesAFileOfAReadOnlyFolderInPlace)
{
    fs::create_directory(dir.path / "locked");
    write_file(dir.path / "locked" / "p.hasm", tool.line);
    fs::permissions(dir.path / "locked", fs::perms(0555));
    const program_run run = rewrite("locked/p.hasm", unprivileged());
    fs::permissions(dir.path / "locked", fs::perms(0755));
    expect_done(run);
    EXPECT_EQ(read_file(dir.path / "locked" / "p.hasm"), tool.rewritten);
    EXPECT_EQ(files_in(dir.path / "locked"), std::vector<std::string>{"p.hasm"});
}

// A file of mode 0444 is not the user's to write, however its folder lets a
// new file be made.
TEST_P(SourceRewrite, RefusesAReadOnlyFile)
{
    write_file(dir.path / "p.hasm", tool.line);
    fs::permissions(dir.path / "p.hasm", fs::perms(0444));
    expect_refused(rewrite("p.hasm", unprivileged()), "p.hasm", "Permission denied");
    EXPECT_EQ(read_file(dir.path / "p.hasm"), tool.line);
    EXPECT_EQ(fs::status(dir.path / "p.hasm").permissions(), fs::perms(0444));
    EXPECT_EQ(files_in(dir.path), std::vector<std::string>{"p.hasm"});
}

// The source is read from the FIFO, but what is written back would go to
// the next reader, not into a file.
TEST_P(SourceRewrite, RefusesAFifo)
{
    const fs::path fifo = dir.path / "f.hasm";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    std::thread writer([&] { write_file(fifo, tool.line); });
    const program_run run = rewrite("f.hasm");
    writer.join();
    expect_refused(run, "f.hasm", "not a regular file");
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(files_in(dir.path), std::vector<std::string>{"f.hasm"});
}

// Past a file size limit (ulimit -f, with the signal it sends left as it
// is) the new text cannot be written, whether to a new file beside (one
// name) or over the old bytes (two): the old text is left whole.
TEST_P(SourceRewrite, AFailedWriteLeavesTheOldText)
{
    const std::string old_text = repeat(tool.line, 20);
    for (const bool linked : {false, true}) {
        scratch_dir fresh;
        write_file(fresh.path / "p.hasm", old_text);
        std::vector<std::string> names = {"p.hasm"};
        if (linked) {
            fs::create_hard_link(fresh.path / "p.hasm", fresh.path / "q.hasm");
            names.push_back("q.hasm");
        }
        run_options limited;
        limited.file_size_limit = old_text.size();
        expect_refused(run_rewriter(tool, fresh.path, "p.hasm", limited), "p.hasm", "File too large");
        for (const std::string& name : names)
            EXPECT_EQ(read_file(fresh.path / name), old_text) << name;
        EXPECT_EQ(files_in(fresh.path), names);
    }
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, SourceRewrite, testing::ValuesIn(REWRITERS),
                         [](const testing::TestParamInfo<rewriter>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == '-')
                                     c = '_';
                             return name;
                         });

} // namespace
