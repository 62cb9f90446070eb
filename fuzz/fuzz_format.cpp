// Arbitrary bytes through the formatter: whatever they hold, the formatted
// text assembles to the same object file with the same diagnostics on the
// same lines, keeps every comment and every line, and formats to itself.
// The first byte picks the options; the rest is the source.
#include "format_guarantees.h"
#include "fuzz_support.h"

#include <hoxen/hoxen.h>

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    hoxen_format_options options;
    hoxen_format_defaults(&options);
    const unsigned choice = data[0];
    options.indent = (choice & 3) * 4;                 // 0, 4, 8, 12
    options.comment_column = ((choice >> 2) & 3) * 20; // 0, 20, 40, 60
    options.mnemonic_case = static_cast<hoxen_case>((choice >> 4) % 3);
    options.suffix_case = static_cast<hoxen_case>((choice >> 6) % 3);
    const std::string_view source(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string failure = format_guarantees::broken(source, &options);
    FUZZ_CHECK(failure.empty(), "property broken: %s", failure.c_str());
    return 0;
}
