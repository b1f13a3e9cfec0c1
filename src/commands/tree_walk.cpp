/*
 * Shared groundwork for tree steps that work relative to open directory descriptors. It splits a
 * path into an open parent and a last name, opens and lists directories, and walks their entries
 * with one path string that grows and shrinks in step. Failures to open are reported through
 * errno, so cleanup must not disturb it.
 */
#include "commands/tree_walk.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "commands/paths.h"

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
    // "a/b//" becomes "a/b", while "/" keeps its one character.
    while (whole.size() > 1 && whole.back() == '/')
        whole.pop_back();
    std::size_t slash = whole.rfind('/');
    std::string dir;
    if (slash == std::string::npos) {
        dir = ".";
        base = whole;
    } else {
        // For "/a" the slash is at 0, and substr would give an empty name that cannot be opened.
        dir = slash == 0 ? "/" : whole.substr(0, slash);
        base = whole.substr(slash + 1);
    }
    return open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

OpenFd::~OpenFd() {
    if (fd >= 0)
        close(fd);
}

DirListing::DirListing(int dir) {
    // Opening "." anew gives a separate read position, which dup would share.
    int own = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own >= 0 && (listing = fdopendir(own)) == nullptr) {
        // close may overwrite errno, which tells the caller why listing is null.
        int why = errno;
        close(own);
        errno = why;
    }
}

DirListing::~DirListing() {
    // This also closes the descriptor that fdopendir took over.
    if (listing != nullptr)
        closedir(listing);
}

int open_directory_at(int dir, const char* name) {
    return openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool same_inode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int each_entry(DIR* listing, std::string& where, TreeFailure& failure,
               const std::function<int(const char* name, unsigned char type)>& visit) {
    // Cutting back to this length drops the previous entry's name and whatever a visit appended.
    const std::size_t length = where.size();
    for (;;) {
        // readdir returns null both at the end and on failure; only errno, cleared each round
        // because visit may set it, tells them apart.
        errno = 0;
        const dirent* entry = readdir(listing);
        if (entry == nullptr) {
            if (errno != 0) {
                failure.error = errno;
                failure.where = where;
                return failure.error;
            }
            where.resize(length);
            return 0;
        }
        const char* name = entry->d_name;
        if (is_dot_or_dot_dot(name))
            continue;
        where.resize(length);
        if (length > 0)
            where += '/';
        where += name;
        if (int failed = visit(name, entry->d_type))
            return failed;
    }
}
