#include "screen/completion.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/text_columns.h"
#include "screen/home_names.h"

namespace {

// Splits the name typed into the directory to look in and the name's
// beginning; false when there is nothing to complete. A tilde that names no
// user begins a name like any other, and one that names a user with no
// slash after it is no file's name.
bool split_for_completion(const std::string& answer, const char* shown, std::string& dir,
                          std::string& prefix) {
    std::optional<String> expanded = home_expansion(answer.c_str());
    if (expanded) {
        if (answer.find('/') == std::string::npos)
            return false;
        std::string path = expanded->chars();
        std::size_t slash = path.rfind('/');
        dir = path.substr(0, slash);
        prefix = path.substr(slash + 1);
        if (dir.empty())
            dir.push_back('/'); // not = "/": GCC 12 at -O3 warns of an overlap (-Wrestrict)
        return true;
    }
    std::size_t slash = answer.rfind('/');
    if (slash == std::string::npos) {
        dir = shown;
        prefix = answer;
    } else if (answer == "/") {
        return false;
    } else if (slash == 0) {
        dir.assign(1, '/'); // as above
        prefix = answer.substr(1);
    } else if (answer[0] == '/') {
        dir = answer.substr(0, slash);
        prefix = answer.substr(slash + 1);
    } else {
        dir = std::string(shown) + "/" + answer.substr(0, slash);
        prefix = answer.substr(slash + 1);
    }
    return true;
}

} // namespace

namespace {

// The entries of dir whose names begin with prefix, in byte order; "." and
// ".." only when prefix asks for a dot.
std::vector<std::string> matching_entries(const char* dir, const char* prefix) {
    std::vector<std::string> matches;
    DIR* entries = opendir(dir);
    if (entries == nullptr)
        return matches;
    std::size_t prefix_length = std::strlen(prefix);
    while (dirent* entry = readdir(entries)) {
        bool dot_or_dot_dot =
            std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0;
        if (dot_or_dot_dot && prefix[0] != '.')
            continue;
        if (std::strncmp(entry->d_name, prefix, prefix_length) == 0)
            matches.emplace_back(entry->d_name);
    }
    closedir(entries);
    std::sort(matches.begin(), matches.end());
    return matches;
}

// What every match agrees on after the first prefix_length bytes.
std::string common_extension(const std::vector<std::string>& matches, std::size_t prefix_length) {
    if (matches.empty())
        return "";
    // Extend the prefix for as long as every match agrees.
    std::size_t common = matches[0].size();
    for (const std::string& match : matches) {
        std::size_t i = prefix_length;
        while (i < common && i < match.size() && match[i] == matches[0][i])
            ++i;
        common = i;
    }
    // Only whole characters: names may agree in the first bytes of two
    // different ones.
    const std::string& name = matches[0];
    std::size_t whole = prefix_length;
    while (whole < common) {
        std::size_t next =
            whole +
            static_cast<std::size_t>(
                next_text_char(name.data() + whole, static_cast<int>(name.size() - whole)).bytes);
        if (next > common)
            break;
        whole = next;
    }
    return name.substr(prefix_length, whole - prefix_length);
}

bool names_directory(const std::string& dir, const std::string& name) {
    struct stat status;
    std::string path = dir == "/" ? "/" + name : dir + "/" + name;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

String complete_file_name(const char* dir, const char* prefix) {
    return String(common_extension(matching_entries(dir, prefix), std::strlen(prefix)).c_str());
}

Completion complete_name(const char* typed, const char* shown) {
    Completion found;
    std::string dir, prefix;
    if (typed[0] == '\0' || !split_for_completion(typed, shown, dir, prefix))
        return found;
    found.candidates = matching_entries(dir.c_str(), prefix.c_str());
    std::string added = common_extension(found.candidates, prefix.size());
    if (found.candidates.size() == 1 && names_directory(dir, found.candidates[0]))
        added.push_back('/');
    found.added = String(added.c_str());
    return found;
}

String completion_of(const char* typed, const char* shown) {
    return complete_name(typed, shown).added;
}
