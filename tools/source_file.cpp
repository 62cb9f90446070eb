#include "source_file.h"

#include "large_memory.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct file_closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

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

// A regular file in one read of its size (and one byte more, which sees the
// end), anything else a block at a time.
bool read_stream(std::FILE* stream, source_text& text)
{
    struct stat status {};
    std::size_t wanted = 1 << 16;
    if (fstat(fileno(stream), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0)
        wanted = static_cast<std::size_t>(status.st_size) + 1;
    for (;;) {
        if (!reserve(text, wanted))
            return false;
        const std::size_t got = std::fread(text.bytes.get() + text.size, 1, wanted, stream);
        text.size += got;
        if (got < wanted)
            return std::ferror(stream) == 0;
        wanted = 1 << 16;
    }
}

// Writes all of bytes to fd; false with errno set on failure.
bool write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The file a path names, through every symbolic link.
std::string resolved(const std::string& path)
{
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    return real != nullptr ? std::string(real.get()) : path;
}

} // namespace

bool read_source_file(const std::string& path, source_text& text, std::string& reason)
{
    text.size = 0;
    if (path == "-") {
        if (read_stream(stdin, text))
            return true;
        reason = std::strerror(errno);
        return false;
    }
    std::unique_ptr<std::FILE, file_closer> file(std::fopen(path.c_str(), "rb"));
    if (file == nullptr || !read_stream(file.get(), text)) {
        reason = std::strerror(errno);
        return false;
    }
    return true;
}

bool replace_file(const std::string& path, std::string_view bytes, std::string& reason)
{
    const std::string target = resolved(path);
    struct stat status {};
    if (stat(target.c_str(), &status) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    std::string temporary = target + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    const bool written = fchmod(fd, status.st_mode & 07777) == 0 && write_all(fd, bytes) && fsync(fd) == 0;
    const int saved = errno;
    const bool closed = close(fd) == 0;
    if (!written || !closed || rename(temporary.c_str(), target.c_str()) != 0) {
        reason = std::strerror(!written ? saved : errno);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}
