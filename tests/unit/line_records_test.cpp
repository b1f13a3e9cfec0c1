// The records a listing is made of: packed lines, the sorts and merges that
// order them, and the runs they are joined into a view by.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "core/dir_view.h"
#include "core/line_arena.h"
#include "core/line_sort.h"
#include "listing/file_status.h"
#include "listing/packed_line.h"

namespace {

// Exactly the room a packed line asks for, on the heap, so that the
// sanitizer sees any byte written or read past it.
struct PackedRoom {
    // The start of the raw allocation, kept apart from line because it comes from ::operator new
    // and has to go back through ::operator delete, not through a delete of the LineNode.
    void* room;
    LineNode* line;
    explicit PackedRoom(const PackedFile& file) {
        // Placement new writes a whole LineNode, so the room must hold at least that, even where a
        // short name's packed size comes out smaller. Above that minimum it is exact.
        std::size_t bytes = std::max(sizeof(LineNode), packed_line_size(packed_size(file)));
        room = ::operator new(bytes);
        line = new (room) LineNode;
        // This line does not come from an arena's new_packed_line, so its kind is set by hand
        // before the file's fields are packed into it.
        line->kind = LineKind::packed;
        pack_file(*line, file);
    }
    ~PackedRoom() { ::operator delete(room); }
    PackedRoom(const PackedRoom&) = delete;
    PackedRoom& operator=(const PackedRoom&) = delete;
};

// One file to pack. Its time_sec and time_nsec are only the starting point: with_times derives the
// three listed times from them. The position is an arbitrary number that must come back unchanged.
struct PackCase {
    const char* what;
    FileStatus status;
    std::string name;
    std::string target;
    uint32_t position;
};

// Cases without this mark stand for files whose status could not be read. expect_kept then
// compares only their name, position, marks, times and type letter, and wants an empty target.
constexpr uint8_t read_ok = status_read;
constexpr uint64_t u64_max = std::numeric_limits<uint64_t>::max();
constexpr uint32_t u32_max = std::numeric_limits<uint32_t>::max();
constexpr int64_t i64_min = std::numeric_limits<int64_t>::min();
constexpr int64_t i64_max = std::numeric_limits<int64_t>::max();

// Fields a case does not name keep their FileStatus defaults. The first case is also taken by
// index in TheDateMarkChangesAloneWithTheOrder, so one put before it would change what that test
// packs.
std::vector<PackCase> pack_cases() {
    // The two device cases build size from two numbers, one in the upper 32 bits and one in the
    // lower. The shift binds tighter than the bar, so 1 << 32 | 3 is 4294967299: 1 above, 3 below.
    return {
        {"regular file",
         {.size = 12345,
          .time_sec = 1700000000,
          .time_nsec = 123456789,
          .links = 1,
          .uid = 1000,
          .gid = 1000,
          .mode = 0100644,
          .marks = read_ok | recently_dated,
          .device = 0x10301,
          .inode = 5242881},
         "plain",
         "",
         0},
        {"character device",
         {.size = uint64_t{1} << 32 | 3, .links = 1, .mode = 0020620, .marks = read_ok},
         "null",
         "",
         7},
        {"block device, widest numbers",
         {.size = uint64_t{4095} << 32 | 0xfffff,
          .links = 1,
          .gid = 6,
          .mode = 0060660,
          .marks = read_ok | has_context},
         "block",
         "",
         8},
        {"symbolic link, long target",
         {.size = 4095, .time_sec = 1, .links = 1, .mode = 0120777, .marks = read_ok},
         "link",
         std::string(4094, 't') + "\xff",
         9},
        {"status not read, type from the entry", {.type_letter = 'd', .marks = 0}, "gone", "", 10},
        {"status not read, type unknown", {.type_letter = '?', .marks = 0}, "what", "", 11},
        {"a second before 1970",
         {.time_sec = -1, .time_nsec = 999999999, .mode = 0100600, .marks = read_ok},
         "old",
         "",
         12},
        {"centuries before 1970",
         {.time_sec = -86400LL * 365 * 300, .time_nsec = 1, .mode = 0100600, .marks = read_ok},
         "older",
         "",
         13},
        {"earliest time",
         {.time_sec = i64_min, .mode = 0100600, .marks = read_ok},
         "first",
         "",
         14},
        {"after 2038",
         {.time_sec = 2240000000, .time_nsec = 500, .mode = 0100600, .marks = read_ok},
         "later",
         "",
         15},
        {"past 2^33 seconds",
         {.time_sec = (int64_t{1} << 33) + 1, .mode = 0100600, .marks = read_ok},
         "much-later",
         "",
         16},
        {"latest time", {.time_sec = i64_max, .mode = 0100600, .marks = read_ok}, "last", "", 17},
        {"5 GiB", {.size = uint64_t{5} << 30, .mode = 0100640, .marks = read_ok}, "big", "", 18},
        {"largest sizes",
         {.size = u64_max,
          .links = u32_max,
          .uid = u32_max,
          .gid = u32_max - 1,
          .mode = 0107777,
          .marks = read_ok | has_acl | recently_dated,
          .device = u64_max,
          .inode = u64_max},
         "huge",
         "",
         u32_max},
        {"one less than the largest",
         {.size = u64_max - 1,
          .links = 65535,
          .uid = 65534,
          .gid = 4294967294u,
          .mode = 0100000,
          .marks = read_ok},
         "huge2",
         "",
         u32_max - 1},
        // Each number just past the most a byte count holds: one byte more.
        {"numbers at byte-count edges",
         {.size = uint64_t{1} << 63,
          .time_sec = int64_t{1} << 34,
          .time_nsec = uint32_t{1} << 28,
          .links = 127,
          .uid = 128,
          .gid = 16384,
          .mode = 0120777,
          .marks = read_ok},
         std::string(127, 'e'),
         std::string(128, 'f'),
         21},
        {"255-byte name", {.mode = 0100644, .marks = read_ok}, std::string(254, 'n') + "x", "", 19},
        {"name with high bytes",
         {.mode = 0100644, .marks = read_ok},
         "caf\xc3\xa9 \xff\x80\xfe",
         "",
         20},
    };
}

// The times of a case: the one it gives for all three, or others beside it,
// as far from it as 64 bits go.
enum class Times { all_same, access_apart, change_apart, all_apart };

// Works on its own copy of the status and fills the three slots of times. time_sec and time_nsec
// stay as the case gave them, and the modified slot equals them for each value of Times.
FileStatus with_times(FileStatus s, Times times) {
    const FileTime given{s.time_sec, s.time_nsec};
    // Flipping the bits gives -sec - 1, which cannot overflow: 1700000000 becomes -1700000001, and
    // the latest time becomes the earliest. The nanoseconds are mirrored and stay below a second:
    // 123456789 becomes 876543210.
    const FileTime far{~s.time_sec, 999999999 - s.time_nsec};
    // One second later, added as unsigned because the signed sum would overflow for the latest
    // time; there it wraps to the earliest. For the case one second before 1970 it gives 0.
    const FileTime near{static_cast<int64_t>(static_cast<uint64_t>(s.time_sec) + 1), 0};
    s.times[static_cast<int>(ListedTime::modified)] = given;
    s.times[static_cast<int>(ListedTime::accessed)] =
        times == Times::access_apart || times == Times::all_apart ? far : given;
    s.times[static_cast<int>(ListedTime::changed)] =
        times == Times::change_apart || times == Times::all_apart ? near : given;
    return s;
}

// The enum values double as indexes into FileStatus::times, so loops over this array visit each
// slot that with_times fills.
const ListedTime listed_times[] = {ListedTime::modified, ListedTime::accessed, ListedTime::changed};

// Compares an unpacked file with the one packed. The reference for times is the times array of the
// input, not its time_sec, because the unpacked time_sec must be whichever time was asked for in
// shown.
void expect_kept(const PackedFile& in, const PackedFile& out, ListedTime shown) {
    const FileStatus& s = in.status;
    const FileStatus& got = out.status;
    EXPECT_EQ(out.name, in.name);
    EXPECT_EQ(out.position, in.position);
    // Marks and times are compared before the early return below, so they must survive for files
    // with an unread status too.
    EXPECT_EQ(got.marks, s.marks);
    for (ListedTime time : listed_times) {
        EXPECT_EQ(got.times[static_cast<int>(time)].sec, s.times[static_cast<int>(time)].sec);
        EXPECT_EQ(got.times[static_cast<int>(time)].nsec, s.times[static_cast<int>(time)].nsec);
    }
    EXPECT_EQ(got.time_sec, s.times[static_cast<int>(shown)].sec);
    EXPECT_EQ(got.time_nsec, s.times[static_cast<int>(shown)].nsec);
    // Without a read status there are no numbers to compare: the type letter is what must remain,
    // and the target must be empty. The return keeps the input's default numbers from being held
    // against the output.
    if (!(s.marks & status_read)) {
        EXPECT_EQ(got.type_letter, s.type_letter);
        EXPECT_TRUE(out.target.empty());
        return;
    }
    EXPECT_EQ(got.size, s.size);
    EXPECT_EQ(got.links, s.links);
    EXPECT_EQ(got.uid, s.uid);
    EXPECT_EQ(got.gid, s.gid);
    EXPECT_EQ(got.mode, s.mode);
    EXPECT_EQ(out.target, in.target);
    EXPECT_EQ(got.device, s.device);
    EXPECT_EQ(got.inode, s.inode);
    // Both predicates are asked of the two statuses, so the unpacked one must be classed the same
    // way as the original, besides having equal fields.
    EXPECT_EQ(is_device(got), is_device(s));
    EXPECT_EQ(is_symbolic_link(got), is_symbolic_link(s));
}

} // namespace

