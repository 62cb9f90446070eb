// The file's own lines, where the assembler's differ: it cuts a line longer
// than 510 bytes into lines of its own, and numbers every later line one
// further for each cut. The reports give the file's lines and columns, as
// editors and CI services count them, and say where the assembler's differ.
#pragma once

#include <hoxen/hoxen.h>

#include <cstddef>
#include <string_view>
#include <vector>

class physical_lines {
public:
    // Finds where the assembler cuts the source's lines: one look a cut or
    // a few hundred bytes, none for each line feed.
    explicit physical_lines(std::string_view source);

    // The diagnostic's line and columns, and its related place's, as the
    // file's own; the line the assembler counts is the one it had.
    void place(hoxen_diagnostic& d) const;

private:
    struct cut {
        std::size_t offset;     // where the assembler starts a line of its own
        std::size_t line_start; // the start of the file's line it cuts
    };
    struct line_place {
        std::size_t line;
        std::size_t start;
    };

    // The file's line that holds the assembler's line number line, which
    // starts at chunk_start.
    line_place physical(std::size_t line, std::size_t chunk_start) const;

    std::vector<cut> cuts_;
};
