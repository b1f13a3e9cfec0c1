#include "listing/directory_lister.h"

#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "core/line_sort.h"
#include "listing/directory_entries.h"
#include "listing/file_status.h"
#include "listing/line_fields.h"
#include "listing/long_format.h"
#include "listing/packed_line.h"
#include "listing/worker_threads.h"

namespace {

constexpr std::size_t max_threads = 64;

ListedTime listed_time(ListingOrder order) {
    switch (order_key(order)) {
    case ListingOrder::accessed:
        return ListedTime::accessed;
    case ListingOrder::changed:
        return ListedTime::changed;
    default:
        return ListedTime::modified;
    }
}

// The locale the user asked for in the environment, as the listing command
// would take it, whatever the program itself has set; made once for each
// setting of the environment. Those made are kept: the lines listed in one
// are laid out in it.
locale_t user_locale() {
    static auto* made = new std::map<std::string, locale_t>;
    std::string wanted;
    for (const char* variable : {"LC_ALL", "LC_COLLATE", "LC_CTYPE", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(variable);
        wanted += value != nullptr ? value : "";
        wanted += '\n';
    }
    locale_t& locale = (*made)[wanted];
    if (locale == static_cast<locale_t>(nullptr))
        locale = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr))
        locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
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

// The date formats and the owner names of the latest listing, and the
// locale they were made in: every line is laid out with them when shown, and
// single files listed again after it.
struct ListingLayout {
    LongFormat* format = nullptr;
    locale_t locale = static_cast<locale_t>(nullptr);
};

ListingLayout& layout_in_use() {
    static ListingLayout layout;
    return layout;
}

// Made in the user's locale when there is none yet.
ListingLayout& shared_layout() {
    ListingLayout& layout = layout_in_use();
    if (layout.format == nullptr) {
        layout.locale = user_locale();
        InLocale in_locale(layout.locale);
        layout.format = new LongFormat;
        start_long_format(*layout.format);
    }
    return layout;
}

ListingLayout& fresh_layout() {
    delete layout_in_use().format;
    layout_in_use().format = nullptr;
    return shared_layout();
}

// Whether the thread's locale orders names byte by byte (as C, POSIX and
// C.UTF-8 do, having no collation rules): strcmp then gives what strcoll
// would, without going through the locale in every comparison of a sort.
bool collates_bytewise() {
    auto rules = reinterpret_cast<uintptr_t>(nl_langinfo(_NL_COLLATE_NRULES));
    return static_cast<uint32_t>(rules) == 0; // a word, in the low bytes
}

// The listing command's order: names by the locale's collation; times
// newest first, sizes largest first, extensions (from the last '.', none
// first) by collation, and equal keys by name. Reversed, all of that goes
// the other way, but files of equal keys and names stay as the directory
// gave them, as the listing command's stable sort leaves them.
struct LineOrder {
    ListingOrder order;
    bool bytewise = collates_bytewise(); // in the locale of the thread that makes the order

    int names(const char* a, const char* b) const {
        return bytewise ? std::strcmp(a, b) : strcoll(a, b);
    }

    // Below, at or above 0 as a goes before, with or after b.
    int compare(const LineNode& a, const LineNode& b) const {
        switch (order_key(order)) {
        case ListingOrder::name:
            break;
        case ListingOrder::size: {
            uint64_t a_size = packed_file_size(a), b_size = packed_file_size(b);
            if (a_size != b_size)
                return a_size > b_size ? -1 : 1;
            break;
        }
        case ListingOrder::extension: {
            const char* a_dot = std::strrchr(packed_name(a), '.');
            const char* b_dot = std::strrchr(packed_name(b), '.');
            if (int by_extension = names(a_dot ? a_dot : "", b_dot ? b_dot : ""))
                return by_extension;
            break;
        }
        default: {
            ListedTime time = listed_time(order);
            int64_t a_seconds, b_seconds;
            uint32_t a_nanoseconds, b_nanoseconds;
            packed_time(a, time, a_seconds, a_nanoseconds);
            packed_time(b, time, b_seconds, b_nanoseconds);
            if (a_seconds != b_seconds)
                return a_seconds > b_seconds ? -1 : 1;
            if (a_nanoseconds != b_nanoseconds)
                return a_nanoseconds > b_nanoseconds ? -1 : 1;
        }
        }
        return names(packed_name(a), packed_name(b));
    }

