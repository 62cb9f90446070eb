// libhoxen through its C API: the same end-to-end cases as the programs,
// and the programs' own output for the example sources, must come out of
// the library byte for byte.
#include "library_handles.h"
#include "object_cases.h"
#include "run_program.h"
#include "source_error_cases.h"

#include <hoxen/hoxen.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Calls the library in this process and holds its answers against shared case tables and, in one
// test, against the built assembler and disassembler run on the same sources. The helpers turn C
// handles into C++ values: this one returns an owning pointer, error_lines and object_of read from
// it, and disassemble lists the bytes twice, whole and in blocks, so its callers also check that
// both ways agree. HOXEN_OK is expected here even for a faulty source: errors in the source are
// records in the assembly, and hoxen_assembly_ok tells of them, while the status speaks of the
// call.
assembly_ptr assemble(const std::string& source, const char* path = "p.hasm", bool checking = false)
{
    hoxen_assembly* assembly = nullptr;
    const hoxen_status status = checking ? hoxen_check(source.data(), source.size(), path, &assembly)
                                         : hoxen_assemble(source.data(), source.size(), path, &assembly);
    EXPECT_EQ(status, HOXEN_OK);
    return assembly_ptr(assembly);
}

// What the assembler prints on standard error, rebuilt from the records.
std::string error_lines(const hoxen_assembly* assembly, const std::string& path)
{
    std::string lines;
    int errors = 0;
    for (std::size_t i = 0; i < hoxen_assembly_diagnostic_count(assembly); ++i) {
        const hoxen_diagnostic* d = hoxen_assembly_diagnostic(assembly, i);
        // Records of other severities are left out, so one expected text serves both
        // hoxen_assemble and hoxen_check.
        if (d->severity != HOXEN_SEVERITY_ERROR)
            continue;
        lines += path + ":" + std::to_string(d->line) + ": " + d->message + "\n";
        ++errors;
    }
    return lines + std::to_string(errors) + " error(s) in " + path + "\n";
}

// Copies the object's bytes, so the result does not depend on the handle's life. A null answer
// becomes an empty string, which is what the tests on faulty sources expect. The size goes along
// because the bytes may include zeros.
std::string object_of(const hoxen_assembly* assembly)
{
    std::size_t size = 0;
    const unsigned char* bytes = hoxen_assembly_object(assembly, &size);
    return bytes == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(bytes), size);
}

struct listed {
    hoxen_status status;
    std::string text;
};

// What hoxen_disassemble_each hands over: the blocks put together, and
// how many there were; stop_after > 0 stops the listing at that block.
struct streamed {
    std::string text;
    std::size_t blocks = 0;
    std::size_t stop_after = 0;
};

constexpr std::size_t BLOCK_MAX = std::size_t{1} << 20; // hoxen(3): at most 1 MiB

// The callback for hoxen_disassemble_each; context must point to a streamed. Returning 1 stops the
// listing and 0 lets it go on. blocks is raised before it is compared, so it is at least 1 there
// and a stop_after of 0 never matches.
int take_block(void* context, const char* block, size_t length)
{
    auto& taken = *static_cast<streamed*>(context);
    EXPECT_GT(length, 0u);
    EXPECT_LE(length, BLOCK_MAX);
    EXPECT_EQ(block[length - 1], '\n') << "a block ends at a line feed";
    taken.text.append(block, length);
    ++taken.blocks;
    return taken.blocks == taken.stop_after ? 1 : 0;
}

