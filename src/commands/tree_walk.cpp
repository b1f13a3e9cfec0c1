#include "commands/tree_walk.h"

#include <fcntl.h>
#include <unistd.h>

std::string path_below(const char* top, const std::string& where) {
    std::string path(top);
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (!where.empty())
        path += "/" + where;
    return path;
}

int open_parent(const char* path, std::string& base) {
    std::string whole(path);
    while (whole.size() > 1 && whole.back() == '/')
        whole.pop_back();
    std::size_t slash = whole.rfind('/');
    std::string dir;
    if (slash == std::string::npos) {
        dir = ".";
        base = whole;
    } else {
        dir = slash == 0 ? "/" : whole.substr(0, slash);
        base = whole.substr(slash + 1);
    }
    return open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

OpenFd::~OpenFd() {
    if (fd >= 0)
        close(fd);
}
