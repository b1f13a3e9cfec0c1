// Telling whether a directory changed since it was listed, without listing
// it again: the kernel tells us of the changes to its entries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Starts watching the directory (a path); the watch, or -1 when the system
// cannot watch it. Watching a directory already watched gives the same watch
// again, and each call needs its own unwatch_directory.
int watch_directory(const char* path);

// Every change a watch sees is numbered, in one sequence for all watches:
// an entry made, removed, renamed, written or given other attributes, or the
// directory itself moved or removed. changes_seen is the number of the
// watch's latest change (0 for none), changes_so_far the latest number of
// any watch's. A watch changed after a number was taken when its
// changes_seen is above that number; two equal changes_seen of one watch
// mean nothing changed between them.
uint64_t changes_seen(int watch);
uint64_t changes_so_far();

// Takes note of each watch's changes_seen now, to tell later which changes
// came before this moment (see changes_at_mark).
void mark_changes_seen();
// The watch's changes_seen at the last mark_changes_seen; a watch started
// since then has had no change at the mark.
uint64_t changes_at_mark(int watch);

// Gives up one watch_directory of the watch; the last one ends it.
void unwatch_directory(int watch);

// changes_seen as far as the changes already taken from the descriptor
// tell: no look at it, for a check that costs nothing.
uint64_t changes_taken(int watch);

// The descriptor every watch reports on, readable when changes are waiting
// to be taken (any call above takes them); -1 when nothing can be watched.
int watch_events_descriptor();

// The entries of the directory a watch's changes named since they were last
// taken: "." for the directory itself. whole when they cannot be told by
// name: events were lost, too many files changed, or the directory itself
// was moved or removed.
struct ChangedNames {
    std::vector<std::string> names;
    bool whole = false;
};
// The watch's changes named so far; it then holds none.
ChangedNames take_changed_names(int watch);
