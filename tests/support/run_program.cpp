/*
 * Runs a program in a forked child and hands its exit status and output to a test, with small
 * helpers for scratch directories, whole files and object-file bytes. run_program builds the paths
 * and argument vector before the fork; the child redirects its descriptors, passes through
 * restrict_child and becomes the program. The parent collects output in one of two ways: from
 * capture files in the working directory once the child has ended, or from a pipe that read_to_end
 * drains before the wait.
 */
#include "run_program.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <signal.h>
#include <linux/securebits.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

std::string read_file(const fs::path& path)
{
    // A file that cannot be opened reads as an empty string, with no error raised.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> files_in(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives no particular order, so sorting is what makes the result
    // comparable.
    std::sort(names.begin(), names.end());
    return names;
}

void write_file(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string repeat(const std::string& text, std::size_t times)
{
    std::string many;
    many.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        many += text;
    return many;
}

std::string le_words(const std::vector<unsigned>& words)
{
    std::string bytes;
    // Lowest byte first: 0x01020304 becomes 04 03 02 01.
    for (unsigned word : words)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<char>((word >> shift) & 0xFF));
    return bytes;
}

std::string object_file(const std::vector<unsigned>& words, unsigned version, unsigned ext_count)
{
    // One word gives 24 bytes: 8 of magic, 12 of header counts and version, 4 of code.
    return "HOXENOBJ" + le_words({version, static_cast<unsigned>(words.size()), ext_count}) + le_words(words);
}

scratch_dir::scratch_dir()
{
    std::string pattern = (fs::temp_directory_path() / "hoxen-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a scratch directory");
    path = pattern;
}

scratch_dir::~scratch_dir()
{
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

namespace {

// Sets the child's limits and privileges before it starts the program; false
// when one of them cannot be set.
bool restrict_child(const run_options& options)
{
    const rlimit address_space{options.address_space_limit, options.address_space_limit};
    if (options.address_space_limit != 0 && setrlimit(RLIMIT_AS, &address_space) != 0)
        return false;
    const rlimit file_size{options.file_size_limit, options.file_size_limit};
    if (options.file_size_limit != 0 && setrlimit(RLIMIT_FSIZE, &file_size) != 0)
        return false;
    // An ignored signal stays ignored across execve, so the program inherits this.
    if (options.file_size_signal_ignored && signal(SIGXFSZ, SIG_IGN) == SIG_ERR)
        return false;
    // With this bit set, root gains no capability when it starts a program.
    return !options.without_privileges || geteuid() != 0 || prctl(PR_SET_SECUREBITS, SECBIT_NOROOT) == 0;
}

// Everything that arrives on descriptor until its writers close it.
std::string read_to_end(int descriptor)
{
    std::string bytes;
    char block[4096];
    for (;;) {
        const ssize_t got = read(descriptor, block, sizeof block);
        if (got > 0)
            bytes.append(block, static_cast<std::size_t>(got));
        else if (got == 0 || errno != EINTR)
            return bytes;
    }
}

} // namespace

program_run run_program(const std::string& program, const std::vector<std::string>& args, const fs::path& working_dir,
                        const run_options& options)
{
    const fs::path out_path = working_dir / ".captured-stdout";
    const fs::path err_path = working_dir / ".captured-stderr";

    std::vector<std::string> argv_text;
    if (!options.empty_argv) {
        argv_text.push_back(options.argv0.empty() ? program : options.argv0);
        argv_text.insert(argv_text.end(), args.begin(), args.end());
    }
    // Pointers are taken only once argv_text is complete, since growing it could move the strings.
    std::vector<char*> argv;
    for (auto& text : argv_text)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    int merged[2] = {-1, -1};
    if (options.merged_output && pipe(merged) != 0)
        throw std::runtime_error("cannot make a pipe");
    const std::string stdout_target = options.stdout_path.empty() ? out_path.string() : options.stdout_path;
    const pid_t child = fork();
    if (child == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = options.merged_output ? merged[1] : open(stdout_target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // A second descriptor for the same pipe, so that out and err can each be closed below.
        const int err = options.merged_output ? dup(merged[1]) : open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The captures are opened before chdir, so a relative working_dir still names the right
        // place for them.
        if (in < 0 || out < 0 || err < 0 || chdir(working_dir.c_str()) != 0)
            _exit(127);
        if (options.merged_output)
            close(merged[0]);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        close(in);
        close(out);
        close(err);
        if (!restrict_child(options))
            _exit(127);
        char* no_environment[] = {nullptr};
        // No PATH search is made, and a relative program is looked up from working_dir.
        execve(program.c_str(), argv.data(), no_environment);
        _exit(127);
    }
    program_run run;
    if (options.merged_output) {
        // While the parent held this write end, read_to_end would never see the end of the output.
        close(merged[1]);
        // Read before waitpid: a child blocked on a full pipe would never exit.
        if (child > 0)
            run.out = read_to_end(merged[0]);
        close(merged[0]);
    }
    int wait_status = 0;
    if (child < 0 || waitpid(child, &wait_status, 0) != child)
        throw std::runtime_error("cannot run " + program);
    // An exit code of 3 gives 3; death by a signal gives -1; a failed setup or execve shows as
    // 127.
    run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    if (!options.merged_output) {
        if (options.stdout_path.empty())
            run.out = read_file(out_path);
        run.err = read_file(err_path);
    }
    std::error_code ignored;
    fs::remove(out_path, ignored);
    fs::remove(err_path, ignored);
    return run;
}