    bool operator()(const LineNode& a, const LineNode& b) const {
        int ahead = compare(a, b);
        if (ahead != 0)
            return is_reversed(order) ? ahead > 0 : ahead < 0;
        return a.position < b.position;
    }
};

// A thread merges the lines of 2^this batches (about a megabyte of lines)
// as it goes; longer runs wait to be merged all at once.
constexpr int longest_merged = 7;

// A line with the first sixteen bytes of its name as two numbers, the first
// byte highest, zeros past the name's end: numbers in order are names in
// strcmp's order, so that most comparisons of a sort by name look at the
// numbers alone, side by side in memory, rather than at two lines apart.
struct KeyedLine {
    uint64_t high, low;
    LineNode* line;
};

uint64_t name_bytes(std::string_view name, std::size_t from) {
    uint64_t bytes = 0;
    for (std::size_t i = from; i < from + 8; ++i)
        bytes = bytes << 8 | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0);
    return bytes;
}

KeyedLine keyed_line(std::string_view name, LineNode* line) {
    return {name_bytes(name, 0), name_bytes(name, 8), line};
}

// Whether the lines of an order are sorted by their name keys.
bool keyed_order(ListingOrder order, const LineOrder& before) {
    return before.bytewise && order_key(order) == ListingOrder::name;
}

// What one thread makes of the batches it takes: their lines, in order, in
// an arena of its own, the widths they need, and samples of them by which
// all the lines are shared out to be merged.
struct LineMaker {
    LineArena arena;
    SortedRuns sorted;
    std::vector<LineNode*> runs; // ordered lists too long to merge while the caches hold them
    ListingColumns columns;
    std::unordered_set<uint32_t> owners, groups;
    uint32_t last_uid = 0, last_gid = 0; // the latest put in owners and groups
    std::vector<LineNode*> samples;
    timespec now{};
    LineNode* wanted = nullptr; // the line of the file asked for, when this thread packed it
    // For an order by name byte by byte: the lines of the batches not yet
    // ordered, each with its name's first bytes as a number.
    std::vector<KeyedLine> keyed;
};

// While a directory is listed: the batches of names the first thread reads
// from the directory, taken in turn by every thread (the first too, once the
// directory is read), each packing its files into lines of its own.
struct StatusReaders {
    // The directory for the calls that take one. The working directory is
    // named by AT_FDCWD rather than by the open directory: a descriptor
    // shared by threads is counted in and out on every call, and that count
    // goes from core to core.
    int dir_fd;
    std::string prefix; // before a name, for the calls that take a path
    ListingOrder order;
    locale_t locale;
    timespec now;
    uint32_t sample_every;
    const char* wanted; // the file whose line is looked for, or null
    std::size_t keyed_run;
    std::mutex lock{};
    std::condition_variable changed{}; // a batch came, the directory is read, or a thread ended
    std::deque<EntryBatch> batches{};  // those read so far; under the lock
    std::size_t next_batch = 0;        // under the lock
    bool all_read = false;             // under the lock
    int running = 0;                   // threads other than the first still reading; under the lock
    std::atomic<long> files_read{0};
};

// The owner and group of a file read, for the widths of their columns: most
// files of a directory have those of the file before them, and a set's look
// for each costs more than the comparison.
void note_owner(LineMaker& maker, const FileStatus& status) {
    if (maker.owners.empty() || status.uid != maker.last_uid) {
        maker.owners.insert(status.uid);
        maker.last_uid = status.uid;
    }
    if (maker.groups.empty() || status.gid != maker.last_gid) {
        maker.groups.insert(status.gid);
        maker.last_gid = status.gid;
    }
}

LineNode* pack_line(LineArena& arena, const PackedFile& file) {
    LineNode* line = new_packed_line(arena, packed_size(file));
    pack_file(*line, file);
    return line;
}