// Each case is packed once for each way its times can differ, and each packed line is then
// unpacked once for each time that could be shown. One packed line has to serve whichever time the
// listing shows, without being packed again.
TEST(PackedLineTest, EveryKeptFieldComesBackAsItWent) {
    for (const PackCase& c : pack_cases()) {
        for (Times times :
             {Times::all_same, Times::access_apart, Times::change_apart, Times::all_apart}) {
            SCOPED_TRACE(std::string(c.what) + ", times " +
                         std::to_string(static_cast<int>(times)));
            PackedFile in{with_times(c.status, times), c.name, c.target, c.position};
            PackedRoom packed(in);
            const LineNode& line = *packed.line;
            for (ListedTime shown : listed_times)
                expect_kept(in, unpack_file(line, shown), shown);
            // The parts an ordering reads alone agree with the whole.
            EXPECT_EQ(std::string(packed_name(line)), c.name);
            // packed_name gives a C string, so a NUL must end the name inside the room. One
            // missing would send strlen into the bytes that follow, and one too early would give a
            // shorter length than the case's.
            EXPECT_EQ(std::strlen(packed_name(line)), c.name.size());
            EXPECT_EQ(line.position, c.position);
            const PackedNames names = packed_names(line);
            EXPECT_EQ(names.name, c.name);
            // A target is expected from links alone; for another type of file packed_names must
            // give an empty one.
            EXPECT_EQ(names.target, is_symbolic_link(in.status) ? c.target : "");
            for (ListedTime time : listed_times) {
                int64_t seconds = 0;
                // Starts at 1 rather than 0 so that a packed_time that leaves it unwritten is
                // noticed where 0 is expected, as for the changed time of change_apart.
                uint32_t nanoseconds = 1;
                packed_time(line, time, seconds, nanoseconds);
                EXPECT_EQ(seconds, in.status.times[static_cast<int>(time)].sec);
                EXPECT_EQ(nanoseconds, in.status.times[static_cast<int>(time)].nsec);
            }
        }
    }
}

