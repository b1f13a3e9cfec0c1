#include "screen/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "screen/message.h"
#include "screen/one_key.h"
#include "screen/signals.h"
#include "screen/terminal.h"

extern char** environ;

namespace {

bool terminal_lent = false;

// The child's group stays remembered until it has ended, not after it is
// reaped: a group of its own then stays its own while folva may end it.
int wait_for_child(pid_t child) {
    siginfo_t info;
    while (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) < 0) {
        if (errno != EINTR)
            break;
    }
    forget_child_group();
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return status;
}

// A child behind the screen gets a process group of its own: the keyboard's
// signals reach it only through folva, which can tell them from those sent
// to folva itself, and folva's end can end it and whatever it starts.
struct SpawnAttributes {
    SpawnAttributes(bool own_group, const sigset_t& mask) {
        posix_spawnattr_init(&value);
        sigset_t defaults;
        child_default_signals(defaults);
        posix_spawnattr_setsigdefault(&value, &defaults);
        posix_spawnattr_setsigmask(&value, &mask);
        short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
        if (own_group) {
            posix_spawnattr_setpgroup(&value, 0);
            flags |= POSIX_SPAWN_SETPGROUP;
        }
        posix_spawnattr_setflags(&value, flags);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&value); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t value;
};

struct FileActions {
    FileActions() { posix_spawn_file_actions_init(&value); }
    ~FileActions() { posix_spawn_file_actions_destroy(&value); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t value;
};

uint64_t children_started = 0;

// Spawning rather than forking: a large listing is not copied for a child.
// The keyboard's signals are the child's from before it starts, so that no
// key typed for it can end folva; the caller catches them again once the
// child's keys are over. A child run while folva keeps raw mode (behind the
// screen, in a group of its own) gets Ctrl-C as a signal too, and is the one
// it ends. The signals that end folva wait while the child starts, so that
// its group is known to them when they come.
ChildEnd spawn_and_wait(const char* program, char* const argv[], bool search_path,
                        const posix_spawn_file_actions_t* actions) {
    // What folva drew comes before whatever the child writes.
    std::fflush(stdout);
    bool behind_screen = !terminal_lent;
    leave_keyboard_signals_to_child(terminal_lent);
    SignalKeysScope signals_for_child(SignalKeys::child_runs);
    sigset_t mask;
    block_ending_signals(mask);
    SpawnAttributes attributes(behind_screen, child_signal_mask(mask));
    pid_t child;
    ChildEnd end;
    end.start_error = search_path
                          ? posix_spawnp(&child, program, actions, &attributes.value, argv, environ)
                          : posix_spawn(&child, program, actions, &attributes.value, argv, environ);
    if (end.start_error == 0)
        ++children_started;
    if (end.start_error == 0 && behind_screen)
        remember_child_group(child);
    restore_signal_mask(mask);
    if (end.start_error == 0)
        end.status = wait_for_child(child);
    return end;
}

// /bin/sh -c command, waited for. Not system(): it leaves folva's own
// signal settings to the command.
ChildEnd run_shell(const char* command, const posix_spawn_file_actions_t* actions = nullptr) {
    char sh[] = "sh", dash_c[] = "-c";
    char* argv[] = {sh, dash_c, const_cast<char*>(command), nullptr};
    ChildEnd end = spawn_and_wait("/bin/sh", argv, false, actions);
    end.through_shell = true;
    return end;
}

// By a signal; through /bin/sh, whose program was killed, also 128 + the signal.
bool killed(const ChildEnd& end) {
    if (end.start_error != 0 || end.status < 0)
        return false;
    return WIFSIGNALED(end.status) ||
           (end.through_shell && WIFEXITED(end.status) && WEXITSTATUS(end.status) > 128);
}

// A child with job control of its own (an interactive shell) gives the
// terminal to its own process group; killed, it cannot give it back, and
// folva's next setting or read would be refused. Asking for it back from the
// background needs SIGTTOU ignored, or folva would be stopped instead.
void take_foreground_back() {
    pid_t own = getpgrp();
    pid_t foreground = tcgetpgrp(STDIN_FILENO);
    if (foreground < 0 || foreground == own)
        return;
    struct sigaction ignore = {};
    struct sigaction previous = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGTTOU, &ignore, &previous);
    tcsetpgrp(STDIN_FILENO, own);
    sigaction(SIGTTOU, &previous, nullptr);
}

