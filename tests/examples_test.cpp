// Every program in examples/ assembles without an error and lists exactly as
// the listing committed beside it (examples/NAME.hasm and examples/NAME.lst).
// The listings were worked out from the documented encoding, not copied from
// the programs' output.
#include "run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path EXAMPLES = fs::path(SOURCE_DIR) / "examples";

std::vector<std::string> example_names()
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(EXAMPLES))
        if (entry.path().extension() == ".hasm")
            names.push_back(entry.path().stem().string());
    // A directory is iterated in no specified order; sorting keeps the order of the tests the same
    // on every machine.
    std::sort(names.begin(), names.end());
    return names;
}

// The number of words that the listing's second line announces.
unsigned announced_words(const std::string& listing)
{
    // stoul stops at the first character that is not a digit, so "; Version: 1, 12 instructions"
    // gives 12. A listing without the marker gives 0, which then fails against the assembler's
    // output.
    const std::string marker = "; Version: 1, ";
    const auto at = listing.find(marker);
    return at == std::string::npos ? 0u : static_cast<unsigned>(std::stoul(listing.substr(at + marker.size())));
}

class Example : public testing::TestWithParam<std::string> {};

TEST_P(Example, AssemblesAndListsAsCommitted)
{
    const std::string name = GetParam();
    const fs::path listing_path = EXAMPLES / (name + ".lst");
    ASSERT_TRUE(fs::exists(listing_path)) << "every example needs its expected listing " << listing_path;
    const std::string expected_listing = read_file(listing_path);
    const unsigned words = announced_words(expected_listing);

    scratch_dir dir;
    // The source is copied so that the object is written to the scratch directory and not into
    // examples/.
    fs::copy_file(EXAMPLES / (name + ".hasm"), dir.path / (name + ".hasm"));
    const std::string source = name + ".hasm";
    const std::string object = name + ".hobj";

    const program_run assembled = run_program(ASSEMBLER_PATH, {source, "-o", object}, dir.path);
    EXPECT_EQ(assembled.status, 0);
    EXPECT_EQ(assembled.err, "");
    // An object is a header of 20 bytes and four bytes for each word, so 3 words make 32 bytes.
    EXPECT_EQ(assembled.out, "=== HoxenOS Assembler v0.1 ===\n"
                             "Assembled " + source + ": " + std::to_string(words) + " instructions, 0 ext slots\n"
                             "Wrote " + object + " (" + std::to_string(20 + 4 * words) + " bytes)\n"
                             "=== Assembly complete ===\n");
    // The size on disk must agree with the size announced; a wrong one stops the test before the
    // disassembler runs.
    ASSERT_EQ(fs::file_size(dir.path / object), 20u + 4u * words);

    const program_run listed = run_program(DISASSEMBLER_PATH, {object}, dir.path);
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.err, "");
    EXPECT_EQ(listed.out, expected_listing);
}

// The file's stem becomes the test's name, and GoogleTest takes only letters, digits and
// underscores there, so an example called my-loop.hasm would be refused.
INSTANTIATE_TEST_SUITE_P(Examples, Example, testing::ValuesIn(example_names()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