// Lines linked by next, sorted and added to the thread's runs.
void add_batch(LineMaker& maker, LineNode* lines, const LineOrder& order) {
    add_run(maker.sorted, sort_lines(lines, order), order);
    LineNode*& longest = maker.sorted.runs[longest_merged];
    if (longest != nullptr) {
        maker.runs.push_back(longest);
        longest = nullptr;
    }
}

// The keyed lines sorted, linked by next, and added to the runs to merge all
// at once. Names of the same first bytes are told apart by the order itself.
void sort_keyed(LineMaker& maker, const LineOrder& order) {
    std::vector<KeyedLine>& keyed = maker.keyed;
    if (keyed.empty())
        return;
    const bool reversed = is_reversed(order.order);
    std::sort(keyed.begin(), keyed.end(), [&](const KeyedLine& a, const KeyedLine& b) {
        if (a.high != b.high)
            return reversed ? a.high > b.high : a.high < b.high;
        if (a.low != b.low)
            return reversed ? a.low > b.low : a.low < b.low;
        return order(*a.line, *b.line);
    });
    for (std::size_t i = 0; i + 1 < keyed.size(); ++i)
        keyed[i].line->next = keyed[i + 1].line;
    keyed.back().line->next = nullptr;
    maker.runs.push_back(keyed.front().line);
    keyed.clear();
}

// Every run still waiting to be merged among the runs to merge all at once.
void end_runs(LineMaker& maker, const LineOrder& order) {
    sort_keyed(maker, order);
    for (LineNode*& run : maker.sorted.runs) {
        if (run != nullptr)
            maker.runs.push_back(run);
        run = nullptr;
    }
}

void read_batch(StatusReaders& readers, const EntryBatch& batch, LineMaker& maker,
                std::string& path, std::string& target) {
    const LineOrder order{readers.order};
    const bool keyed = keyed_order(readers.order, order);
    LineNode* lines = nullptr;
    LineNode** last = &lines;
    uint32_t position = batch.first_position;
    const char* entry = first_entry(batch);
    for (uint32_t i = 0; i < batch.count; ++i) {
        PackedFile file{};
        entry = next_entry(entry, file.status.type_letter, file.name);
        path.resize(readers.prefix.size());
        path += file.name;
        read_file_status(readers.dir_fd, file.name.data(), path.c_str(), listed_time(readers.order),
                         file.status, target);
        // A file that could not be looked at, gone meanwhile or not, keeps
        // its line, as ls gives: question marks, and the directory's type.
        file.position = position++;
        mark_recent(file.status, maker.now);
        widen_numbers(maker.columns, file.status);
        if (file.status.marks & status_read)
            note_owner(maker, file.status);
        file.target = target;
        *last = pack_line(maker.arena, file);
        if (file.position % readers.sample_every == 0)
            maker.samples.push_back(*last);
        if (readers.wanted != nullptr && file.name == readers.wanted)
            maker.wanted = *last;
        if (keyed)
            maker.keyed.push_back(keyed_line(file.name, *last));
        last = &(*last)->next;
    }
    if (!keyed) {
        add_batch(maker, lines, order);
        return;
    }
    if (maker.keyed.size() >= readers.keyed_run)
        sort_keyed(maker, order);
}

// The next batch not yet taken, waiting for the directory to give more;
// false when every batch is taken.
bool take_batch(StatusReaders& readers, EntryBatch& batch) {
    std::unique_lock<std::mutex> hold(readers.lock);
    readers.changed.wait(
        hold, [&] { return readers.next_batch < readers.batches.size() || readers.all_read; });
    if (readers.next_batch == readers.batches.size())
        return false;
    batch = readers.batches[readers.next_batch++];
    return true;
}

void read_batches(StatusReaders& readers, LineMaker& maker, ProgressClock* clock) {
    InLocale in_locale(readers.locale); // for the collation of names
    maker.now = readers.now;
    std::string path = readers.prefix, target;
    EntryBatch batch;
    while (take_batch(readers, batch)) {
        read_batch(readers, batch, maker, path, target);
        done_with(batch);
        long done = readers.files_read += static_cast<long>(batch.count);
        if (clock != nullptr)
            clock->tick(done);
    }
    end_runs(maker, LineOrder{readers.order});
}

