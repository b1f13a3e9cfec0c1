/*
 * Walks a tree and compares each entry's device and change time with the rules, recording those
 * that pass in found. check_tree opens and checks the top, then Checker's go_through and one_entry
 * call each other down the levels. They share one tally, failure and found, and a non-zero result
 * means found may be incomplete.
 */
#include "commands/tree_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

// Strictly later: equal seconds and nanoseconds count as unchanged.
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

    // Returns the error so that a caller can record and leave in one statement.
    int fail(int error) {
        failure.error = error;
        failure.where = where;
        return error;
    }

    bool as_left(const struct stat& status) const {
        if (status.st_dev != device)
            return false; // a file system mounted there since
        // Comes after the device test, so a mount is still noticed on an emptied directory.
        if (S_ISDIR(status.st_mode) && rules.directories_emptied)
            return true;
        return !later(status.st_ctim, rules.since);
    }

    void keep(const struct stat& status) {
        found[{status.st_dev, status.st_ino}] = {status.st_size, status.st_mtim,
                                                 S_ISDIR(status.st_mode)};
    }

    int go_through(int dir) {
        DirListing entries(dir);
        if (entries.listing == nullptr)
            return fail(errno);
        return each_entry(entries.listing, where, failure, [&](const char* name, unsigned char) {
            if (watch.stop && watch.stop())
                return fail(ECANCELED);
            if (int failed = one_entry(dir, name))
                return failed;
            // Counted after one_entry returns, so a directory follows its contents, and the top is
            // not counted.
            ++tally.files;
            if (watch.progress)
                watch.progress(tally);
            return 0;
        });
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
        OpenFd below(open_directory_at(dir, name));
        struct stat opened;
        if (below.fd < 0 || fstat(below.fd, &opened) != 0)
            return fail(errno == ENOENT || errno == ENOTDIR ? ESTALE : errno);
        // The name was looked up twice, by fstatat and by the open. Differing inodes mean it was
        // replaced in between.
        if (!same_inode(opened, status))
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
    OpenFd top(open_directory_at(parent.fd, base.c_str()));
    // Either error says that the name no longer stands for a directory, so it counts as changed.
    if (top.fd < 0)
        return failure.error = errno == ENOTDIR || errno == ELOOP ? ESTALE : errno;
    struct stat status;
    if (fstat(top.fd, &status) != 0)
        return failure.error = errno;
    if (!same_inode(status, made))
        return failure.error = ESTALE;
    Checker checker{rules, watch, tally, failure, found, status.st_dev, {}};
    // where is still empty here, which names the top in the failure.
    if (!checker.as_left(status))
        return checker.fail(ESTALE);
    checker.keep(status);
    return checker.go_through(top.fd);
}
