// The library's handles owned by the tests that use them: each is freed by
// its own hoxen_*_free call when it goes out of scope.
#pragma once

#include <hoxen/hoxen.h>

#include "library_owned.h"

using assembly_ptr = library_owned<hoxen_assembly>;
using listing_ptr = library_owned<hoxen_listing>;
