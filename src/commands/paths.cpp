#include "commands/paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/string.h"

const char* base_name(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

const char* file_operand(const char* name) {
    return std::strcmp(name, "-") == 0 ? "./-" : name;
}

bool exists(const char* path) {
    struct stat status;
    return lstat(path, &status) == 0;
}

bool is_dot_or_dot_dot(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

bool in_view_directory(const DirView& view, const char* path) {
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr)
        return true;
    String directory(path);
    directory[static_cast<int32_t>(slash - path)] = '\0';
    // A path just below the root has an empty directory part: the root.
    const char* part = slash == path ? "/" : directory.chars();
    struct stat in_path, shown;
    if (stat(part, &in_path) != 0 || stat(view.dir_name, &shown) != 0)
        return false;
    return in_path.st_dev == shown.st_dev && in_path.st_ino == shown.st_ino;
}

namespace {

std::vector<std::string_view> parts_of(std::string_view path) {
    std::vector<std::string_view> parts;
    for (std::size_t from = 0; from < path.size();) {
        std::size_t slash = path.find('/', from);
        if (slash == std::string_view::npos)
            slash = path.size();
        if (slash > from)
            parts.push_back(path.substr(from, slash - from));
        from = slash + 1;
    }
    return parts;
}

std::string parent_directory(const std::string& dir) {
    std::size_t slash = dir.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : dir.substr(0, slash);
}

} // namespace

std::string relative_path(std::string_view from, std::string_view to) {
    std::vector<std::string_view> here = parts_of(from), there = parts_of(to);
    std::size_t common = 0;
    while (common < here.size() && common < there.size() && here[common] == there[common])
        ++common;
    std::string way;
    for (std::size_t i = common; i < here.size(); ++i)
        way += way.empty() ? ".." : "/..";
    for (std::size_t i = common; i < there.size(); ++i) {
        if (!way.empty())
            way += '/';
        way += there[i];
    }
    return way.empty() ? std::string(".") : way;
}

namespace {

// The name of a directory as it is now, with no link, "." or ".." in it;
// empty when it cannot be found (errno says why).
std::string real_name(const char* dir) {
    char* real = realpath(dir, nullptr);
    if (real == nullptr)
        return std::string();
    std::string name(real);
    std::free(real);
    return name;
}

} // namespace

int link_text_to(const char* name, const char* link_path, std::string& text) {
    // Not the name the directory shown was listed by: it may have been
    // renamed or moved since.
    std::string file = real_name(".");
    if (file.empty())
        return errno;
    if (std::strcmp(name, "..") == 0)
        file = parent_directory(file);
    else if (std::strcmp(name, ".") != 0)
        file += (file == "/" ? "" : "/") + std::string(name);
    // The link's own name is not looked at: it may be a link already.
    const char* slash = std::strrchr(link_path, '/');
    std::string link_dir = slash == nullptr     ? std::string(".")
                           : slash == link_path ? std::string("/")
                                                : std::string(link_path, slash);
    std::string real = real_name(link_dir.c_str());
    if (real.empty())
        return errno;
    text = relative_path(real, file);
    return 0;
}
