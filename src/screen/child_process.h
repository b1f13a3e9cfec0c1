// Running outside programs and waiting for them.
#pragma once

// Starts program (found along PATH) with argv, a null-terminated vector
// whose first entry is the program's name, and waits for it. True when it
// exits with status 0; false otherwise, also when it cannot be started.
// The terminal is left as the caller set it for the child; afterwards raw
// mode and the signal handlers are back. A quiet program's error output goes
// to /dev/null: written over the listing, the newline that ends a complaint
// on the message row would scroll the whole screen.
bool run_program(const char* program, char* const argv[], bool quiet = false);

// Runs a command line through /bin/sh with the terminal in its cooked mode
// and the signals at their defaults; with wait set, asks for a key after.
void run_command(const char* command, bool wait);

// Runs a command line through /bin/sh as it is, the terminal left raw and
// folva's signal handlers in place; its standard input is /dev/null, so it
// can never wait for an answer on the terminal. True when it exits with 0.
bool run_shell_line(const char* command);
