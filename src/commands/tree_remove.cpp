#include "commands/tree_remove.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "commands/file_operations.h"

namespace {

// Whether the directory is the top of a mounted file system: another
// device than the tree's, or (a bind mount of the same one) what statx
// says of it.
bool is_mount_point(int parent, const char* name, const struct stat& status, dev_t top_device) {
    if (status.st_dev != top_device)
        return true;
#ifdef STATX_ATTR_MOUNT_ROOT
    struct statx extra;
    if (statx(parent, name, AT_SYMLINK_NOFOLLOW, 0, &extra) == 0 &&
        (extra.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0)
        return (extra.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
#else
    (void)parent;
    (void)name;
#endif
    return false;
}

struct Walker {
    const TreeRemoveRules& rules;
    TreeWatch& watch;
    TreeTally& tally;
    TreeFailure& failure;
    dev_t top_device;
    std::string where;

    int fail(int error) {
        failure.error = error;
        failure.where = where;
        return error;
    }

    void leave(bool mount) {
        if (failure.left++ == 0) {
            failure.first_left = where;
            failure.left_mount = mount;
        }
    }

    // Whether a move copied this entry as it is now.
    bool was_copied(const struct stat& status) const {
        auto found = rules.only->find({status.st_dev, status.st_ino});
        if (found == rules.only->end())
            return false;
        const CopiedState& copied = found->second;
        if (copied.directory || S_ISDIR(status.st_mode))
            return copied.directory && S_ISDIR(status.st_mode);
        return copied.size == status.st_size && copied.modified.tv_sec == status.st_mtim.tv_sec &&
               copied.modified.tv_nsec == status.st_mtim.tv_nsec;
    }

    // Goes through the entries of dir: counting them, or removing them
    // (kept: something was left below, so dir itself stays).
    int go_through(int dir, bool removing, long long& count, bool& kept) {
        DirListing entries(dir);
        if (entries.listing == nullptr)
            return fail(errno);
        return each_entry(entries.listing, where, failure,
                          [&](const char* name, unsigned char type) {
                              if (watch.stop && watch.stop())
                                  return fail(ECANCELED);
                              if (int failed = one_entry(dir, name, type, removing, count, kept))
                                  return failed;
                              if (!removing) {
                                  tally.files = count;
                                  if (watch.progress)
                                      watch.progress(tally);
                              }
                              return 0;
                          });
    }

    int one_entry(int dir, const char* name, unsigned char type, bool removing, long long& count,
                  bool& kept) {
        // The type the directory gives spares a look at each file; only a
        // directory (or one of unknown type) is looked at, for its device.
        struct stat status {};
        const bool look = type == DT_DIR || type == DT_UNKNOWN || rules.only != nullptr;
        if (look && fstatat(dir, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            return removing ? fail(errno) : (++count, 0);
        const bool directory = look ? S_ISDIR(status.st_mode) : false;
        if (removing && rules.only != nullptr && !was_copied(status)) {
            leave(false);
            kept = true;
            return 0;
        }
        if (directory && is_mount_point(dir, name, status, top_device)) {
            if (removing) {
                leave(true);
                kept = true;
            } else {
                ++count;
            }
            return 0;
        }
        if (!directory) {
            ++count;
            if (!removing)
                return 0;
            if (rules.only != nullptr)
                return remove_as_copied(dir, name, status, kept);
            if (unlinkat(dir, name, 0) != 0)
                return fail(errno);
            return done_one();
        }
        OpenFd below(open_directory_at(dir, name));
        if (below.fd < 0 && removing && rules.make_writable && errno == EACCES &&
            fchmodat(dir, name, 0700, 0) == 0)
            below.fd = open_directory_at(dir, name);
        if (below.fd < 0)
            return removing ? fail(errno) : (++count, 0);
        // The directory looked at, and no other put in its place since.
        struct stat opened;
        if (fstat(below.fd, &opened) != 0 || !same_inode(opened, status))
            return removing ? fail(ESTALE) : (++count, 0);
        if (removing && rules.make_writable)
            fchmod(below.fd, 0700);
        bool kept_below = false;
        if (int failed = go_through(below.fd, removing, count, kept_below))
            return failed;
        ++count;
        if (!removing)
            return 0;
        if (kept_below) {
            kept = true;
            return 0;
        }
        if (rules.only != nullptr)
            return remove_as_copied(dir, name, status, kept);
        if (unlinkat(dir, name, AT_REMOVEDIR) != 0)
            return fail(errno);
        return done_one();
    }

    // A move's source goes only as it was copied, and only the entry looked
    // at: it is seen again once set aside, where nothing can take its place
    // or write it by its name; another, or one written since, is put back
    // and left.
    int remove_as_copied(int dir, const char* name, const struct stat& looked, bool& kept) {
        int failed = remove_checked_at(dir, name, [&](const struct stat& aside) {
            return same_inode(aside, looked) && was_copied(aside);
        });
        if (failed == ESTALE) {
            leave(false);
            kept = true;
            return 0;
        }
        return failed ? fail(failed) : done_one();
    }

    int done_one() {
        ++tally.files;
        if (watch.progress)
            watch.progress(tally);
        return 0;
    }
};

} // namespace

// Whether the directory base of parent is itself where another file system
// is mounted: what is in it is not the directory's own to remove.
bool mounted_on(int parent, const char* base, const struct stat& status) {
    struct stat above;
    return fstat(parent, &above) == 0 && is_mount_point(parent, base, status, above.st_dev);
}

int count_tree(const char* path, TreeWatch& watch, long long& count) {
    count = 0;
    std::string base;
    OpenFd parent(open_parent(path, base));
    if (parent.fd < 0)
        return errno;
    OpenFd top(open_directory_at(parent.fd, base.c_str()));
    if (top.fd < 0)
        return errno;
    struct stat status;
    if (fstat(top.fd, &status) != 0)
        return errno;
    if (mounted_on(parent.fd, base.c_str(), status))
        return EXDEV;
    TreeRemoveRules rules;
    TreeTally tally;
    TreeFailure failure;
    Walker walker{rules, watch, tally, failure, status.st_dev, {}};
    bool kept = false;
    return walker.go_through(top.fd, false, count, kept);
}

int remove_tree(const char* path, const struct stat& agreed, const TreeRemoveRules& rules,
                TreeWatch& watch, TreeTally& tally, TreeFailure& failure) {
    failure = {};
    std::string base;
    OpenFd parent(open_parent(path, base));
    if (parent.fd < 0)
        return failure.error = errno;
    OpenFd top(open_directory_at(parent.fd, base.c_str()));
    if (top.fd < 0 && rules.make_writable && errno == EACCES &&
        fchmodat(parent.fd, base.c_str(), 0700, 0) == 0)
        top.fd = open_directory_at(parent.fd, base.c_str());
    if (top.fd < 0)
        return failure.error = errno;
    struct stat status;
    if (fstat(top.fd, &status) != 0)
        return failure.error = errno;
    if (!same_inode(status, agreed))
        return failure.error = ESTALE;
    if (mounted_on(parent.fd, base.c_str(), status))
        return failure.error = EXDEV;
    if (rules.make_writable)
        fchmod(top.fd, 0700);
    Walker walker{rules, watch, tally, failure, status.st_dev, {}};
    long long count = 0;
    bool kept = false;
    if (int failed = walker.go_through(top.fd, true, count, kept))
        return failed;
    if (kept)
        return 0;
    // Only while the name is still the directory emptied, seen once it is
    // set aside: an empty one put in its place meanwhile stays.
    struct stat now;
    if (fstatat(parent.fd, base.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        return failure.error = errno;
    if (!same_inode(now, agreed))
        return failure.error = ESTALE;
    if (int failed = remove_checked_at(parent.fd, base.c_str(), [&](const struct stat& aside) {
            return same_inode(aside, agreed);
        }))
        return failure.error = failed;
    ++tally.files;
    return 0;
}
