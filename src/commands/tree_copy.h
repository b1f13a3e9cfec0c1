// Copying a file or a whole tree as it is, for a copy or for a move onto
// another file system: directories with everything in them, each entry's
// mode, times, extended attributes and (where allowed) owner kept,
// symbolic links copied as links (never followed), FIFOs and (as root)
// devices made again, hard links within the tree kept as links, holes of a
// sparse file kept as holes. Data goes by copy_file_range, which a file
// system may answer with a shared copy of its blocks.
#pragma once

#include <string>

#include "commands/tree_walk.h"

struct TreeCopyRules {
    // A copy of a symbolic link at the top is a copy of what it names, as
    // for one file; below the top, links are always copied as links.
    bool follow_top_link = false;
    // For a move: everything must be made again (a special file that
    // cannot be made fails the copy), a file must not change while it is
    // copied, and a mount point below is refused (EXDEV) rather than
    // copied, as its files could not be removed afterwards; so is a
    // directory the user may not empty.
    bool move = false;
};

// Copies source (of any type) to a new entry with a name of folva's own
// beside target, in target's directory. scratch gets that entry's path as
// soon as it exists, so that it can be taken away should folva be ended
// meanwhile; after a failure or a stop (ECANCELED) the entry is already gone
// again and scratch is empty. The files copied go to copied when given.
int copy_beside(const char* source, const char* target, const TreeCopyRules& rules,
                TreeWatch& watch, TreeTally& tally, TreeFailure& failure, std::string& scratch,
                CopiedSet* copied = nullptr);

// Takes away a scratch entry of folva's own, a tree or a file, whatever its
// modes say: folva made it, and no one else has a use for it.
void discard_scratch(const std::string& scratch);
