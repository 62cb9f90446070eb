// Micro-benchmarks of the hot paths: finding a mnemonic, splitting a source
// line into tokens, reading an operand, formatting a listing line and a
// block of a listing.
#include "assembler.h"
#include "disas.h"
#include "disas_table.h"
#include "mnemonics.h"
#include "source_line.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Every name of the table in its own case, lower case and mixed case, and a
// few that miss, so that the probe sequence sees both hits and misses.
std::vector<std::string> lookup_names()
{
    std::vector<std::string> names;
    for (std::size_t row = 0; row < MNEMONIC_ROWS; ++row) {
        std::string name = MNEMONICS[row].name;
        names.push_back(name);
        for (char& c : name)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        names.push_back(name);
        name[0] = static_cast<char>(name[0] - 'a' + 'A');
        names.push_back(name);
    }
    for (const char* miss : {"LDI", "YIELD_IF", "LOOP_TRAIT", "FOO", "ADD_", "STORE_EPH_TRAITS"})
        names.push_back(miss);
    return names;
}

void bm_find_mnemonic(benchmark::State& state)
{
    const std::vector<std::string> names = lookup_names();
    std::size_t next = 0;
    for (auto _ : state) {
        const std::string& name = names[next];
        next = next + 1 == names.size() ? 0 : next + 1;
        benchmark::DoNotOptimize(find_mnemonic(name.data(), name.size()));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(bm_find_mnemonic);

constexpr std::array<const char*, 6> SOURCE_LINES{
    "ADD %r5, %r7 ; add\n",
    "store_per_sealed.KERNEL %h12,@loop_17\r\n",
    "MSG_RECV_WAIT.system\t%r1 , 300\n",
    "set %r3, -2147483648\n",
    "NOP\n",
    "REGION_FILL_CONST %r1 %r2 %r3 %r4 %r5 %r6 %r7 %r8 %r9\n",
};

void bm_split_statement(benchmark::State& state)
{
    std::array<std::array<char, ASM_CHUNK_MAX + 1>, SOURCE_LINES.size()> originals{};
    for (std::size_t i = 0; i < SOURCE_LINES.size(); ++i)
        std::strcpy(originals[i].data(), SOURCE_LINES[i]);
    std::array<char, ASM_CHUNK_MAX + 1> line{};
    source_token tokens[3]; // the mnemonic and two operands: all a statement uses
    std::size_t next = 0;
    for (auto _ : state) {
        std::memcpy(line.data(), originals[next].data(), 64); // splitting writes into its text
        next = next + 1 == originals.size() ? 0 : next + 1;
        benchmark::DoNotOptimize(split_statement(line.data(), tokens, 3));
        benchmark::DoNotOptimize(tokens);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(bm_split_statement);

// parse_operand with a label table of 128 entries, as in the benchmark source:
// register and number operands, then label operands early, midway and last
// in the table.
void parse_operands(benchmark::State& state, const std::vector<const char*>& operands)
{
    auto record = std::make_unique<asm_state>();
    asm_init(*record);
    record->pass = 1;
    record->source_path = "bench.hasm";
    for (std::uint32_t i = 0; i < 128; ++i) {
        const std::string name = "loop_" + std::to_string(i);
        std::strcpy(record->labels[i].name, name.c_str());
        record->labels[i].address = static_cast<std::int32_t>(i * 512);
    }
    record->label_count = 128;
    std::size_t next = 0;
    for (auto _ : state) {
        std::uint8_t dest = 0;
        parse_operand(*record, operands[next], dest);
        next = next + 1 == operands.size() ? 0 : next + 1;
        benchmark::DoNotOptimize(dest);
    }
    state.SetItemsProcessed(state.iterations());
}

void bm_parse_operand_register(benchmark::State& state)
{
    parse_operands(state, {"%r5", "%H12", "300", "-1", "%x5", "%R255"});
}
BENCHMARK(bm_parse_operand_register);

void bm_parse_operand_label(benchmark::State& state)
{
    parse_operands(state, {"@loop_0", "@loop_64", "@loop_127", "@loop_17"});
}
BENCHMARK(bm_parse_operand_label);

// One listing line for each kind of word: named, named with a mode, LDI,
// LDI as the last word, unmatched, and a ten-digit index.
void bm_format_line(benchmark::State& state)
{
    constexpr std::array<std::uint32_t, 8> WORDS{0x20010507, 0x20090507, 0x5442032A, 0x0000002A,
                                                 0xC8050102, 0x544A04FF, 0xFFFFFFFF, 0xF86F00FF};
    constexpr std::array<std::uint32_t, 6> STARTS{0, 1, 2, 4, 5, 7};
    constexpr std::array<std::uint32_t, 6> INDICES{7, 1234, 99999, 4000000, 4294967295u, 42};
    char out[DISAS_LINE_MAX];
    std::size_t next = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::uint32_t start = STARTS[next];
        const disas_line line = disas_format_line(INDICES[next], WORDS.data() + start,
                                                  static_cast<std::uint32_t>(WORDS.size()) - start, out);
        next = next + 1 == STARTS.size() ? 0 : next + 1;
        bytes += line.length;
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(bm_format_line);

// Blocks of 1 MiB of the listing of 65,536 words of every kind, mixed as the
// benchmark's object mixes them: named, unmatched and LDI forms.
void bm_next_block(benchmark::State& state)
{
    constexpr std::uint32_t WORDS = 65536;
    std::vector<unsigned char> code(OBJ_WORD_SIZE * WORDS);
    std::uint32_t seed = 0x9E3779B9;
    for (std::uint32_t i = 0; i < WORDS; ++i) {
        seed = seed * 1664525u + 1013904223u;
        store_le32(code.data() + OBJ_WORD_SIZE * i, seed % 7 == 0 ? ldi_marker_word(seed >> 8 & 0xFF, 0) : seed);
    }
    const disas_object object{{{'H', 'O', 'X', 'E', 'N', 'O', 'B', 'J'}, 1, WORDS, 0}, code.data(), nullptr,
                              disas_failure::none};
    std::vector<char> block(std::size_t{1} << 20);
    std::size_t bytes = 0;
    for (auto _ : state) {
        disas_listing listing;
        disas_begin_listing(listing, "bench.hobj", object);
        for (std::size_t length; (length = disas_next_block(listing, block.data(), block.size())) != 0;)
            bytes += length;
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * WORDS);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(bm_next_block);

} // namespace

BENCHMARK_MAIN();
