// Tagging lines, so that some commands act on the tagged set instead of the
// current file alone.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "commands/outcome.h"
#include "core/dir_view.h"
#include "core/editor.h"

// How many of the view's lines are tagged.
int tagged_count(const DirView& view);
// The tagged lines, in listing order.
std::vector<LineNode*> tagged_lines(const DirView& view);
// `.' and `..' are never tagged: no command may act on them.
bool can_tag(const LineNode& line);

// t: tags the current line, or untags it, and moves to the next.
Outcome tag_command(Editor& editor);
// T: tags the lines whose name holds a text; an empty one untags them all.
Outcome tag_matching_command(Editor& editor);

// Sets each line's tag to what wants says, repainting the rows of those that
// change and the title.
void retag_lines(DirView& view, const std::function<bool(const LineNode&)>& wants);

// The fresh listing of a view's directory takes over the old one's tags, by
// file name: a file gone is untagged.
void carry_tags(const DirView& old_view, DirView& fresh);

// The directory's name in the title, with the count when any are tagged.
std::string title_name(const DirView& view);
// The title row shows the view's directory and count.
void show_view_title(const DirView& view);
