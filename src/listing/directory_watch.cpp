#include "listing/directory_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <unordered_map>
#include <unordered_set>

namespace {

// Everything that changes what the listing shows of the directory's entries,
// or whether the directory is still there under its name.
constexpr uint32_t watched_events = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                    IN_ATTRIB | IN_MODIFY | IN_DELETE_SELF | IN_MOVE_SELF;

// Beyond this many files changed, naming them costs more than reading the
// directory again.
constexpr std::size_t most_names = 4000;

struct Watch {
    int holders = 0;
    uint64_t latest = 0;                   // the number of its latest change
    uint64_t at_mark = 0;                  // latest at the last mark
    std::unordered_set<std::string> names; // changed since last taken
    bool whole = false;
};

uint64_t last_number = 0;

// Made on first use and kept to the end: a watch may be given up by a view
// destroyed while the program exits.
std::unordered_map<int, Watch>& watches() {
    static auto* all = new std::unordered_map<int, Watch>();
    return *all;
}

// One descriptor for every watch; never inherited by a child.
int watch_descriptor() {
    static int descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    return descriptor;
}

void number_change(Watch& watch) {
    watch.latest = ++last_number;
}

void count_whole(Watch& watch) {
    number_change(watch);
    watch.whole = true;
    watch.names.clear();
}

void count(const inotify_event& event) {
    auto found = watches().find(event.wd);
    if (found == watches().end())
        return;
    Watch& watch = found->second;
    number_change(watch);
    if (watch.whole)
        return;
    // The directory itself: given other attributes, or gone from its name.
    if (event.len == 0 && !(event.mask & (IN_ATTRIB | IN_MODIFY))) {
        count_whole(watch);
        return;
    }
    watch.names.insert(event.len == 0 ? std::string(".") : std::string(event.name));
    // Entries made or removed change the directory's own line.
    watch.names.insert(".");
    if (watch.names.size() > most_names)
        count_whole(watch);
}

// Numbers the events waiting on the descriptor against their watches.
void take_pending_events() {
    int descriptor = watch_descriptor();
    if (descriptor < 0)
        return;
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        ssize_t got = read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->mask & IN_Q_OVERFLOW) {
                // Events were lost: any directory may have changed.
                for (auto& [number, watch] : watches())
                    count_whole(watch);
            } else {
                count(*event);
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

} // namespace

int watch_directory(const char* path) {
    int descriptor = watch_descriptor();
    if (descriptor < 0)
        return -1;
    // Events already waiting belong to the watches as they were.
    take_pending_events();
    int watch = inotify_add_watch(descriptor, path, watched_events | IN_ONLYDIR);
    if (watch < 0)
        return -1;
    ++watches()[watch].holders;
    return watch;
}

uint64_t changes_seen(int watch) {
    take_pending_events();
    auto found = watches().find(watch);
    return found == watches().end() ? 0 : found->second.latest;
}

uint64_t changes_so_far() {
    take_pending_events();
    return last_number;
}

void mark_changes_seen() {
    take_pending_events();
    for (auto& [number, watch] : watches())
        watch.at_mark = watch.latest;
}

uint64_t changes_at_mark(int watch) {
    auto found = watches().find(watch);
    return found == watches().end() ? 0 : found->second.at_mark;
}

void unwatch_directory(int watch) {
    auto found = watches().find(watch);
    if (found == watches().end() || --found->second.holders > 0)
        return;
    watches().erase(found);
    inotify_rm_watch(watch_descriptor(), watch);
}

int watch_events_descriptor() {
    return watch_descriptor();
}

ChangedNames take_changed_names(int watch) {
    take_pending_events();
    ChangedNames changed;
    auto found = watches().find(watch);
    if (found == watches().end())
        return changed;
    Watch& kept = found->second;
    changed.whole = kept.whole;
    changed.names.assign(kept.names.begin(), kept.names.end());
    kept.names.clear();
    kept.whole = false;
    return changed;
}

uint64_t changes_taken(int watch) {
    auto found = watches().find(watch);
    return found == watches().end() ? 0 : found->second.latest;
}