// Lists bytes with both calls: the blocks of hoxen_disassemble_each must
// come to hoxen_disassemble's text, with its status.
listed disassemble(const std::string& bytes, const char* path = "prog.hobj")
{
    hoxen_listing* listing = nullptr;
    const hoxen_status status = hoxen_disassemble(bytes.data(), bytes.size(), path, &listing);
    // Takes ownership before the first check, so the listing is freed however the function is
    // left.
    const listing_ptr owned(listing);
    EXPECT_EQ(status == HOXEN_OK, listing != nullptr);
    std::size_t length = 0;
    const char* text = listing != nullptr ? hoxen_listing_text(listing, &length) : nullptr;
    const listed whole{status, text != nullptr ? std::string(text, length) : std::string()};
    streamed each;
    // This holds for failures too: without a listing whole.text is empty, so a block handed over
    // before the error was found would show up in the next comparison.
    EXPECT_EQ(hoxen_disassemble_each(bytes.data(), bytes.size(), path, take_block, &each), status);
    EXPECT_EQ(each.text, whole.text);
    return whole;
}

TEST(LibraryAssembly, SourceErrorsAreTheAssemblersLineForLine)
{
    for (const auto& c : SOURCE_ERROR_CASES) {
        for (const bool checking : {false, true}) {
            const assembly_ptr assembly = assemble(c.source, "p.hasm", checking);
            EXPECT_FALSE(hoxen_assembly_ok(assembly.get())) << c.what;
            EXPECT_EQ(error_lines(assembly.get(), "p.hasm"), c.errors) << c.what << (checking ? " (checked)" : "");
            // 99 is there to be overwritten: besides returning null, the call must set the count
            // to 0.
            std::size_t count = 99;
            EXPECT_EQ(hoxen_assembly_words(assembly.get(), &count), nullptr) << c.what;
            EXPECT_EQ(count, 0u) << c.what;
            EXPECT_EQ(object_of(assembly.get()), "") << c.what;
        }
    }
}

// Each example and a few edge sources through the programs and the library.
TEST(LibraryAssembly, ObjectAndListingEqualThePrograms)
{
    std::vector<std::pair<std::string, std::string>> sources;
    for (const auto& entry : fs::directory_iterator(fs::path(SOURCE_DIR) / "examples"))
        if (entry.path().extension() == ".hasm")
            sources.emplace_back(entry.path().filename().string(), read_file(entry.path()));
    sources.emplace_back("empty.hasm", "");
    // 65536 words is the most a program may have; one statement more is the program-too-large case
    // further down.
    sources.emplace_back("full.hasm", repeat("NOP\n", 65536));
    sources.emplace_back("crlf.hasm", "start: set %r1, -1\r\nJMP @start\r\n");
    for (const auto& [name, source] : sources) {
        scratch_dir dir;
        write_file(dir.path / name, source);
        const program_run assembled = run_program(ASSEMBLER_PATH, {name, "-o", "p.hobj"}, dir.path);
        // The object is read back next, so a failed run ends the test here and shows the
        // assembler's own message.
        ASSERT_EQ(assembled.status, 0) << name << assembled.err;
        const std::string program_object = read_file(dir.path / "p.hobj");
        const program_run listing = run_program(DISASSEMBLER_PATH, {"p.hobj"}, dir.path);

        const assembly_ptr assembly = assemble(source, name.c_str());
        ASSERT_TRUE(hoxen_assembly_ok(assembly.get())) << name;
        EXPECT_EQ(hoxen_assembly_diagnostic_count(assembly.get()), 0u) << name;
        EXPECT_EQ(object_of(assembly.get()), program_object) << name;
        std::size_t count = 0;
        const std::uint32_t* words = hoxen_assembly_words(assembly.get(), &count);
        // The code follows a header of 20 bytes, so the object from byte 20 on must equal the
        // library's words written out in little-endian order.
        EXPECT_EQ(le_words(std::vector<unsigned>(words, words + count)), program_object.substr(20)) << name;
        EXPECT_EQ(hoxen_assembly_ext_count(assembly.get()), 0u);
        // The listing's opening comment lines carry the path, so the library is given the same
        // p.hobj that the disassembler was run with.
        EXPECT_EQ(disassemble(program_object, "p.hobj").text, listing.out) << name;
    }
}

