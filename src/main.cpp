// folva: a full-screen directory editor. Here the layers are wired together:
// the records' failure handler, the terminal, the signals and the first view.
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "commands/command_loop.h"
#include "commands/key_table.h"
#include "core/editor.h"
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

const char usage_text[] = "Usage: folva [-t | -u | -c | -S | -X] [-r] [directory]\n"
                          "       folva --help | --version\n"
                          "Edit a directory shown as the lines of `ls -al': move to a file\n"
                          "and act on it with one key. With no directory, the current one.\n"
                          "\n"
                          "  -t         sort by modification time\n"
                          "  -u         sort by access time\n"
                          "  -c         sort by inode-change time\n"
                          "  -S         sort by size, largest first\n"
                          "  -X         sort by extension\n"
                          "  -r         reverse the order\n"
                          "  --help     show this text and exit\n"
                          "  --version  show the version and exit\n"
                          "\n"
                          "Keys (also on the help screen, ? or H):\n"
                          "\n";

// Text for a user at a shell, with no terminal needed. A write that fails
// (to a full disk) is an error, not a success.
int print_text_for_shell(CommandLineRequest request) {
    if (request == CommandLineRequest::version) {
        std::puts(version_text);
    } else {
        std::fputs(usage_text, stdout);
        for (const char* line : help_lines())
            std::puts(line);
        std::fputs("\nSee folva(1) for the whole manual.\n", stdout);
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "folva: cannot write: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Names are measured and shown in the user's character set.
    std::setlocale(LC_ALL, "");
    const CommandLine command_line = parse_command_line(argc, argv);
    if (command_line.request != CommandLineRequest::edit)
        return print_text_for_shell(command_line.request);
    const char* directory = command_line.directory;
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fputs("folva: stdin & stdout must be terminals\n", stderr);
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
    // Kept to the end: exit() does not take the views apart.
    Editor editor(screen_layout);
    editor.order = command_line.order;
    edit_directory(editor, directory);
}
