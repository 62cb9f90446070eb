// Tells the page where the fields of the library's records lie in the
// module's memory and what the header's enumerations and limits are, so that
// the page reads the records the library returns instead of restating the
// header (the description is the bindings' own: record_layout.h).
#include "record_layout.h"

static_assert(sizeof(size_t) == 4 && sizeof(void*) == 4, "the page reads a 32-bit memory");

extern "C" HOXEN_API const char* hoxen_playground_layout(void)
{
    static const std::string layout = record_layout::describe();
    return layout.c_str();
}
