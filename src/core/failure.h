// What the records do when they cannot go on (memory exhausted, an index out
// of range): they hand the reason to a handler that the program installs at
// start-up, so that the records need not know how the program says it.
#pragma once

using FailureHandler = void (*)(const char* reason);

// Installs the handler; it must not return. Null restores the default, which
// writes the reason on standard error and exits with status 1.
void set_failure_handler(FailureHandler handler);

// Hands the reason (a printf format and its arguments) to the handler.
[[noreturn]] void fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
