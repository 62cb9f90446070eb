// Both programs' standard output and standard error through one pipe, as
// `2>&1 | cat` gives them: every line comes in the order the program made it,
// although standard output is fully buffered when it is not a terminal.
#include "run_program.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string BANNER = "=== HoxenOS Assembler v0.1 ===\n";

struct order_case {
    const char* what;
    std::string program;
    std::string source; // written to prog.hasm; prog.hobj is an object file of one ADD
    std::vector<std::string> args;
    std::string combined;
    int status;
};

const order_case ORDER_CASES[] = {
    {"errors after the banner", ASSEMBLER_PATH, "NOP\nFOO\nJMP @nowhere\n", {"prog.hasm"},
     BANNER + "prog.hasm:2: unknown mnemonic 'FOO'\nprog.hasm:3: undefined label 'nowhere'\n2 error(s) in prog.hasm\n",
     1},
    {"a failed write after the summary", ASSEMBLER_PATH, "NOP\n", {"prog.hasm", "-o", "/dev/full"},
     BANNER + "Assembled prog.hasm: 1 instructions, 0 ext slots\nCannot write: /dev/full\n", 1},
    {"a name that cannot be made after the summary", ASSEMBLER_PATH, "NOP\n", {"prog.hasm", "-o", "missing/a.hobj"},
     BANNER + "Assembled prog.hasm: 1 instructions, 0 ext slots\nCannot create: missing/a.hobj\n", 1},
    {"the source kept after the banner", ASSEMBLER_PATH, "NOP\n", {"prog.hasm", "-o", "prog.hasm"},
     BANNER + "Input and output are the same file: prog.hasm\n", 1},
    {"a source that cannot be opened after the banner", ASSEMBLER_PATH, "", {"absent.hasm"},
     BANNER + "Cannot open: absent.hasm\n", 1},
    {"a whole assembly", ASSEMBLER_PATH, "NOP\n", {"prog.hasm", "-o", "out.hobj"},
     BANNER + "Assembled prog.hasm: 1 instructions, 0 ext slots\nWrote out.hobj (24 bytes)\n=== Assembly complete ===\n",
     0},
    {"a listing", DISASSEMBLER_PATH, "", {"prog.hobj"},
     "; HoxenOS Disassembly of prog.hobj\n; Version: 1, 1 instructions, 0 ext slots\n\n"
     "0000: [0x20010102] ADD %r1, %r2\n",
     0},
    {"a listing that fails", DISASSEMBLER_PATH, "", {"prog.hasm"}, "Failed to read header\n", 1},
};

TEST(MessageOrder, OneStreamThroughAPipe)
{
    for (const order_case& c : ORDER_CASES) {
        scratch_dir dir;
        write_file(dir.path / "prog.hasm", c.source);
        write_file(dir.path / "prog.hobj", object_file({0x20010102}));
        run_options options;
        options.merged_output = true;
        const program_run run = run_program(c.program, c.args, dir.path, options);
        EXPECT_EQ(run.out, c.combined) << c.what;
        EXPECT_EQ(run.status, c.status) << c.what;
    }
}

} // namespace
