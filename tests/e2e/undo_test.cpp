// u: each kind of change taken back so that the directory is as it was
// (its listing with full times, and every file's contents), a chain of
// changes newest first, undos refused while they would destroy something
// and allowed once the way is clear, and undos across views.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "folva_screen.h"
#include "harness.h"
#include "steps.h"

namespace e2e {
namespace {

// What an undo must give back: every entry as ls lists it with full
// times, and what each file holds. A directory's own time moves with any
// change made in it, taken back or not: its line is left without times.
std::string snapshot(const std::string& dir) {
    return output_of("cd " + sh_quoted(dir) +
                     " && LC_ALL=C ls -alR --time-style=full-iso | grep -v ' \\.\\.\\?$'"
                     " | awk '/^d/ { print $1, $2, $3, $4, $5, $NF; next } { print }'"
                     " && find . -type f | LC_ALL=C sort | while IFS= read -r f; do"
                     " echo \"== $f\"; cat \"$f\"; done");
}

std::string message_row(const Session& s) {
    return s.row(s.rows() - 1);
}

// The listing rows show the directory's files as ls lists them now, in
// whatever order and scroll.
::testing::AssertionResult lists_as_ls(const Session& s, const std::string& dir) {
    std::set<std::string> expected, shown;
    for (const std::string& line : ls_lines("-al", dir))
        expected.insert(shown_line(line, s.cols()));
    for (int r = 0; r < s.rows() - 2; ++r)
        if (!s.row(r).empty())
            shown.insert(s.row(r));
    if (shown == expected)
        return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure() << "screen:";
    for (const std::string& row : shown)
        failure << "\n  " << row;
    failure << "\nls:";
    for (const std::string& row : expected)
        failure << "\n  " << row;
    return failure;
}

// A directory "d" with a file, a gzip file and a subdirectory; folva uses
// a trash of the test's own.
struct UndoDir : WorkDir {
    UndoDir() : WorkDir{{"a", "alpha\n"}, {"g.gz", gzipped("gee\n")}, "sub/"} { tmp.dir("home"); }
    Options undo_options() const {
        Options o = options();
        o.env = {{"HOME", tmp.path() + "/home"},
                 {"FOLVA_TRASH", std::nullopt},
                 {"XDG_DATA_HOME", std::nullopt}};
        return o;
    }
    std::string full(const std::string& entry) const { return absolute(path) + "/" + entry; }
    // folva started with that trash, on the line of the file current.
    ::testing::AssertionResult starts_on(const std::string& current) {
        auto& [s, view, title] = start(undo_options());
        if (!s.wait_idle())
            return ::testing::AssertionFailure() << "folva did not start";
        if (!go_to(s, view, current))
            return ::testing::AssertionFailure() << "no line of " << current;
        return ::testing::AssertionSuccess();
    }
    Session& session() { return started->session; }
};

struct UndoCase {
    const char* label;
    const char* current; // the file the keys act on
    std::string keys;
    std::string undone; // the message row after u; empty: any "Undone: " row
};

// The keys change the directory, on the file the case names; u takes the
// change back, leaving the directory as it was (and whatever also checks
// holding), and a second u finds nothing left to undo.
void changes_and_undoes(UndoDir& fx, const UndoCase& c, const std::function<void()>& also = {}) {
    ASSERT_TRUE(fx.starts_on(c.current));
    Session& s = fx.session();
    const std::string before = snapshot(fx.path);
    ASSERT_TRUE(settle(s, c.keys));
    ASSERT_NE(snapshot(fx.path), before) << "nothing changed: " << message_row(s);
    ASSERT_TRUE(settle(s, "u"));
    if (!c.undone.empty())
        EXPECT_EQ(message_row(s), c.undone);
    else
        EXPECT_EQ(message_row(s).rfind("Undone: ", 0), 0u) << message_row(s);
    EXPECT_EQ(snapshot(fx.path), before);
    if (also)
        also();
    EXPECT_TRUE(lists_as_ls(s, fx.path));
    ASSERT_TRUE(settle(s, "u"));
    EXPECT_EQ(message_row(s), "nothing to undo");
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(Undo, EachKindOfChangeLeavesTheDirectoryAsItWas) {
    const std::string other_group = std::to_string(getegid() == 1 ? 2 : 1);
    std::vector<UndoCase> cases = {
        {"rename", "a", "r\025b\r", "Undone: rename of `a' to `b'"},
        {"move", "a", "r\025sub\r", ""},
        {"copy", "a", "ca2\r", "Undone: copy of `a' to `a2'"},
        {"hard link", "a", "L\025a3\r", "Undone: link of `a' to `a3'"},
        {"symbolic link", "a", "S\025s\r", "Undone: symbolic link `s'"},
        {"new file", "a", "Nn\r", "Undone: new file `n'"},
        {"new file named from here", "a", "N./n\r", "Undone: new file `n'"},
        {"directories", "a", "+x/y/z\r", "Undone: new directory `x' and 2 inside it"},
        {"to the trash", "a", "dy", "Undone: deletion of `a'"},
        {"empty directory to the trash", "sub", "dy", "Undone: deletion of `sub'"},
        {"compress", "a", "C", "Undone: compression of `a'"},
        {"uncompress", "g.gz", "U", "Undone: uncompression of `g.gz'"},
        {"mode", "a", "M600\r", "Undone: mode change of `a'"},
        {"tagged set moved", "a", "ttrsub\r", "Undone: rename of 2 files"},
        {"tagged set's mode", "a", "ttM600\r", "Undone: mode change of 2 files"},
    };
    if (geteuid() == 0)
        cases.push_back({"group", "a", "G" + other_group + "\r", "Undone: group change of `a'"});
    for (UndoCase& c : cases) {
        SCOPED_TRACE(c.label);
        UndoDir fx;
        if (c.undone.empty())
            c.undone = "Undone: rename of `a' to `" + fx.full("sub/a") + "'";
        ASSERT_NO_FATAL_FAILURE(changes_and_undoes(fx, c));
    }
}

TEST(Undo, AChainIsTakenBackNewestFirst) {
    UndoDir fx;
    ASSERT_TRUE(fx.starts_on("a"));
    Session& s = fx.session();
    const std::string start = snapshot(fx.path);
    // a becomes b, b is copied to c, c's mode changes, b goes to the trash.
    ASSERT_TRUE(settle(s, "r\025b\r"));
    ASSERT_TRUE(settle(s, "cc\r"));
    ASSERT_TRUE(settle(s, "M640\r"));
    ASSERT_TRUE(settle(s, "k"));
    ASSERT_EQ(contents_of(fx.at("c")), "alpha\n");
    ASSERT_TRUE(settle(s, "dy"));
    ASSERT_FALSE(exists(fx.at("b")));
    for (const char* undone : {"Undone: deletion of `b'", "Undone: mode change of `c'",
                               "Undone: copy of `b' to `c'", "Undone: rename of `a' to `b'"}) {
        ASSERT_TRUE(settle(s, "u"));
        EXPECT_EQ(message_row(s), undone);
        EXPECT_TRUE(lists_as_ls(s, fx.path));
    }
    EXPECT_EQ(snapshot(fx.path), start);
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// The undo would replace or remove what the user made: it refuses, changes
// nothing, stays next in line, and goes through once the way is clear.
TEST(Undo, RefusedWhileTheWayIsTakenThenAllowed) {
    struct Refusal {
        const char* label;
        std::string keys;
        const char* in_the_way; // the name the user fills
        const char* changed;    // or the file the user writes to
        std::string refusal;
        std::string undone;
    };
    const std::vector<Refusal> refusals = {
        {"rename", "r\025b\r", "a", nullptr, "can't undo: `a' exists now",
         "Undone: rename of `a' to `b'"},
        {"trash", "dy", "a", nullptr, "can't undo: `a' exists now", "Undone: deletion of `a'"},
        {"compress", "C", "a", nullptr, "can't undo: `a' exists now", "Undone: compression of `a'"},
        {"copy changed", "cc\r", nullptr, "c", "can't undo: `c' changed meanwhile", ""},
        // The copy is then the one place left that holds what was copied.
        {"copied file changed", "cc\r", nullptr, "a", "can't undo: `a' changed since the copy", ""},
        {"new file written", "Nn\r", nullptr, "n", "can't undo: `n' changed meanwhile", ""},
        {"compressed form changed", "C", nullptr, "a.z", "can't undo: `a.z' changed meanwhile", ""},
        {"new directory filled", "+m\r", nullptr, "m/inside", "can't undo: `m' is not empty", ""},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.label);
        UndoDir fx;
        ASSERT_TRUE(fx.starts_on("a"));
        Session& s = fx.session();
        const std::string start = snapshot(fx.path);
        ASSERT_TRUE(settle(s, r.keys));
        if (r.in_the_way)
            fx.file(r.in_the_way, "the user's\n");
        else
            output_of("echo more >> " + sh_quoted(fx.at(r.changed)));
        const std::string in_the_way = snapshot(fx.path);
        for (int again = 0; again < 2; ++again) {
            ASSERT_TRUE(settle(s, "u"));
            EXPECT_EQ(message_row(s), r.refusal);
            EXPECT_EQ(snapshot(fx.path), in_the_way) << "a refusal changes nothing";
        }
        if (!r.in_the_way)
            continue; // the user's own data: nothing of folva's to take back
        ASSERT_EQ(unlink(fx.at(r.in_the_way).c_str()), 0);
        ASSERT_TRUE(settle(s, "u"));
        EXPECT_EQ(message_row(s), r.undone);
        EXPECT_EQ(snapshot(fx.path), start);
        EXPECT_TRUE(lists_as_ls(s, fx.path));
        EXPECT_EQ(s.sanitizer_reports(), "");
    }
}

// What the undo would take away is gone already: it says so, and the next
// u goes on to the change before.
TEST(Undo, AFileGoneSinceLeavesTheListWithAWord) {
    UndoDir fx;
    ASSERT_TRUE(fx.starts_on("a"));
    Session& s = fx.session();
    ASSERT_TRUE(settle(s, "r\025b\r"));
    ASSERT_TRUE(settle(s, "cc\r"));
    ASSERT_EQ(unlink(fx.at("c").c_str()), 0);
    ASSERT_TRUE(settle(s, "u"));
    EXPECT_EQ(message_row(s), "can't undo: `c' is no longer there");
    ASSERT_TRUE(settle(s, "u"));
    EXPECT_EQ(message_row(s), "Undone: rename of `a' to `b'");
    EXPECT_EQ(contents_of(fx.at("a")), "alpha\n");
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// A rename over a file the user agreed to replace is moved back, and the
// message says that the file it replaced does not come back with it.
TEST(Undo, ARenameThatReplacedAFileSaysWhatIsNotBack) {
    UndoDir fx;
    fx.file("b", "bravo\n");
    ASSERT_TRUE(fx.starts_on("a"));
    Session& s = fx.session();
    ASSERT_TRUE(settle(s, "r\025b\ry"));
    ASSERT_EQ(contents_of(fx.at("b")), "alpha\n");
    ASSERT_TRUE(settle(s, "u"));
    EXPECT_EQ(message_row(s),
              "Undone: rename of `a' to `b', the `b' it replaced can't be brought back");
    EXPECT_EQ(contents_of(fx.at("a")), "alpha\n");
    EXPECT_FALSE(exists(fx.at("b")));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(Undo, ReachesChangesMadeInOtherViews) {
    UndoDir fx;
    ASSERT_TRUE(fx.starts_on("a"));
    Session& s = fx.session();
    const std::string start = snapshot(fx.path);
    ASSERT_TRUE(settle(s, "r\025b\r"));
    // In sub, a new file; then the rename of the view below is taken back
    // from there, and the new file from the view below.
    ASSERT_TRUE(settle(s, "<jjjjl"));
    ASSERT_TRUE(settle(s, "Nnew\r"));
    ASSERT_TRUE(exists(fx.at("sub/new")));
    ASSERT_TRUE(settle(s, "u"));
    EXPECT_EQ(message_row(s), "Undone: new file `new'");
    EXPECT_TRUE(lists_as_ls(s, fx.at("sub")));
    ASSERT_TRUE(settle(s, "u"));
    EXPECT_EQ(message_row(s), "Undone: rename of `" + fx.full("a") + "' to `" + fx.full("b") + "'");
    ASSERT_TRUE(settle(s, "q"));
    EXPECT_TRUE(lists_as_ls(s, fx.path)) << "the view below follows";
    EXPECT_EQ(snapshot(fx.path), start);

    ASSERT_TRUE(settle(s, "<jjjjl"));
    ASSERT_TRUE(settle(s, "Nnew\r"));
    ASSERT_TRUE(settle(s, "q"));
    ASSERT_TRUE(settle(s, "u"));
    EXPECT_EQ(message_row(s), "Undone: new file `" + fx.full("sub/new") + "'");
    EXPECT_FALSE(exists(fx.at("sub/new")));
    EXPECT_TRUE(lists_as_ls(s, fx.path));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// A tree of files and a directory below it, for c and r on a directory.
struct UndoTreeDir : UndoDir {
    UndoTreeDir() {
        dir("tree");
        dir("tree/in");
        file("tree/f", "eff\n");
        file("tree/in/g", "gee\n");
    }
};

// A directory of the test's own on another file system (tmpfs).
struct ElsewhereDir {
    ElsewhereDir() {
        char name[] = "/dev/shm/folva-undo-XXXXXX";
        path = mkdtemp(name);
    }
    ~ElsewhereDir() { std::system(("rm -rf " + sh_quoted(path)).c_str()); }
    std::string path;
};

TEST(UndoTree, ACopiedTreeAndMovesAcrossFileSystemsAreTakenBack) {
    ElsewhereDir other;
    const std::vector<UndoCase> cases = {
        {"tree copied", "tree", "ccopy\r", "Undone: copy of `tree' to `copy'"},
        {"tree copied into a directory", "tree", "csub\r", ""},
        {"file moved across", "a", "r\025" + other.path + "/a\r", ""},
        {"tree moved across", "tree", "r\025" + other.path + "/tree\r", ""},
        {"tagged set moved across", "a", "tjjtr" + other.path + "\r", "Undone: rename of 2 files"},
    };
    for (const UndoCase& c : cases) {
        SCOPED_TRACE(c.label);
        UndoTreeDir fx;
        ASSERT_NO_FATAL_FAILURE(changes_and_undoes(
            fx, c, [&] { EXPECT_EQ(entries(other.path), std::set<std::string>{}); }));
    }
}

// Whatever the user did inside the tree since folva made it keeps the
// tree where it is: the undo refuses, changes nothing and stays listed.
TEST(UndoTree, ATreeChangedSinceIsLeftWhole) {
    ElsewhereDir other;
    struct Case {
        const char* label;
        std::string keys;
        std::string tree;   // where the tree is after the keys
        const char* change; // a shell command run in the tree
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {"file written", "ccopy\r", "copy", "echo more >> in/g",
         "can't undo: `copy/in/g' changed meanwhile"},
        {"file added", "ccopy\r", "copy", "echo new > in/new",
         "can't undo: `copy/in' changed meanwhile"},
        {"mode changed", "ccopy\r", "copy", "chmod 600 f",
         "can't undo: `copy/f' changed meanwhile"},
        {"moved tree written", "r\025" + other.path + "/tree\r", other.path + "/tree",
         "echo more >> f", "can't undo: `" + other.path + "/tree/f' changed meanwhile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        UndoTreeDir fx;
        ASSERT_TRUE(fx.starts_on("tree"));
        Session& s = fx.session();
        ASSERT_TRUE(settle(s, c.keys));
        const std::string tree = c.tree[0] == '/' ? c.tree : fx.at(c.tree);
        struct stat status;
        ASSERT_TRUE(stat(tree.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) << message_row(s);
        output_of("cd " + sh_quoted(tree) + " && " + c.change);
        const std::string changed = snapshot(fx.path), moved = snapshot(tree);
        for (int again = 0; again < 2; ++again) {
            ASSERT_TRUE(settle(s, "u"));
            EXPECT_EQ(message_row(s), c.refusal);
            EXPECT_EQ(snapshot(fx.path), changed) << "a refusal changes nothing";
            EXPECT_EQ(snapshot(tree), moved) << "a refusal changes nothing";
        }
        EXPECT_EQ(s.sanitizer_reports(), "");
    }
}

// A Ctrl-C typed ahead stops the undo of a tree before anything goes; the
// copy stays listed and a later u takes it back.
TEST(UndoTree, CtrlCLeavesTheCopyListed) {
    UndoTreeDir fx;
    ASSERT_TRUE(fx.starts_on("tree"));
    Session& s = fx.session();
    const std::string before = snapshot(fx.path);
    ASSERT_TRUE(settle(s, "ccopy\r"));
    const std::string copied = snapshot(fx.path);
    ASSERT_TRUE(settle(s, "u\003"));
    EXPECT_EQ(message_row(s), "can't undo: stopped: `copy' left as it was");
    EXPECT_EQ(snapshot(fx.path), copied);
    ASSERT_TRUE(settle(s, "u"));
    EXPECT_EQ(message_row(s), "Undone: copy of `tree' to `copy'");
    EXPECT_EQ(snapshot(fx.path), before);
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// Stopped in the middle of the removal, the undo says so; what is left of
// the copy is still folva's, to be taken back by the next u, but not what
// the user put in it meanwhile.
TEST(UndoTree, CtrlCInTheMiddleOfTheRemovalLeavesTheRestListed) {
    UndoDir fx;
    // Enough files that the removal is still going when the key comes.
    ASSERT_EQ(std::system(("cd " + sh_quoted(fx.path) +
                           " && mkdir tree && cd tree && for d in $(seq 40); do mkdir $d; "
                           "(cd $d && seq 500 | xargs touch); done")
                              .c_str()),
              0);
    ASSERT_TRUE(fx.starts_on("tree"));
    Session& s = fx.session();
    const std::set<std::string> before = entries(fx.path);
    ASSERT_TRUE(settle(s, "ccopy\r"));
    ASSERT_EQ(entries(fx.at("copy")).size(), 40u) << message_row(s);
    s.send("u");
    // The first of the copy's directories gone: the removal has begun.
    bool begun = false;
    for (int tries = 0; tries < 1000000 && !begun; ++tries)
        begun = entries(fx.at("copy")).size() < 40;
    ASSERT_TRUE(begun);
    s.send("\003");
    ASSERT_TRUE(s.wait_for_text("removed, the rest of `copy' left"));
    ASSERT_TRUE(s.wait_idle());
    EXPECT_EQ(message_row(s).rfind("can't undo: stopped: ", 0), 0u) << message_row(s);
    ASSERT_TRUE(exists(fx.at("copy")));

    fx.file("copy/new", "the user's\n");
    ASSERT_TRUE(settle(s, "u"));
    EXPECT_EQ(message_row(s), "can't undo: `copy/new' changed meanwhile");
    ASSERT_EQ(unlink(fx.at("copy/new").c_str()), 0);
    ASSERT_TRUE(settle(s, "u"));
    EXPECT_EQ(message_row(s), "Undone: copy of `tree' to `copy'");
    EXPECT_EQ(entries(fx.path), before);
    EXPECT_EQ(s.sanitizer_reports(), "");
}

} // namespace
} // namespace e2e
