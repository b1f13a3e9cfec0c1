// Telling whether a directory changed since it was listed, without listing
// it again: the kernel counts the changes to its entries for us.
#pragma once

#include <cstdint>

// Starts watching the directory (a path); the watch, or -1 when the system
// cannot watch it. Watching a directory already watched gives the same watch
// again, and each call needs its own unwatch_directory.
int watch_directory(const char* path);

// How many changes the watch has seen so far: an entry made, removed,
// renamed, written or given other attributes, or the directory itself moved
// or removed. Two equal counts mean nothing changed between them.
uint64_t changes_seen(int watch);

// Gives up one watch_directory of the watch; the last one ends it.
void unwatch_directory(int watch);
