// What the assembler leaves on disk where its object file goes: a regular
// file is replaced whole or, when the write fails, kept as it was; a
// symbolic link keeps pointing where it did; a name shared by hard links, a
// FIFO and a device are written in place. Each case runs the built program
// in a directory of its own.
#include "run_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string BANNER = "=== HoxenOS Assembler v0.1 ===\n";
const std::string CLOSING = "=== Assembly complete ===\n";

// prog.hasm: a thousand NOPs, an object file of 20 + 4000 bytes, which a
// limit of 1024 bytes per file cuts short.
constexpr unsigned PROGRAM_WORDS = 1000;
const std::string PROGRAM_OBJECT = object_file(std::vector<unsigned>(PROGRAM_WORDS, 0x54020000));
constexpr unsigned long long SMALL_FILE_LIMIT = 1024;
// What an earlier run left where the object file goes.
const std::string PREVIOUS = object_file({0x20010102});

std::string written_output(const std::string& object_path)
{
    return BANNER + "Assembled prog.hasm: 1000 instructions, 0 ext slots\nWrote " + object_path + " (4020 bytes)\n" +
           CLOSING;
}
const std::string ASSEMBLED = BANNER + "Assembled prog.hasm: 1000 instructions, 0 ext slots\n";

struct scratch_with_program : scratch_dir {
    scratch_with_program() { write_file(path / "prog.hasm", repeat("NOP\n", PROGRAM_WORDS)); }
};

program_run assemble_into(const scratch_dir& dir, const std::string& object_path, const run_options& options = {})
{
    return run_program(ASSEMBLER_PATH, {"prog.hasm", "-o", object_path}, dir.path, options);
}

void expect_run(const program_run& run, const std::string& out, const std::string& err, int status,
                const std::string& what)
{
    EXPECT_EQ(run.out, out) << what;
    EXPECT_EQ(run.err, err) << what;
    EXPECT_EQ(run.status, status) << what;
}

fs::perms permissions(const fs::path& path) { return fs::status(path).permissions(); }

run_options small_file_limit()
{
    run_options options;
    options.file_size_limit = SMALL_FILE_LIMIT;
    return options;
}

run_options unprivileged()
{
    run_options options;
    options.without_privileges = true;
    return options;
}

TEST(AssemblerOutputFile, AFailedWriteKeepsThePreviousFile)
{
    scratch_with_program dir;
    write_file(dir.path / "prog.hobj", PREVIOUS);
    expect_run(assemble_into(dir, "prog.hobj", small_file_limit()), ASSEMBLED, "Cannot write: prog.hobj\n", 1,
               "past the file size limit");
    EXPECT_EQ(read_file(dir.path / "prog.hobj"), PREVIOUS);
    EXPECT_EQ(files_in(dir.path), (std::vector<std::string>{"prog.hasm", "prog.hobj"})) << "no temporary file is left";
}

TEST(AssemblerOutputFile, AFailedWriteToANewNameLeavesNothing)
{
    scratch_with_program dir;
    expect_run(assemble_into(dir, "new.hobj", small_file_limit()), ASSEMBLED, "Cannot write: new.hobj\n", 1,
               "past the file size limit");
    EXPECT_EQ(files_in(dir.path), std::vector<std::string>{"prog.hasm"});
}

TEST(AssemblerOutputFile, AReplacedFileKeepsItsMode)
{
    scratch_with_program dir;
    write_file(dir.path / "prog.hobj", PREVIOUS);
    const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read;
    fs::permissions(dir.path / "prog.hobj", mode);
    expect_run(assemble_into(dir, "prog.hobj"), written_output("prog.hobj"), "", 0, "an existing file");
    EXPECT_EQ(read_file(dir.path / "prog.hobj"), PROGRAM_OBJECT);
    EXPECT_EQ(permissions(dir.path / "prog.hobj"), mode);
    EXPECT_EQ(files_in(dir.path), (std::vector<std::string>{"prog.hasm", "prog.hobj"}));
}

TEST(AssemblerOutputFile, ANewFileGetsTheModeOfTheUmask)
{
    scratch_with_program dir;
    const mode_t mask = umask(0);
    umask(mask);
    expect_run(assemble_into(dir, "new.hobj"), written_output("new.hobj"), "", 0, "a new name");
    EXPECT_EQ(read_file(dir.path / "new.hobj"), PROGRAM_OBJECT);
    EXPECT_EQ(permissions(dir.path / "new.hobj"), static_cast<fs::perms>(0666 & ~mask));
}

