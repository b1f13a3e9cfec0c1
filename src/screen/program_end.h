// What folva leaves behind for the programs that started it: the directory
// it showed last (--last-dir), for a shell to go to, and the files picked
// (--pick), for a program that asked folva to choose. Written on every way
// folva ends, a hang-up too: the writes are async-signal-safe.
#pragma once

#include <string>
#include <vector>

// Opens the file that is to hold the directory shown last; its contents are
// replaced only when folva ends. False, with errno, when it cannot be opened.
bool keep_last_directory_in(const char* file);
// Opens the file the picked names go to, emptied at once so that an end
// without a pick leaves it empty; each name ends with separator.
bool keep_picks_in(const char* file, char separator);
// Whether folva runs to pick files.
bool picking();

// The directory shown now (an absolute name): what the end writes. Cheap
// when it is the one noted last.
void note_directory_shown(const char* name);

// Writes the names picked, each absolute name ended by the separator; folva
// is then to end with status 0. False, with errno, when the write failed.
bool write_picks(const std::vector<std::string>& names);

// The status folva ends with when quit: 1 when it was to pick and nothing
// was picked, else 0.
int quit_status();

// Writes the directory shown last, once; async-signal-safe. Every end calls
// it (it is also registered with atexit).
void write_end_records();
