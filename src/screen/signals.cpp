#include "screen/signals.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include "screen/program_end.h"
#include "screen/terminal.h"
#include "screen/window_size.h"

namespace {

constexpr int handled_signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
constexpr int keyboard_signals[] = {SIGINT, SIGQUIT};

// Read by the handler: the name is whole whenever the flag is set. A
// scratch file beside a file named by its whole path (an undo's) has a
// name as long as that path.
char scratch_name[PATH_MAX];
volatile sig_atomic_t scratch_named = 0;

// While a scratch tree is made: an ending signal only sets ending_held.
void (*volatile scratch_tree_discard)() = nullptr;
volatile sig_atomic_t ending_held = 0;

// The process group of the child behind the screen, or 0.
static_assert(sizeof(sig_atomic_t) >= sizeof(pid_t));
volatile sig_atomic_t child_group = 0;

// The signal may come in the middle of buffered output, so the reset is
// written past stdio, with async-signal-safe calls only. Failures are
// ignored: the terminal may be gone.
void write_all(const char* bytes) {
    std::size_t left = std::strlen(bytes);
    while (left > 0) {
        ssize_t written = write(STDOUT_FILENO, bytes, left);
        if (written <= 0)
            break;
        bytes += written;
        left -= static_cast<std::size_t>(written);
    }
}

void give_terminal_back() {
    write_all(reset_sequence());
    if (const struct termios* saved = saved_terminal_settings())
        tcsetattr(STDIN_FILENO, TCSANOW, saved);
}

// At once, so that what folva sends before it next waits for a key goes
// where it belongs; the repaint at that wait covers the screen.
void take_terminal_back() {
    if (const struct termios* raw = raw_terminal_settings())
        tcsetattr(STDIN_FILENO, TCSANOW, raw);
    write_all(enter_sequence());
}

// A child behind the screen would go on writing into a scratch file no one
// will ever see: it is ended, with whatever it started, and woken should it
// be stopped, so that the end reaches it.
void end_child_group() {
    if (child_group > 0) {
        kill(-child_group, SIGTERM);
        kill(-child_group, SIGCONT);
    }
}

// Whatever is still buffered is dropped.
[[noreturn]] void reset_and_exit() {
    end_child_group();
    if (scratch_named)
        unlink(scratch_name);
    give_terminal_back();
    write_end_records();
    _exit(quit_status());
}

void stop_on_signal(int);

// A hang-up, an interrupt or quit sent by a process, or a termination.
void end_on_signal(int) {
    if (scratch_tree_discard != nullptr) {
        ending_held = 1;
        return;
    }
    reset_and_exit();
}

void catch_stop(void (*handler)(int)) {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    action.sa_handler = handler;
    sigaction(SIGTSTP, &action, nullptr);
}

// A stop from outside: the terminal as it was found while folva is stopped,
// then stopped as by default; once continued, the keyboard read takes the
// terminal back and repaints. What was buffered goes out after the stop,
// before the repaint that covers it.
void stop_on_signal(int) {
    int saved_errno = errno;
    give_terminal_back();
    catch_stop(SIG_DFL);
    raise(SIGTSTP); // held until unblocked: this handler blocks it
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    // The continue, and a resize while stopped, are taken here too, where
    // folva may hold them back: left pending, they would repaint a second
    // time at the key wait.
    add_window_signals(stop);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr); // stopped here until continued
    take_terminal_back();
    catch_stop(stop_on_signal);
    note_continued();
    errno = saved_errno;
}

// The terminal raises the keyboard's interrupt and quit in the kernel
// (SI_KERNEL); kill(1) and its kind send them (SI_USER, SI_QUEUE, ...).
void keyboard_signal_for_child(int signal_number, siginfo_t* info, void*) {
    if (info->si_code != SI_KERNEL)
        reset_and_exit();
    int saved_errno = errno;
    if (child_group > 0)
        kill(-child_group, signal_number);
    errno = saved_errno;
}

} // namespace

void install_signal_handlers() {
    for (int signal_number : handled_signals)
        std::signal(signal_number, end_on_signal);
    catch_stop(stop_on_signal);
    install_window_signal_handlers();
}

void leave_keyboard_signals_to_child(bool child_has_terminal) {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    action.sa_sigaction = keyboard_signal_for_child;
    for (int signal_number : keyboard_signals)
        sigaction(signal_number, &action, nullptr);
    // A child with the terminal: a stop leaves it as the child keeps it.
    catch_stop(child_has_terminal ? SIG_DFL : stop_on_signal);
}

void catch_outside_stops() {
    catch_stop(stop_on_signal);
}

void child_default_signals(sigset_t& set) {
    sigemptyset(&set);
    for (int signal_number : handled_signals)
        sigaddset(&set, signal_number);
}

void remember_child_group(pid_t group) {
    child_group = group;
}

void forget_child_group() {
    child_group = 0;
}

void block_ending_signals(sigset_t& previous) {
    sigset_t ending;
    child_default_signals(ending);
    sigprocmask(SIG_BLOCK, &ending, &previous);
}

void restore_signal_mask(const sigset_t& previous) {
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

sigset_t child_signal_mask(const sigset_t& previous) {
    sigset_t mask = previous;
    let_window_signals_through(mask);
    return mask;
}

void remember_scratch_file(const char* name) {
    scratch_named = 0;
    if (std::strlen(name) >= sizeof scratch_name)
        return; // longer than any path the system takes
    std::strcpy(scratch_name, name);
    scratch_named = 1;
}

void forget_scratch_file() {
    scratch_named = 0;
}

void exit_on_signal(int) {
    reset_and_exit();
}

void hold_ending_for_scratch_tree(void (*discard)()) {
    scratch_tree_discard = discard;
}

void release_ending_hold() {
    scratch_tree_discard = nullptr;
}

bool ending_signalled() {
    return ending_held != 0;
}

void end_if_signalled() {
    if (ending_held)
        reset_and_exit();
}

void terminal_gone() {
    if (void (*discard)() = scratch_tree_discard) {
        scratch_tree_discard = nullptr;
        discard();
    }
    reset_and_exit();
}