// link.hobj -> out/real.hobj: the file is replaced beside itself, the link stays.
TEST(AssemblerOutputFile, ASymbolicLinkKeepsPointingAtItsFile)
{
    for (const bool fails : {false, true}) {
        scratch_with_program dir;
        fs::create_directory(dir.path / "out");
        write_file(dir.path / "out" / "real.hobj", PREVIOUS);
        fs::create_symlink("out/real.hobj", dir.path / "link.hobj");
        const program_run run = assemble_into(dir, "link.hobj", fails ? small_file_limit() : run_options{});
        if (fails)
            expect_run(run, ASSEMBLED, "Cannot write: link.hobj\n", 1, "past the file size limit");
        else
            expect_run(run, written_output("link.hobj"), "", 0, "a link to a regular file");
        EXPECT_TRUE(fs::is_symlink(dir.path / "link.hobj"));
        EXPECT_EQ(fs::read_symlink(dir.path / "link.hobj"), "out/real.hobj");
        EXPECT_EQ(read_file(dir.path / "out" / "real.hobj"), fails ? PREVIOUS : PROGRAM_OBJECT);
        EXPECT_EQ(files_in(dir.path / "out"), std::vector<std::string>{"real.hobj"});
        EXPECT_EQ(files_in(dir.path), (std::vector<std::string>{"link.hobj", "out", "prog.hasm"}));
    }
}

// Both names of the file see the new bytes, as they did before.
TEST(AssemblerOutputFile, ANameWithTwoHardLinksIsWrittenInPlace)
{
    scratch_with_program dir;
    write_file(dir.path / "prog.hobj", PREVIOUS);
    fs::create_hard_link(dir.path / "prog.hobj", dir.path / "other.hobj");
    expect_run(assemble_into(dir, "prog.hobj"), written_output("prog.hobj"), "", 0, "a hard link");
    EXPECT_EQ(read_file(dir.path / "prog.hobj"), PROGRAM_OBJECT);
    EXPECT_EQ(read_file(dir.path / "other.hobj"), PROGRAM_OBJECT);
    EXPECT_EQ(fs::hard_link_count(dir.path / "prog.hobj"), 2u);
}

TEST(AssemblerOutputFile, AFifoIsWrittenInPlace)
{
    scratch_with_program dir;
    const fs::path fifo = dir.path / "fifo.hobj";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = read_file(fifo); });
    expect_run(assemble_into(dir, "fifo.hobj"), written_output("fifo.hobj"), "", 0, "a FIFO");
    reader.join();
    EXPECT_EQ(received, PROGRAM_OBJECT);
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(files_in(dir.path), (std::vector<std::string>{"fifo.hobj", "prog.hasm"}));
}

TEST(AssemblerOutputFile, ADeviceIsWrittenInPlace)
{
    scratch_with_program dir;
    expect_run(assemble_into(dir, "/dev/null"), written_output("/dev/null"), "", 0, "/dev/null");
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_EQ(files_in(dir.path), std::vector<std::string>{"prog.hasm"});
}

// In a directory that may not be written no temporary file can be made, so
// a writable file there is written in place and a new name cannot be made,
// as before. A file that may not be written is not replaced either.
TEST(AssemblerOutputFile, PermissionsAreKept)
{
    scratch_with_program dir;
    fs::create_directory(dir.path / "locked");
    write_file(dir.path / "locked" / "prog.hobj", PREVIOUS);
    write_file(dir.path / "read-only.hobj", PREVIOUS);
    fs::permissions(dir.path / "read-only.hobj", fs::perms::owner_read);
    fs::permissions(dir.path / "locked", fs::perms::owner_read | fs::perms::owner_exec);

    expect_run(assemble_into(dir, "locked/prog.hobj", unprivileged()), written_output("locked/prog.hobj"), "", 0,
               "a writable file in a read-only directory");
    EXPECT_EQ(read_file(dir.path / "locked" / "prog.hobj"), PROGRAM_OBJECT);
    expect_run(assemble_into(dir, "locked/new.hobj", unprivileged()), ASSEMBLED, "Cannot create: locked/new.hobj\n", 1,
               "a new name in a read-only directory");
    EXPECT_EQ(files_in(dir.path / "locked"), std::vector<std::string>{"prog.hobj"});
    expect_run(assemble_into(dir, "read-only.hobj", unprivileged()), ASSEMBLED, "Cannot create: read-only.hobj\n", 1,
               "a read-only file");
    EXPECT_EQ(read_file(dir.path / "read-only.hobj"), PREVIOUS);

    fs::permissions(dir.path / "locked", fs::perms::owner_all);
}

} // namespace
