// Sources that fail to assemble, with the errors the assembler prints for
// them as p.hasm: run through the program and through the library alike.
#pragma once

#include "run_program.h"

#include <string>

// "l1: NOP" to "lN: NOP", one a line.
inline std::string numbered_definitions(int count)
{
    std::string lines;
    for (int i = 1; i <= count; ++i)
        lines.append("l").append(std::to_string(i)).append(": NOP\n");
    return lines;
}

struct source_error_case {
    const char* what;
    std::string source;
    std::string errors;
};

inline const source_error_case SOURCE_ERROR_CASES[] = {
    {"unknown mnemonic", "NOP\nFOO %r1\n", "p.hasm:2: unknown mnemonic 'FOO'\n1 error(s) in p.hasm\n"},
    {"unknown mnemonic reads no operand", "FOO @nowhere\n", "p.hasm:1: unknown mnemonic 'FOO'\n1 error(s) in p.hasm\n"},
    {"mnemonic cut at its dot", "FOO.kernel %r1\n", "p.hasm:1: unknown mnemonic 'FOO'\n1 error(s) in p.hasm\n"},
    {"dotted set with a suffix", ".set.kernel %r1, 2\n", "p.hasm:1: unknown mnemonic ''\n1 error(s) in p.hasm\n"},
    {"only the first label of a line", "a: b: NOP\n", "p.hasm:1: unknown mnemonic 'b:'\n1 error(s) in p.hasm\n"},
    {"no label after a blank", "  a b: NOP\n", "p.hasm:1: unknown mnemonic 'a'\n1 error(s) in p.hasm\n"},
    {"table rows the assembler lacks", "LDI %r1\nYIELD_IF\nLOOP_TRAIT\n",
     "p.hasm:1: unknown mnemonic 'LDI'\np.hasm:2: unknown mnemonic 'YIELD_IF'\n"
     "p.hasm:3: unknown mnemonic 'LOOP_TRAIT'\n3 error(s) in p.hasm\n"},
    {"vertical tab inside the mnemonic token", "NOP\v\n", "p.hasm:1: unknown mnemonic 'NOP\v'\n1 error(s) in p.hasm\n"},
    {"a mnemonic with bytes above ASCII", "NOP\xC3\xA9 %r1\n", "p.hasm:1: unknown mnemonic 'NOP\xC3\xA9'\n1 error(s) in p.hasm\n"},
    {"an undefined label after a register of four digits", "ADD %r1000, @x\n",
     "p.hasm:1: undefined label 'x'\n1 error(s) in p.hasm\n"},
    {"long mnemonic shown as 63 characters", std::string(70, 'Q') + "\n",
     "p.hasm:1: unknown mnemonic '" + std::string(63, 'Q') + "'\n1 error(s) in p.hasm\n"},
    {"undefined labels, first operand first", "JMP @x @y\n",
     "p.hasm:1: undefined label 'x'\np.hasm:1: undefined label 'y'\n2 error(s) in p.hasm\n"},
    {"labels are case significant", "Loop: NOP\nJMP @loop\n", "p.hasm:2: undefined label 'loop'\n1 error(s) in p.hasm\n"},
    {"a full label reference is not its 63-character cut", std::string(70, 'L') + ": NOP\nJMP @" + std::string(70, 'L') + "\n",
     "p.hasm:2: undefined label '" + std::string(70, 'L') + "'\n1 error(s) in p.hasm\n"},
    {"undefined label as a set register", "set @nowhere, 5\n",
     "p.hasm:1: undefined label 'nowhere'\n1 error(s) in p.hasm\n"},
    {"an undefined label among forward references, before a later error", "NOP\nJMP @never\nJMP @later\nlater: NOP\nFOO\n",
     "p.hasm:2: undefined label 'never'\np.hasm:5: unknown mnemonic 'FOO'\n2 error(s) in p.hasm\n"},
    {"a definition past the label table's room, referred to before it", "JMP @l257\n" + numbered_definitions(257),
     "p.hasm:1: undefined label 'l257'\n1 error(s) in p.hasm\n"},
    {"forward references to more names than the label table holds",
     [] {
         std::string lines;
         for (int i = 1; i <= 260; ++i)
             lines.append("JMP @l").append(std::to_string(i)).append("\n");
         return lines + numbered_definitions(256);
     }(),
     "p.hasm:257: undefined label 'l257'\np.hasm:258: undefined label 'l258'\np.hasm:259: undefined label 'l259'\n"
     "p.hasm:260: undefined label 'l260'\n4 error(s) in p.hasm\n"},
    {"an undefined label after thousands of forward references", repeat("JMP @end\n", 17000) + "JMP @never\nend: NOP\n",
     "p.hasm:17001: undefined label 'never'\n1 error(s) in p.hasm\n"},
    {"set without a value", "set %r1\n.set\n",
     "p.hasm:1: set needs a register and a value\np.hasm:2: set needs a register and a value\n2 error(s) in p.hasm\n"},
    {"a 600-character comment line is two lines", ";" + std::string(599, 'a') + "\nFOO\n",
     "p.hasm:2: unknown mnemonic '" + std::string(63, 'a') + "'\np.hasm:3: unknown mnemonic 'FOO'\n2 error(s) in p.hasm\n"},
    {"511 characters before the line feed make two lines", "NOP" + std::string(508, ' ') + "\nFOO\n",
     "p.hasm:3: unknown mnemonic 'FOO'\n1 error(s) in p.hasm\n"},
    {"510 characters before the line feed make one line", "NOP" + std::string(507, ' ') + "\nFOO\n",
     "p.hasm:2: unknown mnemonic 'FOO'\n1 error(s) in p.hasm\n"},
    {"CR LF lines are numbered like LF lines", "NOP\r\n\r\nFOO\r\n", "p.hasm:3: unknown mnemonic 'FOO'\n1 error(s) in p.hasm\n"},
    {"errors after lone labels and white lines", "a:\n \t\nFOO @a\n  \r\nb:\n\v; c\nBAR\n",
     "p.hasm:3: unknown mnemonic 'FOO'\np.hasm:7: unknown mnemonic 'BAR'\n2 error(s) in p.hasm\n"},
    {"errors after thousands of blank lines", "NOP\n" + std::string(5000, '\n') + "FOO\n;c\nBAR\n",
     "p.hasm:5002: unknown mnemonic 'FOO'\np.hasm:5004: unknown mnemonic 'BAR'\n2 error(s) in p.hasm\n"},
    {"an error after more than a megabyte of comments", "NOP\n" + repeat(";" + std::string(98, 'c') + "\n", 11000) + "FOO\n",
     "p.hasm:11002: unknown mnemonic 'FOO'\n1 error(s) in p.hasm\n"},
    {"a long comment line after blank lines is two lines", "\n\n;" + std::string(599, 'a') + "\nFOO\n",
     "p.hasm:4: unknown mnemonic '" + std::string(63, 'a') + "'\np.hasm:5: unknown mnemonic 'FOO'\n2 error(s) in p.hasm\n"},
    {"a line's operands end at its line feed, after blanks and a comma", "JMP ,\r\n@x\nJMP %r1 \n FOO\n",
     "p.hasm:2: unknown mnemonic '@x'\np.hasm:4: unknown mnemonic 'FOO'\n2 error(s) in p.hasm\n"},
    {"one word past the code space", repeat("NOP\n", 65537),
     "p.hasm:65537: program exceeds 65536 words\n1 error(s) in p.hasm\n"},
    {"a set statement crossing the end, reported once", repeat("NOP\n", 65535) + "set %r1, 1\nNOP\nNOP\n",
     "p.hasm:65536: program exceeds 65536 words\n1 error(s) in p.hasm\n"},
};
