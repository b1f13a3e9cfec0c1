// The command line: sort options, then an optional directory.
#pragma once

// Listing order: 0 by name, 1 by modification, 2 by access, 3 by inode change time.
extern int sort_order;

// Sets sort_order from the options and returns the directory to edit:
// the first argument that does not begin with '-', or ".".
const char* parse_command_line(int argc, char** argv);
