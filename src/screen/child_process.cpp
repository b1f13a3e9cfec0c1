#include "screen/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include "screen/prompt.h"
#include "screen/signals.h"
#include "screen/terminal.h"

extern char** environ;

namespace {

int wait_for_child(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return status;
}

// /bin/sh -c command, waited for. Not system(): it would ignore interrupt
// and quit in folva while the command runs, where they keep their default
// effect.
int run_shell(const char* command, const posix_spawn_file_actions_t* actions = nullptr) {
    char sh[] = "sh", dash_c[] = "-c";
    char* argv[] = {sh, dash_c, const_cast<char*>(command), nullptr};
    pid_t child;
    if (posix_spawn(&child, "/bin/sh", actions, nullptr, argv, environ) != 0)
        return -1;
    return wait_for_child(child);
}

bool exited_with_0(int status) {
    return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

bool run_program(const char* program, char* const argv[], bool quiet) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child;
    // Spawning rather than forking: a large listing is not copied for a child.
    bool started = posix_spawnp(&child, program, &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    int status = started ? wait_for_child(child) : -1;
    install_signal_handlers();
    raw_mode_on();
    return exited_with_0(status);
}

bool run_shell_line(const char* command) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    int status = run_shell(command, &actions);
    posix_spawn_file_actions_destroy(&actions);
    return exited_with_0(status);
}

void run_command(const char* command, bool wait) {
    raw_mode_off();
    restore_default_signals();
    run_shell(command);
    install_signal_handlers();
    raw_mode_on();
    if (wait)
        wait_for_key("Press Any Key to Continue");
}
