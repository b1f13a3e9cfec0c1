// Hang-up, interrupt, quit and terminate give the terminal back before
// folva ends, and end the child folva runs behind the screen. While a child
// runs, the keyboard's interrupt and quit are the child's alone, as a shell
// leaves them to the program it waits for; sent to folva by a process, they
// still end it. A stop from outside gives the terminal back until folva
// continues.
#pragma once

#include <signal.h>
#include <sys/types.h>

void install_signal_handlers();
// From just before a child starts until it has ended; install_signal_handlers
// takes them back. The keyboard's interrupt and quit (raised by the terminal,
// not sent by a process) do not end folva: a child behind the screen, in a
// process group of its own that the keyboard does not reach, gets them from
// folva. A stop is left to a child that has the terminal; one run behind the
// screen (raw mode kept) has folva give the terminal back while stopped, as
// at its own keys.
void leave_keyboard_signals_to_child(bool child_has_terminal);
// The process group of a child run behind the screen, from its start until
// it has ended and before it is reaped (so that the group cannot be another
// one's by then): a signal that ends folva ends that group first.
void remember_child_group(pid_t group);
void forget_child_group();
// The signals that end folva, blocked while a child is started and its group
// remembered: the child gets previous as its own mask.
void block_ending_signals(sigset_t& previous);
void restore_signal_mask(const sigset_t& previous);
// The mask a child starts with: folva's own (previous, above) with the
// window's signals let through, which folva holds back but in its key wait.
// Kept blocked, a shell or an editor would never see its window change.
sigset_t child_signal_mask(const sigset_t& previous);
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

// A tree folva is making under a name of its own (a copy not yet whole):
// while one is held, a hang-up or a termination does not end folva at once,
// as a signal handler could not take a whole tree away. The maker hears of
// it through ending_signalled(), stops, takes its tree away and then calls
// end_if_signalled(). Should the terminal go meanwhile, discard is called
// before folva ends.
void hold_ending_for_scratch_tree(void (*discard)());
void release_ending_hold();
bool ending_signalled();
// Ends folva as the signal held would have, once the hold is released.
void end_if_signalled();

// The keyboard read found the terminal gone: end as on a hang-up.
[[noreturn]] void terminal_gone();
