// hoxen-lsp: the language server for .hasm sources, over standard input and
// output. main owns the command line, the loop that moves bytes between the
// pipes and the connection, and the exit status.
#include "connection.h"
#include "server.h"

#include <hoxen/hoxen.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <poll.h>
#include <unistd.h>

namespace {

constexpr int pipe_bytes = 1 << 20; // the most Linux gives an unprivileged process by default

constexpr std::string_view usage =
    "Usage: hoxen-lsp [--log]\n"
    "The language server for HoxenOS assembly (.hasm): speaks the Language Server\n"
    "Protocol on standard input and output, as an editor starts it.\n"
    "\n"
    "  --log       log to standard error every message dropped, and the time of\n"
    "              each check, publication and request\n"
    "  --help      print this text\n"
    "  --version   print the version\n";

void write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return; // the client is gone; reading will tell
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Every change checks the document again, and a large program's records
// take megabytes, freed and asked for again at the next keystroke. Kept in
// the heap rather than given back to the system, they are reused as they
// are, instead of being faulted in and cleared page by page each time.
void keep_freed_memory()
{
#if defined(__GLIBC__)
    constexpr int LARGEST_HEAP_BLOCK = 32 << 20; // the most glibc takes; larger blocks are mapped
    constexpr int KEPT_FREE = 256 << 20;
    mallopt(M_MMAP_THRESHOLD, LARGEST_HEAP_BLOCK);
    mallopt(M_TRIM_THRESHOLD, KEPT_FREE);
#endif
}

bool input_waiting()
{
    pollfd input{STDIN_FILENO, POLLIN, 0};
    return ::poll(&input, 1, 0) > 0 && (input.revents & (POLLIN | POLLHUP)) != 0;
}

// Reads what standard input holds into the connection; false at its end.
bool read_into(hoxen_lsp::Connection& connection)
{
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        connection.receive(std::string_view(buffer, static_cast<std::size_t>(got)));
        return true;
    }
}

// Reads and handles messages until exit or the end of input. Every message
// already waiting is taken in before diagnostics are published, so a burst
// of changes is checked once, at its newest version.
int serve(bool logging)
{
    hoxen_lsp::Connection connection(
        [](std::string_view framed) { write_all(STDOUT_FILENO, framed); },
        [logging](std::string_view line) {
            if (logging)
                std::fprintf(stderr, "hoxen-lsp: %.*s\n", static_cast<int>(line.size()), line.data());
        });
    hoxen_lsp::Server server(connection);
    bool open = true;
    while (open && !connection.exit_status()) {
        open = read_into(connection);
        while (open && !connection.queue_full() && input_waiting())
            open = read_into(connection);
        if (!open)
            connection.end_of_input();
        connection.process();
        if (!connection.exit_status() && !input_waiting()) {
            try {
                server.idle();
            } catch (const std::exception& error) {
                connection.log(std::string("no diagnostics published: ") + error.what());
            }
        }
    }
    return connection.exit_status().value_or(1);
}

} // namespace

int main(int argc, char** argv)
{
    bool logging = false;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument == "--help") {
            std::fwrite(usage.data(), 1, usage.size(), stdout);
            return 0;
        }
        if (argument == "--version") {
            std::printf("hoxen-lsp %s\n", hoxen_version());
            return 0;
        }
        if (argument == "--log") {
            logging = true;
            continue;
        }
        std::fprintf(stderr, "hoxen-lsp: unknown option '%s'\n%.*s", argv[index], static_cast<int>(usage.size()),
                     usage.data());
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    keep_freed_memory();
    // Diagnostics of a large program run to megabytes: a larger pipe takes
    // them in fewer turns of the reader. Where stdout is no pipe, nothing changes.
    ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, pipe_bytes);
    return serve(logging);
}
