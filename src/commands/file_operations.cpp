#include "commands/file_operations.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "commands/file_data.h"
#include "screen/signals.h"

namespace {

// Closes the descriptor when the step is done, whichever way it ends.
struct Descriptor {
    explicit Descriptor(int value) : fd(value) {}
    ~Descriptor() {
        if (fd >= 0)
            close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd;
};

// Keeps a scratch file's name for the signal handlers while folva makes
// it, so that an end by a signal takes it away.
struct ScratchKept {
    explicit ScratchKept(const std::string& name) { remember_scratch_file(name.c_str()); }
    ~ScratchKept() { forget_scratch_file(); }
    ScratchKept(const ScratchKept&) = delete;
    ScratchKept& operator=(const ScratchKept&) = delete;
};

// The name's own status, a symbolic link's as a link; none when missing.
struct stat status_of_name(const char* name) {
    struct stat status {};
    lstat(name, &status);
    return status;
}

bool is_same(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The data of from (as status saw it) into the new file to, watched when
// the caller watches.
int copy_data(int from, int to, const struct stat& status, FileCopyWatch* watch) {
    TreeWatch unwatched;
    TreeTally tally;
    FileDataCopier copier;
    bool short_read = false;
    return copier.copy(from, to, status, watch ? watch->watch : unwatched, tally, short_read);
}

// The source, open for reading: only a regular file, looked at before it
// is opened, as opening anything else may do something of its own (a tape
// rewinds, a writer waiting at a FIFO goes on). A symbolic link is
// followed: a copy of it is a copy of what it names.
int open_source(const char* source, struct stat& status) {
    struct stat named;
    if (lstat(source, &named) != 0)
        return -1;
    const bool link = S_ISLNK(named.st_mode);
    if (link && stat(source, &named) != 0)
        return -1;
    if (!S_ISREG(named.st_mode)) {
        errno = S_ISDIR(named.st_mode) ? EISDIR : ENOTSUP;
        return -1;
    }
    // Neither waits for a writer nor follows a link put there since the look.
    int fd = open(source, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | (link ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return -1;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        int why = S_ISDIR(status.st_mode) ? EISDIR : ENOTSUP;
        close(fd);
        errno = why;
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// A file made here that is to go again: only while the name still holds
// it, seen once it is set aside, as another may be renamed onto the name.
void remove_made_file(const char* name, const struct stat& made) {
    remove_checked_at(AT_FDCWD, name,
                      [&made](const struct stat& aside) { return is_same(aside, made); });
}

// Renames a directory to a name made for it, empty, by this step alone: the
// directory may replace only that one.
int move_directory_by_reserving(const char* from, const char* to) {
    if (mkdir(to, 0700) != 0)
        return errno;
    if (rename(from, to) != 0) {
        int why = errno;
        rmdir(to);
        return why;
    }
    return 0;
}

// A name of folva's own beside path, for a file set aside.
std::string name_beside(const char* path) {
    const char* slash = std::strrchr(path, '/');
    std::string name(path, slash ? static_cast<std::size_t>(slash - path + 1) : 0);
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char random[6] = {};
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        // Without random bytes the tries below differ by time and process.
        unsigned long mixed = static_cast<unsigned long>(time(nullptr)) ^
                              static_cast<unsigned long>(getpid()) << 8 ^
                              reinterpret_cast<std::uintptr_t>(&name);
        for (unsigned char& byte : random)
            byte = static_cast<unsigned char>(mixed >>= 5);
    }
    name += ".folva-";
    for (unsigned char byte : random)
        name += letters[byte % (sizeof letters - 1)];
    return name;
}

// Whether the file system knows no renaming that refuses to replace.
bool renames_only_by_replacing(int error) {
    return error == EINVAL || error == ENOSYS || error == ENOTSUP;
}

// Makes name in dir anew, an empty file or directory of folva's own, for
// a rename to replace: refuses (EEXIST) when anything has the name.
int reserve_at(int dir, const char* name, bool directory) {
    if (directory)
        return mkdirat(dir, name, 0700) == 0 ? 0 : errno;
    int fd = openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    close(fd);
    return 0;
}

// Renames from to to, both in dir, where to is a name just reserved: the
// rename replaces only that, and a directory only while it is empty. A
// rename that fails takes the reserved name away again.
int rename_onto_reserved(int dir, const char* from, const char* to, bool directory) {
    if (renameat(dir, from, dir, to) == 0)
        return 0;
    int why = errno;
    unlinkat(dir, to, directory ? AT_REMOVEDIR : 0);
    return why;
}

// Moves name, in dir, aside: under a new name of folva's own beside it
// (aside), that it then goes by alone, replacing nothing. Where the file
// system renames only by replacing, the new name is first made as an empty
// file or directory, which the rename then replaces: no name but folva's
// own is ever replaced, and no hard link is needed.
int move_aside_at(int dir, const char* name, std::string& aside) {
    int failed = EEXIST;
    for (int tries = 0; failed == EEXIST && tries < 100; ++tries) {
        aside = name_beside(name);
        failed = renameat2(dir, name, dir, aside.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
    }
    if (!renames_only_by_replacing(failed))
        return failed;
    struct stat status;
    if (fstatat(dir, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    const bool directory = S_ISDIR(status.st_mode);
    failed = EEXIST;
    for (int tries = 0; failed == EEXIST && tries < 100; ++tries) {
        aside = name_beside(name);
        failed = reserve_at(dir, aside.c_str(), directory);
    }
    return failed ? failed : rename_onto_reserved(dir, name, aside.c_str(), directory);
}

// Gives what was set aside its name back, replacing nothing: should the
// name be taken by now, it keeps folva's. Never by a hard link and a
// removal of the old name that another rename could come between: aside
// is folva's own name, which nobody else knows.
void put_back_at(int dir, const std::string& aside, const char* name) {
    if (renameat2(dir, aside.c_str(), dir, name, RENAME_NOREPLACE) == 0 ||
        !renames_only_by_replacing(errno))
        return;
    struct stat status;
    if (fstatat(dir, aside.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    const bool directory = S_ISDIR(status.st_mode);
    if (!directory && linkat(dir, aside.c_str(), dir, name, 0) == 0) {
        unlinkat(dir, aside.c_str(), 0);
        return;
    }
    if (reserve_at(dir, name, directory) == 0)
        rename_onto_reserved(dir, aside.c_str(), name, directory);
}

// Moves the file at path aside, under a new name of folva's own that it
// then goes by alone, and keeps it there only when it is the agreed one:
// another is put back (ESTALE).
int set_aside(const char* path, const struct stat& agreed, std::string& aside) {
    if (int failed = move_aside_at(AT_FDCWD, path, aside))
        return failed;
    struct stat moved;
    if (lstat(aside.c_str(), &moved) == 0 && is_same(moved, agreed))
        return 0;
    put_back_at(AT_FDCWD, aside, path);
    return ESTALE;
}

// The agreed directory, set aside, is replaced under its folva name, where
// rename(2) itself checks that it is still empty; then the directory that
// took its place takes its name.
int replace_directory_aside(const char* from, const char* to, const std::string& aside) {
    if (rename(from, aside.c_str()) != 0) {
        int why = errno;
        rename_without_replacing(aside.c_str(), to);
        return why;
    }
    if (rename_without_replacing(aside.c_str(), to) != 0) {
        // Another took the name in the moment between: from goes back to
        // its own, and only the empty directory agreed to is gone.
        rename_without_replacing(aside.c_str(), from);
        return ESTALE;
    }
    return 0;
}

// Looks, then renames: for a file system that can neither rename without
// replacing nor make hard links. A file made in the moment between the two
// would be replaced; nothing else can be done there.
int rename_if_free(const char* from, const char* to) {
    struct stat there;
    if (lstat(to, &there) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return rename(from, to) == 0 ? 0 : errno;
}

// What link(2) says on a file system that makes no hard links (FUSE and
// network file systems use all of these), or for a file the user may not
// link to (protected hard links).
bool links_refused(int error) {
    return error == EPERM || error == ENOTSUP || error == ENOSYS || error == EROFS;
}

bool same_contents(const struct stat& a, const struct stat& b) {
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

int remove_if_agreed(const char* path, const struct stat& agreed, bool contents_too) {
    if (S_ISDIR(agreed.st_mode)) {
        // One that rmdir refuses is not moved at all.
        struct stat there;
        if (lstat(path, &there) != 0)
            return errno;
        if (!is_same(there, agreed))
            return ESTALE;
        if (holds_entries(path))
            return ENOTEMPTY;
    }
    return remove_checked_at(AT_FDCWD, path, [&](const struct stat& moved) {
        return is_same(moved, agreed) && (!contents_too || same_contents(moved, agreed));
    });
}

} // namespace

int remove_agreed(const char* path, const struct stat& agreed) {
    return remove_if_agreed(path, agreed, false);
}

int remove_agreed_unwritten(const char* path, const struct stat& agreed) {
    return remove_if_agreed(path, agreed, true);
}

int remove_agreed_link(const char* path, const struct stat& agreed) {
    return remove_checked_at(AT_FDCWD, path, [&](const struct stat& moved) {
        return is_same(moved, agreed) && moved.st_nlink >= 2;
    });
}

int remove_checked_at(int dir, const char* name, const MayGo& may_go) {
    std::string aside;
    if (int failed = move_aside_at(dir, name, aside))
        return failed;
    // Aside, nothing can write it by its name any more, nor put another in
    // its place: what is seen now is what goes.
    struct stat moved;
    int why;
    if (fstatat(dir, aside.c_str(), &moved, AT_SYMLINK_NOFOLLOW) != 0)
        why = errno;
    else if (!may_go(moved))
        why = ESTALE;
    else if (unlinkat(dir, aside.c_str(), S_ISDIR(moved.st_mode) ? AT_REMOVEDIR : 0) == 0)
        return 0;
    else
        why = errno;
    put_back_at(dir, aside, name);
    return why;
}

int replace_agreed(const char* from, const char* to, const struct stat& agreed) {
    struct stat moving, there;
    if (lstat(from, &moving) != 0)
        return errno;
    if (lstat(to, &there) == 0) {
        if (!is_same(there, agreed))
            return ESTALE;
        // As rename(2) has it: a directory replaces only a directory, and
        // only a directory replaces one.
        if (S_ISDIR(there.st_mode) && !S_ISDIR(moving.st_mode))
            return EISDIR;
        if (!S_ISDIR(there.st_mode) && S_ISDIR(moving.st_mode))
            return ENOTDIR;
    }
    std::string aside;
    if (int failed = set_aside(to, agreed, aside)) {
        // Gone meanwhile: then nothing is replaced, nor what comes next.
        return failed == ENOENT ? rename_without_replacing(from, to) : failed;
    }
    if (S_ISDIR(agreed.st_mode))
        return replace_directory_aside(from, to, aside);
    if (int failed = rename_without_replacing(from, to)) {
        rename_without_replacing(aside.c_str(), to);
        return failed;
    }
    unlink(aside.c_str());
    return 0;
}

int move_by_link(const char* from, const char* to) {
    struct stat moving;
    if (lstat(from, &moving) != 0)
        return errno;
    if (link(from, to) != 0)
        return errno;
    // Either name may be renamed over from now on: the old one goes only
    // while it is the file looked at, once the new one is seen to be that
    // file too; and the new one is taken back only while it is another name
    // of that file, never what took its place, nor the file's last name.
    auto is_moving = [&moving](const struct stat& aside) { return is_same(aside, moving); };
    struct stat made;
    int failed = lstat(to, &made) != 0    ? errno
                 : !is_same(made, moving) ? ESTALE
                                          : remove_checked_at(AT_FDCWD, from, is_moving);
    if (failed) {
        remove_checked_at(AT_FDCWD, to, [&moving](const struct stat& aside) {
            return is_same(aside, moving) && aside.st_nlink >= 2;
        });
    }
    return failed;
}

int rename_without_replacing(const char* from, const char* to) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    // The file system knows no renaming that refuses to replace.
    struct stat status;
    if (lstat(from, &status) != 0)
        return errno;
    if (S_ISDIR(status.st_mode))
        return move_directory_by_reserving(from, to);
    int failed = move_by_link(from, to);
    return links_refused(failed) ? rename_if_free(from, to) : failed;
}

bool same_file(const char* a, const char* b) {
    struct stat first, second;
    return lstat(a, &first) == 0 && lstat(b, &second) == 0 && is_same(first, second);
}

int copy_to_new_file(const char* source, const char* target, FileCopyWatch* watch) {
    struct stat status, made;
    Descriptor from(open_source(source, status));
    if (from.fd < 0)
        return errno;
    Descriptor to(
        open(target, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, status.st_mode & 0777));
    if (to.fd < 0)
        return errno;
    if (fstat(to.fd, &made) != 0)
        return errno;
    if (watch)
        watch->made = made;
    int failed = copy_data(from.fd, to.fd, status, watch);
    int closed = close(to.fd);
    to.fd = -1;
    if (!failed && closed != 0)
        failed = errno; // a full disk may tell only now
    if (failed)
        remove_made_file(target, made);
    if (watch)
        watch->made = {};
    return failed;
}

int copy_over_file(const char* source, const char* target, const struct stat* agreed,
                   FileCopyWatch* watch) {
    struct stat status, existing;
    Descriptor from(open_source(source, status));
    if (from.fd < 0)
        return errno;
    // Looked at, never opened: the copy goes into a file of its own.
    if (stat(target, &existing) != 0)
        return errno;
    if (!S_ISREG(existing.st_mode))
        return S_ISDIR(existing.st_mode) ? EISDIR : ENOTSUP;
    if (agreed == nullptr)
        agreed = &existing;
    if (is_same(existing, status) || is_same(*agreed, status))
        return EINVAL;
    // Through a symbolic link, the file it names is the one replaced.
    std::string path = target;
    if (!S_ISREG(status_of_name(target).st_mode)) {
        char* real = realpath(target, nullptr);
        if (real == nullptr)
            return errno;
        path = real;
        std::free(real);
    }
    std::string scratch;
    Descriptor to(open_scratch_beside(path.c_str(), scratch));
    if (to.fd < 0)
        return errno;
    ScratchKept kept(scratch);
    int failed = copy_data(from.fd, to.fd, status, watch);
    if (!failed)
        take_owner_and_mode(to.fd, existing);
    int closed = close(to.fd);
    to.fd = -1;
    if (!failed && closed != 0)
        failed = errno; // a full disk may tell only now
    if (!failed)
        failed = replace_agreed(scratch.c_str(), path.c_str(), *agreed);
    if (failed)
        unlink(scratch.c_str());
    return failed;
}

int open_scratch_file(char (&name)[32]) {
    std::snprintf(name, sizeof name, ".folva-XXXXXX");
    return mkostemp(name, O_CLOEXEC);
}

int open_scratch_beside(const char* path, std::string& name) {
    const char* slash = std::strrchr(path, '/');
    name.assign(path, slash ? static_cast<std::size_t>(slash - path + 1) : 0);
    name += ".folva-XXXXXX";
    return mkostemp(name.data(), O_CLOEXEC);
}

void take_owner_and_mode(int fd, const struct stat& original) {
    // The owner first: changing it may clear the set-user-ID bits again.
    // Someone else's file becomes the user's own, as any copy does; the
    // group stays when the user belongs to it.
    if (fchown(fd, original.st_uid, original.st_gid) != 0 &&
        fchown(fd, static_cast<uid_t>(-1), original.st_gid) != 0) {
        // Neither allowed: the new file keeps the user's own owner and group.
    }
    fchmod(fd, original.st_mode & 07777);
}

void take_attributes(int fd, const struct stat& original) {
    take_owner_and_mode(fd, original);
    const struct timespec times[2] = {original.st_atim, original.st_mtim};
    futimens(fd, times);
}

int make_directories(const char* path, std::vector<std::string>& made) {
    std::string_view whole(path);
    // The parts before the last one: each prefix of path that ends a part.
    for (std::size_t end = whole.find_first_not_of('/'); end != std::string_view::npos;) {
        end = whole.find('/', end);
        std::size_t next = end == std::string_view::npos ? end : whole.find_first_not_of('/', end);
        if (next == std::string_view::npos)
            break;
        std::string part(whole.substr(0, end));
        // Whatever is there already is gone through, or not: the next
        // mkdir says why not (a file: ENOTDIR). A directory where no
        // directory may be made (read-only, not writable) is one to go through.
        struct stat status;
        if (mkdir(part.c_str(), 0777) == 0)
            made.push_back(part);
        else if (int error = errno;
                 error != EEXIST && (stat(part.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)))
            return error;
        end = next;
    }
    if (mkdir(path, 0777) != 0)
        return errno;
    std::size_t end = whole.find_last_not_of('/');
    made.emplace_back(whole.substr(0, end == std::string_view::npos ? whole.size() : end + 1));
    return 0;
}

int create_new_file(const char* path) {
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    return close(fd) == 0 ? 0 : errno;
}

bool holds_entries(const char* directory) {
    DIR* listing = opendir(directory);
    if (listing == nullptr)
        return false; // not to be read: what acts on it says for itself
    bool found = false;
    while (const dirent* entry = readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            found = true;
            break;
        }
    }
    closedir(listing);
    return found;
}
