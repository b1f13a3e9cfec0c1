// Whether a tree folva made is still as folva left it: for the undo of a
// copied or moved tree, which may take away only what folva itself made.
#pragma once

#include <sys/stat.h>
#include <time.h>

#include "commands/tree_walk.h"

struct TreeCheckRules {
    // The moment folva's work on the tree was complete: an entry changed
    // later (ctime) was touched by someone else.
    struct timespec since {};
    // An undo stopped part-way has removed entries from the directories:
    // their own ctime no longer tells, but whatever was added to them since
    // has a ctime of its own.
    bool directories_emptied = false;
};

// Walks the directory path (which must be the one made: ESTALE otherwise)
// without following links or leaving its file system: 0 when every entry is
// as it was left, each then in found (as a removal's `only'); ESTALE when
// one changed, was added or had something mounted on it (failure.where says
// which; empty for the top), ECANCELED when stopped, or why it could not be
// read.
int check_tree(const char* path, const struct stat& made, const TreeCheckRules& rules,
               TreeWatch& watch, TreeTally& tally, TreeFailure& failure, CopiedSet& found);
