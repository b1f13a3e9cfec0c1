// folva: a full-screen directory editor. Here the layers are wired together:
// the records' failure handler, the terminal, the signals and the first view.
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "commands/command_loop.h"
#include "commands/key_table.h"
#include "core/editor.h"
#include "core/failure.h"
#include "core/options.h"
#include "listing/line_fields.h"
#include "screen/line_looks.h"
#include "screen/message.h"
#include "screen/program_end.h"
#include "screen/signals.h"
#include "screen/terminal.h"

namespace {

void memory_exhausted() {
    fatal_error("exiting, memory exhausted, sorry");
}

void records_failed(const char* reason) {
    fatal_error("%s", reason);
}

const char usage_text[] =
    "Usage: folva [-t | -u | -c | -S | -X] [-r] [--last-dir FILE] [--pick[0] FILE]\n"
    "             [directory]\n"
    "       folva --help | --version\n"
    "Edit a directory shown as the lines of `ls -al': move to a file\n"
    "and act on it with one key. With no directory, the current one.\n"
    "\n"
    "  -t         sort by modification time, newest first\n"
    "  -u         sort by access time, newest first\n"
    "  -c         sort by inode-change time, newest first\n"
    "  -S         sort by size, largest first\n"
    "  -X         sort by extension\n"
    "  -r         reverse the order\n"
    "  --last-dir FILE  at the end, write the directory shown into FILE\n"
    "  --pick FILE      e or Return on a file writes its name (or the\n"
    "                   tagged names), one a line, into FILE and ends;\n"
    "                   an end without a pick leaves FILE empty, status 1\n"
    "  --pick0 FILE     the same, each name ended by a NUL\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Environment: EDITOR, PAGER, SHELL, FOLVAPRT, FOLVA_OPENER, FOLVA_TRASH,\n"
    "LS_COLORS, FOLVA_COLOR, FOLVA_CURSOR_LINE and more, in folva(1).\n"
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

// FOLVA_LEVEL: how deep this folva is among folvas started from one
// another's shells, for a shell prompt to show. Every child sees it.
void count_level() {
    const char* outer = std::getenv("FOLVA_LEVEL");
    long level = outer != nullptr ? std::strtol(outer, nullptr, 10) : 0;
    if (level < 0 || level > 999)
        level = 0;
    std::string value = std::to_string(level + 1);
    setenv("FOLVA_LEVEL", value.c_str(), 1);
}

// The files the command line names for the programs that started folva.
bool open_end_records(const CommandLine& line) {
    const char* failed = nullptr;
    if (line.last_dir_file != nullptr && !keep_last_directory_in(line.last_dir_file))
        failed = line.last_dir_file;
    else if (line.pick_file != nullptr && !keep_picks_in(line.pick_file, line.pick_separator))
        failed = line.pick_file;
    if (failed != nullptr)
        std::fprintf(stderr, "folva: cannot write `%s': %s\n", failed, std::strerror(errno));
    return failed == nullptr;
}

} // namespace

int main(int argc, char** argv) {
    // Names are measured and shown in the user's character set.
    std::setlocale(LC_ALL, "");
    const CommandLine command_line = parse_command_line(argc, argv);
    if (command_line.request != CommandLineRequest::edit)
        return print_text_for_shell(command_line.request);
    if (command_line.missing_argument != nullptr) {
        std::fprintf(stderr, "folva: option `%s' needs a file name\n",
                     command_line.missing_argument);
        return 2;
    }
    const char* directory = command_line.directory;
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fputs("folva: stdin & stdout must be terminals\n", stderr);
        return 1;
    }
    if (!open_end_records(command_line))
        return 1;
    count_level();
    std::set_new_handler(memory_exhausted);
    set_failure_handler(records_failed);
    setup_terminal();
    choose_line_looks();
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
