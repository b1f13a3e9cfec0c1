// File-name completion at a prompt.
#pragma once

#include <string>
#include <vector>

#include "core/string.h"

// What to add to prefix so that it stays the start of every entry of dir
// that begins with it; empty when there is nothing to add.
String complete_file_name(const char* dir, const char* prefix);

// A name typed, as far as the entries it may go on to take it.
struct Completion {
    // What every candidate agrees on beyond the name typed; after the one
    // candidate, when it is a directory, a '/' too, so that the next Tab
    // goes on inside it.
    String added;
    // The entries whose names begin with the last part of the name typed,
    // in byte order. "." and ".." only when that part begins with a dot.
    std::vector<std::string> candidates;
};

// The completion of typed, a name as typed; a relative name in the
// directory shown. "~/" and "~user/" begin a name in that home directory.
// Nothing to add and no candidates when there is nothing to complete.
Completion complete_name(const char* typed, const char* shown);

// What complete_name adds.
String completion_of(const char* typed, const char* shown);
