// Listings come from the listing program through a pipe, one line per file.
#pragma once

#include <cstdio>

#include "core/dir_view.h"
#include "core/options.h"
#include "core/string.h"

// The listing command of the current sort order, ending in a blank.
const char* listing_command();

// The command that lists the named files (already quoted) in the current order.
String listing_command_for(const String& quoted_operands);

// The listing line of one file (a directory as itself, not its contents),
// from new[]; null when the listing command cannot be run or prints nothing for it.
char* list_one_file(const char* name);

// Reads the directory's listing into a new view that takes over name (from
// new[]); null when the listing cannot be read, and name stays the caller's.
DirView* read_listing(char* name);

// The next line of stream without its newline, from new[], or null at the
// end of input or on a read error. Lines may be of any length.
char* fgetline(std::FILE* stream);

// The same, in storage from pool_text: for the many lines of a listing.
char* fgetline_pooled(std::FILE* stream);

// The working directory's absolute name, from new[], or null.
char* current_directory();
