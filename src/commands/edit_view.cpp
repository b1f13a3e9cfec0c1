#include "commands/edit_view.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>

#include "commands/listing_update.h"
#include "commands/navigation.h"
#include "commands/paths.h"
#include "listing/line_fields.h"
#include "listing/read_listing.h"
#include "listing/shell_quote.h"
#include "screen/child_process.h"
#include "screen/home_names.h"
#include "screen/line_editor.h"
#include "screen/message.h"
#include "screen/paint.h"
#include "screen/terminal.h"

namespace {

// A directory on the current line opens as a view on top; "." and ".."
// of "/" go nowhere.
Outcome open_directory_line(Editor& editor, const char* name) {
    if (std::strcmp(name, ".") == 0)
        return Outcome::done;
    if (std::strcmp(name, "..") == 0 && std::strcmp(top_view(editor).dir_name, "/") == 0)
        return Outcome::done;
    if (!can_enter(name)) {
        show_message("need read & exec permissions to edit `%'", name);
        return Outcome::cursor_away;
    }
    return open_directory(editor, name);
}

struct ProgramCommand {
    const char* variable;
    const char* fallback;
    const char* refusal;
};

Outcome run_on_current_file(Editor& editor, const ProgramCommand& how, bool relist) {
    DirView& view = top_view(editor);
    String name(current_file_name(view));
    if (is_directory(name.chars()))
        return open_directory_line(editor, name.chars());
    if (!is_regular_file(name.chars())) {
        show_message(how.refusal);
        return Outcome::cursor_away;
    }
    String program(program_named_by(how.variable, how.fallback));
    String command = program_on_file(program.chars(), name.chars());
    lend_terminal();
    clear_screen();
    cursor_to_last_row();
    // A failure stays in sight until a key; one that could not even start is
    // said on the message row instead of the shell's complaint.
    ChildEnd end = run_command(command.chars(), Pause::on_failure);
    // The editor may have removed the file: its old line then stays until a re-read.
    if (relist)
        relist_unpainted(view, name.chars());
    redisplay(view);
    return show_start_failure(program.chars(), end) ? Outcome::cursor_away : Outcome::done;
}

} // namespace

namespace {

// A value that is only a program's name and plain options: the shell can
// give its place to the program. Anything else (quotes, variables, several
// commands, an assignment first) is left to the shell as written.
bool is_plain_command(const char* program) {
    // Words the shell itself would take first.
    std::size_t first_length = std::strcspn(program, " ");
    for (const char* word : {"exec", "command", "eval", "if", "for", "while", "until", "case"})
        if (std::strlen(word) == first_length && std::strncmp(program, word, first_length) == 0)
            return false;
    bool first_word = true;
    for (const char* c = program; *c != '\0'; ++c) {
        if (*c == ' ') {
            first_word = false;
        } else if (*c == '=' && first_word) {
            return false;
        } else if (!std::isalnum(static_cast<unsigned char>(*c)) &&
                   std::strchr("_-+./,:@", *c) == nullptr) {
            return false;
        }
    }
    return true;
}

} // namespace

String program_on_file(const char* program, const char* name) {
    // "./" rather than "--": not every editor or pager takes "--".
    String operand = name[0] == '-' ? String("./") + String(name) : String(name);
    // With no shell waiting on it, a Ctrl-C the program takes for itself (as
    // a pager does to stop a search) cannot end the shell and look like the
    // program's failure.
    String exec(is_plain_command(program) ? "exec " : "");
    return exec + String(program) + String(" ") + shell_quote(operand.chars());
}

Outcome edit_current_file(Editor& editor) {
    return run_on_current_file(
        editor, {"EDITOR", "vi", "can only edit regular files and directories"}, true);
}

Outcome view_current_file(Editor& editor) {
    // Paging changes the access time, and the inode-change time may follow.
    ListingOrder key = order_key(editor.order);
    bool relist = key == ListingOrder::accessed || key == ListingOrder::changed;
    return run_on_current_file(
        editor, {"PAGER", "more", "can only page through regular files and directories"}, relist);
}

Outcome open_current_directory(Editor& editor) {
    String name(current_file_name(top_view(editor)));
    if (!is_directory(name.chars())) {
        ring_bell();
        return Outcome::done;
    }
    return open_directory_line(editor, name.chars());
}

Outcome open_parent_directory(Editor& editor) {
    const char* shown = top_view(editor).dir_name;
    if (std::strcmp(shown, "/") == 0) {
        ring_bell();
        return Outcome::done;
    }
    if (!can_enter("..")) {
        show_message("need read & exec permissions to edit `..'");
        return Outcome::cursor_away;
    }
    // As e on "..": the working directory's parent, where the directory
    // shown is known by the name it has now, renamed or moved meanwhile.
    char* now = current_directory();
    String came_from(base_name(now ? now : shown));
    delete[] now;
    return open_directory(editor, "..", came_from.chars());
}

Outcome prompt_edit_directory(Editor& editor) {
    std::optional<String> typed = prompt_for("Directory to edit: ", top_view(editor), true);
    if (typed) {
        String answer = expand_home(typed->chars());
        if (!is_directory(answer.chars()))
            show_message("`%' is not a valid directory name", answer.chars());
        else if (!can_enter(answer.chars()))
            show_message("need read & exec permission to edit `%'", answer.chars());
        else
            return open_directory(editor, answer.chars());
    }
    return Outcome::cursor_away;
}
