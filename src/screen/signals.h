// Hang-up, interrupt, quit and terminate give the terminal back before
// folva ends.
#pragma once

void install_signal_handlers();
void restore_default_signals();
[[noreturn]] void exit_on_signal(int signal_number);

// The keyboard read found the terminal gone: end as on a hang-up.
[[noreturn]] void terminal_gone();