void read_batches_beside(StatusReaders& readers, LineMaker& maker) {
    read_batches(readers, maker, nullptr);
    std::lock_guard<std::mutex> hold(readers.lock);
    --readers.running;
    readers.changed.notify_all();
}

using LineMakers = std::vector<std::unique_ptr<LineMaker>>;

// The threads that read statuses beside the first, started while the
// directory is read, as it proves large enough to need them.
struct StatusThreads {
    LineMakers makers; // the first is the first thread's
    std::vector<std::thread> helpers;
    std::size_t at_most;
    std::size_t entries_per_thread;
    bool as_many_as_batches; // up to at_most as soon as there are batches for them
};

void start_helpers(StatusReaders& readers, StatusThreads& threads, std::size_t entries,
                   std::size_t batches) {
    std::size_t wanted =
        threads.as_many_as_batches ? batches : entries / threads.entries_per_thread;
    wanted = std::min(threads.at_most, wanted);
    if (threads.makers.size() >= wanted)
        return;
    SignalsBlocked while_starting;
    while (threads.makers.size() < wanted) {
        threads.makers.push_back(std::make_unique<LineMaker>());
        try {
            std::lock_guard<std::mutex> hold(readers.lock);
            threads.helpers.emplace_back(read_batches_beside, std::ref(readers),
                                         std::ref(*threads.makers.back()));
            ++readers.running;
        } catch (const std::system_error&) {
            threads.makers.pop_back(); // fewer threads, the same work
            threads.at_most = threads.makers.size();
            return;
        }
    }
}

// Reads the directory's entries, handing them out as they come, then reads
// statuses beside the other threads until all are read. False when the
// directory could not be read to its end.
bool read_statuses(int fd, StatusReaders& readers, StatusThreads& threads, EntryChunks& names,
                   std::size_t batch_size, ProgressClock& clock, std::size_t& entries) {
    std::size_t batches = 0;
    bool complete = read_entries(fd, names, batch_size, [&](std::vector<EntryBatch>& ready) {
        for (const EntryBatch& batch : ready)
            entries += batch.count;
        batches += ready.size();
        {
            std::lock_guard<std::mutex> hold(readers.lock);
            readers.batches.insert(readers.batches.end(), ready.begin(), ready.end());
        }
        // A thread for each batch: waking them all for one would have all
        // but one go back to sleep, on every core, for every batch.
        for (std::size_t i = 0; i < ready.size(); ++i)
            readers.changed.notify_one();
        start_helpers(readers, threads, entries, batches);
        clock.tick(readers.files_read.load());
    });
    {
        std::lock_guard<std::mutex> hold(readers.lock);
        readers.all_read = true;
    }
    readers.changed.notify_all();
    read_batches(readers, *threads.makers[0], &clock);
    // The last batches may still be with the other threads: say how far
    // they have got while waiting for them.
    {
        std::unique_lock<std::mutex> hold(readers.lock);
        while (readers.running > 0) {
            readers.changed.wait_for(hold, std::chrono::milliseconds(100));
            clock.tick(readers.files_read.load());
        }
    }
    for (std::thread& helper : threads.helpers)
        helper.join();
    return complete;
}

// Runs work(i) for every i below count, each on a thread of its own (the
// first on this one); what no thread could be started for runs here after.
template <class Work> void on_threads(std::size_t count, const Work& work) {
    std::vector<std::thread> threads;
    std::size_t started = 1;
    {
        SignalsBlocked while_starting;
        for (; started < count; ++started) {
            try {
                threads.emplace_back(work, started);
            } catch (const std::system_error&) {
                break;
            }
        }
    }
    work(0);
    for (std::size_t i = started; i < count; ++i)
        work(i);
    for (std::thread& thread : threads)
        thread.join();
}

// Lines by which the lines are cut into `pieces` of about the same size,
// in order; fewer when there are too few samples.
std::vector<const LineNode*> cutting_lines(const LineMakers& makers, std::size_t pieces,
                                           const LineOrder& before) {
    std::vector<const LineNode*> samples;
    for (const auto& maker : makers)
        samples.insert(samples.end(), maker->samples.begin(), maker->samples.end());
    std::sort(samples.begin(), samples.end(),
              [&](const LineNode* a, const LineNode* b) { return before(*a, *b); });
    std::vector<const LineNode*> cuts;
    pieces = std::min(pieces, samples.size());
    for (std::size_t i = 1; i < pieces; ++i)
        cuts.push_back(samples[i * samples.size() / pieces]);
    return cuts;
}

