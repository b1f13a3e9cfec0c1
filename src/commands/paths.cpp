#include "commands/paths.h"

#include <sys/stat.h>

#include <cstring>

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
