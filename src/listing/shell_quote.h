// Putting a name on a /bin/sh command line as one literal argument, and
// reading how the shell would quote each place of a line the user typed.
#pragma once

#include <string>
#include <vector>

#include "core/string.h"

// The name in single quotes, each quote inside written as '\'' .
String shell_quote(const char* name);

// How /bin/sh reads the place where a character of a command line stands.
enum class Quoting {
    none,          // outside quotes, also in a comment, which is never run
    single,        // between '...', where nothing is special but the closing quote
    double_quotes, // between "...", where $, `, \ and " are special
    unclear,       // in ${...} or $((...)), where '%' is also the shell's operator;
                   // after a construct read otherwise by shells other than
                   // /bin/sh, a backslash inside `...`; or in what a quote leaves open
};

// A '%' of a command line that stands for the current file.
struct PercentPlace {
    Quoting quoting = Quoting::none;
    bool starts_word = false; // nothing of its word comes before it
};

// A command line taken apart at each '%' that stands for the file: texts
// holds what lies around them, one more than places, with each "\%" made a
// '%' of the line itself; any other backslash pair is kept whole.
struct PercentSplit {
    std::vector<std::string> texts;
    std::vector<PercentPlace> places;
    bool unclear = false; // some place is unclear
};

PercentSplit split_at_percent(const char* command);

// name as the text that reads as it at a place quoted so: in single quotes
// outside quotes, with a quote closed and opened again between single
// quotes, and with backslashes between double quotes.
std::string quoted_for(const char* name, Quoting quoting);
