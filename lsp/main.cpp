// hoxen-lsp: the language server for .hasm sources, over standard input and
// output. main owns the command line, the loop that moves bytes between the
// pipes and the connection, and the exit status.
#include "connection.h"
#include "server.h"

#include <hoxen/hoxen.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <string>
#include <string_view>
#include <thread>

#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr int pipe_bytes = 1 << 20; // the most Linux gives an unprivileged process by default

constexpr std::string_view usage =
    "Usage: hoxen-lsp [--log] [--stdio] [--clientProcessId=PID]\n"
    "The language server for HoxenOS assembly (.hasm): speaks the Language Server\n"
    "Protocol on standard input and output, as an editor starts it.\n"
    "\n"
    "  --log       log to standard error every message dropped, and the time of\n"
    "              each check, publication and request\n"
    "  --stdio     speak on standard input and output (the only transport)\n"
    "  --clientProcessId=PID, --clientProcessId PID\n"
    "              end, with status 1, once the process PID is gone\n"
    "  --help      print this text\n"
    "  --version   print the version\n";

constexpr std::string_view client_process_option = "--clientProcessId";

struct Options {
    bool logging = false;
    pid_t client = 0; // 0: no client process to watch
};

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
// the heap rather than given back to the system at each free, they are
// reused as they are, instead of being faulted in and cleared page by page
// each time. What is given back is settled at rest, by give_back_surplus.
void keep_freed_memory()
{
#if defined(__GLIBC__)
    constexpr int LARGEST_HEAP_BLOCK = 32 << 20; // the most glibc takes; larger blocks are mapped
    constexpr int NEVER_AT_FREE = std::numeric_limits<int>::max();
    mallopt(M_MMAP_THRESHOLD, LARGEST_HEAP_BLOCK);
    mallopt(M_TRIM_THRESHOLD, NEVER_AT_FREE);
#endif
}

#if defined(__GLIBC__)
// The bytes of the process's memory in RAM, or 0 where the system does not say.
std::size_t resident_bytes()
{
    const int statm = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (statm < 0)
        return 0;
    char text[128];
    const ssize_t got = ::read(statm, text, sizeof text);
    ::close(statm);
    // "size resident shared ...", in pages.
    const char* const begin = text;
    const char* const end = begin + std::max<ssize_t>(got, 0);
    const char* const resident = std::find(begin, end, ' ');
    std::size_t pages = 0;
    if (resident == end || std::from_chars(resident + 1, end, pages).ec != std::errc())
        return 0;
    return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}
#endif

// At rest, free memory kept beyond three quarters of the live data goes
// back to the system: that much stays for the next check to reuse without
// faults, but the fragments of earlier checks and the records of closed
// documents no longer hold the resident set up. A surplus below the floor
// is not worth a call. unreleased is what the last call could not give back
// (pieces of pages still in use): it is not tried again until the surplus
// has grown by the floor past it.
void give_back_surplus(std::size_t& unreleased)
{
#if defined(__GLIBC__)
    constexpr std::size_t SURPLUS_FLOOR = 8 << 20;
    const std::size_t resident = resident_bytes();
    if (resident < SURPLUS_FLOOR)
        return;
    const struct mallinfo2 heap = mallinfo2();
    const std::size_t live = heap.uordblks + heap.hblkhd;
    const std::size_t surplus = resident > live ? resident - live : 0;
    if (surplus > std::max(live / 4 * 3, SURPLUS_FLOOR) && surplus > unreleased + SURPLUS_FLOOR) {
        malloc_trim(0);
        const std::size_t left = resident_bytes();
        unreleased = left > live ? left - live : 0;
    }
#else
    (void)unreleased;
#endif
}

// The process id of --clientProcessId, or 0 when the text is no positive
// decimal number that fits a pid_t.
pid_t parse_process_id(std::string_view text)
{
    if (text.empty() || text.size() > 10)
        return 0;
    long long value = 0;
    for (const char digit : text) {
        if (digit < '0' || digit > '9')
            return 0;
        value = value * 10 + (digit - '0');
    }
    return value > 0 && value <= 0x7FFFFFFF ? static_cast<pid_t>(value) : 0;
}

bool process_exists(pid_t process)
{
    return ::kill(process, 0) == 0 || errno == EPERM; // EPERM: there, but another user's
}

// Ends the server once the editor that started it is gone, even where the
// editor's end of the pipe lives on in a process it started. A process
// descriptor wakes the watcher when the process ends; kernels without one
// are asked once a second. The server holds no files open for writing, so
// ending from the watcher loses nothing.
void watch_client(pid_t client)
{
    const int descriptor = static_cast<int>(::syscall(SYS_pidfd_open, client, 0));
    if (descriptor < 0 && !process_exists(client))
        ::_exit(1);
    std::thread([client, descriptor] {
        if (descriptor >= 0) {
            pollfd ended{descriptor, POLLIN, 0};
            while (::poll(&ended, 1, -1) < 0 && errno == EINTR) {
            }
        } else {
            while (process_exists(client))
                ::sleep(1);
        }
        ::_exit(1);
    }).detach();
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
    // initialize's processId is watched as --clientProcessId is.
    hoxen_lsp::Server server(connection, [](std::int64_t parent) {
        if (parent > 0 && parent <= std::numeric_limits<pid_t>::max())
            watch_client(static_cast<pid_t>(parent));
    });
    std::size_t unreleased = 0;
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
            give_back_surplus(unreleased);
        }
    }
    return connection.exit_status().value_or(1);
}

// Reads the command line into options; returns -1 to go on, or the status
// to exit with once --help, --version or a wrong argument is answered.
int read_options(int argc, char** argv, Options& options)
{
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
            options.logging = true;
            continue;
        }
        if (argument == "--stdio")
            continue;
        const bool client_joined = argument.starts_with(client_process_option) &&
                                   argument.substr(client_process_option.size()).starts_with('=');
        if (argument == client_process_option || client_joined) {
            std::string_view value;
            if (client_joined)
                value = argument.substr(client_process_option.size() + 1);
            else if (index + 1 < argc)
                value = argv[++index];
            options.client = parse_process_id(value);
            if (options.client == 0) {
                std::fprintf(stderr, "hoxen-lsp: --clientProcessId needs a process id, not '%.*s'\n",
                             static_cast<int>(value.size()), value.data());
                return 2;
            }
            continue;
        }
        std::fprintf(stderr, "hoxen-lsp: unknown option '%s'\n%.*s", argv[index], static_cast<int>(usage.size()),
                     usage.data());
        return 2;
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (const int status = read_options(argc, argv, options); status >= 0)
        return status;
    std::signal(SIGPIPE, SIG_IGN);
    keep_freed_memory();
    // Diagnostics of a large program run to megabytes: a larger pipe takes
    // them in fewer turns of the reader. Where stdout is no pipe, nothing changes.
    ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, pipe_bytes);
    if (options.client != 0)
        watch_client(options.client);
    return serve(options.logging);
}
