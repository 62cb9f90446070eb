// The program's writing of a listing: blocks of it to a file descriptor.
#pragma once

#include "disas.h"

// Room for the listing between two writes; the listing goes out in blocks
// of this size.
inline constexpr std::size_t DISAS_OUTPUT_SIZE = std::size_t{1} << 20;

// Writes the whole listing of object to descriptor, in whole blocks. 0 when
// every byte was written, -1 once a write failed.
int disas_write_listing(const char* shown_path, const disas_object& object, int descriptor);
