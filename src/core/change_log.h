// What folva changed on disk in this run, newest last, with what each
// change needs to be taken back and to tell that taking it back destroys
// nothing that came since.
#pragma once

#include <sys/stat.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

enum class ChangeKind : uint8_t {
    moved,            // renamed or moved from `from' to `to'
    copied,           // `to' made as a copy of `from'
    linked,           // `to' made as a hard link to `from'
    symlinked,        // `to' made as a symbolic link
    made_file,        // `to' made as a new, empty file
    made_directory,   // `to' made as a new directory
    trashed,          // `from' moved to the trash, as `to', described by `info'
    deleted_for_good, // `from' removed: nothing to take back
    copied_over,      // `to' overwritten by a copy of `from': its old data is gone
    compressed,       // `from' became `to' by gzip; `kept' holds from's data
    uncompressed,     // the same the other way
    mode_changed,     // `to' had the mode old.st_mode
    group_changed,    // `to' had the group old.st_gid
};

// A descriptor that stays open as long as its change is on the list: the
// data of a file that is gone from every directory, to be written again.
struct KeptFile {
    int fd = -1;
    KeptFile() = default;
    explicit KeptFile(int open_fd) : fd(open_fd) {}
    KeptFile(KeptFile&& other) noexcept : fd(other.fd) { other.fd = -1; }
    KeptFile& operator=(KeptFile&& other) noexcept;
    KeptFile(const KeptFile&) = delete;
    KeptFile& operator=(const KeptFile&) = delete;
    ~KeptFile() { close_kept(); }
    void close_kept();
};

struct Change {
    ChangeKind kind = ChangeKind::moved;
    // Changes of one command on a tagged set share a number other than 0,
    // and are taken back together.
    uint32_t set = 0;
    // Absolute names.
    std::string from, to, info;
    // The file as the change left it at `to' (lstat): who it is, and for
    // a file that must be unchanged since, its size and modification time.
    struct stat made {};
    // For a mode or group change, the file before it; for a compress or
    // uncompress, the file that went.
    struct stat old {};
    // When the change was complete: a tree folva made is its own to take
    // away only while nothing in it changed after that.
    struct timespec done_at {};
    // The undo of a tree was stopped part-way: what is left is still folva's.
    bool partly_undone = false;
    // A move that replaced a file the user agreed to replace: moved back,
    // it leaves that file gone.
    bool replaced = false;
    KeptFile kept;
};

struct ChangeLog {
    static constexpr std::size_t most_changes = 1000;
    // Open descriptors held for the data of files gone (compress, uncompress).
    static constexpr std::size_t most_kept_files = 200;
    // The oldest first.
    std::deque<Change> changes;
    uint32_t last_set = 0;
};

// Adds a change that succeeded; beyond the most kept, the oldest goes.
void record_change(ChangeLog& log, Change change);

// A number for the changes of one command on a tagged set.
uint32_t new_change_set(ChangeLog& log);

// How many changes at the end of the list are taken back together: the
// last and those of its set just before it. 0 when the list is empty.
std::size_t changes_in_last_step(const ChangeLog& log);
