// Runs a built program as its users do: in a directory of its own, with
// standard output and standard error captured whole and the exit status.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct program_run {
    int status = -1; // exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

struct run_options {
    // Where standard output goes instead of being captured (e.g. "/dev/full").
    std::string stdout_path;
    // Start the program with an empty argument vector, not even its name.
    bool empty_argv = false;
    // The name passed as the first element of the argument vector; the path by default.
    std::string argv0;
    // Bytes of address space the program may use (setrlimit RLIMIT_AS); 0 for no limit.
    unsigned long long address_space_limit = 0;
    // Bytes the program may write to any one file (setrlimit RLIMIT_FSIZE); 0 for no limit.
    unsigned long long file_size_limit = 0;
    // Start the program with SIGXFSZ ignored, as a shell's `trap '' XFSZ`
    // leaves it: a write past file_size_limit then fails instead of ending it.
    bool file_size_signal_ignored = false;
    // Run as an ordinary user would: when the tests run as root, the program
    // starts without root's capabilities, so file permissions bind it.
    bool without_privileges = false;
    // Standard output and standard error into one pipe, as `2>&1 | cat` does,
    // captured whole in out; err stays empty.
    bool merged_output = false;
};

program_run run_program(const std::string& program, const std::vector<std::string>& args,
                        const std::filesystem::path& working_dir, const run_options& options = {});

// A fresh directory under the system's temporary directory, removed with its
// contents when the test ends.
struct scratch_dir {
    std::filesystem::path path;
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
};

std::string read_file(const std::filesystem::path& path);
// The names in a directory, sorted.
std::vector<std::string> files_in(const std::filesystem::path& dir);
void write_file(const std::filesystem::path& path, const std::string& bytes);

// text, times times over.
std::string repeat(const std::string& text, std::size_t times);

// Little-endian bytes of 32-bit words, as they stand in an object file.
std::string le_words(const std::vector<unsigned>& words);
// An object file: header (magic, version, code_count, ext_count) and the words.
std::string object_file(const std::vector<unsigned>& words, unsigned version = 1, unsigned ext_count = 0);