// Flips the mark on one packed line in place, without packing it again, and compares the whole
// file after each flip. A change that spilled into has_acl, the times or the name would show at
// once.
TEST(PackedLineTest, TheDateMarkChangesAloneWithTheOrder) {
    FileStatus status = with_times(pack_cases()[0].status, Times::all_apart);
    // The marks taken from the case include recently_dated. They are replaced here, so the line
    // starts without it and the first round has to set it.
    status.marks = status_read | has_acl;
    PackedFile in{status, "file", "", 3};
    PackedRoom packed(in);
    // Setting the mark again after clearing it shows that clearing leaves the line able to take
    // it.
    for (bool recent : {true, false, true}) {
        mark_recently_dated(*packed.line, recent);
        // From here on the input serves as the expected value: it gets the marks the line should
        // now have, while the packed line itself is changed by mark_recently_dated alone.
        in.status.marks =
            static_cast<uint8_t>(status_read | has_acl | (recent ? recently_dated : 0));
        expect_kept(in, unpack_file(*packed.line, ListedTime::changed), ListedTime::changed);
    }
}

namespace {

// Lines as plain records, ordered by a key kept beside them; every third
// one is marked packed so that text lines are counted apart.
struct Records {
    // Links and index() depend on the addresses of these elements, so the vector is sized once in
    // the constructor and must not grow while lists point into it. keys[i] belongs to nodes[i].
    std::vector<LineNode> nodes;
    std::vector<int> keys;

