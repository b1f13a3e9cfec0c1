// Finding a file by a piece of its name, forward or backward, no wrap-around.
#pragma once

#include "commands/outcome.h"
#include "core/dir_view.h"
#include "core/editor.h"

Outcome search_forward(Editor& editor);  // /
Outcome search_backward(Editor& editor); // '\'

// The first line of the view from start on (towards the end when forward)
// whose name text holds pattern; row moves by one for every line passed. An
// empty pattern searches for the last one given; another is remembered.
LineNode* find_line(Editor& editor, const DirView& view, LineNode* start, const char* pattern,
                    int& row, bool forward);
