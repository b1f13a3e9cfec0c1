/*
 * Both commands ask picking() first and edit or move down as usual when it is false. Otherwise
 * pick() writes absolute names and ends the program, which stays up if a directory is opened
 * instead or the write fails.
 */
#include "commands/pick.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "commands/edit_view.h"
#include "commands/movement.h"
#include "commands/tags.h"
#include "listing/line_fields.h"
#include "screen/message.h"
#include "screen/program_end.h"

namespace {

constexpr int return_key = 13;

std::string absolute_name(const DirView& view, const String& name) {
    // The root already ends in a slash: "/" and "etc" give "/etc", "/usr" and "lib" give
    // "/usr/lib".
    std::string dir(view.dir_name);
    return (dir == "/" ? dir : dir + "/") + name.chars();
}

// The tagged names when any are tagged, else the current one.
std::vector<std::string> names_to_pick(const DirView& view) {
    std::vector<std::string> names;
    for (const LineNode* line : tagged_lines(view))
        names.push_back(absolute_name(view, line_file_name(*line)));
    if (names.empty())
        names.push_back(absolute_name(view, current_file_name(view)));
    return names;
}

Outcome pick(Editor& editor) {
    DirView& view = top_view(editor);
    // Once a line is tagged, a directory under the cursor no longer opens: the tagged names are
    // written.
    if (tagged_count(view) == 0 && is_directory(current_file_name(view).chars()))
        return edit_current_file(editor);
    if (!write_picks(names_to_pick(view))) {
        show_message("couldn't write the picked names: %", std::strerror(errno));
        return Outcome::cursor_away;
    }
    return Outcome::quit;
}

} // namespace

Outcome edit_or_pick(Editor& editor) {
    return picking() ? pick(editor) : edit_current_file(editor);
}

Outcome next_line_or_pick(Editor& editor) {
    // Any other key bound here moves down even while picking.
    if (picking() && editor.key == return_key)
        return pick(editor);
    return next_line_command(editor);
}