TEST(LibraryListing, ListingCasesEqualTheDisassembler)
{
    for (const listing_case& c : LISTING_CASES) {
        const auto code_count = static_cast<unsigned>(c.words.size());
        // Bytes that a case puts after the counted words must not make the call fail.
        const listed result = disassemble(object_file(c.words, c.version, c.ext_count) + c.after_code);
        EXPECT_EQ(result.status, HOXEN_OK) << c.what;
        EXPECT_EQ(result.text, comment_lines("prog.hobj", c.version, code_count, c.ext_count) + c.expected) << c.what;
    }
}

TEST(LibraryListing, FailuresGiveTheDisassemblersMessage)
{
    for (const object_failure_case& c : OBJECT_FAILURE_CASES) {
        if (!c.file)
            continue; // paths that cannot be opened have no counterpart in memory
        const listed result = disassemble(*c.file);
        EXPECT_NE(result.status, HOXEN_OK) << c.what;
        // The expected text is the program's standard error, which is the library's message and a
        // line feed, so a change to hoxen_strerror's wording shows here.
        EXPECT_EQ(std::string(hoxen_strerror(result.status)) + "\n", c.err) << c.what;
    }
}

TEST(LibraryListing, AForgedWordCountFailsBeforeAnyAllocation)
{
    // 2^32 - 1 words would be 16 GiB; the 24 bytes hold one.
    const listed result = disassemble(object_bytes(1, 0xFFFFFFFFu, 0, {0x20010102}));
    EXPECT_EQ(result.status, HOXEN_ERROR_SHORT_CODE);
}

// Positions of the errors: the mnemonic, the @name operand, the whole statement.
// 100,000 lines of 32 bytes: four blocks of at most 1 MiB.
TEST(LibraryListing, EachBlockCanStopTheListing)
{
    // Lines below index 10000 take 32 bytes and later ones, with a fifth digit, 33: 10,000 * 32 +
    // 90,000 * 33 = 3,290,000 bytes. That is more than 3 * 1,048,576 = 3,145,728, so three blocks
    // cannot hold it. Listing is not bound to the 65536 words the assembler allows.
    const std::string object = object_file(std::vector<unsigned>(100000, 0x20010507));
    const listed whole = disassemble(object);
    ASSERT_EQ(whole.status, HOXEN_OK);
    streamed all;
    ASSERT_EQ(hoxen_disassemble_each(object.data(), object.size(), "prog.hobj", take_block, &all), HOXEN_OK);
    // With four blocks or more, the stops after the first, the second and the last block are three
    // different cases.
    ASSERT_GE(all.blocks, 4u);
    // Stopping at the last block must give HOXEN_STOPPED as well, although the whole text has been
    // handed over by then.
    for (const std::size_t stop_after : {std::size_t{1}, std::size_t{2}, all.blocks}) {
        streamed part;
        part.stop_after = stop_after;
        EXPECT_EQ(hoxen_disassemble_each(object.data(), object.size(), "prog.hobj", take_block, &part), HOXEN_STOPPED);
        EXPECT_EQ(part.blocks, stop_after) << "no block after the one that stopped it";
        EXPECT_EQ(whole.text.compare(0, part.text.size(), part.text), 0) << "the blocks before it, in order";
    }
    EXPECT_STREQ(hoxen_strerror(HOXEN_STOPPED), "Stopped by the caller");
}

