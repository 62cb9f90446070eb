// Reading operands: registers, decimal numbers and labels, the last found
// through the label table's own index.
#include "engine.h"

namespace asm_engine {

namespace {

// The slot a name's search starts at: its bytes mixed eight at a time,
// zeros after its end, each group by one multiplication, the slot taken
// from the top bits of the product, which every bit of the name reaches.
// The name is read in whole groups up to its length: an entry's name, which
// zeros fill to the end of its room, or a name in the read block.
std::size_t label_hash(const char* name, std::size_t length)
{
    constexpr int SLOT_BITS = std::countr_zero(ASM_LABEL_SLOTS);
    std::uint64_t mixed = length;
    for (std::size_t at = 0; at < length; at += GROUP_BYTES)
        mixed = (mixed ^ first_bytes(load_group(name + at), length - at)) * 0x9E3779B97F4A7C15u;
    return static_cast<std::size_t>(mixed >> (64 - SLOT_BITS));
}

// Whether an entry's name is the length bytes at name: the same bytes, read
// as label_hash reads them, and the entry's name ends there. What follows
// name in the block does not matter, so a name need not be ended by a zero.
bool same_name(const char* entry, const char* name, std::size_t length)
{
    for (std::size_t at = 0; at < length; at += GROUP_BYTES)
        if (first_bytes(load_group(entry + at) ^ load_group(name + at), length - at) != 0)
            return false;
    return entry[length] == '\0';
}

// The slot of an index over entries (labels or forward labels) that holds
// the first entry named by the length bytes at name (at most 63), or the
// free slot where that entry belongs.
template <typename Entry>
std::size_t slot_of_name(const std::uint16_t (&slots)[ASM_LABEL_SLOTS], const Entry* entries, const char* name,
                         std::size_t length)
{
    constexpr std::size_t LAST_SLOT = ASM_LABEL_SLOTS - 1;
    for (std::size_t slot = label_hash(name, length) & LAST_SLOT;; slot = (slot + 1) & LAST_SLOT) {
        const std::uint16_t entry = slots[slot];
        if (entry == 0 || same_name(entries[entry - 1].name, name, length))
            return slot;
    }
}

std::size_t label_slot(const asm_state& state, const char* name, std::size_t length)
{
    return slot_of_name(state.label_slots, state.labels, name, length);
}

// Adds the entries recorded since the last lookup. An entry whose name an
// earlier entry already holds stays out, so the first definition wins. Out
// of line: it runs once an assembly, the lookup beside it for every label.
[[gnu::noinline]] void index_new_labels(asm_state& state)
{
    for (; state.indexed_labels < state.label_count; ++state.indexed_labels) {
        const char* name = state.labels[state.indexed_labels].name;
        const auto* end = static_cast<const char*>(std::memchr(name, '\0', ASM_LABEL_NAME_MAX));
        const std::size_t length = end != nullptr ? static_cast<std::size_t>(end - name) : ASM_LABEL_NAME_MAX;
        const std::size_t slot = label_slot(state, name, length);
        if (state.label_slots[slot] == 0)
            state.label_slots[slot] = static_cast<std::uint16_t>(state.indexed_labels + 1);
    }
}

} // namespace

const asm_label* find_label_in_block(asm_state& state, const char* name, std::size_t length)
{
    if (length > ASM_LABEL_NAME_MAX)
        return nullptr;
    if (state.indexed_labels < state.label_count)
        index_new_labels(state);
    const std::uint16_t entry = state.label_slots[label_slot(state, name, length)];
    return entry == 0 ? nullptr : &state.labels[entry - 1];
}

std::int32_t forward_label(asm_state& state, const char* name, std::size_t length, const asm_place& use)
{
    const std::size_t slot = slot_of_name(state.forward_slots, state.forward_labels, name, length);
    if (state.forward_slots[slot] != 0)
        return state.forward_slots[slot] - 1;
    if (state.forward_count == ASM_MAX_LABELS)
        return -1;
    asm_forward_label& label = state.forward_labels[state.forward_count];
    std::memcpy(label.name, name, length);
    std::memset(label.name + length, 0, sizeof label.name - length);
    label.length = static_cast<std::uint32_t>(length);
    label.address = -1;
    label.first_use = use;
    state.forward_slots[slot] = static_cast<std::uint16_t>(++state.forward_count);
    return static_cast<std::int32_t>(state.forward_count - 1);
}

// A label is looked up as the emitting pass would: the first definition of
// the name, among the entries the table had room for.
void settle_forward_labels(asm_state& state)
{
    for (std::uint32_t i = 0; i < state.forward_count; ++i) {
        asm_forward_label& forward = state.forward_labels[i];
        const asm_label* label = find_label_in_block(state, forward.name, forward.length);
        forward.address = label != nullptr ? label->address : -1;
    }
    for (std::uint32_t i = 0; i < state.fixup_count; ++i) {
        const asm_fixup& fixup = state.fixups[i];
        const std::int32_t address = state.forward_labels[fixup.label].address;
        if (address >= 0)
            state.code[fixup.slot] |= std::uint32_t{static_cast<std::uint8_t>(address)} << fixup.shift;
    }
}

const asm_label* find_label(asm_state& state, const char* name)
{
    const std::size_t length = std::strlen(name);
    if (length > ASM_LABEL_NAME_MAX)
        return nullptr;
    char padded[ASM_LABEL_NAME_MAX + 1 + GROUP_BYTES] = {};
    std::memcpy(padded, name, length);
    return find_label_in_block(state, padded, length);
}

} // namespace asm_engine

