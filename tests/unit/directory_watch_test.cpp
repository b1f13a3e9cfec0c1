/*
 * Checks what a directory watch reports about real changes made in scratch directories under /tmp.
 * The fixture watches two directories side by side, so a change credited to the wrong one shows up
 * when both are asked. Change numbers come from one rising sequence shared by the watches, while
 * changed names gather per watch until they are taken. A baseline number has to be read before the
 * change it is compared with.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include "listing/directory_watch.h"

namespace {

struct TempDir {
    std::string path;
    TempDir() {
        char name[] = "/tmp/folva-unit-XXXXXX";
        path = mkdtemp(name);
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string at(const std::string& name) const { return path + "/" + name; }
};

// Two directories watched at once; the watches end with the test.
struct TwoWatched {
    TwoWatched() {
        mkdir(a.c_str(), 0755);
        mkdir(b.c_str(), 0755);
        watch_a = watch_directory(a.c_str());
        watch_b = watch_directory(b.c_str());
    }
    ~TwoWatched() {
        unwatch_directory(watch_a);
        unwatch_directory(watch_b);
    }
    // Declared before a and b because their initialisers call tmp.at. As a member it is destroyed
    // after the destructor body has run, so both watches end before the directories are removed.
    TempDir tmp;
    std::string a = tmp.at("a"), b = tmp.at("b");
    int watch_a, watch_b;
};

} // namespace

TEST(DirectoryWatch, ChangesAreNumberedInOneSequenceForAllWatches) {
    TwoWatched dirs;
    ASSERT_GE(dirs.watch_a, 0);
    ASSERT_GE(dirs.watch_b, 0);
    const uint64_t a_before = changes_seen(dirs.watch_a);
    const uint64_t before = changes_so_far();
    EXPECT_EQ(changes_seen(dirs.watch_a), a_before) << "nothing changed";

    // The unnamed stream closes at the end of the statement, so the file is written out before the
    // next line asks for numbers.
    std::ofstream(dirs.b + "/made") << "x";
    EXPECT_GT(changes_seen(dirs.watch_b), before);
    EXPECT_EQ(changes_seen(dirs.watch_a), a_before);
    EXPECT_EQ(changes_so_far(), changes_seen(dirs.watch_b));

    // A change inside a subdirectory is the subdirectory's, not its parent's.
    mkdir((dirs.a + "/sub").c_str(), 0755);
    const uint64_t a_after_mkdir = changes_seen(dirs.watch_a);
    EXPECT_GT(a_after_mkdir, changes_seen(dirs.watch_b));
    std::ofstream(dirs.a + "/sub/inner") << "x";
    EXPECT_EQ(changes_seen(dirs.watch_a), a_after_mkdir);

    // Watched twice, it is one watch; it ends with its last holder.
    const int again = watch_directory(dirs.a.c_str());
    EXPECT_EQ(again, dirs.watch_a);
    unwatch_directory(again);
    // A new mode on the directory itself counts as its change, so a higher number shows that one
    // unwatch left the first hold in place.
    chmod(dirs.a.c_str(), 0700);
    EXPECT_GT(changes_seen(dirs.watch_a), a_after_mkdir) << "still watched";
}

TEST(DirectoryWatch, TheMarkTellsChangesBeforeItFromThoseAfter) {
    TwoWatched dirs;
    ASSERT_GE(dirs.watch_a, 0);
    std::ofstream(dirs.a + "/before") << "x";
    mark_changes_seen();
    const uint64_t at_mark = changes_at_mark(dirs.watch_a);
    EXPECT_EQ(at_mark, changes_seen(dirs.watch_a)) << "the change before the mark counts";

    std::ofstream(dirs.a + "/after") << "x";
    EXPECT_GT(changes_seen(dirs.watch_a), at_mark);
    EXPECT_EQ(changes_at_mark(dirs.watch_a), at_mark) << "one after it does not";

    // A directory first watched after the mark had no change at it.
    const std::string c = dirs.tmp.at("c");
    mkdir(c.c_str(), 0755);
    const int watch_c = watch_directory(c.c_str());
    std::ofstream(c + "/made") << "x";
    // The mark is older than this watch, so the file made in c raises the number seen but leaves
    // the number at the mark at 0.
    EXPECT_EQ(changes_at_mark(watch_c), 0u);
    EXPECT_GT(changes_seen(watch_c), 0u);
    unwatch_directory(watch_c);
}

namespace {

// A set drops order and repeats, so a test compares only which names were reported.
std::set<std::string> names_of(const ChangedNames& changed) {
    return {changed.names.begin(), changed.names.end()};
}

} // namespace

TEST(DirectoryWatch, ChangesNameTheirFilesUntilTaken) {
    TwoWatched dirs;
    ASSERT_GE(dirs.watch_a, 0);
    // Starts from an empty list, so the set expected below comes from this test's own changes.
    take_changed_names(dirs.watch_a);
    std::ofstream(dirs.a + "/made") << "x";
    std::ofstream(dirs.a + "/moved") << "x";
    ASSERT_EQ(rename((dirs.a + "/moved").c_str(), (dirs.a + "/there").c_str()), 0);
    ASSERT_EQ(unlink((dirs.a + "/made").c_str()), 0);
    ASSERT_EQ(chmod(dirs.a.c_str(), 0700), 0);
    std::ofstream(dirs.b + "/elsewhere") << "x";
    ChangedNames changed = take_changed_names(dirs.watch_a);
    EXPECT_FALSE(changed.whole);
    EXPECT_EQ(names_of(changed), (std::set<std::string>{".", "made", "moved", "there"}));
    EXPECT_TRUE(take_changed_names(dirs.watch_a).names.empty()) << "taken once";
    // Directory b had no chmod, yet "." is expected beside the new name: making an entry reports
    // the directory too.
    EXPECT_EQ(names_of(take_changed_names(dirs.watch_b)),
              (std::set<std::string>{".", "elsewhere"}));
}

TEST(DirectoryWatch, TooManyOrUnnamedChangesAskForTheWholeDirectory) {
    TwoWatched dirs;
    ASSERT_GE(dirs.watch_a, 0);
    // Makes f0 to f4000 with no take in between. The names are then given up for the whole flag,
    // which the first take clears again.
    for (int i = 0; i < 4001; ++i)
        std::ofstream(dirs.a + "/f" + std::to_string(i));
    ChangedNames changed = take_changed_names(dirs.watch_a);
    EXPECT_TRUE(changed.whole);
    EXPECT_TRUE(changed.names.empty());
    EXPECT_FALSE(take_changed_names(dirs.watch_a).whole);

    ASSERT_EQ(rename(dirs.b.c_str(), (dirs.b + "-moved").c_str()), 0);
    EXPECT_TRUE(take_changed_names(dirs.watch_b).whole) << "the directory itself moved";
}