    // Only the kind is set; the nodes marked packed hold no packed file, so comparisons here may
    // use the keys but not the names or times. Of four records, number 2 is packed and 0, 1 and 3
    // are text.
    explicit Records(std::size_t count) : nodes(count), keys(count) {
        for (std::size_t i = 0; i < count; ++i)
            nodes[i].kind = i % 3 == 2 ? LineKind::packed : LineKind::text;
    }
    // Pointer subtraction, so the line must be an element of nodes. This is how a comparison finds
    // the key of a line that carries none.
    std::size_t index(const LineNode& line) const {
        return static_cast<std::size_t>(&line - nodes.data());
    }
    // Records begin..end-1 linked by next alone.
    LineNode* list(std::size_t begin, std::size_t end) {
        // The range is half open: list(4, 10) links records 4 to 9 and ends at 9. An empty range
        // such as list(5, 5) gives a null list, which the sorting and merging calls receive as it
        // is.
        for (std::size_t i = begin; i < end; ++i) {
            nodes[i].next = i + 1 < end ? &nodes[i + 1] : nullptr;
            // Cleared so that correct prev links in a finished run can only have been put there by
            // the code that made the run.
            nodes[i].prev = nullptr;
        }
        return begin < end ? &nodes[begin] : nullptr;
    }
    int text_lines() const {
        return static_cast<int>(std::count_if(nodes.begin(), nodes.end(), [](const LineNode& n) {
            return n.kind == LineKind::text;
        }));
    }
    // The records in key order, ties in record order.
    std::vector<std::size_t> stably_sorted() const {
        std::vector<std::size_t> order(nodes.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        // Sorts record numbers by their keys, which leaves the nodes and their links alone. Keys
        // 2, 1, 2, 1 give the order 1, 3, 0, 2.
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
        return order;
    }
    // Following next; stops past as many steps as there are records, so a
    // loop shows as a list too long.
    std::vector<std::size_t> order_of(const LineNode* list) const {
        std::vector<std::size_t> order;
        // At most one entry more than there are records is gathered. With three records, a loop
        // yields four entries, which cannot equal an expected order of three.
        for (; list != nullptr && order.size() <= nodes.size(); list = list->next)
            order.push_back(index(*list));
        return order;
    }
};

// Strictly less, so tied keys compare false both ways and the code under test has to keep ties in
// order from the lines' places alone. It holds a reference, so the records must outlive it.
struct ByKey {
    const Records& records;
    bool operator()(const LineNode& a, const LineNode& b) const {
        return records.keys[records.index(a)] < records.keys[records.index(b)];
    }
};

// The run's order; its ends, prev links, count and text lines checked on the way.
std::vector<std::size_t> run_order(const Records& records, const LineRun& run) {
    std::vector<std::size_t> order = records.order_of(run.head);
    // An empty run has neither end; a tail without a head would leave a later join linking to a
    // line outside the list.
    if (run.head == nullptr) {
        EXPECT_EQ(run.tail, nullptr);
    } else {
        EXPECT_EQ(run.head->prev, nullptr);
        EXPECT_EQ(run.tail->next, nullptr);
        EXPECT_EQ(records.index(*run.tail), order.back());
    }
    // Each line goes in at the front, so a walk from the tail reads in the same direction as order
    // and the two can be compared directly. The walk stops one past the length of order, so a loop
    // in prev ends as well.
    std::vector<std::size_t> backwards;
    for (const LineNode* line = run.tail; line != nullptr && backwards.size() <= order.size();
         line = line->prev)
        backwards.insert(backwards.begin(), records.index(*line));
    EXPECT_EQ(backwards, order) << "next and prev links disagree";
    std::vector<std::size_t> noted;
    // The run also carries its lines as a sequence, which has to name the same lines in the same
    // order as the links do.
    for (const LineNode* line : run.in_order)
        noted.push_back(records.index(*line));
    EXPECT_EQ(noted, order) << "the lines noted in order are not the run's";
    EXPECT_EQ(run.count, static_cast<int32_t>(order.size()));
    int text_lines = 0;
    for (std::size_t i : order)
        text_lines += records.nodes[i].kind == LineKind::text;
    EXPECT_EQ(run.text_lines, text_lines);
    return order;
}

// The lengths of the lists handed to a merge, in the order they are handed over. A length of 0
// becomes a null list.
struct Shape {
    const char* what;
    std::vector<std::size_t> lengths;
};

std::vector<Shape> list_shapes() {
    std::vector<Shape> shapes = {
        {"no lists", {}},
        {"one list", {9}},
        {"one empty list", {0}},
        {"two lists", {4, 6}},
        {"three, one empty", {5, 0, 7}},
        {"five of very different lengths", {1, 700, 0, 3, 40}},
        {"all empty", {0, 0, 0, 0, 0}},
        {"empty at both ends", {0, 6, 2, 0}},
        {"seventeen", {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 2}},
        {"sixty-five, mostly of one line", std::vector<std::size_t>(65, 1)},
    };
    // These two changes apply to the last shape, so it has to stay last. Of its 65 single lines,
    // list 40 grows to 300 and list 3 becomes empty, making 63 + 300 = 363 lines.
    shapes.back().lengths[40] = 300;
    shapes.back().lengths[3] = 0;
    return shapes;
}

// Records laid out list after list, each list's keys in order.
Records sorted_lists(const Shape& shape, int key_range, std::mt19937& random) {
    // Record numbers run through the lists in order: for lengths 4 and 6, the first list is
    // records 0 to 3 and the second 4 to 9. That is why ties in record order, as stably_sorted
    // gives them, also mean ties in favour of the earlier list.
    std::size_t total = 0;
    for (std::size_t length : shape.lengths)
        total += length;
    Records records(total);
    std::size_t at = 0;
    for (std::size_t length : shape.lengths) {
        for (std::size_t i = at; i < at + length; ++i)
            records.keys[i] = static_cast<int>(random() % static_cast<unsigned>(key_range));
        // Only this list's stretch of keys is sorted, and only the keys move. It happens before
        // any links are made, so each list already satisfies the order the merges require of their
        // input.
        std::sort(records.keys.begin() + static_cast<std::ptrdiff_t>(at),
                  records.keys.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    }
    return records;
}

// Slices the records by the same lengths that sorted_lists used; another shape would cut across
// the sorted stretches. The pointers lead into records, which must stay in place while the lists
// are in use.
std::vector<LineNode*> lists_of(Records& records, const Shape& shape) {
    std::vector<LineNode*> lists;
    std::size_t at = 0;
    for (std::size_t length : shape.lengths) {
        lists.push_back(records.list(at, at + length));
        at += length;
    }
    return lists;
}

// A small range makes most keys tie; a large one makes few.
const int key_ranges[] = {1, 3, 1000000};

} // namespace

// The seed is fixed, so a failure repeats with the same keys. With a key range of 1 each key is 0
// and the lines must come back in the order they went in. Only next links are compared here, since
// sort_lines returns a bare list.
TEST(LineSortTest, SortLinesOrdersAsAStableSort) {
    std::mt19937 random(7);
    for (std::size_t count : {0u, 1u, 2u, 3u, 64u, 65u, 1000u, 5000u}) {
        for (int key_range : key_ranges) {
            SCOPED_TRACE(std::to_string(count) + " lines, keys below " + std::to_string(key_range));
            Records records(count);
            for (int& key : records.keys)
                key = static_cast<int>(random() % static_cast<unsigned>(key_range));
            LineNode* sorted = sort_lines(records.list(0, count), ByKey{records});
            EXPECT_EQ(records.order_of(sorted), records.stably_sorted());
        }
    }
}

// Lists are added one at a time, so merging may happen both while they arrive and in the final
// call. In either case a tie must go to the list added first.
TEST(LineSortTest, RunsAddedAndMergedOrderAsAStableSort) {
    std::mt19937 random(11);
    for (const Shape& shape : list_shapes()) {
        for (int key_range : key_ranges) {
            SCOPED_TRACE(std::string(shape.what) + ", keys below " + std::to_string(key_range));
            Records records = sorted_lists(shape, key_range, random);
            SortedRuns sorted;
            for (LineNode* list : lists_of(records, shape))
                add_run(sorted, list, ByKey{records});
            LineNode* all = merge_runs(sorted, ByKey{records});
            EXPECT_EQ(records.order_of(all), records.stably_sorted());
            // After the final merge no slot may still point at a line, since those lines now
            // belong to the returned list.
            for (LineNode* run : sorted.runs)
                EXPECT_EQ(run, nullptr);
        }
    }
}

// Unlike the two tests before it, this one receives a finished run, so run_order can check its
// prev links, ends, sequence and counts together with the order.
TEST(LineSortTest, MergeAllOrdersAsAStableSortAndLinksBothWays) {
    std::mt19937 random(13);
    for (const Shape& shape : list_shapes()) {
        for (int key_range : key_ranges) {
            SCOPED_TRACE(std::string(shape.what) + ", keys below " + std::to_string(key_range));
            Records records = sorted_lists(shape, key_range, random);
            std::vector<LineNode*> lists = lists_of(records, shape);
            LineRun run = merge_all(lists, ByKey{records});
            EXPECT_EQ(run_order(records, run), records.stably_sorted());
            // run_order compares the count with the lines it walked; this compares it with the
            // records that went in, so lost lines cannot go uncounted on both sides.
            EXPECT_EQ(run.text_lines, records.text_lines());
        }
    }
}

namespace {

// A packed line of a file named name, in the view's arena.
LineNode* packed_line(DirView& view, const std::string& name) {
    // The room is requested for the packed size of this very file, so the same file must be packed
    // into it; a longer name would not fit.
    PackedFile file{{.mode = 0100644, .marks = status_read}, name, "", 0};
    LineNode* line = new_packed_line(view.arena, packed_size(file));
    pack_file(*line, file);
    return line;
}

std::string name_of(const LineNode& line) {
    // The kind decides where the name is: a text line keeps a String, a packed one its bytes in
    // the room. Asking for the wrong one would read the line as something it is not.
    return is_text_line(line) ? text_of(line).chars() : packed_name(line);
}

// The view's lines, one letter each; the links checked both ways.
std::string letters(const DirView& view) {
    // Meant for small views with names of one letter. Both walks stop at 100 letters, so a loop in
    // the links ends in a failed comparison instead of a hang.
    std::string forwards, backwards;
    for (const LineNode* line = view.head; line != nullptr && forwards.size() < 100;
         line = line->next)
        forwards += name_of(*line);
    for (const LineNode* line = view.tail; line != nullptr && backwards.size() < 100;
         line = line->prev)
        backwards.insert(0, name_of(*line));
    EXPECT_EQ(forwards, backwards) << "next and prev links disagree";
    std::string in_order;
    for (const LineNode* line : lines_in_order(view)) {
        // With one letter to a name, the length gathered so far is the number of lines before this
        // one. In aPc, line P must be number 1.
        EXPECT_EQ(line_number(view, line), static_cast<int32_t>(in_order.size()));
        in_order += name_of(*line);
    }
    EXPECT_EQ(in_order, forwards) << "the lines in order are not the list's";
    if (view.head != nullptr) {
        EXPECT_EQ(view.head->prev, nullptr);
        EXPECT_EQ(view.tail->next, nullptr);
    }
    return forwards;
}

// Counts the letters list_of turns into text lines, so the two must divide the letters the same
// way. For aBcDeF it gives 3: a, c and e.
int text_letters(const std::string& letters) {
    return static_cast<int>(
        std::count_if(letters.begin(), letters.end(), [](char c) { return c >= 'a' && c <= 'z'; }));
}

// A list linked by next alone: a lower-case letter a text line, an upper-case one packed.
LineNode* list_of(DirView& view, const std::string& letters) {
    // last points at the link to fill next, first head itself and then the next field of the
    // newest line, so the first line needs no special case. The final link is not written here;
    // the list ends because a new line's next is null.
    LineNode* head = nullptr;
    LineNode** last = &head;
    for (char letter : letters) {
        std::string name(1, letter);
        *last = letter >= 'a' ? new_text_line(String(name.c_str())) : packed_line(view, name);
        last = &(*last)->next;
    }
    return head;
}

} // namespace

// Covers no runs at all, empty runs at the start, middle and end, and runs mixing both kinds.
// Joining has to step over empty runs without breaking the links between their neighbours: aB, an
// empty run and c must read aBc.
TEST(LineRunTest, RunsJoinedIntoAnEmptyViewMakeOneList) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"", ""},
        {"a"},
        {"B"},
        {"aB", "", "c", "", "DeF"},
        {"", "", "Ab"},
        {"abc", "D", ""},
        {"", "a", "", "B", "", "c", ""},
    };
    for (const auto& pieces : cases) {
        std::string all;
        for (const std::string& piece : pieces)
            all += piece + "|";
        SCOPED_TRACE("runs " + all);
        DirView view(nullptr);
        std::vector<LineRun> runs;
        std::string expected;
        for (const std::string& piece : pieces) {
            // list_of sets next links alone; link_run is what supplies the prev links, the tail
            // and both counts that the checks below look at.
            LineRun run = link_run(list_of(view, piece));
            EXPECT_EQ(run.count, static_cast<int32_t>(piece.size()));
            EXPECT_EQ(run.text_lines, text_letters(piece));
            if (piece.empty()) {
                EXPECT_EQ(run.head, nullptr);
                EXPECT_EQ(run.tail, nullptr);
            } else {
                EXPECT_EQ(run.head->prev, nullptr);
                EXPECT_EQ(run.tail->next, nullptr);
                EXPECT_EQ(name_of(*run.tail), piece.substr(piece.size() - 1));
            }
            runs.push_back(run);
            expected += piece;
        }
        // For the first case this passes a count of 0, where data() may be null, and the view has
        // to stay empty.
        join_runs(view, runs.data(), runs.size());
        EXPECT_EQ(letters(view), expected);
        EXPECT_EQ(view.line_count, static_cast<int32_t>(expected.size()));
        EXPECT_EQ(view.text_lines, text_letters(expected));
        if (expected.empty()) {
            EXPECT_EQ(view.head, nullptr);
            EXPECT_EQ(view.tail, nullptr);
        }
    }
}

