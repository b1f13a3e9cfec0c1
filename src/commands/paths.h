// What the file commands ask of a path as typed or listed.
#pragma once

#include <string>
#include <string_view>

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

// The way from the directory from to the file to, both absolute with no
// symbolic link, "." or ".." in them: "../" for each of from's own parts,
// then to's own; "." when they are the same.
std::string relative_path(std::string_view from, std::string_view to);
// What a symbolic link at link_path (as typed) holds to lead to the file
// name (as listed, "." and ".." too) of the working directory: the way from
// where the link's directory really is to where the file really is now, so
// that the link and the file can be moved together. 0, or the errno value
// that says why either directory cannot be found.
int link_text_to(const char* name, const char* link_path, std::string& text);
