#include "source_tree.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

#include <fnmatch.h>

namespace hoxen_settings {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view SOURCE_EXTENSION = ".hasm";

bool hidden(const fs::path& name)
{
    const std::string text = name.string();
    return text.size() > 1 && text[0] == '.' && text != "..";
}

// Whether a glob names path (relative to where the glob's base is): without
// '/', any one name along it; with one, the path or a folder it lies in.
bool excluded_by(const std::string& glob, const fs::path& path)
{
    if (glob.find('/') == std::string::npos) {
        for (const fs::path& part : path)
            if (fnmatch(glob.c_str(), part.c_str(), 0) == 0)
                return true;
        return false;
    }
    fs::path leading;
    for (const fs::path& part : path) {
        leading /= part;
        if (fnmatch(glob.c_str(), leading.c_str(), FNM_PATHNAME) == 0)
            return true;
    }
    return false;
}

// The part of path below base, or empty when path lies elsewhere: by their
// names alone, both taken from the current folder, with no look at the disk.
fs::path below(const fs::path& path, const fs::path& base, const fs::path& current)
{
    const fs::path relative = (current / path).lexically_normal().lexically_relative((current / base).lexically_normal());
    return relative.empty() || *relative.begin() == ".." ? fs::path() : relative;
}

// Whether the search passes by file, found below folder: an --exclude glob
// names it from folder on, or an exclude= of its settings from that file's
// folder on.
bool passed_by(const fs::path& file, const fs::path& folder, const fs::path& current, const source_search& search,
               settings_files& files)
{
    const fs::path from_folder = file.lexically_relative(folder); // the walk names it folder / ...
    if (std::any_of(search.excluded.begin(), search.excluded.end(),
                    [&from_folder](const std::string& glob) { return excluded_by(glob, from_folder); }))
        return true;
    // A file whose settings cannot be read is taken: its check tells why.
    settings chosen;
    std::string unread;
    if (!settings_of_file(files, search.rc_file, search.read_nearest, file.string(), chosen, unread))
        return false;
    if (chosen.excluded.empty())
        return false;
    const std::string rc = !search.rc_file.empty() ? search.rc_file : files.nearest(file.parent_path().string());
    const fs::path from_settings = below(file, fs::path(rc).parent_path(), current);
    const fs::path& relative = from_settings.empty() ? from_folder : from_settings;
    return std::any_of(chosen.excluded.begin(), chosen.excluded.end(),
                       [&relative](const std::string& glob) { return excluded_by(glob, relative); });
}

bool search_folder(const fs::path& folder, const fs::path& current, const source_search& search, settings_files& files,
                   std::vector<std::string>& sources, std::string& reason)
{
    std::error_code error;
    std::vector<std::string> found;
    fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied, error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        const fs::directory_entry& entry = *walk;
        if (entry.is_directory(error) && hidden(entry.path().filename())) {
            walk.disable_recursion_pending();
            continue;
        }
        if (entry.path().extension() != SOURCE_EXTENSION || !entry.is_regular_file(error))
            continue;
        if (!passed_by(entry.path(), folder, current, search, files))
            found.push_back(entry.path().string());
    }
    if (error) {
        reason = folder.string() + ": " + error.message();
        return false;
    }
    std::sort(found.begin(), found.end());
    sources.insert(sources.end(), found.begin(), found.end());
    return true;
}

} // namespace

bool expand_sources(const std::vector<std::string>& arguments, const source_search& search, settings_files& files,
                    std::vector<std::string>& sources, std::string& reason)
{
    std::error_code error;
    const fs::path current = fs::current_path(error);
    for (const std::string& argument : arguments) {
        if (argument != "-" && fs::is_directory(argument, error)) {
            if (!search_folder(argument, current, search, files, sources, reason))
                return false;
        } else {
            sources.push_back(argument);
        }
    }
    return true;
}

} // namespace hoxen_settings
