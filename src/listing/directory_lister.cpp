#include "listing/directory_lister.h"

#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "core/line_sort.h"
#include "listing/file_status.h"
#include "listing/long_format.h"
#include "listing/packed_line.h"

namespace {

// Below this many entries one thread reads them all: starting threads would
// cost more than they save.
constexpr std::size_t entries_per_thread = 256;
constexpr std::size_t max_threads = 64;

// Names as the directory gives them, in chunks mapped from the system: each
// entry is its type letter, then its name with the NUL. A chunk is unmapped
// as soon as the lines of all its batches are made, so that a large
// directory's names are not held beside its lines.
struct NameChunk {
    char* start = nullptr;
    std::size_t size = 0;
    std::size_t used = 0;
    std::atomic<std::size_t> batches_left{0};

    explicit NameChunk(std::size_t bytes) {
        void* room = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (room != MAP_FAILED) {
            start = static_cast<char*>(room);
            size = bytes;
        }
    }
    ~NameChunk() { release(); }
    NameChunk(const NameChunk&) = delete;
    NameChunk& operator=(const NameChunk&) = delete;

    void release() {
        if (start != nullptr)
            munmap(start, size);
        start = nullptr;
    }
};

// The entries one thread reads at a time, in one chunk.
struct Batch {
    NameChunk* chunk = nullptr;
    std::size_t at = 0; // its first entry in the chunk
    uint32_t count = 0;
    uint32_t first_position = 0; // of its first entry, in the directory's order
};

struct Names {
    std::vector<std::unique_ptr<NameChunk>> chunks;
    std::vector<Batch> batches;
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

// For a thread that lists: the locale made on the thread that started it.
struct InLocale {
    locale_t previous;
    explicit InLocale(locale_t locale) : previous(uselocale(locale)) {}
    ~InLocale() { uselocale(previous); }
    InLocale(const InLocale&) = delete;
    InLocale& operator=(const InLocale&) = delete;
};

struct InUserLocale : InLocale {
    InUserLocale() : InLocale(user_locale()) {}
};

// The date formats and the owner names of the latest listing: every line is
// laid out with them when shown, and single files listed again after it.
LongFormat*& format_in_use() {
    static LongFormat* format = nullptr;
    return format;
}

LongFormat& shared_format() {
    LongFormat*& format = format_in_use();
    if (format == nullptr) {
        format = new LongFormat;
        start_long_format(*format);
    }
    return *format;
}

LongFormat& fresh_format() {
    delete format_in_use();
    format_in_use() = nullptr;
    return shared_format();
}

// Room for a new entry of `bytes` in the newest chunk, beginning a batch when
// the last one is full; null when no memory is left.
char* entry_room(Names& names, std::size_t bytes, std::size_t batch_size, uint32_t position) {
    constexpr std::size_t chunk_size = 1024 * 1024; // far more than the longest entry
    NameChunk* chunk = names.chunks.empty() ? nullptr : names.chunks.back().get();
    bool fits = chunk != nullptr && chunk->size - chunk->used >= bytes;
    if (!fits || names.batches.back().count == batch_size) {
        if (!fits) {
            names.chunks.push_back(std::make_unique<NameChunk>(std::max(chunk_size, bytes)));
            chunk = names.chunks.back().get();
            if (chunk->start == nullptr)
                return nullptr;
        }
        names.batches.push_back({chunk, chunk->used, 0, position});
        ++chunk->batches_left;
    }
    ++names.batches.back().count;
    char* room = chunk->start + chunk->used;
    chunk->used += bytes;
    return room;
}

bool read_entries(int fd, Names& names, std::size_t batch_size) {
    constexpr std::size_t buffer_size = 256 * 1024;
    std::unique_ptr<char[]> buffer(new char[buffer_size]);
    uint32_t position = 0;
    for (;;) {
        ssize_t got = getdents64(fd, buffer.get(), buffer_size);
        if (got < 0)
            return false; // what was read is listed, as the listing command would
        if (got == 0)
            return true;
        for (ssize_t at = 0; at < got; ++position) {
            auto* dirent = reinterpret_cast<struct dirent64*>(buffer.get() + at);
            at += dirent->d_reclen;
            std::size_t length = std::strlen(dirent->d_name);
            char* room = entry_room(names, length + 2, batch_size, position);
            if (room == nullptr)
                return false;
            room[0] = entry_type_letter(dirent->d_type);
            std::memcpy(room + 1, dirent->d_name, length + 1);
        }
    }
}

// The listing command's order: names by the locale's collation; times
// newest first, equal times by name; and equal keys as the directory gave them.
struct LineOrder {
    ListingOrder order;

