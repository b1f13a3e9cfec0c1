// The command line: sort options, then an optional directory.
#pragma once

// The orders of a listing: by name, then newest first by modification,
// access and inode-change time.
enum class ListingOrder { name, modified, accessed, changed };

// What the command line asks for: a directory to edit, or only a few lines
// of text for a user who typed --help or --version.
enum class CommandLineRequest { edit, help, version };

struct CommandLine {
    CommandLineRequest request = CommandLineRequest::edit;
    ListingOrder order = ListingOrder::name;
    const char* directory = "."; // the first argument that does not begin with '-'
    // --last-dir FILE: where the directory shown last is written at the end.
    const char* last_dir_file = nullptr;
    // --pick FILE or --pick0 FILE: where picked names go, each ended by
    // pick_separator.
    const char* pick_file = nullptr;
    char pick_separator = '\n';
    // An option that wants a file name came last, with none: its name.
    const char* missing_argument = nullptr;
};

// Reads the options before the directory; of the sort options the last
// wins, and unknown ones are ignored. --help and --version win over the rest.
CommandLine parse_command_line(int argc, char** argv);
