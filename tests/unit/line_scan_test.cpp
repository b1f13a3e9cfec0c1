// The scan for lines whose name text holds a pattern: what packed lines
// match, and that a scan shared out over threads finds what one line after
// another would, in list order, from any start, either way.
#include <gtest/gtest.h>

#include <atomic>

#include <algorithm>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "commands/search.h"
#include "core/dir_view.h"
#include "core/editor.h"
#include "core/line_arena.h"
#include "listing/file_status.h"
#include "listing/line_fields.h"
#include "listing/line_scan.h"
#include "listing/packed_line.h"
#include "screen/terminal.h"

namespace {

constexpr uint16_t regular = 0100644;
constexpr uint16_t directory = 0040755;
constexpr uint16_t symbolic_link = 0120777;

// A file as folva's own lister packs it: with its status read, or (without a
// mode) only its name and type known.
struct PackedSpec {
    PackedSpec(std::string name, uint16_t mode = regular, std::string target = "")
        : name(std::move(name)), mode(mode), target(std::move(target)) {}
    std::string name;
    uint16_t mode;
    std::string target;
};

LineNode* packed_line(DirView& view, const PackedSpec& spec) {
    FileStatus status;
    status.links = 1;
    status.mode = spec.mode;
    if (spec.mode != 0)
        status.marks = status_read;
    else
        status.type_letter = 'l';
    PackedFile file{status, spec.name, spec.target, 0};
    LineNode* line = new_packed_line(view.arena, packed_size(file));
    pack_file(*line, file);
    return line;
}

struct PackedMatch {
    const char* pattern;
    int found; // index in packed_files(), -1 for none
};

void PrintTo(const PackedMatch& c, std::ostream* os) {
    *os << '"' << c.pattern << '"';
}

// The files of find_line_test's listing, packed: the same name text.
const std::vector<PackedSpec>& packed_files() {
    static const std::vector<PackedSpec> files = {
        {".", directory},
        {"data.txt"},
        {"old.txt"},
        {"shortcut", symbolic_link, "target.md"},
        {"my file"},
        {"caf\xc3\xa9"},
        {"tab\there"},
        {"gone", symbolic_link, ""}, // a link whose target could not be read
        {"unread-link", 0, ""},      // a file whose status could not be read
    };
    return files;
}

class PackedLineMatches : public testing::TestWithParam<PackedMatch> {};

TEST_P(PackedLineMatches, OnTheNameText) {
    DirView view(nullptr);
    for (const PackedSpec& spec : packed_files())
        append_line(view, packed_line(view, spec));
    std::optional<FoundLine> found =
        first_line_holding(view, 0, true, name_pattern(GetParam().pattern));
    EXPECT_EQ(found ? found->number : -1, GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(
    Search, PackedLineMatches,
    testing::Values(PackedMatch{"a", 1}, PackedMatch{" d", 1}, PackedMatch{" ", 0},
                    PackedMatch{" .", 0}, PackedMatch{"Data", -1}, PackedMatch{"a.txt ", -1},
                    PackedMatch{" txt", -1},
                    // A link by its own name and by its target, each alone.
                    PackedMatch{"target", 3}, PackedMatch{" target.md", 3}, PackedMatch{"short", 3},
                    PackedMatch{" shortcut", 3}, PackedMatch{"->", -1}, PackedMatch{"cut ", -1},
                    PackedMatch{"cut t", -1},
                    // Names as the file system knows them, longer than the pattern or not.
                    PackedMatch{" my file", 4}, PackedMatch{"y f", 4},
                    PackedMatch{" my file and more", -1}, PackedMatch{"caf\xc3\xa9", 5},
                    PackedMatch{"b\th", 6}, PackedMatch{"b\\t", -1}, PackedMatch{" gone", 7},
                    PackedMatch{"unread", 8}));

// Two hundred lines: packed ones made in their arena in the reverse of list
// order (a lister's lines lie in the order it read them), links among them,
// and every fifth a text line. "hit" is in some names, in a link's target
// alone, and in a text line's owner column, where it is not searched.
struct Lines {
    static constexpr int count = 200;
    static bool named_hit(int i) { return i == 0 || i == 37 || i == 38 || i == 101 || i == 199; }

    Lines() {
        std::vector<LineNode*> made(count);
        for (int i = count - 1; i >= 0; --i) {
            std::string name = "n" + std::to_string(i) + (named_hit(i) ? "-hit" : "");
            if (i % 5 == 3) {
                std::string owner = i == 53 ? "hit" : "root";
                made[i] = new_text_line(
                    String(("-rw-r--r-- 1 " + owner + " root 0 Jan  1 00:00 " + name).c_str()));
            } else if (i == 150) {
                made[i] = packed_line(view, {name, symbolic_link, "../hit/elsewhere"});
            } else {
                made[i] = packed_line(view, {name, i % 7 == 0 ? directory : regular});
            }
        }
        for (LineNode* line : made)
            append_line(view, line);
    }
    // The lines that hold pattern, looked at one after another along the links.
    std::vector<int32_t> one_by_one(int32_t from, bool forward, const std::string& pattern,
                                    Matches wanted) const {
        std::vector<int32_t> found;
        for (int32_t i = from; i >= 0 && i < count; i += forward ? 1 : -1) {
            if (line_name_holds(*view.order.lines[i], name_pattern(pattern))) {
                found.push_back(i);
                if (wanted == Matches::first)
                    break;
            }
        }
        return found;
    }
    DirView view{nullptr};
};

std::vector<int32_t> numbers_of(const std::vector<FoundLine>& found,
                                const std::vector<LineNode*>& lines) {
    std::vector<int32_t> numbers;
    for (const FoundLine& f : found) {
        EXPECT_EQ(f.line, lines[f.number]) << "line " << f.number;
        numbers.push_back(f.number);
    }
    return numbers;
}

TEST(LineScan, SharedOutFindsWhatOneLineAfterAnotherFinds) {
    Lines lines;
    std::vector<LineNode*> in_list;
    for (LineNode* line = lines.view.head; line; line = line->next)
        in_list.push_back(line);
    ASSERT_EQ(in_list.size(), std::size_t{Lines::count});
    // One thread; a line a chunk; matches on both sides of chunk and thread
    // boundaries; more threads than chunks; all on the calling thread; fewer
    // threads than asked for, the lines being few.
    const std::vector<ScanTuning> tunings = {{1, 0, 7, 1}, {4, 0, 1, 1},   {3, 5, 4, 1},
                                             {8, 1, 3, 1}, {16, 0, 64, 1}, {2, 1000, 3, 1},
                                             {8, 0, 4, 50}};
    for (const ScanTuning& tuning : tunings) {
        for (const std::string pattern : {"hit", "-hit", " n3", "nowhere", "n19"}) {
            for (int32_t from : {0, 1, 36, 37, 38, 100, 150, 198, 199}) {
                for (bool forward : {true, false}) {
                    for (Matches wanted : {Matches::first, Matches::all}) {
                        SCOPED_TRACE(pattern + " from " + std::to_string(from) +
                                     (forward ? " forward" : " backward") +
                                     (wanted == Matches::all ? ", all" : ", first") + "; " +
                                     std::to_string(tuning.threads) + " threads, " +
                                     std::to_string(tuning.alone_first) + " alone, chunks of " +
                                     std::to_string(tuning.chunk) + ", " +
                                     std::to_string(tuning.lines_per_thread) + " a thread");
                        std::vector<FoundLine> found = lines_holding(
                            lines.view, from, forward, name_pattern(pattern), wanted, tuning);
                        EXPECT_EQ(numbers_of(found, in_list),
                                  lines.one_by_one(from, forward, pattern, wanted));
                    }
                }
            }
        }
    }
}

TEST(LineScan, FindsInNamesAndTargetsButNotInOtherColumns) {
    Lines lines;
    std::vector<FoundLine> found =
        lines_holding(lines.view, 0, true, name_pattern("hit"), Matches::all, {4, 0, 8, 1});
    std::vector<int32_t> numbers;
    for (const FoundLine& f : found)
        numbers.push_back(f.number);
    EXPECT_EQ(numbers, (std::vector<int32_t>{0, 37, 38, 101, 150, 199}));
    // Nothing from a start outside the list.
    EXPECT_TRUE(
        lines_holding(lines.view, Lines::count, true, name_pattern("hit"), Matches::all).empty());
    EXPECT_TRUE(lines_holding(lines.view, -1, false, name_pattern("hit"), Matches::all).empty());
}

// find_line on a list long enough to be shared out by default: the first
// match after the line given, round the ends, whichever thread found it.
TEST(LineScan, FindLineWrapsRoundALongList) {
    DirView view(nullptr);
    const int count = 100000;
    for (int i = 0; i < count; ++i) {
        std::string name = "f" + std::to_string(i) + (i == 70000 || i == 99999 ? "-last" : "");
        append_line(view, packed_line(view, {name}));
    }
    const std::vector<LineNode*> lines(view.order.lines.begin(), view.order.lines.end());
    Editor editor(screen_layout);
    struct {
        int after;
        const char* pattern;
        bool forward;
        int found; // -1: none
        bool wrapped;
    } const cases[] = {
        {1, "-last", true, 70000, false},  {70000, "", true, 99999, false},
        {99999, "", true, 70000, true},    {70000, "", false, 99999, true},
        {80000, "", false, 70000, false},  {10, "nowhere", true, -1, false},
        {10, "nowhere", false, -1, false}, {99999, "f99999", true, 99999, true},
        {0, "f0", false, 0, true},         {0, "F1", true, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " after " + std::to_string(c.after));
        std::optional<SearchHit> hit =
            find_line(editor, view, lines[c.after], c.pattern, c.forward);
        ASSERT_EQ(hit.has_value(), c.found >= 0);
        if (hit) {
            EXPECT_EQ(hit->line, lines[c.found]);
            EXPECT_EQ(hit->number, c.found);
            EXPECT_EQ(hit->wrapped, c.wrapped);
        }
    }
}

} // namespace

TEST(ShareOutLines, EveryNumberIsWorkedOnceWhateverTheSharing) {
    for (int32_t count : {0, 1, 7, 1000}) {
        SCOPED_TRACE(count);
        std::vector<std::atomic<int>> visits(static_cast<std::size_t>(count));
        ScanTuning tuning;
        tuning.threads = 4;
        tuning.chunk = 3;
        tuning.lines_per_thread = 1;
        share_out_lines(
            count,
            [&](int32_t begin, int32_t end) {
                for (int32_t at = begin; at < end; ++at)
                    ++visits[static_cast<std::size_t>(at)];
            },
            tuning);
        for (const std::atomic<int>& seen : visits)
            EXPECT_EQ(seen.load(), 1);
    }
}
