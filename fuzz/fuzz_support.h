// What the fuzz targets share: a scratch directory of their own for the
// files the engines read and write, a quiet standard output, and a way to
// report a broken property that survives libFuzzer's -close_fd_mask.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Called once, from LLVMFuzzerInitialize: makes the scratch directory, keeps a
// handle on the real standard error and sends standard output to /dev/null.
void fuzz_setup();

// A path inside the scratch directory; the same name gives the same path.
const char* fuzz_path(const char* name);

void fuzz_write_file(const char* path, const std::uint8_t* data, std::size_t size);
std::string fuzz_read_file(const char* path);

// Reports what broke on the real standard error and aborts, which libFuzzer
// records as a crash together with the input.
[[noreturn]] void fuzz_fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

#define FUZZ_CHECK(condition, ...)                                                                                     \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            fuzz_fail(__VA_ARGS__);                                                                                    \
    } while (false)
