// What the file commands ask of a path as typed or listed.
#pragma once

#include "core/dir_view.h"

// The part of path after its last '/', or the whole path.
const char* base_name(const char* path);
// name as an operand after "--": "-" would still be standard input, so it
// becomes "./-"; every other name is itself.
const char* file_operand(const char* name);
// Whether anything, a dangling symbolic link too, has this name.
bool exists(const char* path);
bool is_dot_or_dot_dot(const char* name);

// Whether path (as typed) names something in the view's directory.
bool in_view_directory(const DirView& view, const char* path);
