// New names and the way up: + makes directories, N an empty file, S a
// symbolic link to the current file, each refusing a name that is taken and
// listing what it made in the directory shown below the current line; -
// opens the parent with the directory left current; h and l are Left and
// Right.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "folva_screen.h"
#include "harness.h"
#include "steps.h"

namespace e2e {
namespace {

const std::string made_directory = "`mkdir' was successful";
const std::string made_file = "`create' was successful";
const std::string made_link = "`symlink' was successful";

std::string link_text(const std::string& path) {
    char text[PATH_MAX];
    ssize_t n = readlink(path.c_str(), text, sizeof text);
    return n < 0 ? std::string("(no link)") : std::string(text, n);
}

struct stat lstat_of(const std::string& path) {
    struct stat status {};
    lstat(path.c_str(), &status);
    return status;
}

mode_t current_umask() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// The command key, its prompt (not looked at when empty), then the answer
// and Return. S opens with the current name typed: Ctrl-U rubs it out.
::testing::AssertionResult answer(Session& s, const std::string& key, const std::string& prompt,
                                  const std::string& typed) {
    if (!settle(s, key == "S" ? key + "\025" : key))
        return ::testing::AssertionFailure() << "no prompt";
    if (!prompt.empty() && s.row(s.rows() - 1) != "(C-g to Abort) " + prompt)
        return ::testing::AssertionFailure() << "message row: " << s.row(s.rows() - 1);
    if (!settle(s, typed + "\r"))
        return ::testing::AssertionFailure() << "after the answer";
    return ::testing::AssertionSuccess();
}

// Directory "d": files "a" and "file", a directory "sub", a dangling link
// and "zz", with folva in it and the home directory there too.
struct Names {
    Names() {
        tmp.file("d/a", "a's data\n");
        tmp.file("d/file", "kept\n");
        tmp.dir("d/sub");
        tmp.symlink("nowhere", "d/dangling");
        tmp.file("d/zz");
    }
    Session start() const {
        Options o = work.options();
        o.env = {{"HOME", work.path}};
        return Session(o);
    }
    std::vector<std::string> lines() const { return ls_lines("-al", work.path); }
    std::string title() const { return title_line(absolute(work.path), 80); }
    WorkDir work;
    TempDir& tmp = work.tmp;
};

// What a command made, and how the screen shows it.
struct Made {
    std::string typed;
    std::string line;    // the name whose line is added; empty for none
    std::string message; // on the message row afterwards
};

TEST(NewNames, MakeDirectoryMakesEveryPartAndListsANewNameOfTheDirectoryShown) {
    Names fx;
    Session s = fx.start();
    ASSERT_TRUE(s.wait_idle());
    ViewModel view(fx.lines(), 24, 80);
    ASSERT_TRUE(go_to(s, view, "a"));
    const std::string ok = made_directory;
    for (const Made& m : {
             Made{"new", "new", ok},
             Made{"deep/er/est", "deep", ok}, // every part made: the first one is listed
             Made{"sub/inner", "", ok},       // in another directory: no line
             Made{"~/homely", "homely", ok},  // the home directory is the one shown
             Made{"su\t/tabbed", "", ok},     // Tab completes
             Made{"./trailing/", "trailing", ok},
             Made{"new/../sibling", "sibling", ok},
         }) {
        SCOPED_TRACE(m.typed);
        ASSERT_TRUE(answer(s, "+", "Make directory:", m.typed));
        if (!m.line.empty())
            view.insert_below(ls_one(fx.work.path, m.line));
        EXPECT_TRUE(shows(s, view, fx.title(), m.message));
    }
    for (const char* dir : {"new", "deep/er/est", "sub/inner", "homely", "sub/tabbed", "sibling"})
        EXPECT_TRUE(S_ISDIR(lstat_of(fx.work.at(dir)).st_mode)) << dir;
    EXPECT_EQ(lstat_of(fx.work.at("new")).st_mode & 07777, 0777 & ~current_umask());
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(NewNames, MakeDirectoryRefusesATakenNameOrAPartThatIsNoDirectory) {
    Names fx;
    Session s = fx.start();
    ASSERT_TRUE(s.wait_idle());
    ViewModel view(fx.lines(), 24, 80);
    ASSERT_TRUE(go_to(s, view, "sub"));
    const std::string taken = "`mkdir' failed: File exists";
    for (const Made& m : {
             Made{"file", "", taken},
             Made{"sub", "", taken},
             Made{"dangling", "", taken},
             Made{".", "", taken},
             Made{"file/x", "", "`mkdir' failed: Not a directory"},
             Made{"dangling/x", "", "`mkdir' failed: No such file or directory"},
             Made{std::string(NAME_MAX + 1, 'n'), "", "`mkdir' failed: File name too long"},
             // The parts made before the one that failed stay, and show.
             Made{"part/" + std::string(NAME_MAX + 1, 'n'), "part",
                  "`mkdir' failed: File name too long"},
         }) {
        SCOPED_TRACE(m.typed.substr(0, 20));
        ASSERT_TRUE(answer(s, "+", "Make directory:", m.typed));
        if (!m.line.empty())
            view.insert_below(ls_one(fx.work.path, m.line));
        EXPECT_TRUE(shows(s, view, fx.title(), m.message));
    }
    EXPECT_EQ(contents_of(fx.work.at("file")), "kept\n");
    EXPECT_EQ(link_text(fx.work.at("dangling")), "nowhere");
    EXPECT_FALSE(exists(fx.work.at("nowhere")));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(NewNames, NewFileIsEmptyAndNeverOneThatIsThere) {
    Names fx;
    Session s = fx.start();
    ASSERT_TRUE(s.wait_idle());
    ViewModel view(fx.lines(), 24, 80);
    ASSERT_TRUE(go_to(s, view, "zz")); // the last line
    const std::string taken = "`create' failed: File exists";
    for (const Made& m : {
             Made{"fresh", "fresh", made_file},
             Made{"sub/inside", "", made_file},
             Made{"~/homely", "homely", made_file},
             Made{"file", "", taken},
             Made{"dangling", "", taken}, // its target is not made either
             Made{"sub", "", taken},
             Made{"fresh", "", taken},
             Made{"missing/x", "", "`create' failed: No such file or directory"},
             Made{std::string(NAME_MAX + 1, 'n'), "", "`create' failed: File name too long"},
         }) {
        SCOPED_TRACE(m.typed.substr(0, 20));
        ASSERT_TRUE(answer(s, "N", "New file:", m.typed));
        if (!m.line.empty())
            view.insert_below(ls_one(fx.work.path, m.line));
        EXPECT_TRUE(shows(s, view, fx.title(), m.message));
    }
    for (const char* name : {"fresh", "sub/inside", "homely"}) {
        EXPECT_TRUE(S_ISREG(lstat_of(fx.work.at(name)).st_mode)) << name;
        EXPECT_EQ(lstat_of(fx.work.at(name)).st_size, 0) << name;
    }
    EXPECT_EQ(lstat_of(fx.work.at("fresh")).st_mode & 07777, 0666 & ~current_umask());
    EXPECT_EQ(contents_of(fx.work.at("file")), "kept\n");
    EXPECT_FALSE(exists(fx.work.at("nowhere")));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(NewNames, SymbolicLinkHoldsTheWayFromItsDirectoryAndMovesWithTheFile) {
    Names fx;
    fx.tmp.dir("d/sub/deeper");
    // Beside the directory shown's own scratch directory, both in /tmp.
    TempDir elsewhere;
    const std::string away = elsewhere.dir("away");
    const std::string scratch = absolute(fx.tmp.path());
    const std::string from_away = "../../" + scratch.substr(scratch.rfind('/') + 1) + "/d/a";
    Session s = fx.start();
    ASSERT_TRUE(s.wait_idle());
    ViewModel view(fx.lines(), 24, 80);
    const std::string prompt = "Symbolic link to `a' at:";
    struct Link {
        Made made;
        std::string at;   // where the link is, from the directory shown
        std::string text; // what it holds
    };
    const std::string taken = "`symlink' failed: File exists";
    for (const Link& l : {
             Link{{"l1", "l1", made_link}, "l1", "a"},
             Link{{"sub/deeper/l2", "", made_link}, "sub/deeper/l2", "../../a"},
             Link{{"./l3", "l3", made_link}, "l3", "a"},
             Link{{"~/l4", "l4", made_link}, "l4", "a"},
             Link{{"su\t/l5", "", made_link}, "sub/l5", "../a"},
             Link{{away + "/l6", "", made_link}, away + "/l6", from_away},
             Link{{"file", "", taken}, "file", "(no link)"},
             Link{{"dangling", "", taken}, "dangling", "nowhere"},
             Link{{"l1", "", taken}, "l1", "a"},
             Link{{"missing/l", "", "`symlink' failed: No such file or directory"},
                  "missing/l",
                  "(no link)"},
         }) {
        SCOPED_TRACE(l.made.typed);
        ASSERT_TRUE(go_to(s, view, "a")); // a new line is current
        ASSERT_TRUE(answer(s, "S", prompt, l.made.typed));
        if (!l.made.line.empty())
            view.insert_below(ls_one(fx.work.path, l.made.line));
        EXPECT_TRUE(shows(s, view, fx.title(), l.made.message));
        const std::string at = l.at[0] == '/' ? l.at : fx.work.at(l.at);
        EXPECT_EQ(link_text(at), l.text) << at;
        if (l.made.message == made_link) {
            EXPECT_EQ(contents_of(at), "a's data\n") << at;
        }
    }
    EXPECT_EQ(contents_of(fx.work.at("file")), "kept\n");

    // A link to a directory's line, and to the directory shown.
    ASSERT_TRUE(go_to(s, view, "sub"));
    ASSERT_TRUE(answer(s, "S", "Symbolic link to `sub' at:", "sub/deeper/up"));
    EXPECT_EQ(link_text(fx.work.at("sub/deeper/up")), "..");
    ASSERT_TRUE(go_to(s, view, "."));
    ASSERT_TRUE(answer(s, "S", "Symbolic link to `.' at:", "sub/home"));
    EXPECT_EQ(link_text(fx.work.at("sub/home")), "..");

    // The file and its links move together.
    const std::string moved = fx.tmp.path() + "/moved";
    ASSERT_EQ(rename(fx.work.path.c_str(), moved.c_str()), 0);
    for (const char* link : {"l1", "l3", "sub/deeper/l2", "sub/l5"})
        EXPECT_EQ(contents_of(moved + "/" + link), "a's data\n") << link;
    // The directory shown is where it is now, not where it was listed.
    ASSERT_TRUE(go_to(s, view, "a"));
    ASSERT_TRUE(answer(s, "S", prompt, "sub/l7"));
    EXPECT_EQ(link_text(moved + "/sub/l7"), "../a");
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// A name as the message row shows it in the C locale: each byte that is no
// printable character as '?'.
std::string shown_form(const std::string& name) {
    std::string shown = name;
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f)
            c = '?';
    return shown;
}

TEST(NewNames, AwkwardNamesAreMadeAndLinkedToAsTheyAre) {
    // Names that cannot be typed come from Tab, which completes the file of
    // that name; the others are typed as they are.
    struct Awkward {
        std::string name;
        std::string typed;
    };
    const std::vector<Awkward> names = {
        {"nl\nseed", "nl\t"},
        {"tab\tseed", "ta\t"},
        {"esc\x1b[2Jseed", "es\t"},
        {"bad\xff\xfeseed", "bad\t"},
        {"del\x7fseed", "de\t"},
        {"a b", "a b"},
        {" lead", " lead"},
        {"trail ", "trail "},
        {"-rf", "-rf"},
        {"$(touch P1)", "$(touch P1)"},
        {"`touch P2`", "`touch P2`"},
        {"it's", "it's"},
        {"dq\"x", "dq\"x"},
        {"back\\slash", "back\\slash"},
        {"%s%d%", "%s%d%"},
        {"*", "*"},
        {"!bang", "!bang"},
    };
    WorkDir work;
    for (const Awkward& a : names)
        work.tmp.file("d/" + a.name, "data of " + a.name);
    work.tmp.dir("d/sub");
    Session s(work.options());
    ASSERT_TRUE(s.wait_idle());
    ViewModel view(ls_lines("-al", work.path), 24, 80);
    const std::string title = title_line(absolute(work.path), 80);
    for (const Awkward& a : names) {
        SCOPED_TRACE(::testing::PrintToString(a.name));
        ASSERT_TRUE(go_to(s, view, a.name));
        ASSERT_TRUE(answer(s, "+", "Make directory:", a.typed + "-d"));
        view.insert_below(ls_one(work.path, a.name + "-d"));
        EXPECT_TRUE(shows(s, view, title, made_directory));
        ASSERT_TRUE(answer(s, "N", "New file:", a.typed + "-f"));
        view.insert_below(ls_one(work.path, a.name + "-f"));
        EXPECT_TRUE(shows(s, view, title, made_file));

        ASSERT_TRUE(go_to(s, view, a.name));
        const std::string prompt = "Symbolic link to `" + shown_form(a.name) + "' at:";
        ASSERT_TRUE(answer(s, "S", prompt, a.typed + "-l"));
        view.insert_below(ls_one(work.path, a.name + "-l"));
        EXPECT_TRUE(shows(s, view, title, made_link));
        // Completed here, then put in "sub" (Ctrl-A: to the answer's start).
        ASSERT_TRUE(go_to(s, view, a.name));
        ASSERT_TRUE(answer(s, "S", prompt, a.typed + "-l\x01sub/"));
        EXPECT_TRUE(shows(s, view, title, made_link));

        EXPECT_TRUE(S_ISDIR(lstat_of(work.at(a.name + "-d")).st_mode));
        EXPECT_EQ(lstat_of(work.at(a.name + "-f")).st_size, 0);
        EXPECT_EQ(link_text(work.at(a.name + "-l")), a.name);
        EXPECT_EQ(link_text(work.at("sub/" + a.name + "-l")), "../" + a.name);
        EXPECT_EQ(contents_of(work.at("sub/" + a.name + "-l")), "data of " + a.name);
    }
    expect_no_side_effects({work.tmp.path()});
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(NewNames, NamesOfTheLongestLengthAreMadeAndOneByteMoreIsRefused) {
    const std::string longest(NAME_MAX, 'L');
    WorkDir work;
    work.tmp.file("d/" + longest, "the longest\n");
    work.tmp.dir("d/sub");
    Session s(work.options());
    ASSERT_TRUE(s.wait_idle());
    ViewModel view(ls_lines("-al", work.path), 24, 80);
    const std::string title = title_line(absolute(work.path), 80);
    const std::string too_long(NAME_MAX + 1, 'x');

    ASSERT_TRUE(go_to(s, view, longest));
    ASSERT_TRUE(answer(s, "+", "Make directory:", std::string(NAME_MAX, 'd')));
    view.insert_below(ls_one(work.path, std::string(NAME_MAX, 'd')));
    EXPECT_TRUE(shows(s, view, title, made_directory));
    ASSERT_TRUE(answer(s, "N", "New file:", std::string(NAME_MAX, 'f')));
    view.insert_below(ls_one(work.path, std::string(NAME_MAX, 'f')));
    EXPECT_TRUE(shows(s, view, title, made_file));

    // The prompt, wider than the row, shows its end.
    ASSERT_TRUE(go_to(s, view, longest));
    ASSERT_TRUE(answer(s, "S", "", std::string(NAME_MAX, 'l')));
    view.insert_below(ls_one(work.path, std::string(NAME_MAX, 'l')));
    EXPECT_TRUE(shows(s, view, title, made_link));
    ASSERT_TRUE(go_to(s, view, longest));
    ASSERT_TRUE(answer(s, "S", "", "sub/" + std::string(NAME_MAX, 'l')));
    EXPECT_TRUE(shows(s, view, title, made_link));
    EXPECT_EQ(link_text(work.at(std::string(NAME_MAX, 'l'))), longest);
    EXPECT_EQ(link_text(work.at("sub/" + std::string(NAME_MAX, 'l'))), "../" + longest);

    ASSERT_TRUE(answer(s, "S", "", too_long));
    EXPECT_TRUE(shows(s, view, title, "`symlink' failed: File name too long"));
    ASSERT_TRUE(answer(s, "N", "New file:", too_long));
    EXPECT_TRUE(shows(s, view, title, "`create' failed: File name too long"));
    ASSERT_TRUE(answer(s, "+", "Make directory:", too_long));
    EXPECT_TRUE(shows(s, view, title, "`mkdir' failed: File name too long"));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// ---------------------------------------------------------------------------
// The parent directory, and h and l.

// Directory "top/p" with 40 files, and directories early, late (off the
// first screen) and with a newline in the name. No listing shows /tmp,
// which other programs change at any time.
struct Parent {
    Parent() {
        top = tmp.dir("top");
        dir = tmp.dir("top/p");
        for (int i = 0; i < 40; ++i)
            tmp.file("top/p/f" + std::to_string(i / 10) + std::to_string(i % 10));
        for (const char* sub : {"a sub", "zsub", "nl\ndir"})
            tmp.dir(std::string("top/p/") + sub);
    }
    TempDir tmp;
    std::string top, dir;
};

TEST(ParentDirectory, OpensAsANewViewWithTheDirectoryLeftCurrent) {
    Parent fx;
    for (const std::string sub : {"a sub", "zsub", "nl\ndir"}) {
        SCOPED_TRACE(::testing::PrintToString(sub));
        Options o;
        o.cwd = fx.dir + "/" + sub;
        Session s(o);
        ASSERT_TRUE(s.wait_idle());
        ViewModel inner(ls_lines("-al", o.cwd), 24, 80);
        const std::string inner_title = title_line(absolute(o.cwd), 80);

        ASSERT_TRUE(settle(s, "-"));
        std::vector<std::string> lines = ls_lines("-al", fx.dir);
        ViewModel parent(lines, 24, 80);
        parent.reread(lines, index_of_name(lines, sub)); // below the first screen: the middle row
        EXPECT_TRUE(shows(s, parent, title_line(absolute(fx.dir), 80), read_done));
        // Its lines are lines like any other.
        ASSERT_TRUE(move(s, parent, "kkj"));
        EXPECT_TRUE(shows(s, parent, title_line(absolute(fx.dir), 80)));

        // Once more, from "p": its own line in "top".
        ASSERT_TRUE(settle(s, "-"));
        lines = ls_lines("-al", fx.top);
        ViewModel above(lines, 24, 80);
        above.reread(lines, index_of_name(lines, "p"));
        EXPECT_TRUE(shows(s, above, title_line(absolute(fx.top), 80), read_done));

        // Each was a view pushed: q, and h, come back down.
        ASSERT_TRUE(settle(s, "q"));
        EXPECT_TRUE(shows(s, parent, title_line(absolute(fx.dir), 80)));
        ASSERT_TRUE(settle(s, "h"));
        EXPECT_TRUE(shows(s, inner, inner_title));
        s.send("q");
        EXPECT_EQ(s.wait_exit(), 0);
        EXPECT_EQ(s.sanitizer_reports(), "");
    }
}

TEST(ParentDirectory, ADirectoryRenamedMeanwhileIsCurrentByItsNameNow) {
    Parent fx;
    Options o;
    o.cwd = fx.dir + "/a sub";
    Session s(o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_EQ(rename(o.cwd.c_str(), (fx.dir + "/renamed").c_str()), 0);
    ASSERT_TRUE(settle(s, "-"));
    std::vector<std::string> lines = ls_lines("-al", fx.dir);
    ViewModel parent(lines, 24, 80);
    parent.reread(lines, index_of_name(lines, "renamed"));
    EXPECT_TRUE(shows(s, parent, title_line(absolute(fx.dir), 80), read_done));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(ParentDirectory, FromTheRootOnlyTheBellRings) {
    Options o;
    o.args = {"/"};
    Session s(o);
    // A repaint first, which takes the message away.
    ASSERT_TRUE(s.wait_idle() && settle(s, "\x0c"));
    const std::vector<std::string> before = s.screen();
    const std::size_t mark = s.mark();
    ASSERT_TRUE(settle(s, "-"));
    EXPECT_EQ(s.bytes_since(mark), "\a");
    EXPECT_EQ(s.screen(), before);
    s.send("q");
    EXPECT_EQ(s.wait_exit(), 0) << "- pushed a view";
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(ParentDirectory, AParentThatCannotBeListedIsRefused) {
    TempDir tmp;
    const std::string dir = tmp.dir("p");
    const std::string sub = tmp.dir("p/sub");
    // Searchable, not readable, for its owner too.
    ASSERT_EQ(chmod(dir.c_str(), 0111), 0);
    Options o;
    o.cwd = sub;
    o.unprivileged = true;
    {
        Session s(o);
        ASSERT_TRUE(s.wait_idle());
        ViewModel view(ls_lines("-al", sub), 24, 80);
        ASSERT_TRUE(settle(s, "-"));
        EXPECT_TRUE(shows(s, view, title_line(absolute(sub), 80),
                          "need read & exec permissions to edit `..'"));
        EXPECT_EQ(s.sanitizer_reports(), "");
    }
    chmod(dir.c_str(), 0755);
}

TEST(ViKeys, HAndLAreLeftAndRight) {
    WorkDir work;
    work.tmp.file("d/notes");
    const std::string sub = work.tmp.dir("d/sub");
    Session s(work.options());
    ASSERT_TRUE(s.wait_idle());
    ViewModel view(ls_lines("-al", work.path), 24, 80);
    const std::string title = title_line(absolute(work.path), 80);

    // On a file and on the first view, only the bell.
    ASSERT_TRUE(go_to(s, view, "notes"));
    for (const char* key : {"l", "h"}) {
        const std::size_t mark = s.mark();
        ASSERT_TRUE(settle(s, key));
        EXPECT_EQ(s.bytes_since(mark), "\a") << key;
    }
    ASSERT_TRUE(go_to(s, view, "sub"));
    ASSERT_TRUE(settle(s, "l"));
    EXPECT_TRUE(shows(s, ViewModel(ls_lines("-al", sub), 24, 80), title_line(absolute(sub), 80),
                      read_done));
    ASSERT_TRUE(settle(s, "h"));
    EXPECT_TRUE(shows(s, view, title));
    ASSERT_TRUE(s.running());
    s.send("q");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.sanitizer_reports(), "");
}

} // namespace
} // namespace e2e