// Raw mode again. A child that was killed had no chance to put back the
// settings it changed: as a shell does, folva starts again from those it
// found, rather than taking the child's for the user's own. A pause comes
// before the keyboard's signals are folva's again: one more Ctrl-C, typed
// for a child that has just ended, is the key that ends the pause and does
// not end folva.
void take_keyboard_back(const ChildEnd& end, bool pause = false) {
    take_foreground_back();
    if (killed(end))
        raw_mode_off();
    if (pause) {
        SignalKeysScope keys(SignalKeys::all_keys);
        raw_mode_on();
        catch_outside_stops();
        wait_for_key("Press Any Key to Continue");
    } else {
        raw_mode_on();
    }
    install_signal_handlers();
}

void take_screen_back() {
    enter_screen_modes();
    std::fflush(stdout);
    terminal_lent = false;
}

// A file for a child's output that no one else can open and that goes away
// with its descriptor.
int scratch_file() {
    const char* dir = std::getenv("TMPDIR");
    std::string where = dir && *dir ? dir : "/tmp";
    int fd = open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    std::string name = where + "/folva.XXXXXX";
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        unlink(name.c_str());
    return fd;
}

// The last line of the file that holds more than blanks, and more than a
// closing pointer to the program's help, which says nothing of what went
// wrong; only its end is read.
String last_line_of(int fd) {
    char tail[4096];
    off_t size = lseek(fd, 0, SEEK_END);
    off_t from = size > off_t(sizeof tail) ? size - off_t(sizeof tail) : 0;
    ssize_t got = size > 0 ? pread(fd, tail, std::size_t(size - from), from) : 0;
    std::string text(tail, got > 0 ? std::size_t(got) : 0);
    for (;;) {
        std::size_t end = text.find_last_not_of(" \t\r\n");
        if (end == std::string::npos)
            return String();
        std::size_t start = text.find_last_of('\n', end);
        start = start == std::string::npos ? 0 : start + 1;
        std::string line = text.substr(start, end + 1 - start);
        if (line.find("--help") == std::string::npos || start == 0)
            return String(line.c_str());
        text.resize(start);
    }
}

// Made on first use and kept to the end: never destroyed after the pools.
String& complaint() {
    static String* text = new String();
    return *text;
}

bool& interrupted() {
    static bool ended_by_interrupt = false;
    return ended_by_interrupt;
}

} // namespace

uint64_t programs_started() {
    return children_started;
}

bool succeeded(const ChildEnd& end) {
    return end.start_error == 0 && end.status >= 0 && WIFEXITED(end.status) &&
           WEXITSTATUS(end.status) == 0;
}

const char* start_failure(const ChildEnd& end) {
    if (end.start_error != 0)
        return std::strerror(end.start_error);
    if (end.through_shell && end.status >= 0 && WIFEXITED(end.status)) {
        if (WEXITSTATUS(end.status) == 127)
            return std::strerror(ENOENT);
        if (WEXITSTATUS(end.status) == 126)
            return std::strerror(EACCES);
    }
    return nullptr;
}

const char* program_named_by(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    if (value == nullptr || value[std::strspn(value, " \t\n")] == '\0')
        return fallback;
    return value;
}

bool show_start_failure(const char* program, const ChildEnd& end) {
    const char* reason = start_failure(end);
    if (reason == nullptr)
        return false;
    std::string text = std::string("couldn't start `") + program + "': " + reason;
    show_message(text.c_str());
    return true;
}

bool run_program(const char* program, char* const argv[], bool quiet, int output) {
    FileActions actions;
    int errors = quiet ? scratch_file() : -1;
    if (quiet) {
        complaint() = String();
        if (errors >= 0)
            posix_spawn_file_actions_adddup2(&actions.value, errors, 2);
        else
            posix_spawn_file_actions_addopen(&actions.value, 2, "/dev/null", O_WRONLY, 0);
    }
    // Behind the screen, in a group the terminal does not count as its
    // own, a read of the keyboard would stop the child for good.
    posix_spawn_file_actions_addopen(&actions.value, 0, "/dev/null", O_RDONLY, 0);
    if (output >= 0)
        posix_spawn_file_actions_adddup2(&actions.value, output, 1);
    ChildEnd end = spawn_and_wait(program, argv, true, &actions.value);
    interrupted() = ended_by_interrupt(end);
    take_keyboard_back(end);
    if (errors >= 0) {
        complaint() = last_line_of(errors);
        close(errors);
    }
    if (quiet && complaint().length() == 0 && start_failure(end))
        complaint() = String(start_failure(end));
    return succeeded(end);
}

