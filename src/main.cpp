// folva: a full-screen directory editor. Here the layers are wired together:
// the records' failure handler, the terminal, the signals and the first view.
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "commands/navigation.h"
#include "core/dir_view.h"
#include "core/failure.h"
#include "core/options.h"
#include "listing/line_fields.h"
#include "screen/message.h"
#include "screen/signals.h"
#include "screen/terminal.h"

namespace {

void memory_exhausted() {
    fatal_error("exiting, memory exhausted, sorry");
}

void records_failed(const char* reason) {
    fatal_error("%s", reason);
}

} // namespace

int main(int argc, char** argv) {
    // Names are measured and shown in the user's character set.
    std::setlocale(LC_ALL, "");
    const char* directory = parse_command_line(argc, argv);
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fputs("stdin & stdout must be terminals\n", stderr);
        return 1;
    }
    std::set_new_handler(memory_exhausted);
    set_failure_handler(records_failed);
    setup_terminal();
    install_signal_handlers();
    if (!is_directory(directory))
        fatal_error("`%s' isn't a directory", directory);
    if (!can_enter(directory))
        fatal_error("need read & exec permission to edit `%s'", directory);
    dir_stack = new DirStack;
    edit_directory(directory);
}
