// The command line: sort options, then an optional directory.
#pragma once

// Sets sort_order from the options and returns the directory to edit:
// the first argument that does not begin with '-', or ".".
const char* parse_command_line(int argc, char** argv);
