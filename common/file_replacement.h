// Where a file's new bytes go when it is written again: the assembler's
// object file, and the sources hoxen-format -i and hoxen-check --fix
// rewrite. Where a rename keeps what the name is, the bytes go to a new file
// beside the file, which takes its name once whole, as compilers and linkers
// write theirs; a reader then sees the old bytes or the new, never a part.
//
// Where a rename would change what the name is, the bytes go to the name
// itself: a device, a FIFO or anything else that is not a regular file, a
// name with more than one hard link, a file we may not write or do not own,
// a dangling symbolic link, and any directory where no new file can be made.
// A symbolic link to a regular file keeps the link: the file it leads to is
// replaced beside itself.
#pragma once

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

struct replacement_names {
    char target[PATH_MAX];        // the name to replace: the path, or the file its symbolic link leads to
    char temporary[PATH_MAX + 8]; // target and a suffix of the form ".XXXXXX"
};

// Closes the new file open at descriptor and removes it, where it is not
// to take the target's name after all.
inline void discard_replacement(int descriptor, const replacement_names& names)
{
    close(descriptor);
    unlink(names.temporary);
}

namespace file_replacement {

inline constexpr char TEMPORARY_SUFFIX[] = ".XXXXXX";
inline constexpr mode_t PERMISSION_BITS = 07777;

// A rename keeps what the name is only for a regular file with one name
// that we own and may write.
inline bool replaceable(const char* path, const struct stat& status)
{
    return S_ISREG(status.st_mode) && status.st_nlink == 1 && status.st_uid == geteuid() &&
           faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0;
}

// The mode open(2) gives a new file: 0666 less the umask.
inline mode_t new_file_mode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Settles the name to replace and the mode of the new file; false where the
// path is to be written in place.
inline bool find_target(const char* path, char (&target)[PATH_MAX], mode_t& mode)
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

// A fresh file beside the target, with the mode the target is to have; its
// descriptor, or -1 when none can be made.
inline int open_temporary(replacement_names& names, mode_t mode)
{
    const std::size_t length = std::strlen(names.target);
    std::memcpy(names.temporary, names.target, length);
    std::memcpy(names.temporary + length, TEMPORARY_SUFFIX, sizeof TEMPORARY_SUFFIX);
    const int descriptor = mkstemp(names.temporary);
    if (descriptor < 0 || fchmod(descriptor, mode) == 0)
        return descriptor;
    discard_replacement(descriptor, names);
    return -1;
}

} // namespace file_replacement

// The new file to write for path and rename over names.target once whole,
// with the permissions of the file it replaces (those of a new file where
// there is none yet); its descriptor, or -1 where path is to be written in
// place. Nothing is left on disk when it is -1.
inline int open_replacement(const char* path, replacement_names& names)
{
    mode_t mode = 0;
    return file_replacement::find_target(path, names.target, mode) ? file_replacement::open_temporary(names, mode) : -1;
}
