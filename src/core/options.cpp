#include "core/options.h"

#include <cstring>

CommandLine parse_command_line(int argc, char** argv) {
    CommandLine line;
    bool version = false;
    bool help = false;
    bool reverse = false;
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        if (std::strcmp(argv[i], "-t") == 0)
            line.order = ListingOrder::modified;
        else if (std::strcmp(argv[i], "-u") == 0)
            line.order = ListingOrder::accessed;
        else if (std::strcmp(argv[i], "-c") == 0)
            line.order = ListingOrder::changed;
        else if (std::strcmp(argv[i], "-S") == 0)
            line.order = ListingOrder::size;
        else if (std::strcmp(argv[i], "-X") == 0)
            line.order = ListingOrder::extension;
        else if (std::strcmp(argv[i], "-r") == 0)
            reverse = true; // whatever the order, wherever it comes
        else if (std::strcmp(argv[i], "--help") == 0)
            help = true;
        else if (std::strcmp(argv[i], "--version") == 0)
            version = true;
        // any other option is ignored
    }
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
