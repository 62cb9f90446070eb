// Input that nobody would write on purpose, handed to the built programs:
// bytes that are no text, lines and files far beyond the usual sizes, object
// files cut at every length or announcing absurd word counts, and paths that
// name directories, devices and links. Every case expects the documented
// answer: a listing or an object file, or the message and status 1.
#include "run_program.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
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

constexpr unsigned NOP = 0x54020000;
constexpr unsigned JMP = 0x40020000; // JMP with both operands 0
constexpr unsigned CHUNK = 511;      // characters of one chunk of a source line

std::string success_output(const std::string& source, const std::string& object, std::size_t words)
{
    return BANNER + "Assembled " + source + ": " + std::to_string(words) + " instructions, 0 ext slots\n" + "Wrote " +
           object + " (" + std::to_string(20 + 4 * words) + " bytes)\n" + CLOSING;
}

std::string unknown(unsigned line, const std::string& mnemonic)
{
    return "p.hasm:" + std::to_string(line) + ": unknown mnemonic '" + mnemonic + "'\n";
}

std::string undefined(unsigned line, const std::string& label)
{
    return "p.hasm:" + std::to_string(line) + ": undefined label '" + label + "'\n";
}

std::string error_count(unsigned count) { return std::to_string(count) + " error(s) in p.hasm\n"; }

// A source either assembles to words or fails with exactly these errors.
struct source_case {
    const char* what;
    std::string source;
    std::vector<unsigned> words;
    std::string errors; // empty for a source that assembles
};

// Assembles p.hasm into a.hobj and compares everything the run leaves.
void expect_source(const source_case& c)
{
    scratch_dir dir;
    write_file(dir.path / "p.hasm", c.source);
    const program_run run = run_program(ASSEMBLER_PATH, {"p.hasm"}, dir.path);
    if (c.errors.empty()) {
        EXPECT_EQ(run.out, success_output("p.hasm", "a.hobj", c.words.size())) << c.what;
        EXPECT_EQ(run.err, "") << c.what;
        EXPECT_EQ(run.status, 0) << c.what;
        EXPECT_EQ(read_file(dir.path / "a.hobj"), object_file(c.words)) << c.what;
    } else {
        EXPECT_EQ(run.out, BANNER) << c.what;
        EXPECT_EQ(run.err, c.errors) << c.what;
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_FALSE(fs::exists(dir.path / "a.hobj")) << c.what;
    }
}

std::string with_nul(const char* before, const char* after) { return std::string(before) + '\0' + after; }

// A zero byte ends the text of its line as the terminator of the line buffer
// does, but not the line: the next line feed does. Bytes above 127 are
// neither white space nor delimiters nor digits nor letters of a mnemonic.
TEST(AdversarialSource, ZeroBytesControlCharactersAndBytesAbove127)
{
    const source_case cases[] = {
        {"a zero byte hides the rest of its line", with_nul("NOP", "FOO @x\n"), {NOP}, ""},
        {"a zero byte first hides the whole line", with_nul("", "FOO\nNOP\n"), {NOP}, ""},
        {"a zero byte inside the mnemonic cuts it", with_nul("N", "P\n"), {}, unknown(1, "N") + error_count(1)},
        {"zero bytes do not move the line numbers", with_nul("FOO", "\n") + with_nul("", "\n") + "BAR\n", {},
         unknown(1, "FOO") + unknown(3, "BAR") + error_count(2)},
        {"only zero bytes", std::string(1000, '\0'), {}, ""},
        {"a control character is part of the mnemonic", "NO\x01P\n", {}, unknown(1, "NO\x01P") + error_count(1)},
        {"a control character beyond the first eight", "STORE_EP\x1FH\x7F %r1\n", {},
         unknown(1, "STORE_EP\x1FH\x7F") + error_count(1)},
        {"a control character does not end a label", "a\x02b: NOP\nJMP @a\x02b\n", {NOP, JMP}, ""},
        {"a label of bytes above 127", "\xC3\xA9t\xC3\xA9: NOP\nJMP @\xC3\xA9t\xC3\xA9\n", {NOP, JMP}, ""},
        {"a byte above 127 before the mnemonic is no white space", "\xA0NOP\n", {},
         unknown(1, "\xA0NOP") + error_count(1)},
        {"a byte above 127 after the mnemonic is no delimiter", "NOP\xA0 %r1\n", {},
         unknown(1, "NOP\xA0") + error_count(1)},
        {"a byte order mark is part of the first mnemonic", "\xEF\xBB\xBFNOP\nNOP\n", {},
         unknown(1, "\xEF\xBB\xBFNOP") + error_count(1)},
        {"operands of bytes above 127 read as 0", "ADD \xFF" "5, %r\xFF\n", {0x20010000}, ""},
        {"superscript digits are no digits", "set %r1, \xC2\xB9\xC2\xB2\n", {0x30410101, 0x54420100, 0}, ""},
        {"a mode suffix with bytes above 127 is user", "NOP.k\xC3\xA9rnel\n", {NOP}, ""},
        {"an undefined label of bytes above 127", "JMP @\xFF\xFE\n", {}, undefined(1, "\xFF\xFE") + error_count(1)},
    };
    for (const auto& c : cases)
        expect_source(c);
}