    bool operator()(const LineNode& a, const LineNode& b) const {
        if (order != ListingOrder::name) {
            int64_t a_seconds, b_seconds;
            uint32_t a_nanoseconds, b_nanoseconds;
            packed_time(a, a_seconds, a_nanoseconds);
            packed_time(b, b_seconds, b_nanoseconds);
            if (a_seconds != b_seconds)
                return a_seconds > b_seconds;
            if (a_nanoseconds != b_nanoseconds)
                return a_nanoseconds > b_nanoseconds;
        }
        int by_name = strcoll(packed_name(a), packed_name(b));
        if (by_name != 0)
            return by_name < 0;
        return packed_position(a) < packed_position(b);
    }
};

// What one thread makes of the batches it reads: their lines, in order,
// in an arena of its own, and the widths they need.
struct LineMaker {
    LineArena arena;
    SortedRuns sorted;
    ListingColumns columns;
    std::unordered_set<uint32_t> owners, groups;
    timespec now{};
};

struct StatusReaders {
    int dir_fd;
    std::string prefix; // before a name, for the calls that take a path
    ListingOrder order;
    locale_t locale;
    timespec now;
    std::vector<Batch>& batches;
    std::atomic<std::size_t> next_batch{0};
    std::atomic<long> files_read{0};
    std::mutex lock{};
    std::condition_variable finished{};
    int running = 0; // threads other than the first still reading
};

LineNode* pack_line(LineMaker& maker, const PackedFile& file, bool with_nanoseconds) {
    std::size_t bytes = packed_size(file, with_nanoseconds);
    void* room = arena_allocate(maker.arena, std::max(sizeof(LineNode), packed_line_size(bytes)));
    auto* line = new (room) LineNode;
    line->kind = LineKind::packed;
    pack_file(line->packed, file, with_nanoseconds);
    return line;
}

void read_batch(StatusReaders& readers, Batch& batch, LineMaker& maker, std::string& path,
                std::string& target) {
    const bool by_time = readers.order != ListingOrder::name;
    LineNode* lines = nullptr;
    LineNode** last = &lines;
    uint32_t position = batch.first_position;
    const char* entry = batch.chunk->start + batch.at;
    for (uint32_t i = 0; i < batch.count; ++i) {
        const char* name = entry + 1;
        std::size_t length = std::strlen(name);
        char type_letter = entry[0];
        entry = name + length + 1;
        path.resize(readers.prefix.size());
        path += name;
        PackedFile file{};
        file.status.type_letter = type_letter;
        read_file_status(readers.dir_fd, name, path.c_str(), listed_time(readers.order),
                         file.status, target);
        file.position = position++;
        // A file gone before it could be looked at has no line, as ls gives.
        if (file.status.marks & vanished)
            continue;
        mark_recent(file.status, maker.now);
        widen_numbers(maker.columns, file.status);
        if (file.status.marks & status_read) {
            maker.owners.insert(file.status.uid);
            maker.groups.insert(file.status.gid);
        }
        file.name = std::string_view(name, length);
        file.target = target;
        *last = pack_line(maker, file, by_time);
        last = &(*last)->next;
    }
    add_run(maker.sorted, sort_lines(lines, LineOrder{readers.order}), LineOrder{readers.order});
}

void read_batches(StatusReaders& readers, LineMaker& maker, ProgressClock* clock) {
    InLocale in_locale(readers.locale); // for the collation of names
    maker.now = readers.now;
    std::string path = readers.prefix, target;
    for (;;) {
        std::size_t index = readers.next_batch++;
        if (index >= readers.batches.size())
            return;
        Batch& batch = readers.batches[index];
        read_batch(readers, batch, maker, path, target);
        if (--batch.chunk->batches_left == 0)
            batch.chunk->release();
        long done = readers.files_read += static_cast<long>(batch.count);
        if (clock != nullptr)
            clock->tick(done);
    }
}

void read_batches_beside(StatusReaders& readers, LineMaker& maker) {
    read_batches(readers, maker, nullptr);
    std::lock_guard<std::mutex> hold(readers.lock);
    --readers.running;
    readers.finished.notify_one();
}

std::size_t cores_to_run_on() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<std::size_t>(std::max(1, CPU_COUNT(&set)));
    return std::max(1u, std::thread::hardware_concurrency());
}

// Reads every entry's status and packs the lines, each thread its share.
void read_statuses(StatusReaders& readers, std::vector<std::unique_ptr<LineMaker>>& makers,
                   std::size_t entries, const ListerTuning& tuning, ProgressClock& clock) {
    std::size_t count =
        tuning.threads > 0
            ? static_cast<std::size_t>(tuning.threads)
            : std::min(cores_to_run_on(), (entries + entries_per_thread - 1) / entries_per_thread);
    count = std::max<std::size_t>(1, std::min({count, readers.batches.size(), max_threads}));
    for (std::size_t i = 0; i < count; ++i)
        makers.push_back(std::make_unique<LineMaker>());
    std::vector<std::thread> helpers;
    for (std::size_t i = 1; i < count; ++i) {
        try {
            std::lock_guard<std::mutex> hold(readers.lock);
            helpers.emplace_back(read_batches_beside, std::ref(readers), std::ref(*makers[i]));
            ++readers.running;
        } catch (const std::system_error&) {
            break; // fewer threads, the same work
        }
    }
    read_batches(readers, *makers[0], &clock);
    // The last batches may still be with the other threads: say how far
    // they have got while waiting for them.
    {
        std::unique_lock<std::mutex> hold(readers.lock);
        while (readers.running > 0) {
            readers.finished.wait_for(hold, std::chrono::milliseconds(100));
            clock.tick(readers.files_read.load());
        }
    }
    for (std::thread& helper : helpers)
        helper.join();
}

} // namespace

