// Arbitrary bytes as an assembly source. Whatever they hold, the engine
// either fails with its messages or writes an object file that agrees with
// itself, and the same bytes always give the same result and the same file.
// Behind comment lines that bring them to the end of the reader's first block,
// they give the same words. The same bytes, as one text, also go through the
// pieces of a source line, each against the standard function or the plain
// table walk it stands for.
#include "fuzz_assembly.h"
#include "mnemonics.h"
#include "source_line.h"

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

// Three records, each the size of the whole code space: static, as in main.
asm_state first;
asm_state second;
asm_state padded;

// The reader takes the source in blocks of 64 KiB; this many bytes of comment
// lines in front put the block boundary inside the source.
constexpr std::size_t READ_BLOCK = 64 * 1024;

std::string comment_lines_before(const std::uint8_t* data, std::size_t size)
{
    const std::size_t into_source = size == 0 ? 0 : (data[0] * 257u + size) % std::min<std::size_t>(size, 4096);
    std::size_t left = READ_BLOCK - into_source;
    std::string comments;
    comments.reserve(left + size);
    for (; left > ASM_CHUNK_MAX; left -= ASM_CHUNK_MAX)
        comments.append(1, ';').append(ASM_CHUNK_MAX - 2, 'x').push_back('\n');
    if (left > 0)
        comments.append(left - 1, ';').push_back('\n');
    return comments;
}

constexpr std::size_t PIECE_TEXT_MAX = 4096;
constexpr std::size_t LINE_TOKENS_MAX = 8; // a line has at most eight tokens

char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A decimal number is what strtoll reads in base 10 in the C locale: the same
// white space, sign and digits, and the same limits beyond 64 bits.
void check_read_decimal(const std::string& text)
{
    errno = 0;
    const long long expected = std::strtoll(text.c_str(), nullptr, 10);
    const std::int64_t got = read_decimal(text.c_str());
    FUZZ_CHECK(got == expected, "read_decimal(\"%.40s\") gives %lld, strtoll %lld", text.c_str(),
               static_cast<long long>(got), expected);
}

// Tokens are what strtok finds at the same five delimiters in the text
// before its first semicolon, at most as many as asked for.
void check_split_statement(const std::string& text, std::size_t max_tokens)
{
    std::string ours = text;
    std::string theirs = text.substr(0, text.find(';'));
    source_token tokens[LINE_TOKENS_MAX];
    const std::size_t count = split_statement(ours.data(), tokens, max_tokens);
    std::size_t expected = 0;
    for (char* token = std::strtok(theirs.data(), " \t,\n\r"); token != nullptr && expected < max_tokens;
         token = std::strtok(nullptr, " \t,\n\r"), ++expected)
        FUZZ_CHECK(expected < count && std::strcmp(tokens[expected].text, token) == 0 &&
                       tokens[expected].length == std::strlen(token),
                   "token %zu of %zu differs from strtok's", expected, max_tokens);
    FUZZ_CHECK(count == expected, "split_statement found %zu tokens, strtok %zu", count, expected);
}

// The row find_mnemonic gives is the first row that a walk from the top
// matches ignoring the case of ASCII letters.
void check_find_mnemonic(const std::string& text)
{
    const std::size_t length = std::min(text.size(), ASM_MNEMONIC_MAX);
    const mnemonic_def* expected = nullptr;
    for (std::size_t row = 0; row < MNEMONIC_ROWS && expected == nullptr; ++row) {
        const char* name = MNEMONICS[row].name;
        std::size_t i = 0;
        while (i < length && name[i] != '\0' && fold(text[i]) == name[i])
            ++i;
        if (i == length && name[i] == '\0')
            expected = &MNEMONICS[row];
    }
    FUZZ_CHECK(find_mnemonic(text.c_str(), length) == expected, "find_mnemonic(\"%.*s\") gives another row",
               static_cast<int>(length), text.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::size_t text_size = std::min(size, PIECE_TEXT_MAX);
    const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), text_size));
    check_read_decimal(text);
    check_split_statement(text, 1);
    check_split_statement(text, 3);
    check_split_statement(text, LINE_TOKENS_MAX);
    check_find_mnemonic(text);

    const fuzz_assembly once = fuzz_assemble(data, size, first);
    const fuzz_assembly again = fuzz_assemble(data, size, second);
    FUZZ_CHECK(once.assembled == again.assembled, "the same source assembled with %d, then with %d", once.assembled,
               again.assembled);
    FUZZ_CHECK(first.error_count == second.error_count, "the same source gave %" PRIu64 " errors, then %" PRIu64, first.error_count,
               second.error_count);
    FUZZ_CHECK(once.object == again.object, "the same source gave two different object files");
    FUZZ_CHECK(first.label_count == second.label_count &&
                   std::memcmp(first.labels, second.labels, sizeof first.labels) == 0,
               "the same source recorded different labels");

    std::string behind_comments = comment_lines_before(data, size);
    behind_comments.append(reinterpret_cast<const char*>(data), size);
    const fuzz_assembly moved = fuzz_assemble(reinterpret_cast<const std::uint8_t*>(behind_comments.data()),
                                              behind_comments.size(), padded);
    FUZZ_CHECK(moved.assembled == once.assembled && padded.error_count == first.error_count,
               "behind comment lines the source assembled with %d and %" PRIu64 " errors, alone with %d and %" PRIu64 " errors",
               moved.assembled, padded.error_count, once.assembled, first.error_count);
    FUZZ_CHECK(moved.object == once.object, "behind comment lines the source gave another object file");
    return 0;
}
