// A file's path as the path of a URI, which both tools write: hoxen-check's
// SARIF locations and the language server's links to the page of the codes.
#pragma once

#include <string>
#include <string_view>

// Every byte outside the unreserved characters and '/' percent-encoded.
inline std::string uri_path(std::string_view path)
{
    constexpr char HEX[] = "0123456789ABCDEF";
    std::string uri;
    uri.reserve(path.size());
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            uri.push_back(c);
        } else {
            uri.push_back('%');
            uri.push_back(HEX[byte >> 4]);
            uri.push_back(HEX[byte & 0xF]);
        }
    }
    return uri;
}
