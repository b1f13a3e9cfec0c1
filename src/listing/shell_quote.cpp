#include "listing/shell_quote.h"

#include <string>

String shell_quote(const char* name) {
    std::string quoted = "'";
    for (const char* c = name; *c != '\0'; ++c) {
        if (*c == '\'')
            quoted += "'\\''";
        else
            quoted += *c;
    }
    quoted += '\'';
    return String(quoted.c_str());
}
