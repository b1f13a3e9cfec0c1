// Hiding lines of the view shown, to see only the ones that matter: the
// dotfiles, or every name that does not hold a text. A hidden line is still
// a line of the listing: it comes back in its place, with its tag, and no
// command reaches it meanwhile.
#pragma once

#include <string>

#include "commands/outcome.h"
#include "core/dir_view.h"
#include "core/editor.h"

// .: hides the lines of names beginning with '.', or shows them again.
Outcome toggle_dotfiles_command(Editor& editor);
// |: shows only the lines whose name holds a text (matched as a search
// matches); an empty one shows them all again.
Outcome filter_names_command(Editor& editor);

// Hides in the view what settings hide (for a listing read or sorted anew,
// which shows every line); when that would leave no line shown, nothing is
// hidden, the message row says so and false is returned.
bool filter_again(DirView& view, const FilterSettings& settings);
// Every line of the view shown, on every core: to read or sort them all.
void show_all_lines(DirView& view);

// The view's title and rows painted anew after lines were hidden or shown:
// the current line keeps its row while lines enough come before it, and the
// rows are filled while lines enough come before the top one.
void show_lines_anew(const ScreenLayout& screen, DirView& view);

// What the title says of what the view hides: "" when nothing.
std::string filter_title(const DirView& view);
