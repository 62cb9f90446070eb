// The formats that the assembler and the disassembler agree on: the 32-bit
// instruction word and its six fields, the mode and category numbers, the
// two-word LDI form and the 20-byte object file header. Every multi-byte
// number in an object file is little-endian, whatever the host.
#pragma once

#include <cstddef>
#include <cstdint>

// Instruction word: family 31-26, variant 25-21, mode 20-19, category 18-16,
// op_a 15-8, op_b 7-0.
inline constexpr unsigned FAMILY_SHIFT = 26;
inline constexpr unsigned VARIANT_SHIFT = 21;
inline constexpr unsigned MODE_SHIFT = 19;
inline constexpr unsigned CATEGORY_SHIFT = 16;
inline constexpr unsigned OP_A_SHIFT = 8;
inline constexpr unsigned OP_B_SHIFT = 0;

inline constexpr std::uint32_t VARIANT_MASK = 0x1F;
inline constexpr std::uint32_t MODE_MASK = 0x3;
inline constexpr std::uint32_t CATEGORY_MASK = 0x7;
inline constexpr std::uint32_t OPERAND_MASK = 0xFF;

// Privilege modes.
inline constexpr std::uint8_t MODE_USER = 0;
inline constexpr std::uint8_t MODE_KERNEL = 1;
inline constexpr std::uint8_t MODE_SYSTEM = 2;
inline constexpr std::uint8_t MODE_RESERVED = 3;

// Categories; the two EXT categories carry no row of either opcode table.
inline constexpr std::uint8_t CATEGORY_MEM = 0;
inline constexpr std::uint8_t CATEGORY_CMP = 1;
inline constexpr std::uint8_t CATEGORY_CTL = 2;
inline constexpr std::uint8_t CATEGORY_IPC = 3;
inline constexpr std::uint8_t CATEGORY_SYS = 4;
inline constexpr std::uint8_t CATEGORY_APP = 5;
inline constexpr std::uint8_t CATEGORY_EXT = 6;
inline constexpr std::uint8_t CATEGORY_EXT2 = 7;
inline constexpr unsigned CATEGORY_COUNT = 8;

// family is shifted without a mask (its high bits fall off the 32-bit word)
// and so is mode, which the assembler only ever sets to 0, 1 or 2.
constexpr std::uint32_t pack_word(std::uint32_t family, std::uint32_t variant, std::uint32_t mode,
                                  std::uint32_t category, std::uint8_t op_a, std::uint8_t op_b)
{
    return (family << FAMILY_SHIFT) | ((variant << VARIANT_SHIFT) & 0x03E00000u) |
           (mode << MODE_SHIFT) | ((category << CATEGORY_SHIFT) & 0x00070000u) |
           (std::uint32_t{op_a} << OP_A_SHIFT) | (std::uint32_t{op_b} << OP_B_SHIFT);
}

struct word_fields {
    std::uint32_t family;
    std::uint32_t variant;
    std::uint32_t mode;
    std::uint32_t category;
    std::uint32_t op_a;
    std::uint32_t op_b;
};

constexpr word_fields unpack_word(std::uint32_t word)
{
    return {word >> FAMILY_SHIFT,
            (word >> VARIANT_SHIFT) & VARIANT_MASK,
            (word >> MODE_SHIFT) & MODE_MASK,
            (word >> CATEGORY_SHIFT) & CATEGORY_MASK,
            (word >> OP_A_SHIFT) & OPERAND_MASK,
            (word >> OP_B_SHIFT) & OPERAND_MASK};
}

// LDI form: a marker word (family 21, variant 2) whose following word holds a
// 32-bit two's-complement value. Mode, category and operands of the marker do
// not matter for recognising it.
inline constexpr std::uint32_t LDI_FAMILY = 21;
inline constexpr std::uint32_t LDI_VARIANT = 2;

constexpr bool is_ldi_marker(std::uint32_t word)
{
    return (word >> FAMILY_SHIFT) == LDI_FAMILY && ((word >> VARIANT_SHIFT) & VARIANT_MASK) == LDI_VARIANT;
}

// The set statement writes the marker with mode 0 and the CTL category.
constexpr std::uint32_t ldi_marker_word(std::uint8_t reg, std::uint8_t value_low)
{
    return pack_word(LDI_FAMILY, LDI_VARIANT, MODE_USER, CATEGORY_CTL, reg, value_low);
}

