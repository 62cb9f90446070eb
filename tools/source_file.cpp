#include "source_file.h"

#include "file_replacement.h"
#include "large_memory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t READ_BLOCK = std::size_t{1} << 16;
constexpr const char* NOT_REGULAR = "not a regular file";

// Room for wanted more bytes after the size read so far; false with errno
// set when there is no memory for it.
bool reserve(source_text& text, std::size_t wanted)
{
    if (text.capacity - text.size >= wanted)
        return true;
    const std::size_t grown = std::max(text.capacity * 2, text.size + wanted);
    std::unique_ptr<char, source_text::releaser> larger(static_cast<char*>(allocate_large(grown)));
    if (larger == nullptr)
        return false;
    if (text.size != 0)
        std::memcpy(larger.get(), text.bytes.get(), text.size);
    text.bytes = std::move(larger);
    text.capacity = grown;
    return true;
}

// Every byte from fd to its end: a regular file in one read of its size
// (and one byte more, which sees the end), anything else a block at a time.
// False with errno set when it cannot be read or there is no memory for it.
bool read_all(int fd, source_text& text)
{
    struct stat status {};
    std::size_t wanted = READ_BLOCK;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0)
        wanted = static_cast<std::size_t>(status.st_size) + 1;
    for (;;) {
        if (!reserve(text, wanted))
            return false;
        const ssize_t got = read(fd, text.bytes.get() + text.size, wanted);
        if (got == 0)
            return true;
        if (got < 0 && errno != EINTR)
            return false;
        if (got > 0)
            text.size += static_cast<std::size_t>(got);
        const std::size_t room = text.capacity - text.size;
        wanted = room != 0 ? room : READ_BLOCK;
    }
}

// Writes all of bytes to fd from its first byte on; false with errno set on
// failure.
bool write_from_start(int fd, std::string_view bytes)
{
    off_t at = 0;
    while (!bytes.empty()) {
        const ssize_t written = pwrite(fd, bytes.data(), bytes.size(), at);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
        at += written;
    }
    return true;
}

// ---- Beside the file, then renamed over it.

// Gives the new file the group of the file it replaces; false where it
// cannot take it (a group we are not in), and the file is written in place.
bool takes_group(int fd, const char* target)
{
    struct stat status {};
    return stat(target, &status) != 0 || fchown(fd, static_cast<uid_t>(-1), status.st_gid) == 0;
}

// Writes bytes to the new file open at fd and renames it over the target;
// the new file is removed when a step fails.
bool replace_beside(int fd, const replacement_names& names, std::string_view bytes, std::string& reason)
{
    const bool written = write_from_start(fd, bytes) && fsync(fd) == 0;
    const int saved = errno;
    const bool closed = close(fd) == 0;
    if (written && closed && rename(names.temporary, names.target) == 0)
        return true;
    reason = std::strerror(!written ? saved : errno);
    unlink(names.temporary);
    return false;
}

// ---- Over the old bytes.

// The regular file at path opened for writing, and for reading too: its old
// bytes are kept, to be put back when a write fails. -1 with the reason
// when it is not a regular file or cannot be opened.
int open_in_place(const std::string& path, std::string& reason)
{
    struct stat status {};
    if (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        reason = NOT_REGULAR;
        return -1;
    }
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        reason = std::strerror(errno);
    return fd;
}

// The file open at fd holds bytes and nothing after them, on disk.
bool write_over(int fd, std::string_view bytes)
{
    return write_from_start(fd, bytes) && ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && fsync(fd) == 0;
}

// Where writing the new bytes failed part way, the old ones go back.
void put_back(int fd, const source_text& old)
{
    // Where this fails too nothing more can be done; the first failure is told.
    const bool restored = write_over(fd, old.view());
    static_cast<void>(restored);
}

bool rewrite_in_place(const std::string& path, std::string_view bytes, std::string& reason)
{
    const int fd = open_in_place(path, reason);
    if (fd < 0)
        return false;
    source_text old;
    const bool read = read_all(fd, old);
    const bool written = read && write_over(fd, bytes);
    const int saved = errno;
    if (read && !written)
        put_back(fd, old);
    const bool closed = close(fd) == 0;
    if (written && closed)
        return true;
    reason = std::strerror(!written ? saved : errno);
    return false;
}

// While it lives, a write past the file size limit (ulimit -f) fails
// instead of ending the program part way through a file, so a new file
// beside is removed and old bytes written over are put back.
class file_size_signal_ignored {
public:
    file_size_signal_ignored()
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGXFSZ, &ignore, &previous_);
    }
    ~file_size_signal_ignored() { sigaction(SIGXFSZ, &previous_, nullptr); }
    file_size_signal_ignored(const file_size_signal_ignored&) = delete;
    file_size_signal_ignored& operator=(const file_size_signal_ignored&) = delete;

private:
    struct sigaction previous_ {};
};

} // namespace

bool read_source_file(const std::string& path, source_text& text, std::string& reason)
{
    text.size = 0;
    const bool from_stdin = path == "-";
    const int fd = from_stdin ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    const bool done = fd >= 0 && read_all(fd, text);
    const int saved = errno;
    if (!from_stdin && fd >= 0)
        close(fd);
    if (!done)
        reason = std::strerror(saved);
    return done;
}

bool replace_file(const std::string& path, std::string_view bytes, std::string& reason)
{
    const file_size_signal_ignored past_the_limit_fails;
    replacement_names names;
    const int fd = open_replacement(path.c_str(), names);
    if (fd >= 0 && takes_group(fd, names.target))
        return replace_beside(fd, names, bytes, reason);
    if (fd >= 0)
        discard_replacement(fd, names);
    return rewrite_in_place(path, bytes, reason);
}
