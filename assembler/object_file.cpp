// The object file of a successful assembly: the header, the code words
// little-endian, and the ext slots, in memory or written to a new file.
#include "assembler.h"

#include "output_file.h"

#include <bit>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t WRITE_BLOCK_WORDS = 4096;

// The header never announces more than the record holds.
std::uint32_t words_to_write(const asm_state& state)
{
    return state.code_count < ASM_CODE_WORDS ? state.code_count : static_cast<std::uint32_t>(ASM_CODE_WORDS);
}

std::uint32_t slots_to_write(const asm_state& state)
{
    return state.ext_count < ASM_EXT_SLOTS ? state.ext_count : static_cast<std::uint32_t>(ASM_EXT_SLOTS);
}

// A little-endian host holds the words as the file does: one copy of them all.
void encode_words(const std::uint32_t* words, std::uint32_t count, unsigned char* out)
{
    static_assert(sizeof *words == OBJ_WORD_SIZE);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, words, OBJ_WORD_SIZE * std::size_t{count});
    } else {
        for (std::uint32_t i = 0; i < count; ++i)
            store_le32(out + i * OBJ_WORD_SIZE, words[i]);
    }
}

// The words straight from the record where the host holds them as the file
// does; elsewhere a block at a time, made little-endian.
bool write_code(const asm_state& state, std::uint32_t word_count, std::FILE* object)
{
    if constexpr (std::endian::native == std::endian::little) {
        return std::fwrite(state.code, OBJ_WORD_SIZE, word_count, object) == word_count;
    } else {
        unsigned char block[WRITE_BLOCK_WORDS * OBJ_WORD_SIZE];
        for (std::uint32_t first = 0; first < word_count;) {
            const std::uint32_t left = word_count - first;
            const std::uint32_t count = left < WRITE_BLOCK_WORDS ? left : static_cast<std::uint32_t>(WRITE_BLOCK_WORDS);
            encode_words(state.code + first, count, block);
            if (std::fwrite(block, OBJ_WORD_SIZE, count, object) != count)
                return false;
            first += count;
        }
        return true;
    }
}

} // namespace

std::size_t asm_object_size(const asm_state& state)
{
    return OBJ_HEADER_SIZE + OBJ_WORD_SIZE * std::size_t{words_to_write(state)} + EXT_SLOT_SIZE * std::size_t{slots_to_write(state)};
}

void asm_encode_object(const asm_state& state, unsigned char* out)
{
    const std::uint32_t word_count = words_to_write(state);
    const std::uint32_t slot_count = slots_to_write(state);
    encode_header(make_obj_header(word_count, slot_count), out);
    out += OBJ_HEADER_SIZE;
    encode_words(state.code, word_count, out);
    out += OBJ_WORD_SIZE * std::size_t{word_count};
    if (slot_count != 0)
        std::memcpy(out, state.ext_slots, EXT_SLOT_SIZE * std::size_t{slot_count});
}

int asm_write_hobj(const asm_state& state, const char* object_path)
{
    output_file object;
    if (!output_open(object, object_path)) {
        std::fflush(stdout);
        std::fprintf(stderr, "Cannot create: %s\n", object_path);
        return -1;
    }
    const std::uint32_t word_count = words_to_write(state);
    const std::uint32_t slot_count = slots_to_write(state);
    unsigned char header[OBJ_HEADER_SIZE];
    encode_header(make_obj_header(word_count, slot_count), header);
    const bool written = std::fwrite(header, 1, sizeof header, object.stream) == sizeof header &&
                         write_code(state, word_count, object.stream) &&
                         std::fwrite(state.ext_slots, EXT_SLOT_SIZE, slot_count, object.stream) == slot_count;
    if (!written)
        output_abandon(object);
    if (!written || !output_commit(object)) {
        std::fflush(stdout);
        std::fprintf(stderr, "Cannot write: %s\n", object_path);
        return -1;
    }
    const std::uint32_t size = static_cast<std::uint32_t>(OBJ_HEADER_SIZE) + static_cast<std::uint32_t>(OBJ_WORD_SIZE) * word_count +
                               static_cast<std::uint32_t>(EXT_SLOT_SIZE) * slot_count;
    std::printf("Wrote %s (%u bytes)\n", object_path, size);
    return 0;
}