bool ended_by_interrupt(const ChildEnd& end) {
    if (end.start_error != 0 || end.status < 0)
        return false;
    return (WIFSIGNALED(end.status) && WTERMSIG(end.status) == SIGINT) ||
           (end.through_shell && WIFEXITED(end.status) && WEXITSTATUS(end.status) == 128 + SIGINT);
}

bool program_interrupted() {
    return interrupted();
}

const char* program_complaint() {
    return complaint().chars();
}

void lend_terminal() {
    if (terminal_lent)
        return;
    leave_screen_modes();
    std::fflush(stdout);
    raw_mode_off();
    terminal_lent = true;
}

ChildEnd run_with_terminal(const char* program, char* const argv[]) {
    lend_terminal();
    ChildEnd end = spawn_and_wait(program, argv, true, nullptr);
    take_keyboard_back(end);
    take_screen_back();
    return end;
}

ChildEnd run_command(const char* command, Pause pause) {
    lend_terminal();
    ChildEnd end = run_shell(command);
    bool failed = !succeeded(end) && start_failure(end) == nullptr;
    take_keyboard_back(end, pause == Pause::always || (pause == Pause::on_failure && failed));
    take_screen_back();
    return end;
}

namespace {

// A child's input from /dev/null and its output into a scratch file, for
// its last line should it fail; the file, or -1 when none could be made
// (its output is then lost: better than over the listing).
int output_kept_off_screen(FileActions& actions) {
    posix_spawn_file_actions_addopen(&actions.value, 0, "/dev/null", O_RDONLY, 0);
    int output = scratch_file();
    if (output >= 0) {
        posix_spawn_file_actions_adddup2(&actions.value, output, 1);
        posix_spawn_file_actions_adddup2(&actions.value, output, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions.value, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions.value, 1, 2);
    }
    return output;
}

} // namespace

ChildEnd run_shell_line_captured(const char* command, String& last_line) {
    last_line = String();
    FileActions actions;
    int output = output_kept_off_screen(actions);
    ChildEnd end = run_shell(command, &actions.value);
    install_signal_handlers();
    if (output >= 0) {
        last_line = last_line_of(output);
        close(output);
    }
    return end;
}

bool program_on_path(const char* name) {
    if (std::strchr(name, '/') != nullptr)
        return access(name, X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t from = 0;
    for (;;) {
        std::size_t end = dirs.find(':', from);
        std::string dir = dirs.substr(from, end == std::string::npos ? end : end - from);
        std::string full = (dir.empty() ? std::string(".") : dir) + "/" + name;
        if (access(full.c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            return false;
        from = end + 1;
    }
}

namespace {

// A program started and not waited for: its output, for its last line should
// it fail.
struct Detached {
    pid_t pid;
    int output;
    std::string program;
};

std::vector<Detached>& detached_programs() {
    static auto* programs = new std::vector<Detached>();
    return *programs;
}

} // namespace

bool start_detached(const char* program, char* const argv[]) {
    std::fflush(stdout);
    FileActions actions;
    int output = output_kept_off_screen(actions);
    sigset_t mask;
    block_ending_signals(mask);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    child_default_signals(defaults);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t child_mask = child_signal_mask(mask);
    posix_spawnattr_setsigmask(&attributes, &child_mask);
    // Its own session: the terminal's hang-up when folva's window closes
    // does not reach what it opened.
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);
    pid_t child;
    int error = posix_spawnp(&child, program, &actions.value, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    restore_signal_mask(mask);
    if (error != 0) {
        if (output >= 0)
            close(output);
        errno = error;
        return false;
    }
    ++children_started;
    detached_programs().push_back({child, output, program});
    return true;
}

bool detached_failure(String& complaint_text) {
    bool failed = false;
    auto& programs = detached_programs();
    for (std::size_t i = 0; i < programs.size();) {
        int status = 0;
        pid_t ended = waitpid(programs[i].pid, &status, WNOHANG);
        if (ended == 0 || (ended < 0 && errno == EINTR)) {
            ++i;
            continue;
        }
        const Detached gone = programs[i];
        programs.erase(programs.begin() + static_cast<std::ptrdiff_t>(i));
        bool success = ended > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (!success && !failed) {
            String last = gone.output >= 0 ? last_line_of(gone.output) : String();
            std::string text = "`" + gone.program + "' failed";
            if (last.length() > 0)
                text += std::string(": ") + last.chars();
            complaint_text = String(text.c_str());
            failed = true;
        }
        if (gone.output >= 0)
            close(gone.output);
    }
    return failed;
}
