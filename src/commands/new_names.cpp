#include "commands/new_names.h"

#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "commands/failure_report.h"
#include "commands/file_operations.h"
#include "commands/listing_update.h"
#include "commands/name_command.h"
#include "commands/paths.h"
#include "commands/undo.h"
#include "listing/line_fields.h"
#include "screen/message.h"

namespace {

// The names made that are in the directory shown get their lines below
// the current one, each current in turn, as a copy's does. False when one
// could not be listed (which is reported, the cursor put back).
bool list_new_names(Editor& editor, const std::vector<std::string>& made) {
    for (const std::string& name : made) {
        if (in_view_directory(top_view(editor), name.c_str()) &&
            !insert_file_line(editor, name.c_str(), top_view(editor).cursor_row))
            return false;
    }
    return true;
}

// The end of a command that made names (or tried to): their lines, then
// the message, once the rows have moved, as a scroll would take it away.
Outcome end_making(Editor& editor, const std::vector<std::string>& made, const char* what,
                   int error) {
    if (!list_new_names(editor, made))
        return Outcome::done;
    std::string said = std::string("`") + what + "' ";
    if (error)
        report_failure((said + "failed").c_str(), error);
    else
        show_message((said + "was successful").c_str());
    return Outcome::cursor_away;
}

Outcome make_directory(Editor& editor, const char*, const char* typed) {
    std::vector<std::string> made;
    int error = make_directories(typed, made);
    // mkdir -p's directories are taken back together, the deepest first.
    const uint32_t set = made.size() > 1 ? new_change_set(editor.changes) : 0;
    for (const std::string& directory : made)
        note_made(editor, ChangeKind::made_directory, nullptr, directory.c_str(), set);
    // Directories made before a part failed stay, as with mkdir -p.
    return end_making(editor, made, "mkdir", error);
}

Outcome make_new_file(Editor& editor, const char*, const char* typed) {
    int error = create_new_file(typed);
    if (error == 0)
        note_made(editor, ChangeKind::made_file, nullptr, typed);
    return end_making(editor, error ? std::vector<std::string>{} : std::vector<std::string>{typed},
                      "create", error);
}

Outcome make_symbolic_link(Editor& editor, const char* name, const char* typed) {
    std::string text;
    int error = link_text_to(name, typed, text);
    // symlink refuses any name that is taken, a dangling link's too.
    if (error == 0 && symlink(text.c_str(), typed) != 0)
        error = errno;
    if (error == 0)
        note_made(editor, ChangeKind::symlinked, name, typed);
    return end_making(editor, error ? std::vector<std::string>{} : std::vector<std::string>{typed},
                      "symlink", error);
}

} // namespace

Outcome make_directory_command(Editor& editor) {
    return run_name_command(editor, {"Make directory: ", true, nullptr, make_directory});
}

Outcome new_file_command(Editor& editor) {
    return run_name_command(editor, {"New file: ", true, nullptr, make_new_file});
}

Outcome symbolic_link_command(Editor& editor) {
    String name = current_file_name(top_view(editor));
    std::string prompt = std::string("Symbolic link to `") + name.chars() + "' at: ";
    std::optional<String> typed =
        prompt_for_name(top_view(editor), prompt.c_str(), true, name.chars());
    if (!typed)
        return Outcome::cursor_away;
    return make_symbolic_link(editor, name.chars(), typed->chars());
}
