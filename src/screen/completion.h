// File-name completion at a prompt.
#pragma once

#include "core/string.h"

// What to add to prefix so that it stays the start of every entry of dir
// that begins with it; empty when there is nothing to add.
String complete_file_name(const char* dir, const char* prefix);

// What to add to typed, a name as typed, to complete it; a relative name in
// the directory shown. "~/" and "~user/" begin a name in that home
// directory. Empty when there is nothing to add.
String completion_of(const char* typed, const char* shown);
