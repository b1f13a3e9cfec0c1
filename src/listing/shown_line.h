// A listing line as its row shows it, read from the line's record once:
// what painting the row and putting the cursor on the name ask of it, so
// that none of them looks for the name in the text again.
#pragma once

#include "core/dir_view.h"
#include "core/string.h"

struct ShownLine {
    String text;          // as shown: a packed line laid out in its view's columns
    int name_start = 0;   // the byte offset in text where the file name begins
    int name_column = 0;  // the screen column it begins at: how wide the text before it is
    int width = 0;        // the screen columns the whole text takes
    bool is_link = false; // a symbolic link's line: " -> " and the target follow the name
    int name_width = 0;   // the screen columns the name takes (a link's own name alone)
    bool tagged = false;  // the line is tagged: its name is shown apart
    // The colours of the name and of a link's target (see name_colours.h);
    // 0 when none, as always while names are not coloured.
    int name_colour = 0, target_colour = 0;
};

// The line of the view as shown. A packed line is laid out, its name where
// the lister put it; a text line's name is found in its text.
ShownLine shown_line(const DirView& view, const LineNode& line);
// A listing line's text, its name found in it.
ShownLine shown_line_of_text(const String& text);
ShownLine shown_line_of_text(const char* text, int length);

// The screen column of the current line's name: how wide the text before it
// is. For the cursor, when the line is not shown shifted.
int name_screen_column(const DirView& view);