// Lines read as chunks of 511 characters, so a line of n characters and its
// line feed takes ceil((n + 1) / 511) line numbers.
unsigned chunks_of(std::size_t characters_with_line_feed)
{
    return static_cast<unsigned>((characters_with_line_feed + CHUNK - 1) / CHUNK);
}

TEST(AdversarialSource, LinesOfAMillionCharacters)
{
    constexpr std::size_t MILLION = 1000000;
    const unsigned chunks = chunks_of(MILLION + 1);
    std::string every_chunk_unknown;
    for (unsigned line = 1; line <= chunks; ++line)
        every_chunk_unknown += unknown(line, std::string(63, 'Q'));

    const source_case cases[] = {
        {"a statement and blanks", "NOP" + std::string(MILLION - 3, ' ') + "\nNOP\n", {NOP, NOP}, ""},
        {"the line after it is numbered by chunks", "NOP" + std::string(MILLION - 3, '\t') + "\nFOO\n", {},
         unknown(chunks + 1, "FOO") + error_count(1)},
        {"a label and a million delimiters", "start:" + std::string(MILLION - 6, ',') + "\nJMP @start\n", {JMP}, ""},
        {"every chunk of one letter repeated is a mnemonic", std::string(MILLION, 'Q') + "\n", {},
         every_chunk_unknown + error_count(chunks)},
    };
    for (const auto& c : cases)
        expect_source(c);
}

// A million lines, nearly all comments and labels: one word every sixteen
// lines, and a label every sixteen lines of which only the first 256 are
// recorded; label k names the address k, the number of words before it.
TEST(AdversarialSource, AMillionLinesWithinTheCodeSpace)
{
    constexpr unsigned LINES = 1000000;
    source_case c{"a million lines", {}, {}, ""};
    for (unsigned line = 0; line < LINES; ++line) {
        if (line % 16 == 15) {
            c.source += "\tNOP ; word " + std::to_string(line / 16) + "\n";
            c.words.push_back(NOP);
        } else if (line % 16 == 7) {
            c.source.append("l").append(std::to_string(line / 16)).append(":\n");
        } else {
            c.source += "; line " + std::to_string(line) + "\n";
        }
    }
    c.source += "JMP @l255\nJMP @l0\n";
    c.words.push_back(JMP | (255 << 8));
    c.words.push_back(JMP);
    ASSERT_EQ(c.words.size(), 62502u);
    expect_source(c);
}

// Only the first 256 definitions are recorded; every reference to a later
// one is reported, in line order.
TEST(AdversarialSource, ThreeHundredLabels)
{
    constexpr unsigned LABELS = 300;
    source_case c{"300 labels", {}, {}, ""};
    for (unsigned i = 0; i < LABELS; ++i)
        c.source += "label_" + std::to_string(i) + ": NOP\n";
    for (unsigned i = 0; i < LABELS; ++i) {
        c.source += "JMP @label_" + std::to_string(i) + "\n";
        if (i >= 256)
            c.errors += undefined(LABELS + i + 1, "label_" + std::to_string(i));
    }
    c.errors += error_count(LABELS - 256);
    expect_source(c);

    source_case recorded{"the 256 recorded labels resolve", {}, {}, ""};
    for (unsigned i = 0; i < LABELS; ++i) {
        recorded.source += "label_" + std::to_string(i) + ": NOP\n";
        recorded.words.push_back(NOP);
    }
    for (unsigned i = 0; i < 256; ++i) {
        recorded.source += "JMP @label_" + std::to_string(i) + "\n";
        recorded.words.push_back(JMP | (i << 8));
    }
    expect_source(recorded);
}