// Cuts an ordered list before each of the cutting lines: piece k holds the
// lines from cut k - 1 up to cut k.
void cut_list(LineNode* list, const std::vector<const LineNode*>& cuts, LineNode** pieces,
              const LineOrder& before) {
    for (const LineNode* cut : cuts) {
        *pieces = list;
        LineNode* last = nullptr;
        while (list != nullptr && before(*list, *cut)) {
            last = list;
            list = list->next;
        }
        if (last == nullptr)
            *pieces = nullptr;
        else
            last->next = nullptr;
        ++pieces;
    }
    *pieces = list;
}

// All the threads' lines in one order, linked both ways. A large listing is
// cut at sample lines, and each piece merged from every run on a thread of
// its own.
std::vector<LineRun> ordered_lines(LineMakers& makers, const LineOrder& before, bool in_pieces,
                                   locale_t locale) {
    std::vector<const LineNode*> cuts;
    if (in_pieces && makers.size() > 1)
        cuts = cutting_lines(makers, makers.size(), before);
    const std::size_t pieces = cuts.size() + 1;
    std::vector<std::size_t> first_run; // of each thread's runs, in all the runs
    std::size_t runs = 0;
    for (const auto& maker : makers) {
        first_run.push_back(runs);
        runs += maker->runs.size();
    }
    // Each piece of every run, piece by piece.
    std::vector<std::vector<LineNode*>> cut(pieces, std::vector<LineNode*>(runs));
    auto cut_runs = [&](std::size_t thread) {
        InLocale in_locale(locale);
        const LineMaker& maker = *makers[thread];
        std::vector<LineNode*> parts(pieces);
        for (std::size_t run = 0; run < maker.runs.size(); ++run) {
            cut_list(maker.runs[run], cuts, parts.data(), before);
            for (std::size_t piece = 0; piece < pieces; ++piece)
                cut[piece][first_run[thread] + run] = parts[piece];
        }
    };
    std::vector<LineRun> lines(pieces);
    auto merge_piece = [&](std::size_t piece) {
        InLocale in_locale(locale);
        lines[piece] = merge_all(cut[piece], before);
    };
    if (pieces > 1) {
        on_threads(makers.size(), cut_runs);
        on_threads(pieces, merge_piece);
    } else {
        for (std::size_t thread = 0; thread < makers.size(); ++thread)
            cut_runs(thread);
        merge_piece(0);
    }
    return lines;
}

// The columns the makers' lines need, names looked up in format.
ListingColumns columns_of(const LineMakers& makers, LongFormat& format) {
    ListingColumns columns;
    for (const auto& maker : makers) {
        widen_to_columns(columns, maker->columns);
        for (uint32_t uid : maker->owners)
            widen_owner(columns, uid, format);
        for (uint32_t gid : maker->groups)
            widen_group(columns, gid, format);
    }
    columns.known = true;
    return columns;
}

// The directory for the calls that take one: the working directory by
// AT_FDCWD, else the open one, with the prefix of the paths of its files.
struct ListedDirectory {
    int fd;
    int dir_fd = AT_FDCWD;
    std::string prefix;

    explicit ListedDirectory(const char* path)
        : fd(open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd < 0 || is_working_directory(path))
            return;
        dir_fd = fd;
        prefix = path;
        if (prefix.empty() || prefix.back() != '/')
            prefix += '/';
    }
    ~ListedDirectory() {
        if (fd >= 0)
            close(fd);
    }
    ListedDirectory(const ListedDirectory&) = delete;
    ListedDirectory& operator=(const ListedDirectory&) = delete;
};

} // namespace

