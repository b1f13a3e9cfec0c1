// Names that begin with a tilde: a home directory.
#pragma once

#include <optional>

#include "core/string.h"

// path with a leading "~" or "~/" replaced by the home directory and
// "~user" or "~user/" by that user's; none when path names no home
// directory: it begins with no tilde, or with one followed by no user's
// name, or no home directory is known.
std::optional<String> home_expansion(const char* path);

// The same, with a path that names no home directory as it is.
String expand_home(const char* path);
