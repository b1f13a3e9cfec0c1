// What folva's own threads share: how many cores there are to run on, and
// the signal mask they start with.
#pragma once

#include <signal.h>

#include <cstddef>
#include <functional>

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

// Runs work on up to `wanted` threads at once, this one among them, and
// returns when every one has finished it; each runs the same work (which
// shares itself out, say a chunk at a time). The others are threads kept
// parked between calls: starting threads anew takes as long as a short
// scan. A helper that is not running by the time this thread has finished
// the work is not waited for. Called while another call runs (from its
// work, or from another thread), the work runs on this thread alone.
void run_on_parked_threads(int wanted, const std::function<void()>& work);