// Opens the FIFO for writing (with O_NONBLOCK, retried for up to 20 s until
// a reader has it open), writes text and closes it.
void write_fifo(const fs::path& fifo, const std::string& text, int flags)
{
    int out = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((out = open(fifo.c_str(), O_WRONLY | flags)) < 0 && errno == ENXIO && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (out < 0)
        return;
    if (flags & O_NONBLOCK)
        fcntl(out, F_SETFL, 0);
    const ssize_t written = write(out, text.data(), text.size());
    (void)written; // the assembler's output tells what arrived
    close(out);
}

// A source that gives other bytes the second time it is read (a FIFO; a
// file rewritten while it is assembled) is assembled as the emitting pass
// reads it, line by line: it never steers the pass by where the sizing pass
// found its statements, and a run always ends.
TEST(AdversarialSource, ASourceThatChangesBetweenThePasses)
{
    struct changing_case {
        const char* what;
        std::string first;  // what the sizing pass reads
        std::string second; // what the emitting pass reads
        std::size_t words;
    };
    const changing_case cases[] = {
        {"statements that became blank lines", "NOP\nNOP\nNOP\n", "\n\n\n\n\n\n", 0},
        {"statements that moved", "NOP\nNOP\nNOP\n", "x: NOP\n\n\n y: NOP\n\n\n", 2},
    };
    for (const auto& c : cases) {
        scratch_dir dir;
        const fs::path fifo = dir.path / "p.hasm";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // Each open of the FIFO for reading must meet one of the two writes:
        // the second waits a while for the sizing pass to be done with the
        // first, then for the emitting pass to open the FIFO again.
        std::thread writer([&] {
            write_fifo(fifo, c.first, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            write_fifo(fifo, c.second, O_NONBLOCK);
        });
        // A run that never ends fails here instead of holding the suite.
        const program_run run = run_program("/usr/bin/timeout", {"20", ASSEMBLER_PATH, "p.hasm"}, dir.path);
        writer.join();
        EXPECT_EQ(run.out, success_output("p.hasm", "a.hobj", c.words)) << c.what;
        EXPECT_EQ(run.status, 0) << c.what;
    }
}

// ---- Object files.

program_run disassemble_bytes(const std::string& bytes)
{
    scratch_dir dir;
    write_file(dir.path / "p.hobj", bytes);
    return run_program(DISASSEMBLER_PATH, {"p.hobj"}, dir.path);
}

std::string listing_head(unsigned code_count, unsigned ext_count)
{
    return "; HoxenOS Disassembly of p.hobj\n; Version: 1, " + std::to_string(code_count) + " instructions, " +
           std::to_string(ext_count) + " ext slots\n\n";
}

// Five words, one ext slot record after them. Cut anywhere before the end of
// the header, the file fails on the header; anywhere in the code, on the
// code; anywhere in the ext slot record it lists whole, since that record
// is never read.
TEST(AdversarialObject, EveryPrefixOfAnObjectFile)
{
    const std::vector<unsigned> words = {0x20010507, 0x5442032A, 0x0000002A, 0xFFFFFFFF, 0x54420910};
    const std::string file = object_file(words, 1, 1) + std::string(24, '\x5A');
    const std::string listing = listing_head(5, 1) +
                                "0000: [0x20010507] ADD %r5, %r7\n"
                                "0001: [0x5442032A] LDI %r3, 42  ; [0x0000002A]\n"
                                "0003: [0xFFFFFFFF] ??? F63.31.reserved.EXT2 %r255, %r255\n"
                                "0004: [0x54420910] LDI %r9, \n";
    const std::size_t code_end = 20 + 4 * words.size();
    for (std::size_t length = 0; length <= file.size(); ++length) {
        const program_run run = disassemble_bytes(file.substr(0, length));
        const std::string what = std::to_string(length) + " of " + std::to_string(file.size()) + " bytes";
        if (length < 20) {
            EXPECT_EQ(run.err, "Failed to read header\n") << what;
        } else if (length < code_end) {
            EXPECT_EQ(run.err, "Failed to read code\n") << what;
        } else {
            EXPECT_EQ(run.err, "") << what;
            EXPECT_EQ(run.out, listing) << what;
            EXPECT_EQ(run.status, 0) << what;
            continue;
        }
        EXPECT_EQ(run.out, "") << what;
        EXPECT_EQ(run.status, 1) << what;
    }
}

std::string header_announcing(unsigned code_count)
{
    return "HOXENOBJ" + le_words({1, code_count, 0});
}

// A header announcing any count up to 2^32 - 1 over a file of two words:
// the listing when the words are there, the failed code read when they are
// not, however many words were announced.
TEST(AdversarialObject, AnnouncedWordCounts)
{
    struct count_case {
        unsigned code_count;
        std::optional<std::string> lines; // the listing after its head; none for the failed read
    };
    const count_case cases[] = {
        {0, ""},
        {1, "0000: [0x20010102] ADD %r1, %r2\n"},
        {2, "0000: [0x20010102] ADD %r1, %r2\n0001: [0x54020000] NOP %r0, %r0\n"},
        {3, std::nullopt},
        {0x80000000u, std::nullopt},
        {0xFFFFFFFFu, std::nullopt},
    };
    for (const auto& c : cases) {
        const program_run run = disassemble_bytes(header_announcing(c.code_count) + le_words({0x20010102, NOP}));
        const std::string what = std::to_string(c.code_count) + " words announced";
        if (c.lines) {
            EXPECT_EQ(run.out, listing_head(c.code_count, 0) + *c.lines) << what;
            EXPECT_EQ(run.err, "") << what;
            EXPECT_EQ(run.status, 0) << what;
        } else {
            EXPECT_EQ(run.out, "") << what;
            EXPECT_EQ(run.err, "Failed to read code\n") << what;
            EXPECT_EQ(run.status, 1) << what;
        }
    }
}

// ---- Paths that are not plain files.

struct path_case {
    const char* what;
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
};

// Every directory holds prog.hasm (one NOP), prog.hobj (its object file),
// the directories src.hasm and out, a symbolic link loop.hasm that points
// at itself and a dangling link new.hobj that points at made.hobj.
void prepare_paths(const scratch_dir& dir)
{
    write_file(dir.path / "prog.hasm", "NOP\n");
    write_file(dir.path / "prog.hobj", object_file({NOP}));
    fs::create_directory(dir.path / "src.hasm");
    fs::create_directory(dir.path / "out");
    fs::create_symlink("loop.hasm", dir.path / "loop.hasm");
    fs::create_symlink("made.hobj", dir.path / "new.hobj");
}

void expect_path_case(const std::string& program, const path_case& c, const scratch_dir& dir)
{
    const program_run run = run_program(program, c.args, dir.path);
    EXPECT_EQ(run.out, c.out) << c.what;
    EXPECT_EQ(run.err, c.err) << c.what;
    EXPECT_EQ(run.status, c.status) << c.what;
}

TEST(AdversarialPaths, AssemblerPaths)
{
    const std::string assembled = BANNER + "Assembled prog.hasm: 1 instructions, 0 ext slots\n";
    const path_case cases[] = {
        {"a directory as source and output", {"src.hasm", "-o", "src.hasm"}, BANNER,
         "Input and output are the same file: src.hasm\n", 1},
        {"a directory as source, another as output", {"src.hasm", "-o", "out"}, BANNER, "Cannot read: src.hasm\n", 1},
        {"the working directory as output", {"prog.hasm", "-o", "."}, assembled, "Cannot create: .\n", 1},
        {"an output path through a file", {"prog.hasm", "-o", "prog.hasm/x.hobj"}, assembled,
         "Cannot create: prog.hasm/x.hobj\n", 1},
        {"a source path through a file", {"prog.hasm/x.hasm"}, BANNER, "Cannot open: prog.hasm/x.hasm\n", 1},
        {"a source link that points at itself", {"loop.hasm"}, BANNER, "Cannot open: loop.hasm\n", 1},
        {"an output link that points at itself", {"prog.hasm", "-o", "loop.hasm"}, assembled,
         "Cannot create: loop.hasm\n", 1},
        {"/dev/null as the source", {"/dev/null", "-o", "empty.hobj"},
         BANNER + "Assembled /dev/null: 0 instructions, 0 ext slots\nWrote empty.hobj (20 bytes)\n" + CLOSING, "", 0},
        {"/dev/null as the output", {"prog.hasm", "-o", "/dev/null"}, success_output("prog.hasm", "/dev/null", 1), "",
         0},
    };
    for (const auto& c : cases) {
        scratch_dir dir;
        prepare_paths(dir);
        expect_path_case(ASSEMBLER_PATH, c, dir);
        EXPECT_TRUE(fs::is_empty(dir.path / "out")) << c.what;
    }
}

TEST(AdversarialPaths, AnOutputLinkToAMissingFileCreatesIt)
{
    scratch_dir dir;
    prepare_paths(dir);
    const program_run run = run_program(ASSEMBLER_PATH, {"prog.hasm", "-o", "new.hobj"}, dir.path);
    EXPECT_EQ(run.out, success_output("prog.hasm", "new.hobj", 1));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(dir.path / "made.hobj"), object_file({NOP}));
}

TEST(AdversarialPaths, DisassemblerPaths)
{
    const path_case cases[] = {
        {"a directory with a trailing slash", {"out/"}, "", "Failed to read header\n", 1},
        {"a path through a file", {"prog.hobj/x"}, "", "Cannot open: prog.hobj/x\n", 1},
        {"a link that points at itself", {"loop.hasm"}, "", "Cannot open: loop.hasm\n", 1},
        {"a dangling link", {"new.hobj"}, "", "Cannot open: new.hobj\n", 1},
        {"/dev/null", {"/dev/null"}, "", "Failed to read header\n", 1},
        {"/dev/zero", {"/dev/zero"}, "", "Bad magic\n", 1},
    };
    for (const auto& c : cases) {
        scratch_dir dir;
        prepare_paths(dir);
        expect_path_case(DISASSEMBLER_PATH, c, dir);
    }
}

} // namespace
