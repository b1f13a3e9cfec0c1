// What folva's own threads share: how many cores there are to run on, and
// the signal mask they start with.
#pragma once

#include <signal.h>

#include <cstddef>

// The cores this process may run on, at least 1.
std::size_t cores_to_run_on();

// While threads are started: they begin with every signal blocked, so that
// the handlers run on the first thread alone, whose calls they are meant to
// interrupt and whose terminal work they do.
struct SignalsBlocked {
    sigset_t previous;
    SignalsBlocked();
    ~SignalsBlocked();
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;
};
