// The assembler's command line: settles one source path and one output path,
// then drives the engine through one assembly.
#include "assembler.h"

#include <csignal>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

namespace {

constexpr const char* PROGRAM_NAME_FALLBACK = "assembler";
constexpr const char* DEFAULT_OUTPUT_PATH = "a.hobj";

void usage(const char* program_name)
{
    std::fputs("HoxenOS Assembler v0.1\n", stdout);
    std::printf("Usage: %s [options] <file.hasm> [-o output.hobj]\n\n", program_name);
    std::fputs("Options:\n", stdout);
    std::fputs("  -o <file>   Output .hobj file (default: a.hobj)\n", stdout);
    std::fputs("  -h, --help  Show this help\n", stdout);
}

enum class scan_outcome { assemble, help, no_input };

struct command_line {
    const char* input_path = nullptr;
    const char* output_path = DEFAULT_OUTPUT_PATH;
};

// Options are matched exactly; the last "-o" and the last input path win, and
// a help option ends the scan wherever it stands.
scan_outcome scan_arguments(int argc, char** argv, command_line& line)
{
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (std::strcmp(argument, "-o") == 0 && i + 1 < argc)
            line.output_path = argv[++i];
        else if (std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0)
            return scan_outcome::help;
        else
            line.input_path = argument;
    }
    return line.input_path != nullptr ? scan_outcome::assemble : scan_outcome::no_input;
}

// True when both paths name one existing file, through whatever links or
// spellings; writing the object file there would destroy the source.
bool same_file(const char* source_path, const char* object_path)
{
    struct stat source {};
    struct stat object {};
    return stat(source_path, &source) == 0 && stat(object_path, &object) == 0 && source.st_dev == object.st_dev &&
           source.st_ino == object.st_ino;
}

} // namespace

int main(int argc, char** argv)
{
    // Linux hands a program started without an argument vector an empty name.
    const bool has_name = argc > 0 && argv[0] != nullptr && argv[0][0] != '\0';
    const char* program_name = has_name ? argv[0] : PROGRAM_NAME_FALLBACK;
    command_line line;
    const scan_outcome outcome = argc < 2 ? scan_outcome::no_input : scan_arguments(argc, argv, line);
    if (outcome != scan_outcome::assemble) {
        usage(program_name);
        return outcome == scan_outcome::help ? 0 : 1;
    }

    // Past a file size limit a write fails and is reported like any other,
    // rather than the signal ending the run with the object file half made.
    std::signal(SIGXFSZ, SIG_IGN);
    std::fputs("=== HoxenOS Assembler v0.1 ===\n", stdout);
    if (same_file(line.input_path, line.output_path)) {
        std::fflush(stdout); // the banner comes first, however standard output is buffered
        std::fprintf(stderr, "Input and output are the same file: %s\n", line.output_path);
        return 1;
    }
    // The whole code space: too large to want on the stack. A static record
    // starts as zeros, so asm_start makes it ready without writing all of it:
    // clearing every byte would touch pages, such as the ext slots, that an
    // assembly never reads.
    static asm_state state;
    asm_start(state);
    if (asm_assemble(state, line.input_path) != 0)
        return 1;
    if (asm_write_hobj(state, line.output_path) != 0)
        return 1;
    std::fputs("=== Assembly complete ===\n", stdout);
    return 0;
}