// A packed line cannot hold free text, so set_line_text puts a text line where it stood. Whatever
// referred to the old line, the neighbours' links, the view's head and the three marks, must then
// refer to the new one.
TEST(LineRunTest, NewTextTakesAPackedLinesPlaceAndItsMarks) {
    struct Case {
        const char* lines; // the packed line is P
        bool marks_on_it;  // else they stay on the first line
    };
    const Case cases[] = {
        {"aPc", true}, {"Pbc", true}, {"abP", true}, {"P", true}, {"aPc", false}, {"xP", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lines) + (c.marks_on_it ? ", marks on it" : ""));
        DirView view(nullptr);
        LineRun run = link_run(list_of(view, c.lines));
        join_runs(view, &run, 1);
        // Each case holds exactly one packed line. Without it this loop would run off the end of
        // the list.
        LineNode* packed = view.head;
        while (is_text_line(*packed))
            packed = packed->next;
        LineNode* marked = c.marks_on_it ? packed : view.head;
        view.current = view.first_on_screen = view.last_on_screen = marked;
        const int32_t text_lines = view.text_lines;
        // Tagging comes before the replacement, so the count of 1 checked afterwards proves that
        // the tag moved with the line, neither lost nor counted twice.
        set_tagged(view, *packed, true);

        // From here on only the returned line is used; the packed one has given up its place and
        // its room.
        LineNode* fresh = set_line_text(view, packed, String("z"));
        ASSERT_TRUE(is_text_line(*fresh));
        EXPECT_TRUE(fresh->tagged); // a tag goes with its line
        EXPECT_EQ(view.tagged, 1);
        EXPECT_STREQ(text_of(*fresh).chars(), "z");
        std::string expected = c.lines;
        expected[expected.find('P')] = 'z';
        EXPECT_EQ(letters(view), expected);
        EXPECT_EQ(view.line_count, static_cast<int32_t>(expected.size()));
        EXPECT_EQ(view.text_lines, text_lines + 1);
        // The head is read again because it may itself have been replaced. Where the marks were
        // not on the packed line, the head is a text line that must still carry them.
        LineNode* now_marked = c.marks_on_it ? fresh : view.head;
        EXPECT_EQ(view.current, now_marked);
        EXPECT_EQ(view.first_on_screen, now_marked);
        EXPECT_EQ(view.last_on_screen, now_marked);

        // A text line keeps its place: only its text changes.
        EXPECT_EQ(set_line_text(view, fresh, String("y")), fresh);
        EXPECT_STREQ(text_of(*fresh).chars(), "y");
        expected[expected.find('z')] = 'y';
        EXPECT_EQ(letters(view), expected);
        EXPECT_EQ(view.line_count, static_cast<int32_t>(expected.size()));
        // Still one more than at the start: changing the text of a line that is already text must
        // not count it a second time.
        EXPECT_EQ(view.text_lines, text_lines + 1);
    }
}

