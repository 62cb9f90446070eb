// The library's calls as whole processes, to be timed beside the programs:
//   api_bench assemble FILE   the object file of FILE on standard output
//   api_bench list FILE       the listing of FILE on standard output
//   api_bench check FILE      hoxen_check with the source kept, as editors ask
//                             for it; the number of diagnostics on standard output
// The file is read whole first, as a caller holding the bytes would have them.
#include <hoxen/hoxen.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Read at the size the file has, in one block, as the disassembler reads
// its object file: growing the string a block at a time would copy it at
// every doubling and count that against the library.
bool read_whole(const char* path, std::string& bytes)
{
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    std::error_code error;
    bytes.resize(static_cast<std::size_t>(std::filesystem::file_size(path, error)));
    bool read = !error && std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    char block[1 << 16];
    for (std::size_t got; read && (got = std::fread(block, 1, sizeof block, file)) > 0;)
        bytes.append(block, got); // what arrived since the size was taken
    read = read && std::ferror(file) == 0;
    std::fclose(file);
    return read;
}

int assemble(const std::string& source, const char* path)
{
    hoxen_assembly* assembly = nullptr;
    if (hoxen_assemble(source.data(), source.size(), path, &assembly) != HOXEN_OK)
        return 1;
    std::size_t size = 0;
    const unsigned char* object = hoxen_assembly_object(assembly, &size);
    const bool written = object != nullptr && std::fwrite(object, 1, size, stdout) == size;
    hoxen_assembly_free(assembly);
    return written ? 0 : 1;
}

int list(const std::string& bytes, const char* path)
{
    hoxen_listing* listing = nullptr;
    if (hoxen_disassemble(bytes.data(), bytes.size(), path, &listing) != HOXEN_OK)
        return 1;
    std::size_t length = 0;
    const char* text = hoxen_listing_text(listing, &length);
    const bool written = std::fwrite(text, 1, length, stdout) == length;
    hoxen_listing_free(listing);
    return written ? 0 : 1;
}

int check(const std::string& source, const char* path)
{
    hoxen_assembly* assembly = nullptr;
    if (hoxen_check(source.data(), source.size(), path, &assembly) != HOXEN_OK)
        return 1;
    std::printf("%zu diagnostics, %zu tokens\n", hoxen_assembly_diagnostic_count(assembly),
                hoxen_assembly_token_count(assembly));
    hoxen_assembly_free(assembly);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string bytes;
    if (argc != 3 || !read_whole(argv[2], bytes)) {
        std::fputs("usage: api_bench assemble|list|check FILE\n", stderr);
        return 2;
    }
    if (std::strcmp(argv[1], "assemble") == 0)
        return assemble(bytes, argv[2]);
    if (std::strcmp(argv[1], "list") == 0)
        return list(bytes, argv[2]);
    if (std::strcmp(argv[1], "check") == 0)
        return check(bytes, argv[2]);
    std::fputs("usage: api_bench assemble|list|check FILE\n", stderr);
    return 2;
}
