/*
 * Gives a fuzzing process its own scratch directory and a way to stop with a message. fuzz_setup
 * has to run before fuzz_path, which builds its paths from the directory and keeps them, so a path
 * asked for earlier would stay outside it. Standard error is duplicated before anything in the
 * setup can fail, and fuzz_fail writes to that copy. A file that cannot be opened ends the
 * process, so callers get no error to handle.
 */
#include "fuzz_support.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

int real_stderr = 2;
fs::path scratch;
// A map's nodes do not move, so the pointers fuzz_path hands out stay valid while further names
// are added.
std::map<std::string, std::string> paths;

void remove_scratch()
{
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
}

// Memory-backed when the machine has it: every input is written and read
// again at least once.
fs::path scratch_parent()
{
    std::error_code error;
    if (fs::is_directory("/dev/shm", error) && access("/dev/shm", W_OK) == 0)
        return "/dev/shm";
    return fs::temp_directory_path();
}

} // namespace

// Every target starts the same way.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_setup();
    return 0;
}

void fuzz_setup()
{
    const int saved = dup(2);
    if (saved >= 0)
        real_stderr = saved;
    std::string pattern = (scratch_parent() / "hoxen-fuzz-XXXXXX").string();
    // mkdtemp writes the name it chose over the X's, so pattern holds the real path afterwards.
    if (mkdtemp(pattern.data()) == nullptr)
        fuzz_fail("cannot create a scratch directory under %s", pattern.c_str());
    scratch = pattern;
    std::atexit(remove_scratch);
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        fuzz_fail("cannot send standard output to /dev/null");
}

const char* fuzz_path(const char* name)
{
    auto [entry, added] = paths.try_emplace(name);
    if (added)
        entry->second = (scratch / name).string();
    return entry->second.c_str();
}

void fuzz_write_file(const char* path, const std::uint8_t* data, std::size_t size)
{
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
        fuzz_fail("cannot create %s", path);
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    // Closed before written is looked at, so the file is closed after a short write too, and a
    // failed flush counts as a failure.
    if (std::fclose(file) != 0 || !written)
        fuzz_fail("cannot write %s", path);
}

std::string fuzz_read_file(const char* path)
{
    std::string bytes;
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        fuzz_fail("cannot open %s", path);
    char block[65536];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0)
        bytes.append(block, got);
    std::fclose(file);
    return bytes;
}

void fuzz_fail(const char* format, ...)
{
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    dprintf(real_stderr, "property broken: %s\n", message);
    std::abort();
}
