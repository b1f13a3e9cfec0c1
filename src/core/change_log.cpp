/*
 * Keeps a bounded list of changes: recording one trims the oldest entries and descriptors, and the
 * set numbers decide how many go back as one step.
 */
#include "core/change_log.h"

#include <unistd.h>

#include <utility>

KeptFile& KeptFile::operator=(KeptFile&& other) noexcept {
    if (this != &other) {
        close_kept();
        fd = other.fd;
        other.fd = -1;
    }
    return *this;
}

void KeptFile::close_kept() {
    if (fd >= 0)
        close(fd);
    // Makes a repeated call, or the destructor after it, close nothing.
    fd = -1;
}

void record_change(ChangeLog& log, Change change) {
    log.changes.push_back(std::move(change));
    while (log.changes.size() > ChangeLog::most_changes)
        log.changes.pop_front();
    // Descriptors are few: the oldest kept data goes first, and its change
    // can then no longer be taken back.
    std::size_t kept = 0;
    for (auto newest = log.changes.rbegin(); newest != log.changes.rend(); ++newest) {
        // Only open descriptors count: with 201 open, the oldest is closed.
        if (newest->kept.fd >= 0 && ++kept > ChangeLog::most_kept_files)
            newest->kept.close_kept();
    }
}

uint32_t new_change_set(ChangeLog& log) {
    // After 4294967295 the counter wraps to 0, which means no set, so 1 follows.
    if (++log.last_set == 0)
        ++log.last_set;
    return log.last_set;
}

std::size_t changes_in_last_step(const ChangeLog& log) {
    if (log.changes.empty())
        return 0;
    const uint32_t set = log.changes.back().set;
    if (set == 0)
        return 1;
    std::size_t count = 0;
    // Stops at the first other set: 7, 5, 7, 7 gives 2.
    for (auto change = log.changes.rbegin(); change != log.changes.rend() && change->set == set;
         ++change)
        ++count;
    return count;
}
