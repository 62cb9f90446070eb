// Arbitrary bytes as an object file. Reading fails exactly as the length and
// the magic say it must, and a file that reads lists with one line per word
// or LDI pair.
#include "fuzz_listing.h"

#include <cstring>

namespace {

// The order of the tests matters, since one file can be wrong in several ways: too few bytes for
// the header wins over a bad magic, and a bad magic over missing code words.
disas_failure expected_failure(const std::uint8_t* data, std::size_t size)
{
    if (size < OBJ_HEADER_SIZE)
        return disas_failure::short_header;
    if (std::memcmp(data, OBJ_MAGIC, OBJ_MAGIC_SIZE) != 0)
        return disas_failure::bad_magic;
    const std::uint64_t words = load_le32(data + 12);
    // The size test above keeps the subtraction from wrapping, and dividing the bytes avoids
    // multiplying a count taken from the input. With 27 bytes, (27 - 20) / 4 gives 1 whole word: a
    // count of 1 reads despite three bytes left over, a count of 2 is short_code.
    if ((size - OBJ_HEADER_SIZE) / OBJ_WORD_SIZE < words)
        return disas_failure::short_code;
    return disas_failure::none;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* path = fuzz_path("prog.hobj");
    fuzz_write_file(path, data, size);
    disas_object object;
    const int read = disas_read_object(path, object);
    const disas_failure expected = expected_failure(data, size);
    FUZZ_CHECK(object.failure == expected, "read ended with failure %d, expected %d", static_cast<int>(object.failure),
               static_cast<int>(expected));
    FUZZ_CHECK((read == 0) == (expected == disas_failure::none), "disas_read_object returned %d", read);
    if (read != 0) {
        // This path returns without disas_release_object, so a failed read must leave no buffer
        // behind.
        FUZZ_CHECK(object.code == nullptr && object.owned == nullptr, "a failed read left its code buffer");
        return 0;
    }
    const obj_header& header = object.header;
    FUZZ_CHECK(std::memcmp(header.magic, data, OBJ_MAGIC_SIZE) == 0 && header.version == load_le32(data + 8) &&
                   header.code_count == load_le32(data + 12) && header.ext_count == load_le32(data + 16),
               "the header in memory differs from the file's");
    for (std::uint32_t i = 0; i < header.code_count; ++i)
        FUZZ_CHECK(disas_word(object, i) == load_le32(data + OBJ_HEADER_SIZE + OBJ_WORD_SIZE * i), "code word %u differs",
                   i);
    // Needs the code words, so it runs before the release.
    fuzz_check_listing(path, object);
    disas_release_object(object);
    return 0;
}
