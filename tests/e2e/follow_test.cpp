// The view follows its directory while folva waits for a key: files made,
// removed and changed by another program show without R, in their sorted
// place, with the current file kept and only the rows that change sent.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "folva_screen.h"
#include "harness.h"
#include "steps.h"

namespace e2e {
namespace {

// Waits until folva shows the model: it follows on its own time.
::testing::AssertionResult comes_to(Session& s, const ViewModel& view, const std::string& title,
                                    const std::string& message = "") {
    s.wait_for([&] { return bool(shows(s, view, title, message)); });
    return shows(s, view, title, message);
}

void make_file(const std::string& path, const std::string& contents = "") {
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr) << path;
    std::fputs(contents.c_str(), file);
    std::fclose(file);
}

// Either lister: folva's own, or ls for each file listed again.
class FollowWith : public ::testing::TestWithParam<bool> {};

TEST_P(FollowWith, FilesMadeChangedAndRemovedElsewhereShowInPlace) {
    WorkDir w{{"a1", "11"}, {"a3", "33"}, {"a5", "55"}, {"a7", "77"}, {"a9", "99"},
              {"b1", "11"}, {"b3", "33"}, {"b5", "55"}, {"b7", "77"}, {"b9", "99"}};
    Options o = w.options();
    if (GetParam())
        o.env = {{"FOLVA_LISTING", "ls"}};
    auto& [s, view, title] = w.start(o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "a7"));
    // A file listed again alone: in the listing's columns with folva's own
    // lister, in its own with ls.
    auto listed_again = [&, &view = view](const std::string& name) {
        std::string line = ls_one(w.path, name);
        return GetParam() ? line : view.relaid(line);
    };
    // The model's lines with the file name (and the directory's own line)
    // listed again in place, added in its sorted place, or dropped.
    auto changed = [&, &view = view](const std::string& name) {
        std::vector<std::string> lines = view.lines;
        lines[0] = listed_again(".");
        const std::vector<std::string> now = ls_lines("-al", w.path);
        const bool there = std::find_if(now.begin(), now.end(), [&](const std::string& line) {
                               return name_of(line) == name;
                           }) != now.end();
        auto at = std::find_if(lines.begin(), lines.end(),
                               [&](const std::string& line) { return name_of(line) == name; });
        if (!there)
            lines.erase(at);
        else if (at != lines.end())
            *at = listed_again(name);
        else
            lines.insert(lines.begin() + index_of_name(now, name), listed_again(name));
        return lines;
    };

    // Made above the current file, then below it.
    make_file(w.at("a4"), "44");
    follow(view, changed("a4"), "a7");
    EXPECT_TRUE(comes_to(s, view, title));
    make_file(w.at("b4"), "44");
    follow(view, changed("b4"), "a7");
    EXPECT_TRUE(comes_to(s, view, title));

    // Written to: its line is listed again where it is.
    make_file(w.at("a3"), "3333");
    follow(view, changed("a3"), "a7");
    EXPECT_TRUE(comes_to(s, view, title));

