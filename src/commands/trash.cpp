/*
 * Finds a trash directory for a file, renames the file into it next to a newly made info file, and
 * can put it back. The place trash_for returns feeds move_to_trash, and the TrashedFile that one
 * fills in feeds restore_from_trash. Both moves go through move_if_same, which checks device and
 * inode once the file has its new name. Files are renamed and not copied, so the trash is chosen
 * on the file's own file system. Failures travel as errno values, with 0 for success.
 */
#include "commands/trash.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "commands/file_operations.h"

namespace {

// "/a/b" gives "/a", "/a" gives "/" and "a" gives ".". Both "/" and "." give themselves, so a loop
// that climbs has to stop there by its own test.
std::string parent_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A directory of folva's trash, made when missing; only a real directory
// (not a link to one elsewhere) is used. 0, or why not.
int have_directory(const std::string& path, mode_t mode) {
    // EEXIST is not yet a success: the lstat below tells whether what is there is a real
    // directory. One that was there keeps its mode.
    if (mkdir(path.c_str(), mode) != 0 && errno != EEXIST)
        return errno;
    struct stat status;
    if (lstat(path.c_str(), &status) != 0)
        return errno;
    return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
}

// The path's missing directories made, the trash's own private to the user.
int have_directories(const std::string& path) {
    struct stat status;
    // stat follows links, so a data directory reached through a link is accepted here, while one
    // just made is checked with lstat.
    if (stat(path.c_str(), &status) == 0)
        return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
    // Parents come first, as mkdir makes one level at a time. The recursion ends at "/" or ".",
    // which are their own parents.
    if (path != "/" && path != ".")
        if (int failed = have_directories(parent_of(path)))
            return failed;
    return have_directory(path, 0700);
}

// The device of the file system a path is or would be made on: that of
// its nearest part that exists.
bool device_of_nearest(std::string path, dev_t& device) {
    for (;;) {
        struct stat status;
        // With only /home/u there, "/home/u/.local/share/Trash" fails three times and is answered
        // by /home/u. So the device is known before anything is made.
        if (stat(path.c_str(), &status) == 0) {
            device = status.st_dev;
            return true;
        }
        if (path == "/" || path == ".")
            return false;
        path = parent_of(path);
    }
}

// The top directory of the file system (device) dir is on: the last one
// going up that is still on it.
std::string top_of(std::string dir, dev_t device) {
    // With a file system mounted on /mnt/usb, "/mnt/usb/a" climbs to "/mnt/usb" and stops, as /mnt
    // is on another device. The directory must be absolute: "/" is the one name that ends the loop
    // by itself.
    while (dir != "/") {
        std::string up = parent_of(dir);
        struct stat status;
        if (stat(up.c_str(), &status) != 0 || status.st_dev != device)
            return dir;
        dir = up;
    }
    return dir;
}

// A trash directory with the two it holds.
int have_trash_parts(const std::string& trash) {
    if (int failed = have_directory(trash + "/files", 0700))
        return failed;
    return have_directory(trash + "/info", 0700);
}

// $top/.Trash/$uid, where the administrator made $top/.Trash for all:
// sticky, so that no one can take another's directory, and no link.
std::string shared_trash(const std::string& top) {
    std::string shared = (top == "/" ? std::string() : top) + "/.Trash";
    struct stat status;
    // An empty result is no error to the caller: trash_for then turns to own_trash.
    if (lstat(shared.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        !(status.st_mode & S_ISVTX))
        return {};
    std::string own = shared + "/" + std::to_string(getuid());
    if (have_directory(own, 0700) != 0 || have_trash_parts(own) != 0)
        return {};
    return own;
}

// $top/.Trash-$uid: the user's own, which must be theirs.
int own_trash(const std::string& top, std::string& trash) {
    trash = (top == "/" ? std::string() : top) + "/.Trash-" + std::to_string(getuid());
    if (int failed = have_directory(trash, 0700))
        return failed;
    struct stat status;
    if (lstat(trash.c_str(), &status) != 0)
        return errno;
    // have_directory also accepts a directory that was there before, so the owner is checked
    // before files go in.
    if (status.st_uid != getuid())
        return EPERM;
    return have_trash_parts(trash);
}

// For the info file: "/mnt/usb/a/b" under the top "/mnt/usb" gives "a/b", the 1 skipping the
// slash. The top "/" is itself that slash, so one character goes. The top must be a leading part
// of the path.
std::string path_in_info(const std::string& path, const std::string& top) {
    if (top.empty())
        return path;
    return top == "/" ? path.substr(1) : path.substr(top.size() + 1);
}

int write_all(int fd, const std::string& text) {
    const char* at = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        // A write may take less than it was given, so the rest is offered again. A result of 0
        // becomes EIO, or the loop might never end.
        ssize_t put = write(fd, at, left);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return put < 0 ? errno : EIO;
        at += put;
        left -= static_cast<std::size_t>(put);
    }
    return 0;
}

// The info file made new under name (O_EXCL: one there is another's).
int write_info(const std::string& info, const std::string& text) {
    int fd = open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return errno;
    int failed = write_all(fd, text);
    // Some file systems report a failed write only at close, so its error counts too, unless an
    // earlier one is already held.
    if (close(fd) != 0 && failed == 0)
        failed = errno;
    // A half-written info file would keep the name taken. A failed open has returned above, so
    // this never removes another's file.
    if (failed)
        unlink(info.c_str());
    return failed;
}

} // namespace

