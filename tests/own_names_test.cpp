// A program whose own functions have the names the library uses inside
// (the engines' read_decimal and parse_operand, the checker's finish_check,
// the memory of large results): it links with libhoxen.a, its functions are
// the ones it calls, and the library still assembles.
#include <hoxen/hoxen.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct asm_state;
struct assembly_collector;

int finish_checks = 0;

std::int64_t read_decimal(const char*) { return -7; }
int parse_operand(asm_state&, const char*, unsigned char&) { return 42; }
void finish_check(assembly_collector&) { ++finish_checks; }
void* allocate_large(std::size_t) { return nullptr; }

int main()
{
    hoxen_assembly* assembly = nullptr;
    const char source[] = "set %r3, 42\nADD %r1, 0x10\n";
    if (hoxen_check(source, sizeof source - 1, "p.hasm", &assembly) != HOXEN_OK || !hoxen_assembly_ok(assembly) ||
        hoxen_assembly_diagnostic_count(assembly) != 1) {
        std::fputs("the library did not check the source\n", stderr);
        return 1;
    }
    hoxen_assembly_free(assembly);
    if (read_decimal("1") != -7 || allocate_large(8) != nullptr || finish_checks != 0) {
        std::fputs("a function of the program was taken from the library\n", stderr);
        return 1;
    }
    return 0;
}
