// Arbitrary bytes as an assembly source. Whatever they hold, the engine
// either fails with its messages or writes an object file that agrees with
// itself, and the same bytes always give the same result and the same file.
#include "fuzz_assembly.h"

namespace {

// Two records, each the size of the whole code space: static, as in main.
asm_state first;
asm_state second;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzz_assembly once = fuzz_assemble(data, size, first);
    const fuzz_assembly again = fuzz_assemble(data, size, second);
    FUZZ_CHECK(once.assembled == again.assembled, "the same source assembled with %d, then with %d", once.assembled,
               again.assembled);
    FUZZ_CHECK(first.error_count == second.error_count, "the same source gave %d errors, then %d", first.error_count,
               second.error_count);
    FUZZ_CHECK(once.object == again.object, "the same source gave two different object files");
    FUZZ_CHECK(first.label_count == second.label_count &&
                   std::memcmp(first.labels, second.labels, sizeof first.labels) == 0,
               "the same source recorded different labels");
    return 0;
}
