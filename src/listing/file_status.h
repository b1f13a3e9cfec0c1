// What a long listing shows of one file, read from the file system with one
// status call and one look at its extended attributes.
#pragma once

#include <cstdint>
#include <string>

// The time a listing shows and sorts by.
enum class ListedTime : uint8_t { modified, accessed, changed };

enum FileMarks : uint8_t {
    status_read = 1,     // the status call succeeded
    has_acl = 4,         // an access control list beyond the mode bits
    has_context = 8,     // a security context, and no access control list
    recently_dated = 16, // the date is shown with its time of day (see mark_recent)
};

struct FileTime {
    int64_t sec = 0;
    uint32_t nsec = 0;
};

struct FileStatus {
    uint64_t size = 0; // for a device file its number: major << 32 | minor
    // The time the listing shows and sorts by, one of times.
    int64_t time_sec = 0;
    uint32_t time_nsec = 0;
    uint32_t links = 0;
    uint32_t uid = 0;
    uint32_t gid = 0;
    uint16_t mode = 0;
    char type_letter = '?'; // from the directory entry: for a file whose status is unknown
    uint8_t marks = 0;
    // All three, by ListedTime: a listing kept can be shown in another order.
    FileTime times[3] = {};
    // Which file it is: another put in its place since has others.
    uint64_t device = 0;
    uint64_t inode = 0;
};

// Makes the time of that kind the one shown and sorted by.
inline void show_time(FileStatus& status, ListedTime time) {
    const FileTime& shown = status.times[static_cast<int>(time)];
    status.time_sec = shown.sec;
    status.time_nsec = shown.nsec;
}

// The mode letter of a directory entry's type (DT_*).
char entry_type_letter(unsigned char d_type);

// Reads the status of name in the directory open as dir_fd (or AT_FDCWD);
// path names the same file for the calls that take no directory. A
// symbolic link's target goes to link_target (left empty when unreadable).
void read_file_status(int dir_fd, const char* name, const char* path, ListedTime time,
                      FileStatus& status, std::string& link_target);

inline bool is_device(const FileStatus& status) {
    unsigned type = status.mode & 0170000;
    return (status.marks & status_read) && (type == 0020000 || type == 0060000);
}

inline bool is_symbolic_link(const FileStatus& status) {
    return (status.marks & status_read) && (status.mode & 0170000) == 0120000;
}
