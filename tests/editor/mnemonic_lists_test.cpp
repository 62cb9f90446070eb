// The editor files carry their own copies of the mnemonic list: the TextMate
// grammar in its "mnemonic" rule and the Vim syntax in s:mnemonics. Both must
// name exactly the rows of the assembler's MNEMONICS, no more and no fewer.
#include "mnemonics.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <cctype>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

std::set<std::string> assembler_names()
{
    std::set<std::string> names;
    for (std::size_t i = 0; i < MNEMONIC_ROWS; ++i)
        names.insert(MNEMONICS[i].name);
    return names;
}

// Every upper-case word (letters and underscores) of the text, in order.
std::vector<std::string> upper_case_words(const std::string& text)
{
    std::vector<std::string> words;
    const std::regex word("[A-Z][A-Z_]*");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator(); ++it)
        words.push_back(it->str());
    return words;
}

// The text between the first `open` after `anchor` and the next `close`.
std::string section(const std::string& text, const std::string& anchor, const std::string& open,
                    const std::string& close)
{
    const auto at = text.find(anchor);
    if (at == std::string::npos)
        return {};
    const auto start = text.find(open, at + anchor.size());
    if (start == std::string::npos)
        return {};
    const auto end = text.find(close, start + open.size());
    return end == std::string::npos ? std::string{} : text.substr(start + open.size(), end - start - open.size());
}

void expect_same_names(const std::vector<std::string>& listed, const char* where)
{
    const std::set<std::string> unique(listed.begin(), listed.end());
    EXPECT_EQ(unique.size(), listed.size()) << where << " names a mnemonic twice";
    EXPECT_EQ(unique, assembler_names()) << where << " differs from MNEMONICS";
}

TEST(EditorSupport, TextMateGrammarNamesEveryMnemonicOfTheAssembler)
{
    const std::string grammar = read_file(std::string(SOURCE_DIR) + "/editors/vscode/syntaxes/hasm.tmLanguage.json");
    // The rule's "match" value up to its closing quote: the alternation of
    // names is its only run of upper-case words ((?i), \s and the mode
    // suffixes are lower case).
    const std::string match = section(grammar, "\"mnemonic\": {", "\"match\": \"", "\",\n");
    ASSERT_FALSE(match.empty()) << "the grammar has no mnemonic rule";
    expect_same_names(upper_case_words(match), "the TextMate grammar");
}

TEST(EditorSupport, VimSyntaxNamesEveryMnemonicOfTheAssembler)
{
    const std::string syntax = read_file(std::string(SOURCE_DIR) + "/editors/vim/syntax/hasm.vim");
    const std::string list = section(syntax, "let s:mnemonics", "[", "]");
    ASSERT_FALSE(list.empty()) << "the Vim syntax has no s:mnemonics list";
    expect_same_names(upper_case_words(list), "the Vim syntax");
}

} // namespace
