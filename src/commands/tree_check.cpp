#include "commands/tree_check.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

bool is_dot_or_dot_dot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

bool later(const struct timespec& time, const struct timespec& than) {
    return time.tv_sec > than.tv_sec || (time.tv_sec == than.tv_sec && time.tv_nsec > than.tv_nsec);
}

struct Checker {
    const TreeCheckRules& rules;
    TreeWatch& watch;
    TreeTally& tally;
    TreeFailure& failure;
    CopiedSet& found;
    dev_t device;
    std::string where;

    int fail(int error) {
        failure.error = error;
        failure.where = where;
        return error;
    }

    bool as_left(const struct stat& status) const {
        if (status.st_dev != device)
            return false; // a file system mounted there since
        if (S_ISDIR(status.st_mode) && rules.directories_emptied)
            return true;
        return !later(status.st_ctim, rules.since);
    }

    void keep(const struct stat& status) {
        found[{status.st_dev, status.st_ino}] = {status.st_size, status.st_mtim,
                                                 S_ISDIR(status.st_mode)};
    }

    int go_through(int dir) {
        int own = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* listing = own >= 0 ? fdopendir(own) : nullptr;
        if (listing == nullptr) {
            int error = errno;
            if (own >= 0)
                close(own);
            return fail(error);
        }
        int failed = entries_of(listing, dir);
        closedir(listing);
        return failed;
    }

    int entries_of(DIR* listing, int dir) {
        const std::size_t length = where.size();
        for (;;) {
            errno = 0;
            const dirent* entry = readdir(listing);
            if (entry == nullptr)
                return errno != 0 ? fail(errno) : (where.resize(length), 0);
            const char* name = entry->d_name;
            if (is_dot_or_dot_dot(name))
                continue;
            where.resize(length);
            if (length > 0)
                where += '/';
            where += name;
            if (watch.stop && watch.stop())
                return fail(ECANCELED);
            if (int failed = one_entry(dir, name))
                return failed;
            ++tally.files;
            if (watch.progress)
                watch.progress(tally);
        }
    }

    int one_entry(int dir, const char* name) {
        struct stat status;
        if (fstatat(dir, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            return fail(errno == ENOENT ? ESTALE : errno); // gone meanwhile
        if (!as_left(status))
            return fail(ESTALE);
        keep(status);
        if (!S_ISDIR(status.st_mode))
            return 0;
        OpenFd below(openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat opened;
        if (below.fd < 0 || fstat(below.fd, &opened) != 0)
            return fail(errno == ENOENT || errno == ENOTDIR ? ESTALE : errno);
        if (opened.st_dev != status.st_dev || opened.st_ino != status.st_ino)
            return fail(ESTALE);
        return go_through(below.fd);
    }
};

} // namespace

int check_tree(const char* path, const struct stat& made, const TreeCheckRules& rules,
               TreeWatch& watch, TreeTally& tally, TreeFailure& failure, CopiedSet& found) {
    failure = {};
    found.clear();
    std::string base;
    OpenFd parent(open_parent(path, base));
    if (parent.fd < 0)
        return failure.error = errno;
    OpenFd top(openat(parent.fd, base.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (top.fd < 0)
        return failure.error = errno == ENOTDIR || errno == ELOOP ? ESTALE : errno;
    struct stat status;
    if (fstat(top.fd, &status) != 0)
        return failure.error = errno;
    if (status.st_dev != made.st_dev || status.st_ino != made.st_ino)
        return failure.error = ESTALE;
    Checker checker{rules, watch, tally, failure, found, status.st_dev, {}};
    if (!checker.as_left(status))
        return checker.fail(ESTALE);
    checker.keep(status);
    return checker.go_through(top.fd);
}
