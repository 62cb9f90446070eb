// Prints the record layout of this build's library, for the test that holds
// the Python package's ctypes records to it.
#include "record_layout.h"

#include <cstdio>

int main()
{
    const std::string layout = record_layout::describe();
    std::fwrite(layout.data(), 1, layout.size(), stdout);
    std::fputc('\n', stdout);
    return 0;
}