// Object file: header, code_count words, ext_count ext slot records.
inline constexpr std::size_t OBJ_MAGIC_SIZE = 8;
inline constexpr char OBJ_MAGIC[OBJ_MAGIC_SIZE + 1] = "HOXENOBJ";
inline constexpr std::size_t OBJ_HEADER_SIZE = 20;
inline constexpr std::size_t OBJ_WORD_SIZE = 4;
inline constexpr std::size_t EXT_SLOT_SIZE = 24;
inline constexpr std::uint32_t OBJ_VERSION = 1;

struct obj_header {
    char magic[OBJ_MAGIC_SIZE];
    std::uint32_t version;
    std::uint32_t code_count;
    std::uint32_t ext_count;
};

// Nothing in the system writes or reads the inside of an ext slot record.
struct ext_slot {
    unsigned char bytes[EXT_SLOT_SIZE];
};
static_assert(sizeof(ext_slot) == EXT_SLOT_SIZE);

constexpr void store_le32(unsigned char* out, std::uint32_t value)
{
    out[0] = static_cast<unsigned char>(value);
    out[1] = static_cast<unsigned char>(value >> 8);
    out[2] = static_cast<unsigned char>(value >> 16);
    out[3] = static_cast<unsigned char>(value >> 24);
}

constexpr std::uint32_t load_le32(const unsigned char* in)
{
    return std::uint32_t{in[0]} | (std::uint32_t{in[1]} << 8) | (std::uint32_t{in[2]} << 16) |
           (std::uint32_t{in[3]} << 24);
}

// Header fields at their offsets: magic 0, version 8, code_count 12, ext_count 16.
constexpr void encode_header(const obj_header& header, unsigned char* out)
{
    for (std::size_t i = 0; i < OBJ_MAGIC_SIZE; ++i)
        out[i] = static_cast<unsigned char>(header.magic[i]);
    store_le32(out + 8, header.version);
    store_le32(out + 12, header.code_count);
    store_le32(out + 16, header.ext_count);
}

constexpr obj_header decode_header(const unsigned char* in)
{
    obj_header header{};
    for (std::size_t i = 0; i < OBJ_MAGIC_SIZE; ++i)
        header.magic[i] = static_cast<char>(in[i]);
    header.version = load_le32(in + 8);
    header.code_count = load_le32(in + 12);
    header.ext_count = load_le32(in + 16);
    return header;
}

constexpr bool has_obj_magic(const obj_header& header)
{
    for (std::size_t i = 0; i < OBJ_MAGIC_SIZE; ++i)
        if (header.magic[i] != OBJ_MAGIC[i])
            return false;
    return true;
}

constexpr obj_header make_obj_header(std::uint32_t code_count, std::uint32_t ext_count)
{
    obj_header header{{}, OBJ_VERSION, code_count, ext_count};
    for (std::size_t i = 0; i < OBJ_MAGIC_SIZE; ++i)
        header.magic[i] = OBJ_MAGIC[i];
    return header;
}

// Worked examples of the word layout, proven once here.
static_assert(pack_word(8, 0, MODE_USER, CATEGORY_CMP, 1, 2) == 0x20010102);   // ADD %r1, %r2
static_assert(pack_word(8, 0, MODE_KERNEL, CATEGORY_CMP, 1, 2) == 0x20090102); // ADD.kernel
static_assert(pack_word(32, 0, MODE_SYSTEM, CATEGORY_SYS, 7, 9) == 0x80140709); // HVM_NEW.system
static_assert(ldi_marker_word(3, 42) == 0x5442032A);
static_assert(is_ldi_marker(0x54400000) && is_ldi_marker(0x544A04FF));
static_assert(!is_ldi_marker(0x54020000) && !is_ldi_marker(0x54220000));
static_assert(unpack_word(0xFFFFFFFF).family == 63 && unpack_word(0xFFFFFFFF).variant == 31 &&
              unpack_word(0xFFFFFFFF).mode == MODE_RESERVED && unpack_word(0xFFFFFFFF).category == CATEGORY_EXT2 &&
              unpack_word(0xFFFFFFFF).op_a == 255 && unpack_word(0xFFFFFFFF).op_b == 255);
