// Hang-up, interrupt, quit and terminate give the terminal back before
// folva ends. While a child runs, the keyboard's interrupt and quit are the
// child's alone, as a shell leaves them to the program it waits for. A stop
// from outside gives the terminal back until folva continues.
#pragma once

#include <signal.h>

void install_signal_handlers();
// From just before a child starts until it has ended; install_signal_handlers
// takes them back. Hang-up and terminate still end folva. A stop is left to
// a child that has the terminal; one run behind the screen (raw mode kept)
// has folva give the terminal back while stopped, as at its own keys.
void ignore_keyboard_signals(bool child_has_terminal);
// After a child that had the terminal, in the pause for a key before the
// keyboard's signals are folva's again: a stop from outside gives the
// terminal back until folva continues.
void catch_outside_stops();
// The signals a child gets at their default effect, whatever folva does with
// them meanwhile: an ignored signal would stay ignored in the child.
void child_default_signals(sigset_t& set);
[[noreturn]] void exit_on_signal(int signal_number);

// A file folva is still making, under a name of its own in the current
// directory: removed when a signal ends folva before it is whole. The name
// is kept in a buffer of its own until forget_scratch_file.
void remember_scratch_file(const char* name);
void forget_scratch_file();

// The keyboard read found the terminal gone: end as on a hang-up.
[[noreturn]] void terminal_gone();
