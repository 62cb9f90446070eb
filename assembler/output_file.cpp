#include "output_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char TEMPORARY_SUFFIX[] = ".XXXXXX";
constexpr mode_t PERMISSION_BITS = 07777;

// A rename keeps what the name is only for a regular file with one name
// that we own and may write; any other file is written in place.
bool replaceable(const char* path, const struct stat& status)
{
    return S_ISREG(status.st_mode) && status.st_nlink == 1 && status.st_uid == geteuid() &&
           faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0;
}

// The mode open(2) gives a new file: 0666 less the umask.
mode_t new_file_mode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Settles the name to replace and the mode of the new file; false where the
// path is to be written in place.
bool find_target(const char* path, char (&target)[PATH_MAX], mode_t& mode)
{
    const std::size_t length = std::strlen(path);
    // An empty path or one that ends in a slash names no file a rename could make.
    if (length == 0 || path[length - 1] == '/' || length >= PATH_MAX)
        return false;
    struct stat status {};
    if (lstat(path, &status) != 0) {
        if (errno != ENOENT)
            return false;
        std::memcpy(target, path, length + 1);
        mode = new_file_mode();
        return true;
    }
    if (!S_ISLNK(status.st_mode))
        std::memcpy(target, path, length + 1);
    else if (realpath(path, target) == nullptr || stat(target, &status) != 0)
        return false; // a dangling link or a loop: a plain open creates or refuses as before
    mode = status.st_mode & PERMISSION_BITS;
    return replaceable(target, status);
}

// A fresh file beside the target, with the mode the target is to have.
bool open_temporary(output_file& file, mode_t mode)
{
    const std::size_t length = std::strlen(file.target);
    std::memcpy(file.temporary, file.target, length);
    std::memcpy(file.temporary + length, TEMPORARY_SUFFIX, sizeof TEMPORARY_SUFFIX);
    const int descriptor = mkstemp(file.temporary);
    if (descriptor < 0)
        return false;
    if (fchmod(descriptor, mode) == 0 && (file.stream = fdopen(descriptor, "wb")) != nullptr)
        return true;
    close(descriptor);
    unlink(file.temporary);
    return false;
}

} // namespace

bool output_open(output_file& file, const char* path)
{
    mode_t mode = 0;
    file.stream = nullptr;
    // Where no temporary file can be made, as in a directory we may not
    // write, the name itself may still be writable.
    file.replaces = find_target(path, file.target, mode) && open_temporary(file, mode);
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
    if (closed && std::rename(file.temporary, file.target) == 0)
        return true;
    std::remove(file.temporary);
    return false;
}

void output_abandon(output_file& file)
{
    std::fclose(file.stream);
    if (file.replaces)
        std::remove(file.temporary);
}
