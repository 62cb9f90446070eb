// An output file that takes the place of its target only once it is whole,
// as compilers and linkers write theirs: the bytes go to a temporary file
// beside the target, which is renamed over the target when every write
// succeeded and removed when one failed, so a failed write leaves the
// previous file exactly as it was.
//
// Where a rename would change what the name is (common/file_replacement.h
// tells where: a device, a FIFO, a name with more than one hard link,
// another user's file, a directory where no temporary file can be made), the
// bytes go to the name itself, as a plain open would write them.
#pragma once

#include "file_replacement.h"

#include <cstdio>

struct output_file {
    std::FILE* stream;
    bool replaces; // the stream is names.temporary, renamed over names.target at commit
    replacement_names names;
};

// Opens the stream for path. false when nothing could be opened for
// writing; nothing is then left on disk.
bool output_open(output_file& file, const char* path);

// Closes the stream and puts the new file in place. false when a write, the
// close or the rename failed; a temporary file is then removed, so the target
// is as it was unless it was written in place.
bool output_commit(output_file& file);

// Closes the stream and removes the temporary file: the target is as it was
// unless it was written in place.
void output_abandon(output_file& file);
