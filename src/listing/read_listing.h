// Listings: folva's own lister makes the lines the listing program would
// print; where it cannot promise the same lines, the listing program runs
// and its lines come through a pipe, one line per file.
#pragma once

#include <cstdio>

#include "core/dir_view.h"
#include "core/options.h"
#include "core/string.h"
#include "listing/listing_progress.h"

// Whether folva's own lister lists. Not when FOLVA_LISTING=ls asks for the
// listing program, nor when the user has set what changes that program's
// lines (TIME_STYLE, BLOCK_SIZE, LS_BLOCK_SIZE, POSIXLY_CORRECT, or a locale
// whose dates the program translates).
bool own_lister_in_use();

// The listing command of an order, ending in a blank.
const char* listing_command(ListingOrder order);

// The command that lists the named files (already quoted) in that order.
String listing_command_for(ListingOrder order, const String& quoted_operands);

// The listing line of one file (a directory as itself, not its contents),
// laid out in the view's columns and order, from new[]; null when the file
// cannot be listed. The file listed goes to identity when given.
char* list_one_file(const char* name, const DirView& view, FileIdentity* identity = nullptr);
// The same in the given order and columns (unknown columns: the file's own
// widths).
char* list_one_file(const char* name, ListingOrder order, const ListingColumns& columns,
                    FileIdentity* identity = nullptr);

// Reads the directory's listing in that order into a new view that takes
// over name (from new[]); null when the listing cannot be read or the
// listing command did not finish well, and name stays the caller's.
// progress hears how many files are read while a long listing is read. The
// line of the file named keep (as the file system knows it), when given and
// listed, is the new view's current line; else it has none yet.
DirView* read_listing(char* name, ListingOrder order, const ListingProgress& progress = {},
                      const char* keep = nullptr);

// Sorts the view's lines in another order without reading its directory
// again (see sort_directory_lines), when it was listed by folva's own lister
// and is still to be. False, the view as it was, when it cannot be so: it is
// to be read again.
bool sort_listing(DirView& view, ListingOrder order);

// The next line of stream without its newline, from new[], or null at the
// end of input or on a read error. Lines may be of any length.
char* fgetline(std::FILE* stream);

// The same, in storage from pool_text: for the many lines of a listing.
char* fgetline_pooled(std::FILE* stream);

// The working directory's absolute name, from new[], or null.
char* current_directory();