TEST(LibraryDiagnostics, ErrorsPointAtTheTokenAtFault)
{
    // Lines and columns count from 1, offsets from 0, and the ends are exclusive. In the first
    // case FOO comes after NOP, a line feed and two blanks, so it has offsets 4 + 2 = 6 to 9 and
    // columns 3 to 6; the suffix .kernel is not part of the range.
    struct position_case {
        std::string source;
        const char* code;
        std::uint32_t line, column, end_column;
        std::size_t offset, end_offset;
    };
    const position_case cases[] = {
        {"NOP\n  FOO.kernel %r1\n", "unknown-mnemonic", 2, 3, 6, 6, 9},
        {"  .set.kernel\n", "unknown-mnemonic", 1, 3, 14, 2, 13},
        {"x: JMP %r1, @nowhere ; far\n", "undefined-label", 1, 13, 21, 12, 20},
        {"\tset  %r1 ; no value\n", "set-operands", 1, 2, 10, 1, 9},
        {repeat("NOP\n", 65536) + " NOP %r1, %r2 ; one too many\n", "program-too-large", 65537, 2, 14, 65536 * 4 + 1,
         65536 * 4 + 13},
        {"NOP" + std::string(520, ' ') + "\nJMP @q\n", "undefined-label", 3, 5, 7, 528, 530}, // a line cut in two
    };
    for (const auto& c : cases) {
        const assembly_ptr assembly = assemble(c.source);
        ASSERT_EQ(hoxen_assembly_diagnostic_count(assembly.get()), 1u) << c.code;
        const hoxen_diagnostic& d = *hoxen_assembly_diagnostic(assembly.get(), 0);
        EXPECT_STREQ(d.code, c.code);
        EXPECT_EQ(d.severity, HOXEN_SEVERITY_ERROR);
        EXPECT_EQ(d.line, c.line) << c.code;
        EXPECT_EQ(d.column, c.column) << c.code;
        EXPECT_EQ(d.end_column, c.end_column) << c.code;
        EXPECT_EQ(d.offset, c.offset) << c.code;
        EXPECT_EQ(d.end_offset, c.end_offset) << c.code;
    }
}

TEST(LibraryListWord, OneListingLineWithItsIndex)
{
    // value points to the word after this one, or is null where there is none. taken is how many
    // words the line used, which is how far a caller has to move on.
    struct word_case {
        std::uint32_t index;
        std::uint32_t word;
        const std::uint32_t* value;
        const char* text;
        unsigned taken;
    };
    const std::uint32_t minus_one = 0xFFFFFFFF;
    // ADD leaves an offered value alone and takes 1 word; LDI in 0x5442032A prints it as its
    // operand and takes 2. With no word to follow, LDI leaves the operand blank and takes 1. The
    // index is filled up to four digits but never cut, as the last row shows.
    const word_case cases[] = {
        {0, 0x20010507, nullptr, "0000: [0x20010507] ADD %r5, %r7", 1},
        {3, 0x20090507, &minus_one, "0003: [0x20090507] ADD.kernel %r5, %r7", 1},
        {9999, 0x5442032A, &minus_one, "9999: [0x5442032A] LDI %r3, -1  ; [0xFFFFFFFF]", 2},
        {65535, 0x54420910, nullptr, "65535: [0x54420910] LDI %r9, ", 1},
        {0xFFFFFFFF, 0xC8050102, nullptr, "4294967295: [0xC8050102] ??? F50.0.user.APP %r1, %r2", 1},
    };
    for (const auto& c : cases) {
        char text[HOXEN_LINE_MAX];
        std::size_t length = 0;
        unsigned taken = 0;
        ASSERT_EQ(hoxen_list_word(c.index, c.word, c.value, text, sizeof text, &length, &taken), HOXEN_OK);
        EXPECT_STREQ(text, c.text);
        // The length leaves out the closing zero byte.
        EXPECT_EQ(length, std::strlen(c.text));
        EXPECT_EQ(taken, c.taken) << c.text;
    }
}

