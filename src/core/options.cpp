/*
 * Reads the arguments in one pass into a CommandLine, up to the first that does not begin with
 * '-', which becomes the directory; whatever follows that is not looked at. Flags whose effect
 * must not depend on their place are noted in the loop and applied after it.
 */
#include "core/options.h"

#include <cstring>

namespace {

bool is(const char* arg, const char* option) {
    return std::strcmp(arg, option) == 0;
}

// The options that take the next argument as a file name: true when arg is
// one of them, which then takes file.
bool take_file_option(CommandLine& line, const char* arg, const char* file) {
    if (is(arg, "--last-dir"))
        line.last_dir_file = file;
    else if (is(arg, "--pick") || is(arg, "--pick0")) {
        line.pick_file = file;
        line.pick_separator = is(arg, "--pick0") ? '\0' : '\n';
    } else
        return false;
    return true;
}

} // namespace

CommandLine parse_command_line(int argc, char** argv) {
    CommandLine line;
    bool version = false;
    bool help = false;
    bool reverse = false;
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        if (is(argv[i], "-t"))
            line.order = ListingOrder::modified;
        else if (is(argv[i], "-u"))
            line.order = ListingOrder::accessed;
        else if (is(argv[i], "-c"))
            line.order = ListingOrder::changed;
        else if (is(argv[i], "-S"))
            line.order = ListingOrder::size;
        else if (is(argv[i], "-X"))
            line.order = ListingOrder::extension;
        else if (is(argv[i], "-r"))
            reverse = true; // whatever the order, wherever it comes
        else if (is(argv[i], "--help"))
            help = true;
        else if (is(argv[i], "--version"))
            version = true;
        else if (take_file_option(line, argv[i], i + 1 < argc ? argv[i + 1] : nullptr)) {
            // As the last argument, the option was given a null file; the step below then takes i
            // past argc, so directory keeps its default.
            if (i + 1 == argc)
                line.missing_argument = argv[i];
            ++i;
        }
        // any other option is ignored
    }
    // Left until here because each sort option sets the whole order, reversal included: `-r -t`
    // and `-t -r` both give 0x11.
    if (reverse)
        line.order = reversed(line.order);
    if (i < argc)
        line.directory = argv[i];
    if (help)
        line.request = CommandLineRequest::help;
    else if (version)
        line.request = CommandLineRequest::version;
    return line;
}
