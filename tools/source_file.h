// Reading a source whole and writing one back in place, for the tools that
// rewrite files (hoxen-format -i, hoxen-check --fix).
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

// A file's bytes as read: one block, read into at once, never cleared
// first, in memory of the kind the library keeps large results in (a source
// of megabytes faults in a few huge pages instead of a page every 4 KiB).
struct source_text {
    struct releaser {
        void operator()(char* memory) const { std::free(memory); }
    };
    std::unique_ptr<char, releaser> bytes;
    std::size_t size = 0;
    std::size_t capacity = 0;

    std::string_view view() const { return {bytes.get(), size}; }
};

// The whole file at path, or standard input for "-". False with the reason
// in *reason (the system's message) when it cannot be read.
bool read_source_file(const std::string& path, source_text& text, std::string& reason);

// Replaces the bytes of the file at path, keeping what the file is. Where a
// rename keeps it (common/file_replacement.h), they are written to a new file
// beside it (beside the file a symbolic link names, so the link stays) with
// the old file's permissions and group, then renamed over it: a reader sees
// the old bytes or the new, never a part. Elsewhere (a name with several hard
// links, another user's file, a directory that takes no new file) they are
// written over the old bytes, so the file keeps its links, owner and mode;
// when a write fails there, the old bytes are written back. A file that is
// not a regular one is refused, as is one that cannot be opened for writing.
// False with the reason in *reason; the file then holds its old bytes.
bool replace_file(const std::string& path, std::string_view bytes, std::string& reason);
