// The sources a command line names, as hoxen-check and hoxen-format read
// them: a file as given, and for a folder every .hasm file below it.
#pragma once

#include "settings.h"

#include <string>
#include <vector>

namespace hoxen_settings {

// What decides which files a folder's search takes: the command line's
// --exclude globs and how the settings are found.
struct source_search {
    std::vector<std::string> excluded; // --exclude
    std::string rc_file;               // --rcfile, or empty
    bool read_nearest = true;          // not --norc
};

// The sources of arguments, in their order: a file (or "-") as given,
// excluded or not; for a folder, the .hasm files below it in the order of
// their paths, passing by hidden folders and what an exclude names (a glob
// without '/' names a file or folder at any depth, one with '/' a path from
// the folder searched, or from the folder of the settings file whose exclude=
// it is). False, with the reason, when a folder cannot be searched; a file
// whose settings cannot be read is taken, for its check to tell why.
bool expand_sources(const std::vector<std::string>& arguments, const source_search& search, settings_files& files,
                    std::vector<std::string>& sources, std::string& reason);

} // namespace hoxen_settings
