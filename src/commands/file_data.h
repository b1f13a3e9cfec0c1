// The data of one regular file copied into a new one, as every copy folva
// makes copies it: by copy_file_range (which a file system may answer with a
// shared copy of its blocks) while the two files allow it, otherwise through
// a buffer; the holes of a sparse file stay holes. A large file goes in
// pieces, so that progress is seen and a stop is heard while it is copied.
#pragma once

#include <sys/stat.h>

#include <vector>

#include "commands/tree_walk.h"

struct FileDataCopier {
    // Copies the data of from, an open regular file as status saw it, into
    // to, a new and empty file, and gives to its length. tally counts the
    // bytes (bytes, file_done, file_size while it works) and watch hears of
    // each piece of a large file and is asked before each piece whether to
    // stop. 0, ECANCELED after a stop, or the errno value of the failure.
    // short_read tells that from ended before status.st_size: the copy then
    // ends where from did.
    int copy(int from, int to, const struct stat& status, TreeWatch& watch, TreeTally& tally,
             bool& short_read);

    bool plain_copy = false; // copy_file_range refused once: read and write from then on
    std::vector<char> buffer;

  private:
    ssize_t copy_piece(int from, int to, off_t at, std::size_t size);
    int copy_range(int from, int to, off_t start, off_t end, TreeWatch& watch, TreeTally& tally,
                   off_t& ended);
};
