#include "listing/directory_lister.h"

#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/text_pool.h"
#include "listing/file_status.h"
#include "listing/long_format.h"

namespace {

// Entries are kept in batches, each read by one thread and freed as soon as
// its lines are made.
// Below this many entries one thread reads them all: starting threads would
// cost more than they save.
constexpr std::size_t entries_per_thread = 256;
constexpr std::size_t max_threads = 64;
constexpr uint32_t no_target = UINT32_MAX;

struct Entry {
    FileStatus status;
    uint32_t name_at = 0;
    uint32_t name_length = 0;
    uint32_t target_at = no_target;
    uint32_t target_length = 0;
    LineNode* line = nullptr;
};

struct Batch {
    std::vector<Entry> entries;
    std::string names;
    std::string targets; // of the symbolic links, written by the batch's reader

    std::string_view name(const Entry& entry) const {
        return std::string_view(names.data() + entry.name_at, entry.name_length);
    }
    std::string_view target(const Entry& entry) const {
        if (entry.target_at == no_target)
            return {};
        return std::string_view(targets.data() + entry.target_at, entry.target_length);
    }
};

ListedTime listed_time(ListingOrder order) {
    switch (order) {
    case ListingOrder::accessed:
        return ListedTime::accessed;
    case ListingOrder::changed:
        return ListedTime::changed;
    default:
        return ListedTime::modified;
    }
}

// The locale the user asked for in the environment, as the listing command
// would take it, whatever the program itself has set; made again only when
// the environment names another.
locale_t user_locale() {
    static locale_t locale = static_cast<locale_t>(nullptr);
    static std::string* made_for = new std::string;
    std::string wanted;
    for (const char* variable : {"LC_ALL", "LC_COLLATE", "LC_CTYPE", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(variable);
        wanted += value != nullptr ? value : "";
        wanted += '\n';
    }
    if (locale != static_cast<locale_t>(nullptr) && wanted == *made_for)
        return locale;
    if (locale != static_cast<locale_t>(nullptr))
        freelocale(locale);
    locale = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr))
        locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    *made_for = wanted;
    return locale;
}

struct InUserLocale {
    locale_t previous;
    InUserLocale() : previous(uselocale(user_locale())) {}
    ~InUserLocale() { uselocale(previous); }
    InUserLocale(const InUserLocale&) = delete;
    InUserLocale& operator=(const InUserLocale&) = delete;
};

// The formats, the clock and the owner names of the latest listing, kept
// for the single files listed again after it.
LongFormat& shared_format(bool fresh) {
    static LongFormat* format = nullptr;
    if (format == nullptr || fresh) {
        delete format;
        format = new LongFormat;
        start_long_format(*format);
    } else {
        clock_gettime(CLOCK_REALTIME, &format->now);
    }
    return *format;
}

bool read_entries(int fd, std::vector<std::unique_ptr<Batch>>& batches, std::size_t batch_size) {
    constexpr std::size_t buffer_size = 256 * 1024;
    std::unique_ptr<char[]> buffer(new char[buffer_size]);
    for (;;) {
        ssize_t got = getdents64(fd, buffer.get(), buffer_size);
        if (got < 0)
            return false; // what was read is listed, as the listing command would
        if (got == 0)
            return true;
        for (ssize_t at = 0; at < got;) {
            auto* dirent = reinterpret_cast<struct dirent64*>(buffer.get() + at);
            at += dirent->d_reclen;
            if (batches.empty() || batches.back()->entries.size() == batch_size) {
                batches.push_back(std::make_unique<Batch>());
                batches.back()->entries.reserve(batch_size);
            }
            Batch& batch = *batches.back();
            Entry entry;
            entry.name_at = static_cast<uint32_t>(batch.names.size());
            entry.name_length = static_cast<uint32_t>(std::strlen(dirent->d_name));
            entry.status.type_letter = entry_type_letter(dirent->d_type);
            batch.names.append(dirent->d_name, entry.name_length + 1);
            batch.entries.push_back(entry);
        }
    }
}

struct StatusReaders {
    int dir_fd;
    std::string prefix; // before a name, for the calls that take a path
    ListedTime time;
    std::vector<std::unique_ptr<Batch>>& batches;
    std::atomic<std::size_t> next_batch{0};
    std::atomic<long> files_read{0};
};

void read_batch(StatusReaders& readers, Batch& batch, std::string& path, std::string& target,
                ProgressClock* clock) {
    for (Entry& entry : batch.entries) {
        const char* name = batch.names.data() + entry.name_at;
        path.resize(readers.prefix.size());
        path += name;
        read_file_status(readers.dir_fd, name, path.c_str(), readers.time, entry.status, target);
        if (!target.empty()) {
            entry.target_at = static_cast<uint32_t>(batch.targets.size());
            entry.target_length = static_cast<uint32_t>(target.size());
            batch.targets += target;
        }
    }
    long done = readers.files_read += static_cast<long>(batch.entries.size());
    if (clock != nullptr)
        clock->tick(done);
}

void read_batches(StatusReaders& readers, ProgressClock* clock) {
    std::string path = readers.prefix, target;
    for (;;) {
        std::size_t index = readers.next_batch++;
        if (index >= readers.batches.size())
            return;
        read_batch(readers, *readers.batches[index], path, target, clock);
    }
}

std::size_t cores_to_run_on() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<std::size_t>(std::max(1, CPU_COUNT(&set)));
    return std::max(1u, std::thread::hardware_concurrency());
}