bool same_identity(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string percent_encoded(std::string_view path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (char c : path) {
        // Unsigned, as a negative char would index outside hex below. The byte 0xC3 becomes "%C3":
        // 0xC3 >> 4 is 12, 'C', and 0xC3 & 15 is 3.
        unsigned char byte = static_cast<unsigned char>(c);
        bool kept = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                    (byte >= '0' && byte <= '9') || std::strchr("-_.~/", byte) != nullptr;
        // strchr also finds the terminating zero of its string, so a zero byte would count as kept
        // without the second test.
        if (kept && byte != 0) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += hex[byte >> 4];
            encoded += hex[byte & 15];
        }
    }
    return encoded;
}

std::string trash_info_text(std::string_view encoded_path, time_t when) {
    struct tm local {};
    localtime_r(&when, &local);
    char date[32];
    strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    return "[Trash Info]\nPath=" + std::string(encoded_path) + "\nDeletionDate=" + date + "\n";
}

std::string home_trash_directory() {
    const char* data = std::getenv("XDG_DATA_HOME");
    // A relative or empty value is passed over, and HOME is tried next.
    if (data && data[0] == '/')
        return std::string(data) + "/Trash";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.local/share/Trash";
    return {};
}

bool trash_turned_off() {
    const char* setting = std::getenv("FOLVA_TRASH");
    return setting && std::strcmp(setting, "never") == 0;
}

TrashPlace trash_for(const std::string& path, const struct stat& file,
                     const std::string& home_trash) {
    TrashPlace place;
    if (home_trash.empty()) {
        place.error = ENOENT;
        place.why = "no home directory";
        return place;
    }
    dev_t home_device;
    // Once the home trash is on the file's device, a failure to make it is final: the top
    // directory's trash is not tried instead. The top stays empty, so the info file gets the
    // absolute path.
    if (device_of_nearest(home_trash, home_device) && home_device == file.st_dev) {
        place.error = have_directories(home_trash);
        if (place.error == 0)
            place.error = have_trash_parts(home_trash);
        if (place.error == 0)
            place.directory = home_trash;
        return place;
    }
    place.top = top_of(parent_of(path), file.st_dev);
    place.directory = shared_trash(place.top);
    if (place.directory.empty())
        place.error = own_trash(place.top, place.directory);
    // own_trash sets the directory before its checks, so a refused one is taken out again.
    if (place.error)
        place.directory.clear();
    return place;
}

int move_to_trash(const std::string& path, const struct stat& agreed, const TrashPlace& place,
                  TrashedFile& trashed) {
    const std::string base = base_of(path);
    const std::string text =
        trash_info_text(percent_encoded(path_in_info(path, place.top)), time(nullptr));
    // A taken "a" is followed by "a.2", "a.3" and so on up to "a.9999", then EEXIST.
    for (int number = 1; number < 10000; ++number) {
        std::string name = number == 1 ? base : base + "." + std::to_string(number);
        trashed.info = place.directory + "/info/" + name + ".trashinfo";
        trashed.file = place.directory + "/files/" + name;
        // Making the info file first claims the name: another program working by the same rule
        // gets EEXIST and picks another.
        int failed = write_info(trashed.info, text);
        if (failed == EEXIST)
            continue;
        if (failed)
            return failed;
        failed = move_if_same(path, trashed.file, agreed);
        if (failed == 0)
            return 0;
        // files/ can hold the name without an info file for it. The claim is given up in either
        // case, and only EEXIST goes on to the next number.
        unlink(trashed.info.c_str());
        if (failed != EEXIST) {
            // EXDEV means the trash is on another file system, which is no fault of the file.
            trashed.file_refused = failed != EXDEV;
            return failed;
        }
    }
    return EEXIST;
}

// Renames from to to and keeps it there only while it is the file
// expected: another is put back (ESTALE).
int move_if_same(const std::string& from, const std::string& to, const struct stat& expected) {
    // The check follows the rename because the name could pass to another file between a check and
    // the rename.
    if (int failed = rename_without_replacing(from.c_str(), to.c_str()))
        return failed;
    struct stat moved;
    if (lstat(to.c_str(), &moved) == 0 && same_identity(moved, expected))
        return 0;
    rename_without_replacing(to.c_str(), from.c_str());
    return ESTALE;
}

int restore_from_trash(const TrashedFile& trashed, const std::string& original,
                       const struct stat& identity) {
    struct stat now;
    if (lstat(trashed.file.c_str(), &now) != 0)
        return errno;
    // Spares a different file from being moved at all. move_if_same checks again, as the name may
    // change hands in between.
    if (!same_identity(now, identity))
        return ESTALE;
    if (int failed = move_if_same(trashed.file, original, identity))
        return failed;
    // Last, so that a failed restore leaves the info file with the trashed file.
    unlink(trashed.info.c_str());
    return 0;
}
