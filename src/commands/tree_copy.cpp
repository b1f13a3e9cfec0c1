#include "commands/tree_copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <unordered_map>

#include "commands/file_data.h"
#include "commands/file_operations.h"
#include "commands/tree_remove.h"

namespace {

bool same_time(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The owner, then the permissions (a change of owner may clear the set-ID
// bits), then the times of an entry made by name: for entries that are not
// opened (links, FIFOs, devices). A link has no permissions of its own.
void take_attributes_by_name(int dir, const char* name, const struct stat& original) {
    if (fchownat(dir, name, original.st_uid, original.st_gid, AT_SYMLINK_NOFOLLOW) != 0 &&
        fchownat(dir, name, static_cast<uid_t>(-1), original.st_gid, AT_SYMLINK_NOFOLLOW) != 0) {
        // Neither allowed: the entry is the user's own, as any copy is.
    }
    if (!S_ISLNK(original.st_mode))
        fchmodat(dir, name, original.st_mode & 07777, 0);
    const struct timespec times[2] = {original.st_atim, original.st_mtim};
    utimensat(dir, name, times, AT_SYMLINK_NOFOLLOW);
}

// The extended attributes (access lists, user attributes) of an open file,
// where the new file's file system takes them and the user may set them;
// one it refuses is left out, as the copy is whole without it.
void copy_extended_attributes(int from, int to) {
    ssize_t size = flistxattr(from, nullptr, 0);
    if (size <= 0)
        return;
    std::string names(static_cast<std::size_t>(size), '\0');
    size = flistxattr(from, names.data(), names.size());
    std::string value;
    for (const char* name = names.data(); size > 0 && name < names.data() + size;
         name += std::strlen(name) + 1) {
        ssize_t length = fgetxattr(from, name, nullptr, 0);
        if (length < 0)
            continue;
        value.resize(static_cast<std::size_t>(length));
        length = fgetxattr(from, name, value.data(), value.size());
        if (length >= 0)
            fsetxattr(to, name, value.data(), static_cast<std::size_t>(length), 0);
    }
}

struct Copier {
    const TreeCopyRules& rules;
    TreeWatch& watch;
    TreeTally& tally;
    TreeFailure& failure;
    CopiedSet* copied;
    std::string where;    // the entry being copied, below the top
    dev_t top_device = 0; // the source top's file system
    int target_top = -1;  // the new tree's top directory, for hard links
    FileDataCopier data;
    // The first copy of each file with more than one name, by its path
    // below the new top, so that its other names become links to it.
    std::unordered_map<FileKey, std::string, FileKeyHash> linked;

    int fail(int error) {
        failure.error = error;
        failure.where = where;
        return error;
    }

    bool stopped() { return watch.stop && watch.stop(); }

    void report() {
        if (watch.progress)
            watch.progress(tally);
    }

    void note_copied(const struct stat& status) {
        if (copied != nullptr)
            (*copied)[{status.st_dev, status.st_ino}] = {status.st_size, status.st_mtim,
                                                         S_ISDIR(status.st_mode)};
    }

    int regular(int from_dir, const char* name, const struct stat& status, int to_dir,
                const char* to_name) {
        OpenFd from(openat(from_dir, name,
                           O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC |
                               (rules.follow_top_link && where.empty() ? 0 : O_NOFOLLOW)));
        if (from.fd < 0)
            return fail(errno);
        struct stat opened;
        if (fstat(from.fd, &opened) != 0)
            return fail(errno);
        if (opened.st_ino != status.st_ino || opened.st_dev != status.st_dev)
            return fail(ESTALE); // another file took its name since it was looked at
        OpenFd to(
            openat(to_dir, to_name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (to.fd < 0)
            return fail(errno);
        tally.file = where;
        bool short_read = false;
        int failed = data.copy(from.fd, to.fd, status, watch, tally, short_read);
        if (failed)
            return fail(failed);
        if (rules.move) {
            // Checked before the source may go: the whole file, as it is now.
            struct stat after, made;
            if (fstat(from.fd, &after) != 0 || fstat(to.fd, &made) != 0)
                return fail(errno);
            if (short_read || after.st_size != status.st_size || made.st_size != status.st_size ||
                !same_time(after.st_mtim, status.st_mtim))
                return fail(ESTALE);
        }
        copy_extended_attributes(from.fd, to.fd);
        take_attributes(to.fd, status);
        int closed = close(to.fd);
        to.fd = -1;
        if (closed != 0)
            return fail(errno); // a full disk may tell only now
        return 0;
    }

    int symbolic_link(int from_dir, const char* name, const struct stat& status, int to_dir,
                      const char* to_name) {
        std::string text(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 64), '\0');
        for (;;) {
            ssize_t got = readlinkat(from_dir, name, text.data(), text.size());
            if (got < 0)
                return fail(errno);
            if (static_cast<std::size_t>(got) < text.size()) {
                text.resize(static_cast<std::size_t>(got));
                break;
            }
            text.resize(text.size() * 2); // longer now than when looked at
        }
        if (symlinkat(text.c_str(), to_dir, to_name) != 0)
            return fail(errno);
        return 0;
    }

    // A FIFO, a device or a socket, made again; a device is the root's to
    // make, and is skipped (a copy) or refused (a move) otherwise.
    int special(const struct stat& status, int to_dir, const char* to_name, bool& skipped) {
        skipped = false;
        int made =
            S_ISFIFO(status.st_mode)
                ? mkfifoat(to_dir, to_name, status.st_mode & 07777)
                : mknodat(to_dir, to_name, status.st_mode & (S_IFMT | 07777), status.st_rdev);
        if (made == 0)
            return 0;
        if (errno == EPERM && !rules.move && !S_ISFIFO(status.st_mode)) {
            skipped = true;
            if (failure.skipped++ == 0)
                failure.first_skipped = where;
            return 0;
        }
        return fail(errno);
    }

    // Another name of a file copied before: a link to its copy.
    bool linked_again(const struct stat& status, int to_dir, const char* to_name) {
        if (status.st_nlink < 2 || target_top < 0)
            return false;
        auto first = linked.find({status.st_dev, status.st_ino});
        if (first == linked.end())
            return false;
        // Should the link not be made (too many links, a name too long as a
        // path), the file is copied again instead.
        return linkat(target_top, first->second.c_str(), to_dir, to_name, 0) == 0;
    }

    int directory(int from_dir, const char* name, const struct stat& status, int to_dir,
                  const char* to_name) {
        const int follow = rules.follow_top_link && where.empty() ? 0 : O_NOFOLLOW;
        int source = openat(from_dir, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | follow);
        if (source < 0)
            return fail(errno);
        DIR* listing = fdopendir(source);
        if (listing == nullptr) {
            int why = errno;
            close(source);
            return fail(why);
        }
        struct Closer {
            DIR* d;
            ~Closer() { closedir(d); }
        } closer{listing};
        struct stat opened;
        if (fstat(source, &opened) != 0)
            return fail(errno);
        if (opened.st_ino != status.st_ino || opened.st_dev != status.st_dev)
            return fail(ESTALE);
        // What a move copies it must be able to remove afterwards: a
        // directory that cannot be emptied is found before anything is made.
        if (rules.move && faccessat(source, ".", W_OK | X_OK, AT_EACCESS) != 0)
            return fail(errno);
        // Made open to its maker alone until whole; its own mode comes last,
        // so that a read-only directory can still be filled.
        if (mkdirat(to_dir, to_name, 0700) != 0)
            return fail(errno);
        OpenFd target(open_directory_at(to_dir, to_name));
        if (target.fd < 0)
            return fail(errno);
        if (where.empty())
            target_top = target.fd;
        if (int failed = each_entry(listing, where, failure, [&](const char* child, unsigned char) {
                return entry_at(source, child, target.fd, child);
            }))
            return failed;
        copy_extended_attributes(source, target.fd);
        take_attributes(target.fd, status);
        if (where.empty())
            target_top = -1;
        return 0;
    }

    // The entry name of from_dir, of any type, as the new to_name of to_dir.
    int entry_at(int from_dir, const char* name, int to_dir, const char* to_name) {
        if (stopped())
            return fail(ECANCELED);
        struct stat status;
        const int follow = rules.follow_top_link && where.empty() ? 0 : AT_SYMLINK_NOFOLLOW;
        if (fstatat(from_dir, name, &status, follow) != 0)
            return fail(errno);
        if (where.empty())
            top_device = status.st_dev;
        if (S_ISDIR(status.st_mode)) {
            if (rules.move && status.st_dev != top_device)
                return fail(EXDEV); // a mount point below
            if (int failed = directory(from_dir, name, status, to_dir, to_name))
                return failed;
        } else if (!linked_again(status, to_dir, to_name)) {
            bool skipped = false;
            int failed = 0;
            if (S_ISREG(status.st_mode))
                failed = regular(from_dir, name, status, to_dir, to_name);
            else if (S_ISLNK(status.st_mode))
                failed = symbolic_link(from_dir, name, status, to_dir, to_name);
            else
                failed = special(status, to_dir, to_name, skipped);
            if (failed)
                return failed;
            if (skipped)
                return 0;
            if (!S_ISREG(status.st_mode))
                take_attributes_by_name(to_dir, to_name, status);
            if (status.st_nlink > 1 && target_top >= 0)
                linked.emplace(FileKey{status.st_dev, status.st_ino}, where);
        }
        note_copied(status);
        ++tally.files;
        report();
        return 0;
    }
};

// A name of folva's own for a new entry: ".folva-" and six random letters.
std::string scratch_name() {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char random[6] = {};
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        // Without random bytes the tries differ by time and process.
        unsigned long mixed = static_cast<unsigned long>(time(nullptr)) ^
                              static_cast<unsigned long>(getpid()) << 8 ^
                              static_cast<unsigned long>(clock());
        for (unsigned char& byte : random)
            byte = static_cast<unsigned char>(mixed >>= 5);
    }
    std::string name = ".folva-";
    for (unsigned char byte : random)
        name += letters[byte % (sizeof letters - 1)];
    return name;
}

// The path of a name in the directory of target.
std::string beside(const char* target, const std::string& name) {
    std::string whole(target);
    while (whole.size() > 1 && whole.back() == '/')
        whole.pop_back();
    std::size_t slash = whole.rfind('/');
    return slash == std::string::npos ? name : whole.substr(0, slash + 1) + name;
}

} // namespace

int copy_beside(const char* source, const char* target, const TreeCopyRules& rules,
                TreeWatch& watch, TreeTally& tally, TreeFailure& failure, std::string& scratch,
                CopiedSet* copied) {
    scratch.clear();
    std::string from_name, to_name;
    OpenFd from_dir(open_parent(source, from_name));
    if (from_dir.fd < 0)
        return failure.error = errno;
    OpenFd to_dir(open_parent(target, to_name));
    if (to_dir.fd < 0)
        return failure.error = errno;
    for (int tries = 0; tries < 100; ++tries) {
        std::string name = scratch_name();
        // Named before anything is made: the name is free until then, and
        // should folva be ended meanwhile, what is there by then goes.
        scratch = beside(target, name);
        failure = {};
        Copier copier{rules, watch, tally, failure, copied, {}, 0, -1, {}, {}};
        int failed = copier.entry_at(from_dir.fd, from_name.c_str(), to_dir.fd, name.c_str());
        if (failed == EEXIST && failure.where.empty())
            continue; // the name was taken: nothing of this copy is there
        if (failed) {
            discard_scratch(scratch);
            scratch.clear();
        }
        return failed;
    }
    scratch.clear();
    return failure.error = EEXIST;
}

void discard_scratch(const std::string& scratch) {
    struct stat status;
    if (lstat(scratch.c_str(), &status) != 0)
        return;
    if (!S_ISDIR(status.st_mode)) {
        unlink(scratch.c_str());
        return;
    }
    TreeRemoveRules rules;
    rules.make_writable = true;
    TreeWatch quiet;
    TreeTally tally;
    TreeFailure failure;
    remove_tree(scratch.c_str(), status, rules, quiet, tally, failure);
}