// Reads every entry's status; meanwhile runs while the threads read.
void read_statuses(StatusReaders& readers, std::size_t entries, const ListerTuning& tuning,
                   ProgressClock& clock, const std::function<void()>& meanwhile) {
    std::size_t count =
        tuning.threads > 0
            ? static_cast<std::size_t>(tuning.threads)
            : std::min(cores_to_run_on(), (entries + entries_per_thread - 1) / entries_per_thread);
    count = std::min({count, readers.batches.size(), max_threads});
    std::vector<std::thread> helpers;
    for (std::size_t i = 1; i < count; ++i) {
        try {
            helpers.emplace_back(read_batches, std::ref(readers), nullptr);
        } catch (const std::system_error&) {
            break; // fewer threads, the same work
        }
    }
    // With other threads reading, meanwhile runs on a thread of its own, so
    // that this one is free to say how far the reading has got.
    std::thread beside;
    if (!helpers.empty()) {
        try {
            beside = std::thread(meanwhile);
        } catch (const std::system_error&) {
        }
    }
    if (!beside.joinable())
        meanwhile();
    read_batches(readers, &clock);
    // The last batches may still be with the other threads: say how far
    // they have got while waiting for them.
    while (readers.files_read.load() < static_cast<long>(entries)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        clock.tick(readers.files_read.load());
    }
    for (std::thread& helper : helpers)
        helper.join();
    if (beside.joinable())
        beside.join();
}

struct SortKey {
    const Entry* entry;
    const char* name;
};

// The listing command's order: names by the locale's collation; times
// newest first, equal times by name; and equal keys as the directory gave them.
void sort_keys(std::vector<SortKey>& keys, ListingOrder order) {
    auto by_name = [](const SortKey& a, const SortKey& b) { return strcoll(a.name, b.name) < 0; };
    if (order == ListingOrder::name) {
        std::stable_sort(keys.begin(), keys.end(), by_name);
        return;
    }
    std::stable_sort(keys.begin(), keys.end(), [&](const SortKey& a, const SortKey& b) {
        const FileStatus& x = a.entry->status;
        const FileStatus& y = b.entry->status;
        if (x.time_sec != y.time_sec)
            return x.time_sec > y.time_sec;
        if (x.time_nsec != y.time_nsec)
            return x.time_nsec > y.time_nsec;
        return by_name(a, b);
    });
}

char* pooled_copy(const std::string& text) {
    char* chars = pool_text(text.size());
    std::memcpy(chars, text.data(), text.size());
    chars[text.size()] = '\0';
    return chars;
}

} // namespace

bool list_directory(const char* path, DirView& view, ListingOrder order,
                    const ListingProgress& progress, const ListerTuning& tuning) {
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ProgressClock clock{progress};
    std::vector<std::unique_ptr<Batch>> batches;
    read_entries(fd, batches, std::max<std::size_t>(1, tuning.batch_size));
    std::size_t entries = 0;
    for (const auto& batch : batches)
        entries += batch->entries.size();

    StatusReaders readers{fd, "", listed_time(order), batches};
    if (!is_working_directory(path)) {
        readers.prefix = path;
        if (readers.prefix.empty() || readers.prefix.back() != '/')
            readers.prefix += '/';
    }
    InUserLocale in_user_locale;
    std::vector<SortKey> keys;
    keys.reserve(entries);
    for (auto& batch : batches) {
        for (Entry& entry : batch->entries)
            keys.push_back(SortKey{&entry, batch->names.data() + entry.name_at});
    }
    // The order by name needs no status: the names are sorted while the
    // statuses are read.
    const bool by_name = order == ListingOrder::name;
    read_statuses(readers, entries, tuning, clock, [&] {
        if (by_name) {
            InUserLocale collating;
            sort_keys(keys, order);
        }
    });
    close(fd);

    LongFormat& format = shared_format(true);
    ListingColumns columns;
    for (auto& batch : batches) {
        for (const Entry& entry : batch->entries)
            widen_columns(columns, entry.status, format);
    }
    // A file gone before it could be looked at has no line, as ls gives.
    std::erase_if(keys, [](const SortKey& key) { return key.entry->status.marks & vanished; });
    if (keys.empty())
        return false;
    if (!by_name)
        sort_keys(keys, order);
    columns.known = true;

    // The lines are linked in order first and filled batch by batch after,
    // so that each batch's entries are freed as soon as their lines exist.
    static const String* placeholder = new String();
    for (const SortKey& key : keys) {
        auto* node = new LineNode{*placeholder};
        const_cast<Entry*>(key.entry)->line = node;
        append_line(view, node);
    }
    std::vector<SortKey>().swap(keys);
    std::string text;
    for (auto& batch : batches) {
        for (const Entry& entry : batch->entries) {
            if (entry.line == nullptr)
                continue;
            text.clear();
            append_long_line(text, entry.status, batch->name(entry), batch->target(entry), columns,
                             format);
            entry.line->line = String::adopt(pooled_copy(text));
        }
        batch.reset();
    }
    view.columns = columns;
    return true;
}

char* list_file(const char* name, ListingOrder order, const ListingColumns& columns) {
    FileStatus status;
    std::string target;
    read_file_status(AT_FDCWD, name, name, listed_time(order), status, target);
    if (!(status.marks & status_read))
        return nullptr;
    InUserLocale in_user_locale;
    LongFormat& format = shared_format(false);
    ListingColumns widths = columns.known ? columns : ListingColumns{};
    widen_columns(widths, status, format);
    std::string text;
    append_long_line(text, status, name, target, widths, format);
    char* line = new char[text.size() + 1];
    std::memcpy(line, text.c_str(), text.size() + 1);
    return line;
}

bool is_working_directory(const char* path) {
    struct stat named, working;
    return stat(path, &named) == 0 && stat(".", &working) == 0 && named.st_dev == working.st_dev &&
           named.st_ino == working.st_ino;
}