TEST(LibraryArguments, MissingDataIsAnErrorNeverACrash)
{
    // An address that is never followed: it only has to differ from null, so that the check after
    // the call proves the pointer was written.
    hoxen_assembly* assembly = reinterpret_cast<hoxen_assembly*>(1);
    EXPECT_EQ(hoxen_assemble(nullptr, 3, "p.hasm", &assembly), HOXEN_ERROR_ARGUMENT);
    EXPECT_EQ(assembly, nullptr);
    EXPECT_EQ(hoxen_assemble("NOP", 3, nullptr, &assembly), HOXEN_ERROR_ARGUMENT);
    EXPECT_EQ(hoxen_check("NOP", 3, "p.hasm", nullptr), HOXEN_ERROR_ARGUMENT);
    ASSERT_EQ(hoxen_assemble(nullptr, 0, "empty.hasm", &assembly), HOXEN_OK); // an empty source
    EXPECT_TRUE(hoxen_assembly_ok(assembly));
    hoxen_assembly_free(assembly);

    hoxen_listing* listing = reinterpret_cast<hoxen_listing*>(1);
    EXPECT_EQ(hoxen_disassemble(nullptr, 20, "p.hobj", &listing), HOXEN_ERROR_ARGUMENT);
    EXPECT_EQ(listing, nullptr);
    // Null with length 0 is an empty input, too short for a header; null with length 20, as above,
    // is a bad argument.
    EXPECT_EQ(hoxen_disassemble(nullptr, 0, "p.hobj", &listing), HOXEN_ERROR_SHORT_HEADER);
    // These 8 bytes are also too short for a header, so this fixes the order: the missing path is
    // reported first.
    EXPECT_EQ(hoxen_disassemble("HOXENOBJ", 8, nullptr, &listing), HOXEN_ERROR_ARGUMENT);
    const std::string object = object_file({0x20010507});
    // Shared by the four failing calls below, so that one look at blocks covers them together.
    streamed each;
    EXPECT_EQ(hoxen_disassemble_each(object.data(), object.size(), "p.hobj", nullptr, &each), HOXEN_ERROR_ARGUMENT);
    EXPECT_EQ(hoxen_disassemble_each(nullptr, 20, "p.hobj", take_block, &each), HOXEN_ERROR_ARGUMENT);
    EXPECT_EQ(hoxen_disassemble_each(nullptr, 0, "p.hobj", take_block, &each), HOXEN_ERROR_SHORT_HEADER);
    EXPECT_EQ(hoxen_disassemble_each(object.data(), object.size(), nullptr, take_block, &each), HOXEN_ERROR_ARGUMENT);
    EXPECT_EQ(each.blocks, 0u) << "a failed call hands over nothing";
    // Even the index and the word, as in 0000: [0x00000000], need 18 characters, so the call must
    // refuse this buffer and not cut the line short.
    char small[8];
    EXPECT_EQ(hoxen_list_word(0, 0, nullptr, small, sizeof small, nullptr, nullptr), HOXEN_ERROR_ARGUMENT);
    EXPECT_EQ(hoxen_list_word(0, 0, nullptr, nullptr, HOXEN_LINE_MAX, nullptr, nullptr), HOXEN_ERROR_ARGUMENT);

    // Accessors take null handles and indices past the end.
    EXPECT_EQ(hoxen_assembly_diagnostic_count(nullptr), 0u);
    EXPECT_EQ(hoxen_assembly_diagnostic(nullptr, 0), nullptr);
    EXPECT_EQ(hoxen_listing_text(nullptr, nullptr), nullptr);
    hoxen_assembly_free(nullptr);
    hoxen_listing_free(nullptr);
}

