// What the whole-tree steps (copying, moving, counting, removing) share: how
// far they came, how they are watched while they work, and where they
// stopped. They touch the file system only, never the screen: what they
// have to say goes through a TreeWatch.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <unordered_map>

// How far a tree step has come.
struct TreeTally {
    long long files = 0; // entries done, of any type
    long long bytes = 0; // data copied
    // The file being copied while it is copied, and how far: a large file
    // takes long by itself.
    std::string file;
    long long file_done = 0, file_size = 0;
};

// Called by a tree step as it goes: progress after each entry and each
// piece of a large file (the caller decides how often to show it), stop
// before each step (true: the step ends, with ECANCELED).
struct TreeWatch {
    std::function<void(const TreeTally&)> progress;
    std::function<bool()> stop;
};

// Where and why a tree step failed, or what it left.
struct TreeFailure {
    int error = 0;
    std::string where; // below the top ("sub/file"); empty for the top itself
    // Special files a copy for the user could not make (devices, when not
    // root): skipped, the first one named.
    long long skipped = 0;
    std::string first_skipped;
    // What a removal left in place: a mount point below (never gone into),
    // or, for a move, an entry that appeared or changed after it was copied.
    long long left = 0;
    std::string first_left;
    bool left_mount = false; // the first one left is a mount point
};

// The path below the top for messages: "where" with the top's own name
// before it ("tree/sub/file").
std::string path_below(const char* top, const std::string& where);

// A file as a move's copy found it, so that the removal of the source that
// follows takes only what was copied, as it was then.
struct FileKey {
    dev_t device;
    ino_t inode;
    bool operator==(const FileKey&) const = default;
};
struct FileKeyHash {
    std::size_t operator()(const FileKey& key) const {
        return std::hash<unsigned long long>()(static_cast<unsigned long long>(key.inode) * 31 +
                                               static_cast<unsigned long long>(key.device));
    }
};
struct CopiedState {
    off_t size;
    struct timespec modified;
    bool directory;
};
using CopiedSet = std::unordered_map<FileKey, CopiedState, FileKeyHash>;

// The directory that holds path, open (O_PATH is not enough for *at calls
// that write, so it is opened for reading), and path's last part, trailing
// slashes left out, in base. -1 when it cannot be opened (errno says why).
int open_parent(const char* path, std::string& base);

// Closes a descriptor when its step is done, whichever way it ends.
struct OpenFd {
    explicit OpenFd(int value = -1) : fd(value) {}
    ~OpenFd();
    OpenFd(const OpenFd&) = delete;
    OpenFd& operator=(const OpenFd&) = delete;
    int fd;
};

// A directory's entries, read through a descriptor of its own so that dir
// stays usable by the caller. listing is null when it cannot be read (errno
// says why).
struct DirListing {
    explicit DirListing(int dir);
    ~DirListing();
    DirListing(const DirListing&) = delete;
    DirListing& operator=(const DirListing&) = delete;
    DIR* listing = nullptr;
};

// The directory name of dir, opened without following a link: what a tree
// step goes into.
int open_directory_at(int dir, const char* name);

// Whether two looks saw the same file: nothing was put in its place between.
bool same_inode(const struct stat& a, const struct stat& b);

// Goes through the entries of listing but "." and "..". where holds the
// directory's own path below the top; it names each entry in turn while
// visit(name, d_type) takes it, and is the directory's own again once every
// entry is done. A non-zero result of visit ends the walk with it; so does a
// failure to read the directory, recorded in failure (where then naming the
// entry read before it).
int each_entry(DIR* listing, std::string& where, TreeFailure& failure,
               const std::function<int(const char* name, unsigned char type)>& visit);
