// How a long listing tells its caller how far it has got.
#pragma once

#include <chrono>

// Told now and then, while a long listing is read, how many files it has
// read so far: first after about a quarter of a second, then at most every
// 100 ms. Called on the thread that lists.
struct ListingProgress {
    void (*report)(long files_read, void* context) = nullptr;
    void* context = nullptr;
};

// Passes the count on when it is time to.
struct ProgressClock {
    const ListingProgress& progress;
    std::chrono::steady_clock::time_point next =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(250);

    void tick(long files_read) {
        if (progress.report == nullptr || std::chrono::steady_clock::now() < next)
            return;
        progress.report(files_read, progress.context);
        next = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    }
};
