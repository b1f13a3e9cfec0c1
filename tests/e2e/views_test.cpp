// Views that stay true to their directories: read again after a shell
// command or on coming back when the directory changed meanwhile, and never
// an end of the program where a message will do.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "folva_screen.h"
#include "harness.h"
#include "steps.h"

namespace e2e {
namespace {

// folva's working directory.
std::string working_directory(const Session& s) {
    char target[PATH_MAX + 1];
    ssize_t n = readlink(("/proc/" + std::to_string(s.pid()) + "/cwd").c_str(), target, PATH_MAX);
    return n < 0 ? std::string() : std::string(target, n);
}

// Whether the bytes folva sent show that it read a directory.
bool read_a_directory(const Session& s, std::size_t mark) {
    return painted_text(s.bytes_since(mark)).find("Reading directory") != std::string::npos;
}

// A message about a directory as folva shows it on an 80-column screen: the
// name loses its start when the whole does not fit in 79 columns.
std::string about_directory(const std::string& before, const std::string& name,
                            const std::string& after) {
    const std::size_t room = 79 - before.size() - after.size();
    if (name.size() <= room)
        return before + name + after;
    return before + "..." + name.substr(name.size() - (room - 3)) + after;
}

// A shell command line run, then the key that ends its wait.
bool run_shell_line(Session& s, const std::string& line) {
    if (!settle(s, "!" + line + "\r") || s.row(23) != press_any_key)
        return false;
    return settle(s, " ");
}

// ---------------------------------------------------------------------------
// Read again when changed, and only then.

// 40 files f00 .. f39 in "d" beside a directory "d/sub": the current line can
// lie below the first screen.
struct Tree : WorkDir {
    Tree() {
        for (int i = 0; i < 40; ++i)
            file("f" + std::to_string(i / 10) + std::to_string(i % 10));
        dir("sub");
        file("sub/inner");
    }
    // The listing of "d" as it is now.
    std::vector<std::string> listing() const { return ls_lines("-al", path); }
    const std::string sub = at("sub");
};

TEST(ViewsStayTrue, AShellCommandThatChangesTheDirectoryHasItReadAgain) {
    Tree fx;
    auto& [s, view, title] = fx.start();
    ASSERT_TRUE(s.wait_idle());

    // Unchanged: the screen comes back without a listing read.
    ASSERT_TRUE(go_to(s, view, "f07"));
    std::size_t mark = s.mark();
    ASSERT_TRUE(run_shell_line(s, "true %"));
    EXPECT_FALSE(read_a_directory(s, mark));
    EXPECT_TRUE(shows(s, view, title));

    // Lines made and removed before the current one: it stays current.
    ASSERT_TRUE(run_shell_line(s, "touch a1 a2 a3 && rm f00"));
    std::vector<std::string> lines = fx.listing();
    view.reread(lines, index_of_name(lines, "f07"));
    EXPECT_TRUE(shows(s, view, title));

    // The current file removed: the line at its place is current; the lines
    // below the first screen put it on the middle row, as R does.
    ASSERT_TRUE(go_to(s, view, "f30"));
    ASSERT_TRUE(run_shell_line(s, "rm %"));
    lines = fx.listing();
    view.reread(lines, view.current);
    EXPECT_TRUE(shows(s, view, title));
    EXPECT_EQ(view.row, 11);

    // A change to a file's attributes only shows too.
    ASSERT_TRUE(run_shell_line(s, "chmod 600 %"));
    lines = fx.listing();
    view.reread(lines, view.current);
    EXPECT_TRUE(shows(s, view, title));

    // folva's own changes are shown already: no reason to read it again.
    ASSERT_TRUE(settle(s, "cz-copy\r"));
    ASSERT_EQ(s.row(23), "`copy' was successful");
    mark = s.mark();
    ASSERT_TRUE(run_shell_line(s, "true"));
    EXPECT_FALSE(read_a_directory(s, mark));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(ViewsStayTrue, TheInteractiveShellsChangesAreShownWhenItEnds) {
    Tree fx;
    Tools& tools = fx.tools;
    // A "shell" that makes a file and ends, as a user's session would.
    const std::string shell = tools.script("fsh", "touch b-from-shell\n");
    Options o = fx.options();
    o.env = {{"SHELL", shell}};
    auto& [s, view, title] = fx.start(o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "f05"));

    ASSERT_TRUE(settle(s, "!\r"));
    ASSERT_TRUE(exists(fx.at("b-from-shell")));
    std::vector<std::string> lines = fx.listing();
    view.reread(lines, index_of_name(lines, "f05"));
    EXPECT_TRUE(shows(s, view, title));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(ViewsStayTrue, ComingBackReadsAChangedOrResortedViewAgainAndNoOther) {
    Tree fx;
    auto& [s, view, title] = fx.start();
    ASSERT_TRUE(s.wait_idle());
    ViewModel inner(ls_lines("-al", fx.sub), 24, 80);
    const std::string sub_title = title_line(absolute(fx.sub), 80);
    const int at_sub = index_of_name(view.lines, "sub");

    // Nothing changed below: back as it was left, without a listing read.
    ASSERT_TRUE(go_to(s, view, at_sub));
    ASSERT_TRUE(settle(s, "e"));
    std::size_t mark = s.mark();
    ASSERT_TRUE(settle(s, "q"));
    EXPECT_FALSE(read_a_directory(s, mark));
    EXPECT_TRUE(shows(s, view, title));

    // Changed from above, by a shell command and by folva's own copy.
    for (const std::string keys : {"!touch ../b-new\r ", "jjc../b-copy\r"}) {
        SCOPED_TRACE(keys);
        ASSERT_TRUE(settle(s, "e"));
        EXPECT_TRUE(shows(s, inner, sub_title, read_done));
        ASSERT_TRUE(settle(s, keys));
        ASSERT_TRUE(settle(s, "q"));
        std::vector<std::string> lines = fx.listing();
        view.reread(lines, index_of_name(lines, "sub"));
        EXPECT_TRUE(shows(s, view, title));
        EXPECT_EQ(working_directory(s), absolute(fx.path));
    }

    // A new order set above: the view below takes it on coming back.
    ASSERT_TRUE(settle(s, "e"));
    ASSERT_TRUE(settle(s, "Ot"));
    ASSERT_TRUE(settle(s, "q"));
    std::vector<std::string> lines = ls_lines("-alt", fx.path);
    view.reread(lines, index_of_name(lines, "sub"));
    EXPECT_TRUE(shows(s, view, title));
    s.send("q");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// A change made from outside is shown, whatever keys come before the view
// follows it, the next shell command or the way back: folva's own file
// commands drop only the changes they made themselves.
TEST(ViewsStayTrue, AnOutsideChangeIsNotTakenForFolvasOwn) {
    Tree fx;
    Tools& tools = fx.tools;
    // An editor that leaves a backup beside the file, as many do.
    const std::string editor = tools.script("ed", "touch -- \"$1~\"\n");
    Options o = fx.options();
    o.env = {{"EDITOR", editor}};
    auto& [s, view, title] = fx.start(o);
    ASSERT_TRUE(s.wait_idle());

    struct Case {
        const char* label;
        std::string before_change; // keys typed before the outside change
        std::string after_change;
        std::string current; // the file current afterwards
        bool back_from_sub;  // shown again by coming back, not by a shell command
        bool changed = true; // false: the only change is the editor's
    };
    const Case cases[] = {
        {"a movement", "", "j", "f06", false},
        {"a copy of another file", "", "cz-copy1\r", "z-copy1", false},
        {"made while a prompt waits", "c", "z-copy2\r", "z-copy2", false},
        {"a movement, then a view left", "", "j", "sub", true},
        {"the editor's backup", "", "e", "f05", false, false},
    };
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(go_to(s, view, "f05"));
        if (!c.before_change.empty()) {
            ASSERT_TRUE(settle(s, c.before_change));
        }
        // Before f00: on the first screen.
        if (c.changed)
            fx.file("a-outside" + std::to_string(++made));
        ASSERT_TRUE(settle(s, c.after_change));
        if (c.back_from_sub) {
            // The model moved as folva did, then in step with the change.
            for (char key : c.after_change)
                view.key(std::string(1, key));
            follow(view, followed_lines(view, fx.path), name_of(view.lines[view.current]));
            ASSERT_TRUE(go_to(s, view, "sub"));
            ASSERT_TRUE(settle(s, "e"));
            ASSERT_TRUE(settle(s, "q"));
        } else {
            ASSERT_TRUE(run_shell_line(s, "true"));
        }
        // The outside file shows (on the first screen), once, whichever came
        // first: the view following it or the command.
        const std::string outside = "a-outside" + std::to_string(made);
        const std::vector<std::string> rows = s.screen();
        if (c.changed && !c.back_from_sub) {
            EXPECT_EQ(
                std::count_if(rows.begin(), rows.end(),
                              [&](const std::string& row) { return name_of(row) == outside; }),
                1);
        }
        ASSERT_TRUE(settle(s, "R"));
        std::vector<std::string> lines = fx.listing();
        view.reread(lines, index_of_name(lines, c.current));
        EXPECT_TRUE(shows(s, view, title, read_done));
    }
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// A change inside a directory open in another view (a file or directory
// made there) shows in that directory's line in the view shown, its link
// count and times: a subdirectory's line, or "..".
TEST(ViewsStayTrue, AChangeInADirectoryOpenInAnotherViewShowsInItsLine) {
    Tree fx;
    auto& [s, view, title] = fx.start();
    ASSERT_TRUE(s.wait_idle());
    const std::string sub_title = title_line(absolute(fx.sub), 80);
    const auto relisted = [](ViewModel& model, const std::string& dir, const std::string& name) {
        model.lines[index_of_name(model.lines, name)] = model.relaid(ls_one(dir, name));
    };

    // Made in d/sub, then back in d, which itself is unchanged.
    ASSERT_TRUE(go_to(s, view, "sub"));
    ASSERT_TRUE(settle(s, "e"));
    ASSERT_TRUE(run_shell_line(s, "mkdir made-in-sub"));
    ASSERT_TRUE(settle(s, "q"));
    relisted(view, fx.path, "sub");
    EXPECT_TRUE(shows(s, view, title));

    // d again above d/sub, by the ".." of d/sub: made in d/sub from there.
    ASSERT_TRUE(settle(s, "e"));
    ViewModel inner(ls_lines("-al", fx.sub), 24, 80);
    ASSERT_TRUE(go_to(s, inner, ".."));
    ASSERT_TRUE(settle(s, "e"));
    ViewModel again(fx.listing(), 24, 80);
    ASSERT_TRUE(go_to(s, again, "sub"));
    ASSERT_TRUE(run_shell_line(s, "mkdir sub/made-from-above"));
    relisted(again, fx.path, "sub");
    EXPECT_TRUE(shows(s, again, title));

    // Back in d/sub (read again: it changed), then made in d: its "..".
    ASSERT_TRUE(settle(s, "q"));
    std::vector<std::string> lines = ls_lines("-al", fx.sub);
    inner.reread(lines, index_of_name(lines, ".."));
    ASSERT_TRUE(shows(s, inner, sub_title));
    ASSERT_TRUE(run_shell_line(s, "mkdir ../made-in-d"));
    relisted(inner, fx.sub, "..");
    EXPECT_TRUE(shows(s, inner, sub_title));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// ---------------------------------------------------------------------------
// A message, not the end.

TEST(ViewsNoNeedlessExit, BackingUpPassesViewsWhoseDirectoryIsGone) {
    Tree fx;
    auto& [s, view, title] = fx.start();
    ASSERT_TRUE(s.wait_idle());
    // d, then d/sub, then d again from the ".." line of d/sub.
    ASSERT_TRUE(go_to(s, view, "sub"));
    ASSERT_TRUE(settle(s, "e"));
    ASSERT_TRUE(settle(s, "je"));
    ASSERT_EQ(s.row(22), trimmed(title));

    ASSERT_TRUE(run_shell_line(s, "mv sub sub2"));
    ASSERT_TRUE(settle(s, "q"));
    std::vector<std::string> lines = fx.listing();
    view.reread(lines, index_of_name(lines, "sub2"));
    EXPECT_TRUE(shows(s, view, title,
                      about_directory("couldn't chdir() to `", absolute(fx.path) + "/sub",
                                      "': No such file or directory")));
    EXPECT_EQ(working_directory(s), absolute(fx.path));
    s.send("q");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(ViewsNoNeedlessExit, BackingUpWithNoDirectoryLeftBelowStays) {
    WorkDir first;
    const std::string other = first.tmp.dir("other");
    first.tmp.file("other/f");
    Session& s = first.start().session;
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(settle(s, "E" + absolute(other) + "\r"));
    ViewModel view(ls_lines("-al", other), 24, 80);
    const std::string title = title_line(absolute(other), 80);
    const std::string gone = absolute(first.path);
    ASSERT_EQ(rmdir(first.path.c_str()), 0);

    ASSERT_TRUE(settle(s, "q"));
    EXPECT_TRUE(
        shows(s, view, title,
              about_directory("couldn't chdir() to `", gone, "': No such file or directory")));
    EXPECT_EQ(working_directory(s), absolute(other));
    ASSERT_TRUE(settle(s, "j"));
    view.key("j");
    EXPECT_TRUE(shows(s, view, title)) << "still serving keys";
    s.send("Q");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(ViewsNoNeedlessExit, ARemovedDirectoryKeepsItsListingAndSaysSo) {
    Tree fx;
    auto& [s, view, title] = fx.start();
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "sub"));
    ASSERT_TRUE(settle(s, "e"));
    ViewModel inner(ls_lines("-al", fx.sub), 24, 80);
    const std::string sub_title = title_line(absolute(fx.sub), 80);
    const std::string gone = about_directory("couldn't read directory `", absolute(fx.sub),
                                             "': No such file or directory");

    // Removed by a shell command: the listing that is shown stays, after
    // the command and on R.
    ASSERT_TRUE(settle(s, "!rm -r ../sub\r "));
    EXPECT_TRUE(shows(s, inner, sub_title, gone));
    ASSERT_TRUE(settle(s, "jR"));
    inner.key("j");
    EXPECT_TRUE(shows(s, inner, sub_title, gone));
    ASSERT_TRUE(settle(s, "k"));
    inner.key("k");
    EXPECT_TRUE(shows(s, inner, sub_title)) << "still serving keys";

    // Its line was the last one: the new last line is current.
    ASSERT_TRUE(settle(s, "q"));
    std::vector<std::string> lines = fx.listing();
    view.reread(lines, int(lines.size()) - 1);
    EXPECT_TRUE(shows(s, view, title));
    s.send("q");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(ViewsNoNeedlessExit, AListingCutShortIsReportedNotShown) {
    Tree fx;
    Tools& tools = fx.tools;
    // folva lists with ls, and once "$T/cut" exists, ls writes its first
    // three lines and is killed.
    const std::string real_ls = real_program("ls");
    tools.script("ls", "[ -e \"$T/cut\" ] || exec " + real_ls +
                           " \"$@\"\n"
                           "" +
                           real_ls +
                           " \"$@\" | head -n 3\n"
                           "kill -9 $$\n");
    Options o = fx.options_with_tools();
    o.env.push_back({"FOLVA_LISTING", "ls"});
    auto& [s, view, title] = fx.start(o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "sub"));
    tools.dir.file("cut");
    const std::string cut = "': the listing command failed";

    ASSERT_TRUE(settle(s, "R"));
    EXPECT_TRUE(shows(s, view, title,
                      about_directory("couldn't read directory `", absolute(fx.path), cut)));
    ASSERT_TRUE(settle(s, "e"));
    EXPECT_TRUE(
        shows(s, view, title, about_directory("couldn't read directory `", absolute(fx.sub), cut)));
    EXPECT_EQ(working_directory(s), absolute(fx.path));
    s.send("q");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// Removes everything below the directory open as dirfd, at any depth: the
// names of a deep tree are too long for a path.
void remove_below(int dirfd) {
    for (const std::string& name : names_in(fdopendir(dup(dirfd)))) {
        int sub = openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (sub >= 0) {
            remove_below(sub);
            close(sub);
            unlinkat(dirfd, name.c_str(), AT_REMOVEDIR);
        } else {
            unlinkat(dirfd, name.c_str(), 0);
        }
    }
}

// A directory just short of PATH_MAX, and in it "long", whose absolute
// name is longer than that.
struct DeepTree {
    DeepTree() {
        int at = open(tmp.path().c_str(), O_RDONLY | O_DIRECTORY);
        start = absolute(tmp.path());
        while (start.size() < 4000) {
            const std::string part(std::min<std::size_t>(200, 4000 - start.size() - 1), 'p');
            mkdirat(at, part.c_str(), 0755);
            int next = openat(at, part.c_str(), O_RDONLY | O_DIRECTORY);
            close(at);
            at = next;
            start += "/" + part;
        }
        deep = start + "/" + std::string(100, 'l');
        mkdirat(at, std::string(100, 'l').c_str(), 0755);
        close(at);
    }
    ~DeepTree() {
        int at = open(tmp.path().c_str(), O_RDONLY | O_DIRECTORY);
        remove_below(at);
        close(at);
    }
    TempDir tmp;
    std::string start, deep;
};

TEST(ViewsNoNeedlessExit, ADirectoryNameLongerThanPathMaxIsRefused) {
    DeepTree fx;
    ASSERT_GT(fx.deep.size(), std::size_t(PATH_MAX));
    Options o;
    o.cwd = fx.start;
    Session s(o);
    ASSERT_TRUE(s.wait_idle());
    // Listed from inside: the long name's own line cannot be had by its path.
    const std::string was = absolute(".");
    ASSERT_EQ(chdir(fx.start.c_str()), 0);
    ViewModel view(ls_lines("-al", "."), 24, 80);
    ASSERT_EQ(chdir(was.c_str()), 0);
    const std::string title = title_line(fx.start, 80);
    ASSERT_EQ(fx.start.size(), 4000u);
    ASSERT_TRUE(go_to(s, view, std::string(100, 'l')));

    ASSERT_TRUE(settle(s, "e"));
    // The name loses its start, so that the reason shows.
    const std::string message = s.row(23);
    const std::string reason = "': File name too long";
    EXPECT_EQ(message.rfind("couldn't read directory `...", 0), 0u) << message;
    ASSERT_GT(message.size(), reason.size());
    EXPECT_EQ(message.substr(message.size() - reason.size()), reason);
    EXPECT_LE(message.size(), 79u);
    const std::string tail = message.substr(28, message.size() - 28 - reason.size());
    EXPECT_EQ(fx.deep.substr(fx.deep.size() - tail.size()), tail);
    EXPECT_TRUE(shows(s, view, title, message));
    EXPECT_EQ(working_directory(s), fx.start);

    ASSERT_TRUE(settle(s, "k"));
    view.key("k");
    EXPECT_TRUE(shows(s, view, title)) << "still serving keys";
    s.send("q");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.sanitizer_reports(), "");
}

} // namespace
} // namespace e2e
