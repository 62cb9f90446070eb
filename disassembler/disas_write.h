// The program's writing of a listing: blocks of it to a file descriptor.
#pragma once

#include "disas.h"

// Writes the whole listing of object to descriptor, in whole blocks. 0 when
// every byte was written, -1 once a write failed.
int disas_write_listing(const char* shown_path, const disas_object& object, int descriptor);