// hoxen(3): on any status but HOXEN_OK, *out is null, whatever it held.
TEST(LibraryArguments, AFailedCallLeavesOutNull)
{
    // Each object fails for one reason: 19 bytes are one short of the header, the second has a
    // full header with the last letter of the magic changed, and the third claims 2 words but
    // carries 1.
    const std::string short_header = object_file({}).substr(0, 19);
    const std::string bad_magic = "HOXENOBX" + object_file({}).substr(8);
    const std::string short_code = object_bytes(1, 2, 0, {0x20010102});
    // call is a plain function pointer. The lambdas in the table capture nothing and so convert to
    // it, which lets one loop try three library functions with different arguments.
    struct assembly_call {
        const char* what;
        hoxen_status (*call)(hoxen_assembly** out);
        hoxen_status status;
    };
    const assembly_call assembly_calls[] = {
        {"assemble, no source", [](hoxen_assembly** out) { return hoxen_assemble(nullptr, 3, "p.hasm", out); },
         HOXEN_ERROR_ARGUMENT},
        {"assemble, no path", [](hoxen_assembly** out) { return hoxen_assemble("NOP", 3, nullptr, out); }, HOXEN_ERROR_ARGUMENT},
        {"check, no source", [](hoxen_assembly** out) { return hoxen_check(nullptr, 3, "p.hasm", out); }, HOXEN_ERROR_ARGUMENT},
        {"check, no path", [](hoxen_assembly** out) { return hoxen_check("NOP", 3, nullptr, out); }, HOXEN_ERROR_ARGUMENT},
        {"check_with, an unknown flag",
         [](hoxen_assembly** out) { return hoxen_check_with("NOP", 3, "p.hasm", HOXEN_CHECK_SOURCE | 4u, out); },
         HOXEN_ERROR_ARGUMENT},
        {"check_with, no path", [](hoxen_assembly** out) { return hoxen_check_with("NOP", 3, nullptr, 0, out); },
         HOXEN_ERROR_ARGUMENT},
    };
    for (const auto& c : assembly_calls) {
        hoxen_assembly* out = reinterpret_cast<hoxen_assembly*>(&out); // anything but null
        EXPECT_EQ(c.call(&out), c.status) << c.what;
        EXPECT_EQ(out, nullptr) << c.what;
    }
    const std::pair<const std::string*, hoxen_status> objects[] = {
        {&short_header, HOXEN_ERROR_SHORT_HEADER},
        {&bad_magic, HOXEN_ERROR_BAD_MAGIC},
        {&short_code, HOXEN_ERROR_SHORT_CODE},
    };
    for (const auto& [bytes, status] : objects) {
        hoxen_listing* out = reinterpret_cast<hoxen_listing*>(&out);
        EXPECT_EQ(hoxen_disassemble(bytes->data(), bytes->size(), "p.hobj", &out), status) << hoxen_strerror(status);
        EXPECT_EQ(out, nullptr) << hoxen_strerror(status);
        // The first call has left out null, so it is filled again before the second. There the
        // missing path must win over whatever is wrong with the bytes.
        out = reinterpret_cast<hoxen_listing*>(&out);
        EXPECT_EQ(hoxen_disassemble(bytes->data(), bytes->size(), nullptr, &out), HOXEN_ERROR_ARGUMENT);
        EXPECT_EQ(out, nullptr);
    }
}

// Every record getter answers its last record at count - 1 and null at count.
TEST(LibraryRecords, EveryGetterIsNullPastTheEnd)
{
    // The source must yield at least one record of each kind asked for below, diagnostics
    // included, because a count of 0 makes the first half of the pair false.
    const std::string source = "loop: ADD %r1, 0x10 ; a comment\nJMP @loop\n";
    hoxen_assembly* raw = nullptr;
    ASSERT_EQ(hoxen_check(source.data(), source.size(), "p.hasm", &raw), HOXEN_OK);
    const assembly_ptr assembly(raw);
    // The count is tested first, so that with no records count - 1 does not wrap round to the
    // largest size_t and reach the getter.
    const auto last_and_past = [](std::size_t count, auto getter) {
        return std::pair{count > 0 && getter(count - 1) != nullptr, getter(count) == nullptr};
    };
    const hoxen_assembly* a = assembly.get();
    const std::pair<bool, bool> expected{true, true};
    EXPECT_EQ(last_and_past(hoxen_assembly_diagnostic_count(a), [a](std::size_t i) { return hoxen_assembly_diagnostic(a, i); }),
              expected);
    EXPECT_EQ(last_and_past(hoxen_assembly_token_count(a), [a](std::size_t i) { return hoxen_assembly_token(a, i); }), expected);
    EXPECT_EQ(last_and_past(hoxen_assembly_statement_count(a), [a](std::size_t i) { return hoxen_assembly_statement(a, i); }),
              expected);
    EXPECT_EQ(last_and_past(hoxen_assembly_label_count(a), [a](std::size_t i) { return hoxen_assembly_label(a, i); }), expected);
    // These two tables belong to the library and not to an assembly, so their getters are passed
    // as they are, with no handle to capture.
    EXPECT_EQ(last_and_past(hoxen_code_count(), hoxen_code), expected);
    EXPECT_EQ(last_and_past(hoxen_mnemonic_count(), hoxen_mnemonic), expected);
}

