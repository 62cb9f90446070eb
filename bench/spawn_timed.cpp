// Runs one command and reports its wall time and peak resident memory:
//
//   spawn_timed RESULT_FILE COMMAND [ARGUMENT...]
//
// writes "<seconds> <peak KiB> <exit status>" to RESULT_FILE. The command
// inherits the standard streams. The peak comes from the rusage record of the
// one child; this launcher is small, so the pages the child holds between
// fork and exec stay below any program's own peak.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fputs("usage: spawn_timed RESULT_FILE COMMAND [ARGUMENT...]\n", stderr);
        return 2;
    }
    timespec start{};
    timespec end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return 2;
    }
    if (child == 0) {
        execvp(argv[2], argv + 2);
        std::perror(argv[2]);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) {
        std::perror("wait4");
        return 2;
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    const double seconds = static_cast<double>(end.tv_sec - start.tv_sec) + static_cast<double>(end.tv_nsec - start.tv_nsec) * 1e-9;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::FILE* result = std::fopen(argv[1], "w");
    if (result == nullptr) {
        std::perror(argv[1]);
        return 2;
    }
    std::fprintf(result, "%.9f %ld %d\n", seconds, usage.ru_maxrss, code);
    std::fclose(result);
    return 0;
}
