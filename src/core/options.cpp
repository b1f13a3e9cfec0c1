#include "core/options.h"

#include <cstring>

int sort_order = 0;

const char* parse_command_line(int argc, char** argv) {
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        if (std::strcmp(argv[i], "-t") == 0)
            sort_order = 1;
        else if (std::strcmp(argv[i], "-u") == 0)
            sort_order = 2;
        else if (std::strcmp(argv[i], "-c") == 0)
            sort_order = 3;
        // any other option is ignored
    }
    return i < argc ? argv[i] : ".";
}
