#include "commands/open_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commands/edit_view.h"
#include "listing/line_fields.h"
#include "screen/child_process.h"
#include "screen/message.h"
#include "screen/paint.h"
#include "screen/terminal.h"

namespace {

bool has_value(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] != '\0';
}

// A program that takes the terminal as the editor and the pager do: a
// failure stays in sight until a key.
Outcome run_with_screen(Editor& editor, const char* program, const char* name) {
    String command = program_on_file(program, name);
    lend_terminal();
    clear_screen();
    cursor_to_last_row();
    ChildEnd end = run_command(command.chars(), Pause::on_failure);
    redisplay(top_view(editor));
    return show_start_failure(program, end) ? Outcome::cursor_away : Outcome::done;
}

// A graphical program opens a window of its own: the listing stays usable
// meanwhile, and a failure is told at a later key.
Outcome open_in_window(const char* name) {
    std::string operand = name[0] == '-' ? std::string("./") + name : std::string(name);
    char program[] = "xdg-open";
    char* argv[] = {program, operand.data(), nullptr};
    if (start_detached(program, argv))
        return Outcome::done;
    std::string why = std::string("couldn't start `xdg-open': ") + std::strerror(errno);
    show_message(why.c_str());
    return Outcome::cursor_away;
}

} // namespace

Outcome open_with_program(Editor& editor) {
    String name(current_file_name(top_view(editor)));
    if (is_directory(name.chars()))
        return open_current_directory(editor);
    // A pipe or a device would leave the program waiting on it for good.
    if (!is_regular_file(name.chars())) {
        show_message("can only open regular files and directories");
        return Outcome::cursor_away;
    }
    if (const char* opener = program_named_by("FOLVA_OPENER", nullptr))
        return run_with_screen(editor, opener, name.chars());
    if ((has_value("DISPLAY") || has_value("WAYLAND_DISPLAY")) && program_on_path("xdg-open"))
        return open_in_window(name.chars());
    if (program_on_path("run-mailcap"))
        return run_with_screen(editor, "run-mailcap --action=view", name.chars());
    return view_current_file(editor);
}

bool report_opener_failure() {
    String complaint;
    if (!detached_failure(complaint))
        return false;
    show_message(complaint.chars());
    return true;
}