// Marks go to the next line, or to the previous one when the last line is removed: in abc without
// a they land on b, in abC without C also on b. The cases leave at least one line to receive them.
TEST(LineRunTest, ALineRemovedAnywhereHandsItsMarksOn) {
    struct Case {
        const char* lines;
        char gone;
        char marks_after; // where marks that were on it end up
    };
    const Case cases[] = {
        {"abc", 'a', 'b'},
        {"aBc", 'B', 'c'},
        {"abC", 'C', 'b'},
        {"ab", 'b', 'a'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lines) + " less " + c.gone);
        DirView view(nullptr);
        LineRun run = link_run(list_of(view, c.lines));
        join_runs(view, &run, 1);
        LineNode* gone = view.head;
        while (name_of(*gone)[0] != c.gone)
            gone = gone->next;
        view.current = view.first_on_screen = view.last_on_screen = gone;
        // Worked out before the removal, because the line's kind may not be read once it is gone.
        const int32_t text_lines = view.text_lines - (is_text_line(*gone) ? 1 : 0);

        remove_line(view, gone);
        std::string expected = c.lines;
        expected.erase(expected.find(c.gone), 1);
        EXPECT_EQ(letters(view), expected);
        EXPECT_EQ(view.line_count, static_cast<int32_t>(expected.size()));
        EXPECT_EQ(view.text_lines, text_lines);
        for (LineNode* mark : {view.current, view.first_on_screen, view.last_on_screen})
            EXPECT_EQ(name_of(*mark)[0], c.marks_after);
    }
}

