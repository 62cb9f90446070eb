// Eight threads assemble, check and list different inputs through the
// library at once, each on its own handles, and get what one thread alone
// gets. Run under ThreadSanitizer by CI, where a shared write would be a race.
#include "run_program.h"

#include <hoxen/hoxen.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int THREADS = 8;
constexpr int ROUNDS = 20;

// One thread's input: a source with its own labels, values and errors.
std::string source_for(int thread)
{
    std::string source;
    for (int line = 0; line < 200; ++line) {
        const std::string n = std::to_string(thread * 1000 + line);
        source += "l" + n + ": set %r" + std::to_string(line % 256) + ", " + n + "\n";
        source += "  ADD %r1, 0x" + n + " ; " + (line % 7 == 0 ? "FOO\n" : "\n");
        source += line % 13 == 0 ? "JMP @nowhere" + n + "\n" : "JMP @l" + n + "\n";
    }
    return source;
}

// Everything the library says of the source, as one text.
std::string results_for(const std::string& source)
{
    std::string text;
    hoxen_assembly* checked = nullptr;
    if (hoxen_check(source.data(), source.size(), "t.hasm", &checked) != HOXEN_OK)
        return "check failed";
    for (std::size_t i = 0; i < hoxen_assembly_diagnostic_count(checked); ++i) {
        const hoxen_diagnostic* d = hoxen_assembly_diagnostic(checked, i);
        text += std::to_string(d->offset) + " " + d->code + " " + d->message + "\n";
    }
    hoxen_assembly_free(checked);

    // The source without its failing lines assembles; its object lists.
    std::string clean;
    for (std::size_t at = 0; at < source.size();) {
        const std::size_t end = source.find('\n', at) + 1;
        const std::string line = source.substr(at, end - at);
        if (line.find("nowhere") == std::string::npos)
            clean += line;
        at = end;
    }
    hoxen_assembly* assembly = nullptr;
    if (hoxen_assemble(clean.data(), clean.size(), "t.hasm", &assembly) != HOXEN_OK || !hoxen_assembly_ok(assembly))
        return text + "assembly failed";
    std::size_t size = 0;
    const unsigned char* object = hoxen_assembly_object(assembly, &size);
    hoxen_listing* listing = nullptr;
    if (hoxen_disassemble(object, size, "t.hobj", &listing) == HOXEN_OK)
        text += hoxen_listing_text(listing, nullptr);
    hoxen_listing_free(listing);
    hoxen_assembly_free(assembly);
    return text;
}

TEST(LibraryThreads, EightThreadsGetTheSingleThreadedResults)
{
    std::vector<std::string> sources;
    std::vector<std::string> expected;
    for (int thread = 0; thread < THREADS; ++thread) {
        sources.push_back(source_for(thread));
        expected.push_back(results_for(sources.back()));
    }
    std::vector<std::vector<std::string>> got(THREADS);
    std::vector<std::thread> threads;
    for (int thread = 0; thread < THREADS; ++thread)
        threads.emplace_back([&, thread] {
            for (int round = 0; round < ROUNDS; ++round)
                got[thread].push_back(results_for(sources[thread]));
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int thread = 0; thread < THREADS; ++thread)
        for (const std::string& result : got[thread])
            EXPECT_EQ(result, expected[thread]) << "thread " << thread;
}

} // namespace
