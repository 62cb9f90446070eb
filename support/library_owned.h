// An answer of the library owned by its caller: freed by the hoxen_*_free
// call of its kind when it goes out of scope.
#pragma once

#include <memory>

template <typename Record, void (*Free)(Record*)>
struct freed_by_library {
    void operator()(Record* record) const { Free(record); }
};
template <typename Record, void (*Free)(Record*)>
using library_owned = std::unique_ptr<Record, freed_by_library<Record, Free>>;
