// The disassembler's command line: one object file path in, its listing out.
// The file is read whole and closed before the first byte of the listing, so
// a file that fails leaves standard output empty.
#include "disas_write.h"

#include <cstdio>

#include <unistd.h>

namespace {

constexpr const char* PROGRAM_NAME_FALLBACK = "disassembler";

void usage(const char* program_name)
{
    std::fputs("HoxenOS Disassembler v0.1\n", stdout);
    std::printf("Usage: %s <file.hobj>\n", program_name);
}

void report_failure(const disas_object& object, const char* path)
{
    std::fflush(stdout); // whatever standard output holds comes first
    switch (object.failure) {
    case disas_failure::cannot_open:
        std::fprintf(stderr, "Cannot open: %s\n", path);
        break;
    case disas_failure::short_header:
        std::fputs("Failed to read header\n", stderr);
        break;
    case disas_failure::bad_magic:
        std::fputs("Bad magic\n", stderr);
        break;
    case disas_failure::no_memory:
        std::fprintf(stderr, "Cannot allocate memory for %u words\n", object.header.code_count);
        break;
    case disas_failure::short_code:
        std::fputs("Failed to read code\n", stderr);
        break;
    case disas_failure::none:
        break;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        // Linux starts a program given no arguments at all with one empty one.
        const bool has_name = argc > 0 && argv[0] != nullptr && argv[0][0] != '\0';
        usage(has_name ? argv[0] : PROGRAM_NAME_FALLBACK);
        return 1;
    }
    const char* path = argv[1];
    disas_object object;
    if (disas_read_object(path, object) != 0) {
        report_failure(object, path);
        return 1;
    }
    const int written = disas_write_listing(path, object, STDOUT_FILENO);
    disas_release_object(object);
    // Nothing waits in the stream's buffer; closing it reports what the
    // system could only tell at the close.
    if (written != 0 || std::fclose(stdout) != 0) {
        std::fputs("Cannot write listing\n", stderr);
        return 1;
    }
    return 0;
}
