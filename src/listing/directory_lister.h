// folva's own lister: the lines `ls -al -b` would print (or -alt, -altu,
// -aclt), made without starting a process. The directory's entries are read
// with getdents64, their status with fstatat, spread over the cores for a
// large directory, and each file is packed into its line, to be laid out
// as text when the line is shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/dir_view.h"
#include "listing/listing_progress.h"

// How the work is shared out. By default a directory of about a thousand
// entries is read on one thread; a larger one gets a thread for every 1024
// entries, up to the cores the process may run on, started while the
// directory is still being read: each thread costs more CPU time than it
// saves below that (in the kernel, where the status calls of many threads
// on one directory meet). A large listing's lines are also merged
// into order on every thread, in pieces cut at samples of them.
struct ListerTuning {
    int threads = 0;                       // at most this many status readers when not 0
    std::size_t batch_size = 128;          // entries each reader takes at a time
    std::size_t merge_apart_from = 16384;  // entries from which the merge is shared out
    uint32_t sample_every = 256;           // one line in this many (in the directory's order)
    std::size_t entries_per_thread = 1024; // a thread for every so many entries
    std::size_t keyed_run = 16384;         // lines a thread sorts by name at a time
};

// Appends the lines of the directory at path to view (which has none yet)
// and sets its columns and order; the line of the file named wanted, when given and
// listed, becomes its current line. False when the directory cannot be read
// or gives no line.
bool list_directory(const char* path, DirView& view, ListingOrder order,
                    const ListingProgress& progress, const ListerTuning& tuning = {},
                    const char* wanted = nullptr);

// Orders the lines of a view listed by list_directory (with files listed
// again by list_file since) anew, as list_directory would list them in that
// order, without reading the directory, on every core: the statuses kept in
// the lines serve. Only the files whose status may have changed while the
// directory's entries did not are looked at again: those of the text lines
// (which are packed again), of directories, of files with other links. The
// current line stays the same file's; the view is to be painted afresh.
// False, the view as it was, when one of those files can no longer be
// looked at, or a file has two lines: the directory is to be read again.
bool sort_directory_lines(const char* path, DirView& view, ListingOrder order,
                          const ListerTuning& tuning = {});

// A line's text: a packed line laid out in its view's columns, as the
// listing command would print it.
String line_text(const DirView& view, const LineNode& line);
// A packed line laid out so, and where in the text its name begins.
String packed_line_text(const DirView& view, const LineNode& line, int& name_start);

// The line of one file as `ls -d` gives it (a directory as itself), laid
// out in the columns when they are known, from new[]; null when the file
// cannot be examined. The file listed goes to identity when given.
char* list_file(const char* name, ListingOrder order, const ListingColumns& columns,
                FileIdentity* identity = nullptr);

// Whether path names the working directory: listed as ".", every file
// looked up by it has a short path.
bool is_working_directory(const char* path);

// What an order looks at of one file.
struct FileOrderKey {
    std::string name;
    uint64_t size = 0;
    int64_t seconds = 0;
    uint32_t nanoseconds = 0;
};
// The key of a file of the working directory by its status now (its name
// alone when it cannot be looked at).
FileOrderKey file_order_key(const char* name, ListingOrder order);
// Whether a file of key a goes before one of key b in the order, as the
// lister orders them (in the user's locale).
bool goes_before(ListingOrder order, const FileOrderKey& a, const FileOrderKey& b);
