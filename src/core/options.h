// The command line: sort options, then an optional directory.
#pragma once

// Listing order: 0 by name, 1 by modification, 2 by access, 3 by inode change time.
extern int sort_order;

// What the command line asks for: a directory to edit, or only a few lines
// of text for a user who typed --help or --version.
enum class CommandLineRequest { edit, help, version };

struct CommandLine {
    CommandLineRequest request = CommandLineRequest::edit;
    const char* directory = "."; // the first argument that does not begin with '-'
};

// Sets sort_order from the options before the directory; the last of them
// wins and unknown ones are ignored. --help and --version win over the rest.
CommandLine parse_command_line(int argc, char** argv);