using namespace asm_engine;

std::int64_t read_decimal(const char* text)
{
    const auto* c = reinterpret_cast<const unsigned char*>(text);
    while (is_white(*c))
        ++c;
    const bool negative = *c == '-';
    if (*c == '+' || *c == '-')
        ++c;
    // Eighteen digits always fit; beyond them the magnitude saturates at the
    // limit of its sign, 2^63 - 1 or 2^63.
    std::uint64_t magnitude = 0;
    const unsigned char* fast_end = c + 18;
    // A byte below '0' wraps round to a large digit, so one comparison tells a digit.
    for (unsigned digit; c < fast_end && (digit = static_cast<unsigned>(*c) - '0') <= 9; ++c)
        magnitude = magnitude * 10 + digit;
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    for (unsigned digit; (digit = static_cast<unsigned>(*c) - '0') <= 9; ++c)
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    return static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
}

namespace {

// The low 8 bits of read_decimal(text) for a token's number: nearly every
// one is of the short form read_short_decimal reads, and anything else is
// read by read_decimal.
std::uint8_t low_byte_of_decimal(const char* text)
{
    std::uint8_t byte = 0;
    return read_short_decimal(text, byte) != nullptr ? byte : static_cast<std::uint8_t>(read_decimal(text));
}

// The operand's value by the form its first characters give, a label's
// looked up by label_of.
template <typename find_label_of>
void parse_operand_with(asm_state& state, const char* token, std::uint8_t& dest, const find_label_of& label_of)
{
    switch (form_of_operand(token)) {
    case asm_operand_form::reg:
        dest = low_byte_of_decimal(token + 2);
        return;
    case asm_operand_form::number:
        dest = low_byte_of_decimal(token);
        return;
    case asm_operand_form::label:
        break;
    }
    if (const asm_label* label = label_of())
        dest = static_cast<std::uint8_t>(label->address);
    else if (state.pass == EMITTING_PASS)
        report_undefined_label(state, token);
}

} // namespace

void asm_engine::parse_operand_in_block(asm_state& state, const source_token& token, std::uint8_t& dest)
{
    parse_operand_with(state, token.text, dest, [&] { return find_label_in_block(state, token.text + 1, token.length - 1); });
}

void parse_operand(asm_state& state, const char* token, std::uint8_t& dest)
{
    parse_operand_with(state, token, dest, [&] { return find_label(state, token + 1); });
}