bool list_directory(const char* path, DirView& view, ListingOrder order,
                    const ListingProgress& progress, const ListerTuning& tuning,
                    const char* wanted) {
    ListedDirectory directory(path);
    if (directory.fd < 0)
        return false;
    ProgressClock clock{progress};
    ListingLayout& layout = fresh_layout();
    InLocale in_locale(layout.locale);
    LongFormat& format = *layout.format;
    StatusReaders readers{directory.dir_fd,
                          directory.prefix,
                          order,
                          layout.locale,
                          format.now,
                          std::max<uint32_t>(1, tuning.sample_every),
                          wanted,
                          std::max<std::size_t>(1, tuning.keyed_run)};
    StatusThreads threads;
    threads.at_most = tuning.threads > 0 ? static_cast<std::size_t>(tuning.threads)
                                         : std::min(cores_to_run_on(), max_threads);
    threads.as_many_as_batches = tuning.threads > 0;
    threads.entries_per_thread = std::max<std::size_t>(1, tuning.entries_per_thread);
    threads.makers.push_back(std::make_unique<LineMaker>());
    EntryChunks names;
    std::size_t entries = 0;
    bool complete = read_statuses(directory.fd, readers, threads, names,
                                  std::max<std::size_t>(1, tuning.batch_size), clock, entries);
    // Part of a directory is not shown as if it were all of it (the listing
    // command fails too when it cannot read a directory to its end).
    if (!complete)
        return false;

    for (auto& maker : threads.makers) {
        arena_take_over(view.arena, maker->arena);
        if (maker->wanted != nullptr)
            view.current = maker->wanted;
    }
    ListingColumns columns = columns_of(threads.makers, format);
    std::vector<LineRun> runs = ordered_lines(threads.makers, LineOrder{order},
                                              entries >= tuning.merge_apart_from, readers.locale);
    join_runs(view, runs.data(), runs.size());
    if (view.line_count == 0)
        return false;
    view.columns = columns;
    view.listed_order = order;
    return true;
}

namespace {

// A line whose file is looked at again, and what it has now.
struct Relisted {
    std::size_t at; // in its thread's lines
    LineNode* line;
    FileStatus status;
    std::string target;
};

// One thread's share of a view sorted again: the lines of its chunks, and
// those it looked at again and found changed.
struct SortShare {
    std::vector<LineNode*> lines;
    std::vector<Relisted> changed;
    bool failed = false; // a file that could be looked at no longer can, or is listed twice
};

// A file's status may change without a change of its directory's entries:
// a directory's with its own entries, a file's with other links through
// another of them; one not read before may be read now.
bool may_have_changed_unseen(const FileStatus& status) {
    return !(status.marks & status_read) || (status.mode & S_IFMT) == S_IFDIR || status.links > 1;
}

bool same_status(const PackedFile& kept, const FileStatus& now, const std::string& target) {
    const FileStatus& was = kept.status;
    constexpr uint8_t file_marks = status_read | has_acl | has_context;
    if ((was.marks & file_marks) != (now.marks & file_marks))
        return false;
    if (!(now.marks & status_read))
        return true;
    for (int time = 0; time < 3; ++time) {
        if (was.times[time].sec != now.times[time].sec ||
            was.times[time].nsec != now.times[time].nsec)
            return false;
    }
    return was.device == now.device && was.inode == now.inode && was.mode == now.mode &&
           was.links == now.links && was.uid == now.uid && was.gid == now.gid &&
           was.size == now.size && kept.target == target;
}

void widen_for(LineMaker& maker, const FileStatus& status) {
    widen_numbers(maker.columns, status);
    if (status.marks & status_read)
        note_owner(maker, status);
}

// The packed lines of every count-th chunk from the first-th: the columns
// they need, and the files that may have changed unseen looked at again.
void gather_share(const DirView& view, std::size_t first, std::size_t count,
                  const ListedDirectory& directory,
                  const std::unordered_set<std::string_view>& texts, LineMaker& maker,
                  SortShare& share) {
    std::string path = directory.prefix, target;
    const ListedTime shown = listed_time(view.listed_order);
    for (std::size_t chunk = first; chunk < view.arena.chunks.size(); chunk += count) {
        for_each_packed_line(view.arena.chunks[chunk], [&](LineNode* line) {
            PackedFile file = unpack_file(*line, shown);
            if (!texts.empty() && texts.count(file.name) != 0)
                share.failed = true;
            if (!may_have_changed_unseen(file.status)) {
                widen_for(maker, file.status);
                share.lines.push_back(line);
                return;
            }
            Relisted now{share.lines.size(), line, {}, {}};
            now.status.type_letter = file.status.type_letter;
            path.resize(directory.prefix.size());
            path += file.name;
            read_file_status(directory.dir_fd, file.name.data(), path.c_str(), shown, now.status,
                             now.target);
            if ((file.status.marks & status_read) && !(now.status.marks & status_read))
                share.failed = true;
            if (same_status(file, now.status, now.target)) {
                widen_for(maker, file.status);
            } else {
                widen_for(maker, now.status);
                share.changed.push_back(std::move(now));
            }
            share.lines.push_back(line);
        });
    }
}

LineNode* packed_again(DirView& view, const LineNode& old, std::string_view name,
                       const Relisted& now) {
    PackedFile file{now.status, name, now.target, old.position};
    LineNode* line = new_packed_line(view.arena, packed_size(file));
    pack_file(*line, file);
    set_tagged(view, *line, old.tagged); // the user's pick stays with the file
    return line;
}

// Marks each line's date as the listing of that order would show it, then
// adds them to the maker's runs in that order, with samples to cut them by.
void sort_share(std::vector<LineNode*>& lines, ListingOrder order, uint32_t sample_every,
                timespec now, LineMaker& maker) {
    const LineOrder before{order};
    const ListedTime time = listed_time(order);
    constexpr std::size_t batch = 128;
    for (std::size_t from = 0; from < lines.size(); from += batch) {
        std::size_t to = std::min(lines.size(), from + batch);
        for (std::size_t i = from; i < to; ++i) {
            LineNode& line = *lines[i];
            FileStatus dated;
            dated.marks = static_cast<uint8_t>(line.packed[0] & status_read);
            packed_time(line, time, dated.time_sec, dated.time_nsec);
            mark_recent(dated, now);
            mark_recently_dated(line, dated.marks & recently_dated);
            line.next = i + 1 < to ? lines[i + 1] : nullptr;
            if (i % sample_every == 0)
                maker.samples.push_back(&line);
        }
        add_batch(maker, lines[from], before);
    }
    end_runs(maker, before);
}

} // namespace

