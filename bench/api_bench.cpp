// The library's calls as whole processes, to be timed beside the programs:
//   api_bench assemble FILE   the object file of FILE on standard output
//   api_bench list FILE       the listing of FILE on standard output (hoxen_disassemble)
//   api_bench each FILE       the same from hoxen_disassemble_each, each block written as it comes
//   api_bench fresh FILE      each, and as many bytes of fresh memory as the listing faulted in
//                             (one store a page): the floor of any call that hands the whole
//                             listing back in memory of its own, as hoxen_disassemble does
//   api_bench check FILE      hoxen_check with the source kept, as editors ask
//                             for it; the number of diagnostics on standard output
// The file is read whole first, as a caller holding the bytes would have them.
#include "large_memory.h"

#include <hoxen/hoxen.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

constexpr const char* USAGE = "usage: api_bench assemble|list|each|fresh|check FILE\n";

// A file's bytes, read whole.
struct file_bytes {
    char* data = nullptr;
    std::size_t size = 0;

    file_bytes() = default;
    file_bytes(const file_bytes&) = delete;
    file_bytes& operator=(const file_bytes&) = delete;
    ~file_bytes() { std::free(data); }
};

// Read at the size the file has, in one block, into memory from allocate:
// growing it a block at a time would copy it at every doubling and count
// that against the library.
bool read_whole(const char* path, void* (*allocate)(std::size_t), file_bytes& bytes)
{
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    std::error_code error;
    const auto size = static_cast<std::size_t>(std::filesystem::file_size(path, error));
    bytes.data = static_cast<char*>(allocate(size + 1)); // never a request for nothing
    bool read = !error && bytes.data != nullptr && (bytes.size = std::fread(bytes.data, 1, size, file)) == size;
    char block[1 << 16];
    for (std::size_t got; read && (got = std::fread(block, 1, sizeof block, file)) > 0;) {
        // what arrived since the size was taken
        char* grown = static_cast<char*>(std::realloc(bytes.data, bytes.size + got));
        read = grown != nullptr;
        if (read) {
            std::memcpy(grown + bytes.size, block, got);
            bytes.data = grown;
            bytes.size += got;
        }
    }
    read = read && std::ferror(file) == 0;
    std::fclose(file);
    return read;
}

int assemble(const file_bytes& source, const char* path)
{
    hoxen_assembly* assembly = nullptr;
    if (hoxen_assemble(source.data, source.size, path, &assembly) != HOXEN_OK)
        return 1;
    std::size_t size = 0;
    const unsigned char* object = hoxen_assembly_object(assembly, &size);
    const bool written = object != nullptr && std::fwrite(object, 1, size, stdout) == size;
    hoxen_assembly_free(assembly);
    return written ? 0 : 1;
}

int list(const file_bytes& bytes, const char* path)
{
    hoxen_listing* listing = nullptr;
    if (hoxen_disassemble(bytes.data, bytes.size, path, &listing) != HOXEN_OK)
        return 1;
    std::size_t length = 0;
    const char* text = hoxen_listing_text(listing, &length);
    const bool written = std::fwrite(text, 1, length, stdout) == length;
    hoxen_listing_free(listing);
    return written ? 0 : 1;
}

// Written as the whole listing is, through standard output.
int write_block(void*, const char* block, std::size_t length)
{
    return std::fwrite(block, 1, length, stdout) == length ? 0 : 1;
}

// Fresh memory, faulted in as far as the listing has come, a block at a time.
struct fresh_memory {
    char* memory;
    std::size_t touched;
};

constexpr std::size_t PAGE = 4096;

int write_and_touch(void* context, const char* block, std::size_t length)
{
    auto& fresh = *static_cast<fresh_memory*>(context);
    for (std::size_t at = fresh.touched; at < fresh.touched + length; at += PAGE)
        fresh.memory[at] = 1;
    fresh.touched += length;
    return write_block(nullptr, block, length);
}

// The longest listing of bytes: each of its words a line of the longest.
std::size_t listing_bound(const file_bytes& bytes, const char* path)
{
    return PAGE + std::strlen(path) + HOXEN_LINE_MAX * (bytes.size / 4);
}

int list_each(const file_bytes& bytes, const char* path, bool touching)
{
    fresh_memory fresh{touching ? static_cast<char*>(allocate_large(listing_bound(bytes, path))) : nullptr, 0};
    if (touching && fresh.memory == nullptr)
        return 1;
    const hoxen_status status = touching ? hoxen_disassemble_each(bytes.data, bytes.size, path, write_and_touch, &fresh)
                                         : hoxen_disassemble_each(bytes.data, bytes.size, path, write_block, nullptr);
    std::free(fresh.memory);
    return status == HOXEN_OK ? 0 : 1;
}

int check(const file_bytes& source, const char* path)
{
    hoxen_assembly* assembly = nullptr;
    if (hoxen_check(source.data, source.size, path, &assembly) != HOXEN_OK)
        return 1;
    std::printf("%zu diagnostics, %zu tokens\n", hoxen_assembly_diagnostic_count(assembly),
                hoxen_assembly_token_count(assembly));
    hoxen_assembly_free(assembly);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    // An object file is read as the disassembler reads it, into huge pages
    // where there are: the two then differ by the listing alone.
    const bool whole = std::strcmp(argv[1], "list") == 0;
    const bool each = std::strcmp(argv[1], "each") == 0;
    const bool fresh = std::strcmp(argv[1], "fresh") == 0;
    const bool listing = whole || each || fresh;
    file_bytes bytes;
    if (!read_whole(argv[2], listing ? allocate_large : +[](std::size_t size) { return std::malloc(size); }, bytes)) {
        std::fprintf(stderr, "api_bench: cannot read %s\n", argv[2]);
        return 2;
    }
    if (std::strcmp(argv[1], "assemble") == 0)
        return assemble(bytes, argv[2]);
    if (whole)
        return list(bytes, argv[2]);
    if (listing)
        return list_each(bytes, argv[2], fresh);
    if (std::strcmp(argv[1], "check") == 0)
        return check(bytes, argv[2]);
    std::fputs(USAGE, stderr);
    return 2;
}
