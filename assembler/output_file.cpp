#include "output_file.h"

bool output_open(output_file& file, const char* path)
{
    file.stream = nullptr;
    const int descriptor = open_replacement(path, file.names);
    file.replaces = descriptor >= 0 && (file.stream = fdopen(descriptor, "wb")) != nullptr;
    if (descriptor >= 0 && !file.replaces)
        discard_replacement(descriptor, file.names);
    // Where no temporary file can be made, as in a directory we may not
    // write, the name itself may still be writable.
    if (!file.replaces)
        file.stream = std::fopen(path, "wb");
    return file.stream != nullptr;
}

bool output_commit(output_file& file)
{
    const bool written = std::ferror(file.stream) == 0;
    const bool closed = std::fclose(file.stream) == 0 && written;
    if (!file.replaces)
        return closed;
    if (closed && std::rename(file.names.temporary, file.names.target) == 0)
        return true;
    std::remove(file.names.temporary);
    return false;
}

void output_abandon(output_file& file)
{
    std::fclose(file.stream);
    if (file.replaces)
        std::remove(file.names.temporary);
}