bool sort_directory_lines(const char* path, DirView& view, ListingOrder order,
                          const ListerTuning& tuning) {
    ListedDirectory directory(path);
    if (directory.fd < 0)
        return false;
    ListingLayout& layout = fresh_layout();
    InLocale in_locale(layout.locale);
    LongFormat& format = *layout.format;

    // The text lines are files listed again alone: each is looked at again
    // and packed, as is every file whose status may have changed unseen.
    const ListedTime shown = listed_time(view.listed_order);
    std::vector<Relisted> texts;
    std::vector<String> names;
    std::unordered_set<std::string_view> text_names;
    LineMakers makers;
    makers.push_back(std::make_unique<LineMaker>());
    for (LineNode* line : view.texts) {
        Relisted now{0, line, {}, {}};
        names.push_back(line_file_name(*line));
        const char* name = names.back().chars();
        read_file_status(directory.dir_fd, name, (directory.prefix + name).c_str(), shown,
                         now.status, now.target);
        if (!(now.status.marks & status_read) || !text_names.insert(name).second)
            return false;
        widen_for(*makers[0], now.status);
        texts.push_back(std::move(now));
    }
    const std::size_t chunks = view.arena.chunks.size();
    std::size_t threads = tuning.threads > 0 ? static_cast<std::size_t>(tuning.threads)
                                             : std::min(cores_to_run_on(), max_threads);
    threads = std::max<std::size_t>(
        1, std::min({threads, chunks,
                     static_cast<std::size_t>(view.line_count) /
                             std::max<std::size_t>(1, tuning.entries_per_thread) +
                         1}));
    while (makers.size() < threads)
        makers.push_back(std::make_unique<LineMaker>());
    std::vector<SortShare> shares(threads);
    on_threads(threads, [&](std::size_t thread) {
        gather_share(view, thread, threads, directory, text_names, *makers[thread], shares[thread]);
    });
    for (const SortShare& share : shares) {
        if (share.failed)
            return false;
    }

    // From here on the view is changed: no more failing.
    for (SortShare& share : shares) {
        for (const Relisted& now : share.changed) {
            LineNode* line = packed_again(view, *now.line, packed_name(*now.line), now);
            share.lines[now.at] = line;
            if (view.current == now.line)
                view.current = line;
            discard_line(view, now.line);
        }
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const Relisted& now = texts[i];
        LineNode* line = packed_again(view, *now.line, names[i].chars(), now);
        shares[0].lines.push_back(line);
        if (view.current == now.line)
            view.current = line;
        discard_line(view, now.line);
    }
    const std::size_t line_count = static_cast<std::size_t>(view.line_count);
    unlink_lines(view);
    view.first_on_screen = view.last_on_screen = nullptr;
    view.listed_order = order;
    view.columns = columns_of(makers, format);

    const uint32_t sample_every = std::max<uint32_t>(1, tuning.sample_every);
    on_threads(threads, [&](std::size_t thread) {
        InLocale in_thread(layout.locale);
        sort_share(shares[thread].lines, order, sample_every, format.now, *makers[thread]);
    });
    std::vector<LineRun> runs = ordered_lines(makers, LineOrder{order},
                                              line_count >= tuning.merge_apart_from, layout.locale);
    join_runs(view, runs.data(), runs.size());
    return true;
}