bool list_directory(const char* path, DirView& view, ListingOrder order,
                    const ListingProgress& progress, const ListerTuning& tuning) {
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ProgressClock clock{progress};
    Names names;
    read_entries(fd, names, std::max<std::size_t>(1, tuning.batch_size));
    std::size_t entries = 0;
    for (const Batch& batch : names.batches)
        entries += batch.count;

    InUserLocale in_user_locale;
    LongFormat& format = fresh_format();
    StatusReaders readers{fd, "", order, user_locale(), format.now, names.batches};
    if (!is_working_directory(path)) {
        readers.prefix = path;
        if (readers.prefix.empty() || readers.prefix.back() != '/')
            readers.prefix += '/';
    }
    std::vector<std::unique_ptr<LineMaker>> makers;
    read_statuses(readers, makers, entries, tuning, clock);
    close(fd);

    LineOrder before{order};
    ListingColumns columns;
    SortedRuns each_thread;
    for (auto& maker : makers) {
        add_run(each_thread, merge_runs(maker->sorted, before), before);
        arena_take_over(view.arena, maker->arena);
        widen_to_columns(columns, maker->columns);
        for (uint32_t uid : maker->owners)
            widen_owner(columns, uid, format);
        for (uint32_t gid : maker->groups)
            widen_group(columns, gid, format);
    }
    LineNode* lines = merge_runs(each_thread, before);
    if (lines == nullptr)
        return false;
    link_back(view, lines);
    columns.known = true;
    view.columns = columns;
    return true;
}

String line_text(const DirView& view, const LineNode& line) {
    if (is_text_line(line))
        return text_of(line);
    PackedFile file = unpack_file(line);
    InUserLocale in_user_locale;
    static std::string* text = new std::string;
    text->clear();
    append_long_line(*text, file.status, file.name, file.target, view.columns, shared_format());
    return String(text->c_str());
}

char* list_file(const char* name, ListingOrder order, const ListingColumns& columns) {
    FileStatus status;
    std::string target;
    read_file_status(AT_FDCWD, name, name, listed_time(order), status, target);
    if (!(status.marks & status_read))
        return nullptr;
    InUserLocale in_user_locale;
    LongFormat& format = shared_format();
    clock_gettime(CLOCK_REALTIME, &format.now);
    mark_recent(status, format.now);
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
