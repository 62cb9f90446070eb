// The manual pages' examples, run against the built programs as a reader
// would run them: every shell session of every page's EXAMPLES section (each
// "$ command" and the lines it prints, both streams as a terminal shows
// them; "$ cat NAME" shows a file the session reads, and makes it), every
// listing line shown on its own, hasm(5)'s example program with the words
// of its table, and each statement whose words its text gives. The pages
// are read as written; nothing here repeats their values.
#include "run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path man_dir = MAN_DIR;

// The text a roff line prints: font changes dropped, escaped characters as themselves.
std::string roff_text(const std::string& line)
{
    static const std::regex escape(R"(\\f[BIPR]|\\(-))");
    return std::regex_replace(line, escape, "$1");
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The section of a page that begins at ".SH name", up to the next .SH.
std::vector<std::string> section(const std::string& page, const std::string& name)
{
    std::vector<std::string> lines;
    bool inside = false;
    for (const std::string& line : lines_of(page)) {
        if (line.rfind(".SH", 0) == 0)
            inside = line == ".SH " + name;
        else if (inside)
            lines.push_back(line);
    }
    return lines;
}

// The text of each .EX ... .EE block, as printed.
std::vector<std::vector<std::string>> example_blocks(const std::vector<std::string>& lines)
{
    std::vector<std::vector<std::string>> blocks;
    bool inside = false;
    for (const std::string& line : lines) {
        if (line == ".EX")
            blocks.emplace_back();
        if (line == ".EX" || line == ".EE")
            inside = line == ".EX";
        else if (inside)
            blocks.back().push_back(roff_text(line));
    }
    return blocks;
}

bool is_command(const std::string& line) { return line.rfind("$ ", 0) == 0; }

std::string page_text(const std::string& name) { return read_file(man_dir / name); }

// The pages of the two programs, whose examples show listing lines.
const std::vector<std::string> PROGRAM_PAGES = {"assembler.1", "disassembler.1"};

// ---- Shell sessions.

std::vector<std::vector<std::string>> sessions_of(const std::string& name)
{
    std::vector<std::vector<std::string>> sessions;
    for (auto& block : example_blocks(section(page_text(name), "EXAMPLES")))
        if (!block.empty() && is_command(block.front()))
            sessions.push_back(std::move(block));
    return sessions;
}

// Every page whose EXAMPLES hold a shell session.
std::vector<std::string> pages_with_sessions()
{
    std::vector<std::string> pages;
    for (const auto& entry : fs::directory_iterator(man_dir))
        if (!sessions_of(entry.path().filename().string()).empty())
            pages.push_back(entry.path().filename().string());
    std::sort(pages.begin(), pages.end());
    return pages;
}

struct session {
    std::string script;
    std::string expected;
    std::map<std::string, std::string> files; // what "$ cat NAME" shows of each file
};

// One shell script of a block's commands, and what they print together. A
// command shown without output only has to succeed.
session session_of(const std::vector<std::string>& block)
{
    const std::string programs = fs::path(ASSEMBLER_PATH).parent_path().string() + ":" +
                                 fs::path(DISASSEMBLER_PATH).parent_path().string();
    session result{"PATH=" + programs + ":/usr/bin:/bin\n", "", {}};
    std::string* shown_file = nullptr;
    for (std::size_t i = 0; i < block.size(); ++i) {
        if (!is_command(block[i])) {
            result.expected += block[i] + "\n";
            if (shown_file)
                *shown_file += block[i] + "\n";
            continue;
        }
        const bool shows_output = i + 1 < block.size() && !is_command(block[i + 1]);
        const std::string command = block[i].substr(2);
        shown_file = command.rfind("cat ", 0) == 0 ? &result.files[command.substr(4)] : nullptr;
        result.script += shows_output ? command + "\n" : "{ " + command + "; } >/dev/null 2>&1 || echo \"status $?\"\n";
    }
    return result;
}

class PageSessions : public testing::TestWithParam<std::string> {};

// Each session runs in a folder of its own that holds the example demo.hasm
// and every file the page shows with cat, in this session or another.
TEST_P(PageSessions, EachCommandPrintsWhatThePageShows)
{
    std::vector<session> shown_sessions;
    std::map<std::string, std::string> files;
    for (const auto& block : sessions_of(GetParam())) {
        shown_sessions.push_back(session_of(block));
        files.insert(shown_sessions.back().files.begin(), shown_sessions.back().files.end());
    }
    for (const session& shown : shown_sessions) {
        scratch_dir dir;
        fs::copy_file(fs::path(SOURCE_DIR) / "examples" / "demo.hasm", dir.path / "demo.hasm");
        for (const auto& [name, text] : files)
            write_file(dir.path / name, text);
        run_options options;
        options.merged_output = true;
        const program_run run = run_program("/bin/sh", {"-c", shown.script}, dir.path, options);
        EXPECT_EQ(run.out, shown.expected) << shown.script;
    }
}

INSTANTIATE_TEST_SUITE_P(ManualPages, PageSessions, testing::ValuesIn(pages_with_sessions()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// The pages of the programs and of the checker show sessions; a page that
// lost its examples, or a reader that no longer finds them, fails here.
TEST(PageSessionsFound, EveryProgramsPageHasOne)
{
    const std::vector<std::string> found = pages_with_sessions();
    for (const char* page : {"assembler.1", "disassembler.1", "hoxen-check.1", "hoxen-format.1"})
        EXPECT_NE(std::find(found.begin(), found.end(), page), found.end()) << page;
}

// ---- The usage text, which names the program as it was invoked.

TEST(PageUsage, TheUsageTextIsWhatTheProgramPrintsWithoutArguments)
{
    const std::vector<std::pair<std::string, std::string>> programs = {{"assembler.1", ASSEMBLER_PATH},
                                                                       {"disassembler.1", DISASSEMBLER_PATH}};
    for (const auto& [name, path] : programs) {
        std::string shown;
        for (const auto& block : example_blocks(lines_of(page_text(name))))
            if (block.size() > 1 && block[1].rfind("Usage: ", 0) == 0)
                for (const std::string& line : block)
                    shown += line + "\n";
        ASSERT_FALSE(shown.empty()) << name << " shows no usage text";
        const std::string invoked = "a-name";
        shown = std::regex_replace(shown, std::regex("\\bprogram\\b"), invoked);
        scratch_dir dir;
        run_options options;
        options.argv0 = invoked;
        const program_run run = run_program(path, {}, dir.path, options);
        EXPECT_EQ(run.out, shown) << name;
        EXPECT_EQ(run.status, 1) << name;
    }
}

// ---- Listing lines shown without the command that printed them.

const std::regex LISTING_LINE(R"((\d{4,}): \[0x([0-9A-F]{8})\] .*?(?:; \[0x([0-9A-F]{8})\])?)");

std::uint32_t hex_word(const std::string& text) { return static_cast<std::uint32_t>(std::stoul(text, nullptr, 16)); }

// Each line is the disassembler's listing of its word (and an LDI form's
// value word) at its index; the words between are NOPs.
TEST(PageListings, EveryListingLineIsWhatTheDisassemblerPrints)
{
    constexpr std::uint32_t FILLER = 0x54020000;
    std::size_t blocks_checked = 0;
    for (const std::string& name : PROGRAM_PAGES) {
        for (const auto& block : example_blocks(section(page_text(name), "EXAMPLES"))) {
            std::map<std::size_t, std::uint32_t> placed;
            std::size_t listed = 0;
            std::smatch match;
            for (const std::string& line : block)
                if (std::regex_match(line, match, LISTING_LINE)) {
                    const std::size_t index = std::stoul(match[1]);
                    placed[index] = hex_word(match[2]);
                    if (match[3].matched)
                        placed[index + 1] = hex_word(match[3]);
                    ++listed;
                }
            if (block.empty() || listed < block.size())
                continue; // not a block of listing lines alone
            ++blocks_checked;
            std::vector<unsigned> words(placed.rbegin()->first + 1, FILLER);
            for (const auto& [index, word] : placed)
                words[index] = word;
            scratch_dir dir;
            write_file(dir.path / "shown.hobj", object_file(words));
            const std::string listing = run_program(DISASSEMBLER_PATH, {"shown.hobj"}, dir.path).out;
            for (const std::string& line : block)
                EXPECT_NE(listing.find("\n" + line + "\n"), std::string::npos) << name << ": " << line;
        }
    }
    EXPECT_GT(blocks_checked, 0u) << "no block of listing lines alone";
}

// ---- hasm(5): the example program and the statements of the text.

std::vector<std::uint32_t> words_of_object(const std::string& object)
{
    std::vector<std::uint32_t> words;
    for (std::size_t at = 20; at + 4 <= object.size(); at += 4)
        words.push_back(static_cast<std::uint32_t>(static_cast<unsigned char>(object[at])) |
                        static_cast<std::uint32_t>(static_cast<unsigned char>(object[at + 1])) << 8 |
                        static_cast<std::uint32_t>(static_cast<unsigned char>(object[at + 2])) << 16 |
                        static_cast<std::uint32_t>(static_cast<unsigned char>(object[at + 3])) << 24);
    return words;
}

std::vector<std::uint32_t> assembled_words(const std::string& source)
{
    scratch_dir dir;
    write_file(dir.path / "shown.hasm", source);
    const program_run run = run_program(ASSEMBLER_PATH, {"shown.hasm", "-o", "shown.hobj"}, dir.path);
    EXPECT_EQ(run.status, 0) << source << run.err;
    return words_of_object(read_file(dir.path / "shown.hobj"));
}

TEST(HasmPage, TheExampleProgramGivesTheWordsOfItsTable)
{
    const std::vector<std::string> example = section(page_text("hasm.5"), "EXAMPLE");
    const auto blocks = example_blocks(example);
    ASSERT_EQ(blocks.size(), 1u);
    std::string source;
    for (const std::string& line : blocks.front())
        source += line + "\n";
    // The table's rows: index, statement, word.
    std::vector<std::uint32_t> table_words;
    static const std::regex row(R"((\d+)\t[^\t]+\t0x([0-9A-F]{8}))");
    std::smatch match;
    for (const std::string& line : example)
        if (std::regex_match(line, match, row)) {
            EXPECT_EQ(std::stoul(match[1]), table_words.size()) << line;
            table_words.push_back(hex_word(match[2]));
        }
    ASSERT_FALSE(table_words.empty());
    EXPECT_EQ(assembled_words(source), table_words);
}

// `.B "statement"` followed by "gives" and all its words, or by "loads" and
// the value a set statement loads.
TEST(HasmPage, EachStatementGivesTheWordsTheTextNames)
{
    const std::string page = page_text("hasm.5");
    static const std::regex statement(R"re(\.B "([^"]+)"\n(gives|loads) ((?:0x[0-9A-F]{8}(?:, | and )?)+))re");
    static const std::regex hex(R"(0x([0-9A-F]{8}))");
    std::size_t checked = 0;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), statement); it != std::sregex_iterator(); ++it) {
        const std::string text = roff_text((*it)[1]);
        const std::string named_words = (*it)[3];
        std::vector<std::uint32_t> named;
        for (auto word = std::sregex_iterator(named_words.begin(), named_words.end(), hex); word != std::sregex_iterator();
             ++word)
            named.push_back(hex_word((*word)[1]));
        std::vector<std::uint32_t> words = assembled_words(text + "\n");
        if ((*it)[2] == "loads" && !words.empty())
            words = {words.back()};
        EXPECT_EQ(words, named) << text;
        ++checked;
    }
    std::size_t shown = 0;
    for (const std::string& line : lines_of(page))
        shown += line.rfind("gives 0x", 0) == 0 || line.rfind("loads 0x", 0) == 0;
    EXPECT_EQ(checked, shown) << "a statement whose words the text gives is not found";
}

} // namespace