String line_text(const DirView& view, const LineNode& line) {
    if (is_text_line(line))
        return text_of(line);
    int name_start;
    return packed_line_text(view, line, name_start);
}

String packed_line_text(const DirView& view, const LineNode& line, int& name_start) {
    PackedFile file = unpack_file(line, listed_time(view.listed_order));
    ListingLayout& layout = shared_layout();
    InLocale in_locale(layout.locale);
    static std::string* text = new std::string;
    text->clear();
    name_start = static_cast<int>(
        append_long_line(*text, file.status, file.name, file.target, view.columns, *layout.format));
    return String(text->c_str());
}

char* list_file(const char* name, ListingOrder order, const ListingColumns& columns,
                FileIdentity* identity) {
    FileStatus status;
    std::string target;
    read_file_status(AT_FDCWD, name, name, listed_time(order), status, target);
    if (!(status.marks & status_read))
        return nullptr;
    if (identity != nullptr)
        *identity = {status.device, status.inode, true};
    InUserLocale in_user_locale;
    LongFormat& format = *shared_layout().format;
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

FileOrderKey file_order_key(const char* name, ListingOrder order) {
    FileOrderKey key{name, 0, 0, 0};
    struct stat status;
    if (lstat(name, &status) != 0)
        return key;
    key.size = S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)
                   ? 0
                   : static_cast<uint64_t>(status.st_size);
    const timespec& time = listed_time(order) == ListedTime::accessed  ? status.st_atim
                           : listed_time(order) == ListedTime::changed ? status.st_ctim
                                                                       : status.st_mtim;
    key.seconds = time.tv_sec;
    key.nanoseconds = static_cast<uint32_t>(time.tv_nsec);
    return key;
}

bool goes_before(ListingOrder order, const FileOrderKey& a, const FileOrderKey& b) {
    InUserLocale in_user_locale;
    int ahead = 0;
    switch (order_key(order)) {
    case ListingOrder::name:
        break;
    case ListingOrder::size:
        ahead = a.size == b.size ? 0 : a.size > b.size ? -1 : 1;
        break;
    case ListingOrder::extension: {
        std::size_t a_dot = a.name.rfind('.'), b_dot = b.name.rfind('.');
        ahead = strcoll(a_dot == std::string::npos ? "" : a.name.c_str() + a_dot,
                        b_dot == std::string::npos ? "" : b.name.c_str() + b_dot);
        break;
    }
    default:
        if (a.seconds != b.seconds)
            ahead = a.seconds > b.seconds ? -1 : 1;
        else if (a.nanoseconds != b.nanoseconds)
            ahead = a.nanoseconds > b.nanoseconds ? -1 : 1;
    }
    if (ahead == 0)
        ahead = strcoll(a.name.c_str(), b.name.c_str());
    return is_reversed(order) ? ahead > 0 : ahead < 0;
}
