// Finding the file in a listing line, and asking the file system about a path.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/dir_view.h"
#include "listing/name_pattern.h"

// Listing lines carry names escaped (blanks as "\ ", control characters as
// \n or \ooo, a backslash as \\), so a name holds no bare white space.

// Where the file name starts in a listing line: after the last bare white
// space before the end, or before " -> " on the line of a symbolic link.
int file_name_column(const char* line, int length);

// Where each blank-separated field of a listing line starts, up to and
// including the file name's start (name_start): the mode field's 0 first,
// the name last.
std::vector<int> field_starts(const char* line, int name_start);

// The name in a listing line as listed, still escaped (a link's own name,
// without " -> target").
std::string_view file_name_in(const String& line);
// The name as the file system knows it.
String file_name_of_line(const String& line);
// A name (or a link's target) as listed, turned back into the name itself.
std::string unescaped_name(std::string_view listed);

// Whether the line's name text holds pattern. The name text is what a
// search looks in: a blank and the file name, unescaped; on the line of a
// symbolic link, the link's own name and its target, each looked at alone.
bool name_text_holds(const String& line, const NamePattern& pattern);

// The same for a line of a view: a packed line answers from the name
// it holds: the name as the file system knows it, and whether its name text
// holds pattern.
String line_file_name(const LineNode& line);
bool line_name_holds(const LineNode& line, const NamePattern& pattern);
// Whether the line's file name begins with '.' (as "." and ".." do). It
// makes nothing, so lines may be asked on several threads at once.
bool line_is_dotfile(const LineNode& line);
// Whether the line's file has exactly this name.
bool line_is_named(const LineNode& line, const char* name);
// Which file the line lists, as its listing found it.
FileIdentity line_identity(const LineNode& line);

// The current line's file name.
String current_file_name(const DirView& view);

bool is_directory(const char* path);
bool is_regular_file(const char* path);
bool can_enter(const char* path);
