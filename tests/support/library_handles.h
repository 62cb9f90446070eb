// The library's handles owned by the tests that use them: each is freed by
// its own hoxen_*_free call when it goes out of scope.
#pragma once

#include <hoxen/hoxen.h>

#include <memory>

struct assembly_deleter {
    void operator()(hoxen_assembly* assembly) const { hoxen_assembly_free(assembly); }
};
using assembly_ptr = std::unique_ptr<hoxen_assembly, assembly_deleter>;

struct listing_deleter {
    void operator()(hoxen_listing* listing) const { hoxen_listing_free(listing); }
};
using listing_ptr = std::unique_ptr<hoxen_listing, listing_deleter>;
