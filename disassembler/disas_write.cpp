#include "disas_write.h"

#include <atomic>
#include <cerrno>
#include <functional>
#include <semaphore>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A pipe holds 64 KiB unless asked for more: a block of DISAS_OUTPUT_SIZE
// bytes then goes in sixteen parts, each waiting for the reader to drain the
// last. Why it is fast: a pipe as large as the block takes it in one write,
// and the reader drains it in large reads while the next block is formatted.
// Where the system has no such request, or the descriptor is no pipe,
// nothing changes.
void widen_pipe([[maybe_unused]] int descriptor)
{
#if defined(F_SETPIPE_SZ) && defined(F_GETPIPE_SZ)
    constexpr int WANTED = static_cast<int>(DISAS_OUTPUT_SIZE);
    const int held = fcntl(descriptor, F_GETPIPE_SZ); // -1 for all but a pipe
    if (held > 0 && held < WANTED)
        fcntl(descriptor, F_SETPIPE_SZ, WANTED); // refused above the system's limit: the pipe stays as it was
#endif
}

// Writes all of bytes: a short write goes on from where it stopped, and a
// write that a signal interrupted before it wrote anything is made again.
// A write that takes nothing fails, as the stream functions' writes do.
bool write_all(int descriptor, const char* bytes, std::size_t length)
{
    while (length > 0) {
        const ssize_t wrote = write(descriptor, bytes, length);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        bytes += wrote;
        length -= static_cast<std::size_t>(wrote);
    }
    return true;
}

bool is_regular_file(int descriptor)
{
    struct stat status;
    return fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
}

// The blocks of the listing; too large for the stack. The second is used
// only by the second of two threads that take turns.
char blocks[2][DISAS_OUTPUT_SIZE];

int write_block_by_block(disas_listing& listing, int descriptor)
{
    for (std::size_t length; (length = disas_next_block(listing, blocks[0], DISAS_OUTPUT_SIZE)) != 0;)
        if (!write_all(descriptor, blocks[0], length))
            return -1;
    return 0;
}

// Into a regular file the kernel's copy of each block takes about as long
// as formatting it, so two threads take turns: each formats a block into its
// own buffer and hands the listing on, so that the other formats the next
// block while this one writes, then hands the writing on after its block.
// A block is written by the thread that formatted it, from its own cache.
struct turns {
    disas_listing& listing;
    int descriptor;
    std::binary_semaphore format_turn[2]{std::binary_semaphore(1), std::binary_semaphore(0)};
    std::binary_semaphore write_turn[2]{std::binary_semaphore(1), std::binary_semaphore(0)};
    std::atomic<bool> done{false}; // the listing is complete, or a write failed
    std::atomic<bool> failed{false};
};

void take_turns(turns& shared, std::size_t self)
{
    const std::size_t other = self ^ 1;
    for (;;) {
        shared.format_turn[self].acquire();
        const std::size_t length = shared.done ? 0 : disas_next_block(shared.listing, blocks[self], DISAS_OUTPUT_SIZE);
        if (length == 0)
            shared.done = true;
        shared.format_turn[other].release();
        if (length == 0)
            return;
        shared.write_turn[self].acquire();
        if (!shared.failed && !write_all(shared.descriptor, blocks[self], length)) {
            shared.failed = true;
            shared.done = true;
        }
        shared.write_turn[other].release();
    }
}

int write_while_formatting(disas_listing& listing, int descriptor)
{
    turns shared{listing, descriptor};
    std::thread second;
    try {
        second = std::thread(take_turns, std::ref(shared), 1);
    } catch (const std::system_error&) {
        return write_block_by_block(listing, descriptor); // no thread to be had: one does both
    }
    take_turns(shared, 0);
    second.join();
    return shared.failed ? -1 : 0;
}

} // namespace

int disas_write_listing(const char* shown_path, const disas_object& object, int descriptor)
{
    disas_listing listing;
    disas_begin_listing(listing, shown_path, object);
    // A listing of one block has nothing to format while it is written.
    if (is_regular_file(descriptor) && disas_whole_listing_size(shown_path, object) > DISAS_OUTPUT_SIZE)
        return write_while_formatting(listing, descriptor);
    widen_pipe(descriptor);
    return write_block_by_block(listing, descriptor);
}
