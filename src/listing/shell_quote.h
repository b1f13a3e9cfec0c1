// Putting a name on a /bin/sh command line as one literal argument.
#pragma once

#include "core/string.h"

// The name in single quotes, each quote inside written as '\'' .
String shell_quote(const char* name);
