// The command line: sort options, then an optional directory.
#pragma once

#include <cstdint>

// The orders of a listing: by name, then newest first by modification,
// access and inode-change time, largest first, and by extension (the text
// from the last '.'); any of them may be reversed whole, as by `ls -r`.
enum class ListingOrder : uint8_t {
    name,
    modified,
    accessed,
    changed,
    size,
    extension,
    reversed = 0x10, // with one of the others
};

// What an order sorts by, whichever way.
constexpr ListingOrder order_key(ListingOrder order) {
    return static_cast<ListingOrder>(static_cast<uint8_t>(order) &
                                     ~static_cast<uint8_t>(ListingOrder::reversed));
}
constexpr bool is_reversed(ListingOrder order) {
    return (static_cast<uint8_t>(order) & static_cast<uint8_t>(ListingOrder::reversed)) != 0;
}
// The same key the other way.
constexpr ListingOrder reversed(ListingOrder order) {
    return static_cast<ListingOrder>(static_cast<uint8_t>(order) ^
                                     static_cast<uint8_t>(ListingOrder::reversed));
}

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
