#include "listing/worker_threads.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>

std::size_t cores_to_run_on() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<std::size_t>(std::max(1, CPU_COUNT(&set)));
    return std::max(1u, std::thread::hardware_concurrency());
}

SignalsBlocked::SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
}

SignalsBlocked::~SignalsBlocked() {
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

namespace {

// The helpers, parked on a condition variable until a call hands them work.
// Made once and never freed: the threads wait on it until the process ends.
struct ParkedThreads {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable finished;
    int started = 0;
    // The work of the latest call, and how many helpers may still take it.
    uint64_t call = 0;
    const std::function<void()>* work = nullptr;
    int open_places = 0;
    int running = 0; // helpers that took the call's work and are at it
    std::atomic<bool> in_use{false};

    void helper() {
        std::unique_lock<std::mutex> lock(mutex);
        uint64_t seen = call;
        for (;;) {
            wake.wait(lock, [&] { return call != seen; });
            seen = call;
            if (open_places == 0)
                continue;
            --open_places;
            ++running;
            const std::function<void()>& taken = *work;
            lock.unlock();
            taken();
            lock.lock();
            if (--running == 0)
                finished.notify_one();
        }
    }

    // At least `count` helpers started, as many as can be.
    int have_helpers(int count) {
        SignalsBlocked while_starting;
        while (started < count) {
            try {
                std::thread([this] { helper(); }).detach();
            } catch (const std::system_error&) {
                break;
            }
            ++started;
        }
        return std::min(started, count);
    }
};

ParkedThreads& parked_threads() {
    static ParkedThreads* threads = new ParkedThreads;
    return *threads;
}

} // namespace

void run_on_parked_threads(int wanted, const std::function<void()>& work) {
    ParkedThreads& threads = parked_threads();
    if (wanted <= 1 || threads.in_use.exchange(true)) {
        work();
        return;
    }
    const int helpers = threads.have_helpers(wanted - 1);
    {
        std::lock_guard<std::mutex> lock(threads.mutex);
        threads.work = &work;
        threads.open_places = helpers;
        ++threads.call;
    }
    threads.wake.notify_all();
    work();
    {
        std::unique_lock<std::mutex> lock(threads.mutex);
        threads.open_places = 0;
        threads.finished.wait(lock, [&] { return threads.running == 0; });
        threads.work = nullptr;
    }
    threads.in_use = false;
}