TEST(LibraryTables, VersionAndNames)
{
    // The version comes in three forms, from the function, the header's string and the header's
    // three numbers, and they must agree with the build's PROJECT_VERSION. Changing one alone
    // fails here.
    EXPECT_STREQ(hoxen_version(), PROJECT_VERSION);
    EXPECT_STREQ(hoxen_version(), HOXEN_VERSION_STRING);
    EXPECT_EQ(std::to_string(HOXEN_VERSION_MAJOR).append(".").append(std::to_string(HOXEN_VERSION_MINOR)).append(".")
                  .append(std::to_string(HOXEN_VERSION_PATCH)),
              PROJECT_VERSION);
    // An ASSERT, since the next line reads through hoxen_mnemonic(0) without a test for null.
    ASSERT_EQ(hoxen_mnemonic_count(), 128u);
    EXPECT_STREQ(hoxen_mnemonic(0)->name, "STORE_EPH");
    EXPECT_EQ(hoxen_mnemonic(128), nullptr);
    unsigned unlisted = 0;
    for (std::size_t i = 0; i < hoxen_mnemonic_count(); ++i)
        unlisted += hoxen_mnemonic(i)->listable == 0;
    EXPECT_EQ(unlisted, 4u) << "the four FILE_ mnemonics";
    EXPECT_STREQ(hoxen_category_name(7), "EXT2");
    // One past the last name is null here and for the modes, whereas hoxen_strerror answers an
    // unknown status with a text.
    EXPECT_EQ(hoxen_category_name(8), nullptr);
    EXPECT_STREQ(hoxen_mode_name(3), "reserved");
    EXPECT_EQ(hoxen_mode_name(4), nullptr);
    EXPECT_STREQ(hoxen_strerror(HOXEN_ERROR_BAD_MAGIC), "Bad magic");
    // 7 fits the enumeration's bits, so C++ may hold it; C and the bindings
    // pass any int (the Python tests try those).
    EXPECT_STREQ(hoxen_strerror(static_cast<hoxen_status>(7)), "Unknown status");
    EXPECT_STREQ(hoxen_severity_name(HOXEN_SEVERITY_NOTE), "note");
}

TEST(LibraryTables, LabelNames)
{
    // 1 marks a valid name. The limit lies between 63 and 64 characters, and a mnemonic such as
    // NOP may be a label. The length 3 in the last case keeps the zero byte in the string; without
    // it the literal would end after the a and test something else.
    const std::pair<std::string, int> cases[] = {
        {"loop", 1}, {"@a", 1}, {"NOP", 1}, {std::string(63, 'x'), 1}, {std::string(64, 'x'), 0},
        {"", 0},     {"a b", 0}, {"a,b", 0}, {"a:b", 0},  {"a;b", 0},  {"a\vb", 0}, {std::string("a\0b", 3), 0},
    };
    for (const auto& [name, valid] : cases)
        EXPECT_EQ(hoxen_label_name_valid(name.data(), name.size()), valid) << name;
}

} // namespace
