#include "screen/signals.h"

#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "screen/terminal.h"

namespace {

constexpr int handled_signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
constexpr int keyboard_signals[] = {SIGINT, SIGQUIT};

// Read by the handler: the name is whole whenever the flag is set.
char scratch_name[64];
volatile sig_atomic_t scratch_named = 0;

// The signal may come in the middle of buffered output, so the reset is
// written past stdio, with async-signal-safe calls only; whatever is still
// buffered is dropped. Failures are ignored: the terminal may be gone.
[[noreturn]] void reset_and_exit() {
    if (scratch_named)
        unlink(scratch_name);
    const char* bytes = reset_sequence();
    std::size_t left = std::strlen(bytes);
    while (left > 0) {
        ssize_t written = write(STDOUT_FILENO, bytes, left);
        if (written <= 0)
            break;
        bytes += written;
        left -= static_cast<std::size_t>(written);
    }
    if (const struct termios* saved = saved_terminal_settings())
        tcsetattr(STDIN_FILENO, TCSANOW, saved);
    _exit(0);
}

} // namespace

void install_signal_handlers() {
    for (int signal_number : handled_signals)
        std::signal(signal_number, exit_on_signal);
}

void ignore_keyboard_signals() {
    for (int signal_number : keyboard_signals)
        std::signal(signal_number, SIG_IGN);
}

void child_default_signals(sigset_t& set) {
    sigemptyset(&set);
    for (int signal_number : handled_signals)
        sigaddset(&set, signal_number);
}

void remember_scratch_file(const char* name) {
    scratch_named = 0;
    if (std::strlen(name) >= sizeof scratch_name)
        return; // folva's own names are short; a longer one is not kept
    std::strcpy(scratch_name, name);
    scratch_named = 1;
}

void forget_scratch_file() {
    scratch_named = 0;
}

void exit_on_signal(int) {
    reset_and_exit();
}

void terminal_gone() {
    reset_and_exit();
}
