// Running outside programs and waiting for them. While one runs, the
// keyboard's interrupt and quit are its own: they do not end folva, and the
// child starts with them at their defaults. One run behind the screen has a
// process group of its own, ended when folva is.
#pragma once

#include <cstdint>

#include "core/string.h"

// How many outside programs have been started so far: any of them may have
// read files, which changes their access times unseen by the watches.
uint64_t programs_started();

// How a child ended.
struct ChildEnd {
    int start_error = 0;        // errno when it could not be started at all
    int status = -1;            // its wait status once waited for
    bool through_shell = false; // a command line: /bin/sh's 126 and 127 mean not started
};

// It exited with status 0.
bool succeeded(const ChildEnd& end);
// It was ended by the keyboard's interrupt (Ctrl-C while a child runs); a
// command line also when /bin/sh says its program was.
bool ended_by_interrupt(const ChildEnd& end);
// Why the program could not be started, or null when it was. For a command
// line that is also /bin/sh's "not found" (127) or "cannot execute" (126).
const char* start_failure(const ChildEnd& end);
// The program an environment variable names: its value, or fallback when it
// is unset or holds nothing but blanks. Such a value would leave the words
// after it, a file's own name among them, to run as the command.
const char* program_named_by(const char* variable, const char* fallback);

// When the program of end could not be started, says so on the message row,
// naming it and why, and returns true.
bool show_start_failure(const char* program, const ChildEnd& end);

// Starts program (found along PATH) with argv, a null-terminated vector
// whose first entry is the program's name, and waits for it. True when it
// exits with status 0; false otherwise, also when it cannot be started.
// The child runs while the terminal is raw: it is not handed over. A quiet
// program's error output is kept off the screen (written over the listing,
// the newline that ends a complaint on the message row would scroll the
// whole screen): its last line is what program_complaint gives afterwards.
// Its standard input is /dev/null; with output given (an open descriptor),
// its standard output goes there.
bool run_program(const char* program, char* const argv[], bool quiet = false, int output = -1);

// The last line a quiet program wrote on its standard error, or why it could
// not be started; empty when neither. Kept until the next quiet program.
const char* program_complaint();
// Whether the last such program was ended by the keyboard's interrupt
// (Ctrl-C, a signal while a child runs): the user asked to stop.
bool program_interrupted();

// Gives the terminal to a child: folva's screen modes left, the settings it
// found put back. The runs below that hand the terminal over do this
// themselves; a caller that writes something for the child's screen first
// (the command line about to run) calls it before writing.
void lend_terminal();

// Starts program along PATH with argv and the terminal handed over, as for
// an interactive shell, and takes the terminal back in folva's modes when
// it ends. The screen is then to be painted again.
ChildEnd run_with_terminal(const char* program, char* const argv[]);

// Whether "Press Any Key to Continue" keeps a child's last words in sight
// before the screen is painted again: always, or when it was started but
// failed.
enum class Pause { never, always, on_failure };

// Runs a command line through /bin/sh with the terminal handed over, then
// takes the terminal back in folva's modes. The screen is then to be
// painted again.
ChildEnd run_command(const char* command, Pause pause);

// Runs a command line through /bin/sh as it is, the terminal left raw and
// folva's signal handlers in place; its standard input is /dev/null, so it
// can never wait for an answer on the terminal. Its standard output and
// error are kept off the screen; the last line of them that is not empty
// goes to last_line (empty when none).
ChildEnd run_shell_line_captured(const char* command, String& last_line);

// Whether a program of that name is found along PATH, executable.
bool program_on_path(const char* name);

// Starts program along PATH with argv in a session of its own, not waited
// for: it may stay as long as it likes, after folva too. Its standard input
// is /dev/null, its output is kept off the screen. False, with errno, when
// it could not be started.
bool start_detached(const char* program, char* const argv[]);
// Reaps the detached programs that have ended. When one of them failed, why
// goes to complaint ("`xdg-open' failed: its last line") and it is true.
bool detached_failure(String& complaint);