    // The current file removed: the line after it becomes current, as after d.
    ASSERT_EQ(unlink(w.at("a7").c_str()), 0);
    follow(view, changed("a7"), "a9");
    EXPECT_TRUE(comes_to(s, view, title));
    // The last line removed while current: the one before it.
    ASSERT_TRUE(go_to(s, view, "b9"));
    ASSERT_EQ(unlink(w.at("b9").c_str()), 0);
    follow(view, changed("b9"), "b7");
    EXPECT_TRUE(comes_to(s, view, title));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

INSTANTIATE_TEST_SUITE_P(Listers, FollowWith, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ls" : "own"; });

TEST(Follow, AFileMadeAndRemovedWithinABurstNeverShows) {
    WorkDir w{"a", "c"};
    auto& [s, view, title] = w.start();
    ASSERT_TRUE(s.wait_idle());
    const std::size_t mark = s.mark();
    // Stopped, so that all of it comes as one burst however slow the machine.
    ASSERT_EQ(kill(s.pid(), SIGSTOP), 0);
    ASSERT_TRUE(s.wait_stopped());
    make_file(w.at("b-passing"));
    ASSERT_EQ(unlink(w.at("b-passing").c_str()), 0);
    make_file(w.at("d"));
    ASSERT_EQ(kill(s.pid(), SIGCONT), 0);
    follow(view, followed_lines(view, w.path), ".");
    EXPECT_TRUE(comes_to(s, view, title)); // repainted on continuing
    EXPECT_EQ(painted_text(s.bytes_since(mark)).find("passing"), std::string::npos);
}

TEST(Follow, NothingChangesWhileAPromptIsOpenAndTheChangesComeAfter) {
    WorkDir w{"a", "c"};
    auto& [s, view, title] = w.start();
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(settle(s, "/"));
    auto listing_rows = [&s = s] {
        std::vector<std::string> rows = s.screen();
        rows.resize(22);
        return rows;
    };
    const std::vector<std::string> asking = listing_rows();
    make_file(w.at("b"));
    ASSERT_TRUE(settle(s, "x"));
    EXPECT_EQ(listing_rows(), asking);
    ASSERT_TRUE(settle(s, "\x07")); // Ctrl-G: the search is given up
    follow(view, followed_lines(view, w.path), ".");
    EXPECT_TRUE(comes_to(s, view, title, "Aborted"));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(Follow, AFileFolvaMadeIsListedOnceWhereTheCommandPutIt) {
    WorkDir w{"a", "c", "e"};
    auto& [s, view, title] = w.start();
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "e"));
    // N puts the new file below the current line, out of the sorted order.
    ASSERT_TRUE(settle(s, "Nb\r"));
    view.insert_below(ls_one(w.path, "b"));
    ASSERT_TRUE(s.wait_idle());
    // Another program's file, followed after it: b stays where it is, once.
    make_file(w.at("z"));
    std::vector<std::string> lines = view.lines;
    const std::vector<std::string> now = followed_lines(view, w.path);
    lines[0] = now[0]; // the directory's own line
    lines.push_back(now[index_of_name(now, "z")]);
    follow(view, lines, "b");
    EXPECT_TRUE(comes_to(s, view, title, "`create' was successful"));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// A directory of 100,000 files: one file made or removed on the screen is
// one row opened or closed, with no reading of the directory.
TEST(Follow, ALargeDirectoryIsFollowedByTheRowsThatChange) {
    WorkDir w;
    char name[16];
    for (int i = 0; i < 100000; ++i) {
        std::snprintf(name, sizeof name, "f%06d", i);
        int fd = open(w.at(name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    auto& [s, view, title] = w.start();
    ASSERT_TRUE(s.wait_idle(Duration(60000)));
    ASSERT_TRUE(go_to(s, view, "f000010"));

    for (const char* change : {"made", "written", "removed"}) {
        SCOPED_TRACE(change);
        const std::size_t mark = s.mark();
        std::vector<std::string> lines = view.lines;
        if (change == std::string("made")) {
            make_file(w.at("f000004a"));
            lines.insert(lines.begin() + index_of_name(lines, "f000005"),
                         view.relaid(ls_one(w.path, "f000004a")));
        } else if (change == std::string("written")) {
            make_file(w.at("f000012"), "12");
            lines[index_of_name(lines, "f000012")] = view.relaid(ls_one(w.path, "f000012"));
        } else {
            ASSERT_EQ(unlink(w.at("f000007").c_str()), 0);
            lines.erase(lines.begin() + index_of_name(lines, "f000007"));
        }
        lines[0] = view.relaid(ls_one(w.path, "."));
        follow(view, lines, "f000010");
        ASSERT_TRUE(comes_to(s, view, title));
        const std::string sent = s.bytes_since(mark);
        // One row (at most two, when the line above scrolls off to keep the
        // current row) and the cursor's way back.
        EXPECT_LT(sent.size(), 3u * 80) << ::testing::PrintToString(sent);
        EXPECT_EQ(painted_text(sent).find("Reading"), std::string::npos);
    }
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// Too many files changed to list them one by one: the directory is read
// again, as R does.
TEST(Follow, ABurstOfThousandsIsReadAgainWhole) {
    WorkDir w{"a"};
    auto& [s, view, title] = w.start();
    ASSERT_TRUE(s.wait_idle());
    // Stopped, so that all of them come as one burst however slow the machine.
    ASSERT_EQ(kill(s.pid(), SIGSTOP), 0);
    ASSERT_TRUE(s.wait_stopped());
    char name[16];
    for (int i = 0; i < 4500; ++i) {
        std::snprintf(name, sizeof name, "g%04d", i);
        make_file(w.at(name));
    }
    ASSERT_EQ(kill(s.pid(), SIGCONT), 0);
    std::vector<std::string> lines = ls_lines("-al", w.path);
    view.reread(lines, 0);
    s.wait_for([&] { return s.row(23) == read_done && bool(shows(s, view, title, read_done)); },
               Duration(30000));
    EXPECT_TRUE(shows(s, view, title, read_done));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

} // namespace
} // namespace e2e
