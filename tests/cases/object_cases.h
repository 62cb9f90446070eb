// Object files and what the disassembler prints for them, as prog.hobj:
// run through the program and through the library alike.
#pragma once

#include "run_program.h"

#include <optional>
#include <string>
#include <vector>

// A header that may announce other counts than the words that follow it.
inline std::string object_bytes(unsigned version, unsigned code_count, unsigned ext_count, const std::vector<unsigned>& words)
{
    return "HOXENOBJ" + le_words({version, code_count, ext_count}) + le_words(words);
}

inline std::string comment_lines(const std::string& path, unsigned version, unsigned code_count, unsigned ext_count)
{
    return "; HoxenOS Disassembly of " + path + "\n; Version: " + std::to_string(version) + ", " +
           std::to_string(code_count) + " instructions, " + std::to_string(ext_count) + " ext slots\n\n";
}

struct listing_case {
    const char* what;
    std::vector<unsigned> words;
    std::string expected; // the lines after the two comment lines and the empty line
    unsigned version = 1;
    unsigned ext_count = 0;
    std::string after_code = {}; // bytes that follow the code words
};

inline const listing_case LISTING_CASES[] = {
    {"no words", {}, ""},
    {"any version, shown as stored", {0x20010102}, "0000: [0x20010102] ADD %r1, %r2\n", 4000000000u},
    {"ext slot records and more bytes after the code are not read", {0x20010102},
     "0000: [0x20010102] ADD %r1, %r2\n", 1, 3, std::string(72, '\xEE') + "tail"},
    {"an ext_count that the bytes do not bear out", {0x20010102}, "0000: [0x20010102] ADD %r1, %r2\n", 1, 7},
    {"marker as last word", {0x20010102, 0x54420910},
     "0000: [0x20010102] ADD %r1, %r2\n"
     "0001: [0x54420910] LDI %r9, \n"},
    {"two markers in a row: the second is a value", {0x54420100, 0x54420200, 0x20010102},
     "0000: [0x54420100] LDI %r1, 1413612032  ; [0x54420200]\n"
     "0002: [0x20010102] ADD %r1, %r2\n"},
    {"values -1 and -2147483648, suffixes kernel and system", {0x544A04FF, 0xFFFFFFFF, 0x54520100, 0x80000000},
     "0000: [0x544A04FF] LDI.kernel %r4, -1  ; [0xFFFFFFFF]\n"
     "0002: [0x54520100] LDI.system %r1, -2147483648  ; [0x80000000]\n"},
    {"a value word is never decoded", {0x5442032A, 0xFFFFFFFF, 0xFFFFFFFF},
     "0000: [0x5442032A] LDI %r3, -1  ; [0xFFFFFFFF]\n"
     "0002: [0xFFFFFFFF] ??? F63.31.reserved.EXT2 %r255, %r255\n"},
    {"the four FILE_ words are unmatched", {0xC8050102, 0xC8250102, 0xC8450102, 0xC8650102},
     "0000: [0xC8050102] ??? F50.0.user.APP %r1, %r2\n"
     "0001: [0xC8250102] ??? F50.1.user.APP %r1, %r2\n"
     "0002: [0xC8450102] ??? F50.2.user.APP %r1, %r2\n"
     "0003: [0xC8650102] ??? F50.3.user.APP %r1, %r2\n"},
    {"words that differ in category alone", {0x20010102, 0x20050102, 0xC8050102, 0xC8070102},
     "0000: [0x20010102] ADD %r1, %r2\n"
     "0001: [0x20050102] ADD %r1, %r2\n"
     "0002: [0xC8050102] ??? F50.0.user.APP %r1, %r2\n"
     "0003: [0xC8070102] ??? F50.0.user.EXT2 %r1, %r2\n"},
};

struct object_failure_case {
    const char* what;
    std::optional<std::string> file; // written as prog.hobj when present
    std::string argument;
    const char* err;
};

inline const object_failure_case OBJECT_FAILURE_CASES[] = {
    {"no such file", std::nullopt, "missing.hobj", "Cannot open: missing.hobj\n"},
    {"a hyphen is a path", std::nullopt, "-h", "Cannot open: -h\n"},
    {"empty file", std::string(), "prog.hobj", "Failed to read header\n"},
    {"19 bytes", object_file({}).substr(0, 19), "prog.hobj", "Failed to read header\n"},
    {"a directory cannot be read", std::nullopt, ".", "Failed to read header\n"},
    {"one wrong letter", "HOXENOBK" + le_words({1, 0, 0}), "prog.hobj", "Bad magic\n"},
    {"lower case", "hoxenobj" + le_words({1, 0, 0}), "prog.hobj", "Bad magic\n"},
    {"magic with a terminator", std::string("HOXENOB\0", 8) + le_words({1, 0, 0}), "prog.hobj", "Bad magic\n"},
    {"bad magic before short code", "HOXENOBk" + le_words({1, 5, 0}), "prog.hobj", "Bad magic\n"},
    {"one word short", object_bytes(1, 3, 0, {0x20010102, 0x20010102}), "prog.hobj", "Failed to read code\n"},
    {"a partial word", object_bytes(1, 1, 0, {}) + "\x02\x01\x01", "prog.hobj", "Failed to read code\n"},
};