namespace {

// The names of the packed lines found in the view's arena, in order.
std::string packed_in_arena(const DirView& view) {
    // Walks the chunks room by room instead of following the view's links, so a room given back
    // but still taken for a line would show up as an extra name. Names are sorted because places
    // in the arena need not follow the list.
    std::string names;
    for (const LineArena::Chunk& chunk : view.arena.chunks)
        for_each_packed_line(chunk, [&](const LineNode* line) { names += packed_name(*line); });
    std::sort(names.begin(), names.end());
    return names;
}

std::string sorted(std::string names) {
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(LineArenaTest, RoomsGivenBackAreSkippedOverAndTakenAgain) {
    // Lines of many room sizes, one too large to share a chunk (a long
    // link target), over several chunks.
    DirView view(nullptr);
    std::vector<std::string> names;
    std::string expected;
    LineNode* list = nullptr;
    LineNode** last = &list;
    for (int i = 0; i < 9000; ++i) {
        std::string name(1, static_cast<char>('A' + i % 26));
        std::string target(i == 4000 ? 3000 : static_cast<std::size_t>(i % 90), 't');
        // The mode makes each file a symbolic link, since a target is kept for links only; it is
        // the target that varies the room sizes.
        PackedFile file{{.mode = 0120777, .marks = status_read}, name, target, 0};
        *last = new_packed_line(view.arena, packed_size(file));
        pack_file(**last, file);
        last = &(*last)->next;
        expected += name;
    }
    LineRun run = link_run(list);
    join_runs(view, &run, 1);
    ASSERT_GT(view.arena.chunks.size(), 2u);
    // Comparing inside EXPECT_TRUE keeps a failure from printing two strings of 9000 letters.
    EXPECT_TRUE(packed_in_arena(view) == sorted(expected));

    // Every third line becomes a text line, the large one too: its room goes at once.
    const std::size_t mapped = arena_bytes(view.arena);
    std::vector<std::size_t> sizes;
    int i = 0;
    for (LineNode* line = view.head; line != nullptr; line = line->next, ++i) {
        // 4000 is not a multiple of 3, so the large line has to be named separately. That makes
        // 3000 + 1 = 3001 lines replaced and leaves 5999 packed.
        if (i % 3 != 0 && i != 4000)
            continue;
        // The size has to be taken while the line is still packed; after the replacement its room
        // is no longer its own.
        sizes.push_back(room_size(packed_line_size(packed_size(unpack_file(*line)))));
        // Assigning the result back matters to the loop: its step reads line->next, which must
        // come from the new line and not from a room already given back.
        line = set_line_text(view, line, String("text"));
        // List position and index in expected agree because each name is one letter. The dash is
        // no name in use, so it can mark the letters to drop without shifting the later indexes.
        expected[static_cast<std::size_t>(i)] = '-';
    }
    expected.erase(std::remove(expected.begin(), expected.end(), '-'), expected.end());
    EXPECT_TRUE(packed_in_arena(view) == sorted(expected));
    EXPECT_LT(arena_bytes(view.arena), mapped);

    // Lines of the sizes given back take those rooms: nothing more is mapped.
    const std::size_t after = arena_bytes(view.arena);
    for (std::size_t size : sizes) {
        // A line this large shares no chunk, so asking for its size again would map more memory
        // and upset the comparison at the end.
        if (size > largest_shared_room)
            continue;
        // packed_line_size(0) is what a line takes before any packed bytes, so the difference is
        // the number of packed bytes that fills a room of this size. The next check confirms that
        // the room came out the same.
        LineNode* line = new_packed_line(view.arena, size - packed_line_size(0));
        EXPECT_EQ(line->room_units * room_unit, size);
        PackedFile file{{.mode = 0100644, .marks = status_read}, "n", "", 0};
        pack_file(*line, file);
    }
    // An equal total means that no chunk was added: about 3000 new lines found room in what the
    // arena already had.
    EXPECT_EQ(arena_bytes(view.arena), after);
}
