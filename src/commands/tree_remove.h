// Counting and removing a directory with everything in it: depth first,
// relative to open directories (names of any length), never following a
// symbolic link and never going into another mounted file system.
#pragma once

#include <sys/stat.h>

#include "commands/tree_walk.h"

// The entries below the directory path (of any type, directories too), not
// counting what is below a mount point. An entry that cannot be looked into
// is counted by itself. 0, ECANCELED when stopped, EXDEV when path is itself
// a mount point, or why path cannot be read.
int count_tree(const char* path, TreeWatch& watch, long long& count);

struct TreeRemoveRules {
    // For folva's own scratch trees: a directory without write permission is
    // given it, as folva set that mode itself.
    bool make_writable = false;
    // For the source of a move: only these files, as they were when copied.
    // Anything else is left (TreeFailure::left), with the directories above it.
    const CopiedSet* only = nullptr;
};

// Removes the directory path, which must still be the one agreed (ESTALE
// otherwise, nothing removed; EXDEV when it is itself a mount point), with
// everything in it. A mount point below
// is left, with the directories above it (failure.left; the result is still
// 0). Any other failure stops the removal at once (failure.where says where)
// and leaves what was not yet removed; so does a stop (ECANCELED).
int remove_tree(const char* path, const struct stat& agreed, const TreeRemoveRules& rules,
                TreeWatch& watch, TreeTally& tally, TreeFailure& failure);
