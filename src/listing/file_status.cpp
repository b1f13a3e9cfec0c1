#include "listing/file_status.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

bool names_include(const char* names, ssize_t size, const char* wanted) {
    for (ssize_t at = 0; at < size;) {
        const char* name = names + at;
        if (std::strcmp(name, wanted) == 0)
            return true;
        at += static_cast<ssize_t>(std::strlen(name)) + 1;
    }
    return false;
}

// A security context counts unless it is the one given to files that have none.
bool has_security_context(const char* path) {
    char context[256];
    ssize_t length = lgetxattr(path, "security.selinux", context, sizeof context - 1);
    if (length < 0)
        return errno == ERANGE; // longer than any placeholder
    context[length] = '\0';
    return std::strcmp(context, "unlabeled") != 0;
}

// The kernels from 6.13 list a file's attributes by its directory and name:
// the name alone is looked up, where the path of a file outside the working
// directory walks every directory above it again, for every file (a fifth
// of the call's time in a directory four levels down). The number is the
// one all architectures share since such calls were numbered alike.
#if !defined(SYS_listxattrat) && (defined(__x86_64__) || defined(__aarch64__))
#define SYS_listxattrat 465
#endif

// Whether the kernel lacks that call (or may not be asked it).
std::atomic<bool> listxattrat_missing{false};

ssize_t list_attribute_names(int dir_fd, const char* name, const char* path, char* names,
                             std::size_t size) {
#ifdef SYS_listxattrat
    if (!listxattrat_missing.load(std::memory_order_relaxed)) {
        long listed = syscall(SYS_listxattrat, dir_fd, name, AT_SYMLINK_NOFOLLOW, names, size);
        if (listed >= 0 || (errno != ENOSYS && errno != EPERM))
            return static_cast<ssize_t>(listed);
        // Not there, or refused by a filter of system calls (which may say
        // EPERM for calls it does not know): the path then serves, and
        // from now on when it does.
        ssize_t by_path = llistxattr(path, names, size);
        if (by_path >= 0 || errno == ERANGE)
            listxattrat_missing.store(true, std::memory_order_relaxed);
        return by_path;
    }
#else
    (void)dir_fd;
    (void)name;
#endif
    return llistxattr(path, names, size);
}

// One call sizes the list of attribute names: almost every file has none,
// and a call with no room for them spares the kernel the room it would
// take and copy for each. The names, when there are some, tell both marks.
// An access list of a directory may also be its default list; a symbolic
// link has none of its own.
void read_marks(int dir_fd, const char* name, const char* path, const FileStatus& status,
                uint8_t& marks) {
    ssize_t size = list_attribute_names(dir_fd, name, path, nullptr, 0);
    if (size <= 0)
        return;
    char room[1024];
    std::string larger;
    char* list = room;
    for (;;) {
        std::size_t wanted = static_cast<std::size_t>(size);
        if (wanted > sizeof room) {
            larger.resize(wanted);
            list = larger.data();
        }
        size = list_attribute_names(dir_fd, name, path, list, wanted);
        if (size >= 0)
            break;
        // Attributes added since the list was sized: size it again.
        if (errno != ERANGE)
            return;
        size = list_attribute_names(dir_fd, name, path, nullptr, 0);
        if (size <= 0)
            return;
    }
    bool acl = false;
    if ((status.mode & S_IFMT) != S_IFLNK) {
        acl = names_include(list, size, "system.posix_acl_access") ||
              ((status.mode & S_IFMT) == S_IFDIR &&
               names_include(list, size, "system.posix_acl_default"));
    }
    if (acl)
        marks |= has_acl;
    else if (names_include(list, size, "security.selinux") && has_security_context(path))
        marks |= has_context;
}

void read_link_target(int dir_fd, const char* name, uint64_t size, std::string& target) {
    // The size the status gives is usually the target's length; a target
    // that is longer (or a file system that says 0) asks for more room.
    std::size_t room = size > 0 && size < 65536 ? size + 1 : 256;
    for (;;) {
        target.resize(room);
        ssize_t length = readlinkat(dir_fd, name, target.data(), room);
        if (length < 0) {
            target.clear();
            return;
        }
        if (static_cast<std::size_t>(length) < room) {
            target.resize(static_cast<std::size_t>(length));
            return;
        }
        room *= 2;
    }
}

} // namespace

char entry_type_letter(unsigned char d_type) {
    switch (d_type) {
    case DT_FIFO:
        return 'p';
    case DT_CHR:
        return 'c';
    case DT_DIR:
        return 'd';
    case DT_BLK:
        return 'b';
    case DT_REG:
        return '-';
    case DT_LNK:
        return 'l';
    case DT_SOCK:
        return 's';
    case DT_WHT:
        return 'w';
    default:
        return '?';
    }
}

void read_file_status(int dir_fd, const char* name, const char* path, ListedTime time,
                      FileStatus& status, std::string& link_target) {
    link_target.clear();
    // fstatat fills the same fields as statx does for a listing, and the
    // kernel clears and copies less for it.
    struct stat st;
    if (fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0) {
        status.marks = 0;
        status.time_sec = 0;
        status.time_nsec = 0;
        for (FileTime& time : status.times)
            time = {};
        return;
    }
    status.marks = status_read;
    status.mode = static_cast<uint16_t>(st.st_mode);
    status.links = static_cast<uint32_t>(st.st_nlink);
    status.uid = st.st_uid;
    status.gid = st.st_gid;
    status.device = st.st_dev;
    status.inode = st.st_ino;
    unsigned type = st.st_mode & S_IFMT;
    if (type == S_IFCHR || type == S_IFBLK)
        status.size = static_cast<uint64_t>(major(st.st_rdev)) << 32 | minor(st.st_rdev);
    else
        status.size = static_cast<uint64_t>(st.st_size);
    status.times[static_cast<int>(ListedTime::modified)] = {
        st.st_mtim.tv_sec, static_cast<uint32_t>(st.st_mtim.tv_nsec)};
    status.times[static_cast<int>(ListedTime::accessed)] = {
        st.st_atim.tv_sec, static_cast<uint32_t>(st.st_atim.tv_nsec)};
    status.times[static_cast<int>(ListedTime::changed)] = {
        st.st_ctim.tv_sec, static_cast<uint32_t>(st.st_ctim.tv_nsec)};
    show_time(status, time);
    read_marks(dir_fd, name, path, status, status.marks);
    if (type == S_IFLNK)
        read_link_target(dir_fd, name, static_cast<uint64_t>(st.st_size), link_target);
}
