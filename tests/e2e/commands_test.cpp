// The commands that leave the listing for a while or take it over: the
// editor and the pager, shell commands and the interactive shell, nested
// directory views, prompts, the sort order and the help pages.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>

#include "folva_screen.h"
#include "harness.h"
#include "steps.h"

namespace e2e {
namespace {

// Splits at newlines. The newline that ends the text adds no empty line, so "a\nb\n" gives two
// lines and back() is the last line written, which the log checks below count on. Empty text gives
// an empty vector, on which back() must not be called.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The settings `stty -a` reports as on ("icanon") or off ("-icanon").
std::set<std::string> stty_words(const std::string& text) {
    // An off setting keeps its dash as part of the word, so "-icanon" is stored whole and a lookup
    // of "icanon" does not find it.
    std::set<std::string> words;
    std::string word;
    // The blank added to the text ends the last word too; without it a word at the very end would
    // be collected but not stored. Separators in a row, such as "; ", add no empty words.
    for (char c : text + " ") {
        if (c == ' ' || c == '\n' || c == ';') {
            if (!word.empty())
                words.insert(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

::testing::AssertionResult cooked(const std::string& stty) {
    // Whole words are looked up, so a mode that is reported as off fails here. The first mode
    // missing ends the check, and the whole stty text goes into the failure message.
    std::set<std::string> words = stty_words(stty);
    for (const char* mode : {"icanon", "echo", "icrnl", "opost"}) {
        if (!words.count(mode))
            return ::testing::AssertionFailure() << "not " << mode << " in:\n" << stty;
    }
    return ::testing::AssertionSuccess();
}

std::string title_of_help(int cols) {
    // The fixed part is 11 characters, so 80 columns get 69 dashes after it. cols must be at least
    // 11: the subtraction is unsigned and would wrap round to a huge count.
    std::string title = "----- HELP ";
    return title + std::string(cols - title.size(), '-');
}

// ---------------------------------------------------------------------------
// Names that a shell would take apart.

TEST(CommandsSafety, EditorPagerAndShellGetEachNameAsOneArgument) {
    // The names hold ${IFS} where a command would need a blank, so a shell that expanded one would
    // run touch and leave one of the files P1 to P9. The others try quotes, a backslash, a leading
    // dash, blanks at either end, a tab and a newline.
    WorkDir w;
    Tools& tools = w.tools;
    const std::vector<std::string> names = {"a;touch${IFS}P1",
                                            "`touch${IFS}P2`",
                                            "$(touch${IFS}P3)",
                                            "x|touch${IFS}P4",
                                            "&touch${IFS}P5",
                                            "it's",
                                            "100%",
                                            "-rf",
                                            "back\\slash",
                                            "q\"uote",
                                            "<in>out",
                                            "my file",
                                            " lead",
                                            "trail ",
                                            "new\nline;touch${IFS}P6",
                                            "tab\tx",
                                            "x -> y",
                                            "'$(touch${IFS}P7)'",
                                            "\"$(touch${IFS}P8)\"",
                                            "'`touch${IFS}P9`'"};
    for (const auto& name : names)
        w.file(name, "x");
    // The recorder logs its arguments in brackets, one call to a line. The first argument, e, v or
    // sh, tells which of the three ways started it.
    std::string rec = tools.recorder("rec", "log");
    Options o = w.options();
    o.env = {{"EDITOR", rec + " e"}, {"PAGER", rec + " v"}, {"HOME", w.tmp.path()}};
    auto& [s, view, title] = w.start(o);
    ASSERT_TRUE(s.wait_idle());
    const std::vector<std::string>& lines = w.lines;
    // Two more for "." and "..". The name with a newline in it must also take a single line, or
    // the indexes used below would not match the rows.
    ASSERT_EQ(lines.size(), names.size() + 2);

    // Built while walking the listing, since the calls are logged in the order of the lines and
    // not in the order of names.
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string name = name_of(lines[i]);
        if (name == "." || name == "..")
            continue;
        SCOPED_TRACE(name);
        ASSERT_TRUE(go_to(s, view, static_cast<int>(i)));
        ASSERT_TRUE(settle(s, "e"));
        ASSERT_TRUE(settle(s, "v"));
        // However the user quotes it, '%' is the name as one word; one
        // that starts a word and could be taken for an option gets "./".
        ASSERT_TRUE(settle(s, "!" + rec + " sh % '%' \"%\" \"%\".orig x%\r"));
        // The wait for a key must be on the bottom row before the blank is sent; at the listing
        // itself a blank is the command that moves forward one line.
        ASSERT_EQ(s.row(23), press_any_key);
        ASSERT_TRUE(settle(s, " "));
        // For "-rf" the operand is "./-rf", which a program cannot take for an option. The name
        // alone is still used after the x below, where the word starts with x and the dash is
        // harmless.
        std::string operand = name[0] == '-' ? "./" + name : name;
        expected.push_back("[e][" + operand + "]");
        expected.push_back("[v][" + operand + "]");
        // One bracket for each of the five words typed after sh. For "-rf" the line is
        // [sh][./-rf][./-rf][./-rf][./-rf.orig][x-rf].
        expected.push_back("[sh][" + operand + "][" + operand + "][" + operand + "][" + operand +
                           ".orig][x" + name + "]");
    }
    std::string log;
    for (const std::string& call : expected)
        log += call + "\n";
    // The whole log is compared at once, so a call too many, a name split in two or a wrong order
    // fails as well as a missing call.
    EXPECT_EQ(tools.log("log"), log);
    expect_no_side_effects({w.tmp.path(), tools.dir.path()});
    EXPECT_TRUE(s.running());
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// ---------------------------------------------------------------------------
// The editor and the pager.

// Directory "d" with "notes" on the fourth line and a file on either side.
struct EditFixture : WorkDir {
    // The listing puts "." and ".." first, then alpha, notes and zeta, so notes is at index 3 with
    // a neighbour above and below that must stay as they are when its line is replaced.
    EditFixture() : WorkDir{{"alpha", "alpha\n"}, {"notes", "abc\n"}, {"zeta", "zeta\n"}} {}
    // The line of notes in the listing read.
    int notes() const { return index_of_listed(lines, "notes"); }
};

TEST(CommandsEditor, RunsInCookedModeWithOptionsAndTheLineIsListedAgain) {
    EditFixture fx;
    Tools& tools = fx.tools;
    // Records its arguments and the terminal's modes, changes the file, and
    // holds until a line is typed, which only a cooked terminal delivers.
    std::string editor =
        tools.script("editor", record_arguments("args") + "for last; do :; done\n"
                                                          "echo more >> \"$last\"\n"
                                                          "stty -a > \"$T/stty.part\"\n"
                                                          "mv \"$T/stty.part\" \"$T/stty\"\n"
                                                          "read answer\n"
                                                          "echo \"$answer\" > \"$T/answer\"\n");
    Options o = fx.options();
    // EDITOR holds a command with options, not just a path: the log further down must show -x and
    // -y as arguments of their own, ahead of the name.
    o.env = {{"EDITOR", editor + " -x -y"}};
    auto& [s, view, title] = fx.start(o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, fx.notes()));
    // Taken with the cursor already on notes, so that the screen after the editor can be compared
    // with it row by row.
    const std::vector<std::string> before = s.screen();
    // Masking and comparing with the whole mask demands that each of the termination signals is
    // caught, not just one of them. The same check after the editor shows that the handlers are in
    // place again.
    EXPECT_EQ(caught_signals(s.pid()) & termination_signals, termination_signals);

    // Sent without waiting for the screen to settle, because the editor script now holds at its
    // read. The file it makes is the sign that it has got that far.
    s.send("e");
    // The script writes stty.part and then renames it, so once the name stty exists its text is
    // complete and can be read straight away.
    ASSERT_TRUE(s.wait_for([&] { return exists(tools.path("stty")); }));
    EXPECT_TRUE(cooked(contents_of(tools.path("stty"))));
    // While the editor runs, the terminal has the modes it had before folva started, not merely
    // some cooked ones.
    EXPECT_TRUE(same_modes(s.settings_now(), s.settings_before()));
    ASSERT_TRUE(send_to_child(s, "typed\r"));

    // The return typed reached the script as a newline, which is what the icrnl mode does. In raw
    // mode its read would not have ended the line there.
    EXPECT_EQ(contents_of(tools.path("answer")), "typed\n");
    EXPECT_EQ(tools.log("args"), "[-x][-y][notes]\n");
    EXPECT_TRUE(raw(s.settings_now()));
    EXPECT_EQ(caught_signals(s.pid()) & termination_signals, termination_signals);
    // Repainted as before, but for the line of the changed file.
    const std::string relisted = in_columns(ls_one(fx.path, "notes"), columns_of(fx.lines));
    ASSERT_NE(relisted, "");
    // The file grew from the 4 bytes of "abc\n" to 9 with "more\n", so its line must differ. If it
    // did not, the comparison below could not tell a line listed again from one left alone.
    EXPECT_NE(relisted, fx.lines[fx.notes()]);
    std::vector<std::string> expected = before;
    // Rows are read from the screen without their trailing blanks, so the expected line has to
    // lose them too.
    expected[fx.notes()] = trimmed(relisted);
    EXPECT_EQ(s.screen(), expected);
    EXPECT_EQ(s.cursor_row(), fx.notes());
    EXPECT_EQ(s.cursor_col(), name_column(relisted));
    // On 24 rows the title is row 22, just above the message row, and it is in reverse video
    // across its full width.
    for (int c = 0; c < 80; ++c)
        ASSERT_TRUE(s.reverse_at(22, c)) << "title column " << c;
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(CommandsEditor, PagerRelistsTheLineOnlyInTheAccessAndChangeTimeOrders) {
    EditFixture fx;
    Tools& tools = fx.tools;
    // It reads the file and changes nothing else: only its access time moves,
    // which no directory watch reports.
    std::string pager =
        tools.script("pager", record_arguments("args") + "for last; do :; done\n"
                                                         "cat \"$last\" > /dev/null\n");
    Options o = fx.options();
    o.env = {{"PAGER", pager}};
    auto& [s, view, title] = fx.start(o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, fx.notes()));

    ASSERT_TRUE(settle(s, "v"));
    EXPECT_EQ(tools.log("args"), "[notes]\n");
    EXPECT_TRUE(shows(s, view, title)) << "the name order lists nothing again";

    // Each new order lists the directory again at once.
    auto sort_by = [&, &s = s, &view = view, &title = title](const char* order, const char* flags) {
        // O asks for the order and the letter after it answers at once, with no return needed.
        ASSERT_TRUE(settle(s, std::string("O") + order));
        std::vector<std::string> lines = ls_lines(flags, fx.path);
        // The new order can put notes on another line, so the model is given its index in the new
        // lines: the current file stays the same, not the current row.
        view.reread(lines, index_of_listed(lines, "notes"));
        // Ctrl-L paints the screen again, which takes the message about the sort order off the
        // last row. The check after it expects no message.
        ASSERT_TRUE(settle(s, "\f"));
        EXPECT_TRUE(shows(s, view, title));
    };
    for (const char* flags : {"-altu", "-aclt"}) {
        SCOPED_TRACE(flags);
        // The character at index 4 is u in "-altu" and t in "-aclt", which is enough to pick the
        // letter to answer with.
        sort_by(flags[4] == 'u' ? "u" : "c", flags);
        ASSERT_TRUE(settle(s, "v"));
        // The same flags are used for the single line, so it carries the time that this order
        // shows: the access time for "-altu", the change time for "-aclt".
        const std::string relisted = ls_one(fx.path, "notes", flags);
        ASSERT_NE(relisted, "");
        // The line is replaced where it stands. Even if the new time would sort the file
        // elsewhere, the pager does not move it; that waits for the next sort.
        view.lines[view.current] = view.relaid(relisted);
        EXPECT_TRUE(shows(s, view, title));
    }
    // Back in the modification-time order the pager changes nothing on screen.
    sort_by("t", "-alt");
    ASSERT_TRUE(settle(s, "v"));
    EXPECT_TRUE(shows(s, view, title));
    // The pager ran four times: once by name, once in each of the two orders of the loop and once
    // by modification time. The checks of an unchanged screen therefore do not pass for want of a
    // run.
    EXPECT_EQ(lines_of(tools.log("args")).size(), 4u);
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// ---------------------------------------------------------------------------
// Directories opened as nested views.

TEST(CommandsDirectories, DirectoryLinesOpenNestedViewsAndQComesBack) {
    // Listings are of directories inside the TempDir: the ".." line of its
    // top is /tmp, which other tests change at any time.
    WorkDir w{"a1", "a2", "a3", "sub/", "sub/inner", "z9"};
    const std::string sub = w.at("sub");
    auto& [s, root, root_title] = w.start();
    ASSERT_TRUE(s.wait_idle());
    const std::string sub_title = title_line(absolute(sub), 80);
    ASSERT_TRUE(go_to(s, root, index_of_listed(root.lines, "sub")));

    // On a directory the same key that starts the editor for a file opens a view of it instead.
    ASSERT_TRUE(settle(s, "e"));
    ViewModel inner(ls_lines("-al", sub), 24, 80);
    EXPECT_TRUE(shows(s, inner, sub_title, read_done));

    // ".." opens the parent as a third view; nothing is popped.
    ASSERT_TRUE(go_to(s, inner, 1));
    ASSERT_TRUE(settle(s, "e"));
    // A model of its own, because the third view starts afresh while root still holds the first
    // view with its cursor on sub. Both have the same directory and title, and only the cursor and
    // scrolling can differ.
    ViewModel parent_again(ls_lines("-al", w.path), 24, 80);
    EXPECT_TRUE(shows(s, parent_again, root_title, read_done));

    ASSERT_TRUE(settle(s, "q"));
    EXPECT_TRUE(shows(s, inner, sub_title));
    ASSERT_TRUE(settle(s, "q"));
    EXPECT_TRUE(shows(s, root, root_title)) << "the first view comes back as it was left";
    // In the first view there is nothing to go back to, so q ends the program. Exit at this point
    // also shows that no further view was left on the stack.
    s.send("q");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(CommandsDirectories, DotAndDotDotOfTheRootDoNothing) {
    struct Case {
        const char* label;
        std::string dir;
        int line;
    };
    TempDir tmp;
    // The two lines both lead back to the directory shown: "." at index 0, and ".." of the root,
    // which is the root itself, at index 1.
    for (const Case& c : {Case{"dot", tmp.dir("d"), 0}, Case{"dot_dot_of_root", "/", 1}}) {
        SCOPED_TRACE(c.label);
        Options o;
        o.args = {c.dir};
        Started started(o, ls_lines("-al", c.dir), c.dir);
        auto& [s, view, title] = started;
        ASSERT_TRUE(s.wait_idle());
        // Moving away and back takes the start-up message off the row first.
        ASSERT_TRUE(move(s, view, "j"));
        ASSERT_TRUE(go_to(s, view, c.line));
        ASSERT_EQ(name_of(view.lines[c.line]), c.line == 0 ? "." : "..");
        const std::size_t mark = s.mark();
        ASSERT_TRUE(settle(s, "e"));
        // Not one byte may be sent, so a bell, a message or a repaint of the same view would fail
        // too.
        EXPECT_EQ(s.bytes_since(mark), "");
        // Had a view been opened, this q would just leave it and the program would go on running.
        // Its exit with 0 shows that the first view was still on top.
        s.send("q");
        EXPECT_EQ(s.wait_exit(), 0) << "a view was opened";
    }
}

TEST(CommandsDirectories, EditDirectoryPromptOpensTypedNames) {
    // The home directory is in a tree apart from the one listed, so "~" can't come out right by
    // being looked up from the working directory.
    TempDir tmp, home_tmp;
    const std::string top = tmp.dir("top");
    std::string dir = tmp.dir("top/d");
    std::string sub = tmp.dir("top/d/sub");
    tmp.file("top/d/notes");
    const std::string home = home_tmp.dir("me");
    std::string in_home = home_tmp.dir("me/projects");
    Options o;
    // Started in d, with no argument, so that d is both the view shown and the place from which
    // "sub" and ".." are resolved.
    o.cwd = dir;
    o.env = {{"HOME", home}};
    Started started(o, ls_lines("-al", dir), dir);
    auto& [s, view, title] = started;
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, 2));

    struct Opens {
        const char* typed;
        std::string dir;
    };
    for (const Opens& c :
         {Opens{"sub", sub}, Opens{"~/projects", in_home}, Opens{"~", home}, Opens{"..", top}}) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(settle(s, std::string("E") + c.typed + "\r"));
        // A view just opened is compared with a new model, with the message that the directory was
        // read. After the q below, the first view must come back with its own cursor and no
        // message.
        EXPECT_TRUE(shows(s, ViewModel(ls_lines("-al", c.dir), 24, 80),
                          title_line(absolute(c.dir), 80), read_done));
        // Going back matters for the next name as well: ".." means top just because d is on top
        // again when it is typed.
        ASSERT_TRUE(settle(s, "q"));
        EXPECT_TRUE(shows(s, view, title));
    }
    struct Refused {
        const char* typed;
        const char* message;
    };
    // A file and a name that does not exist get the same message. The null stands for a text that
    // can't be a constant, since it has the home directory's path in it.
    for (const Refused& c : {Refused{"notes", "`notes' is not a valid directory name"},
                             Refused{"missing", "`missing' is not a valid directory name"},
                             Refused{"~/none", nullptr}}) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(settle(s, std::string("E") + c.typed + "\r"));
        // The message names the path after "~" is replaced, so "~/none" is reported as the home
        // directory followed by /none.
        std::string message =
            c.message ? c.message : "`" + home + "/none' is not a valid directory name";
        EXPECT_TRUE(shows(s, view, title, message));
    }
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(CommandsDirectories, UnreadableDirectoriesAreRefusedWithTheirOwnMessages) {
    WorkDir w{"a"};
    std::string locked = w.dir("locked");
    // With mode 0 the directory can be neither read nor entered, yet its line is still listed, as
    // that needs rights on the parent alone.
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    Options o = w.options();
    // Root passes permission checks whatever the mode, so as root the directory would open and no
    // refusal would be seen.
    o.unprivileged = true;
    auto& [s, view, title] = w.start(o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, index_of_listed(view.lines, "locked")));

    ASSERT_TRUE(settle(s, "e"));
    // This text says "permissions" and the one from the prompt below says "permission". The two
    // come from different commands and are compared letter by letter, so neither can stand in for
    // the other.
    EXPECT_TRUE(shows(s, view, title, "need read & exec permissions to edit `locked'"));
    ASSERT_TRUE(settle(s, "Elocked\r"));
    EXPECT_TRUE(shows(s, view, title, "need read & exec permission to edit `locked'"));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(CommandsDirectories, CwdFollowsTheViewOnTopWhenSet) {
    WorkDir w{"sub/"};
    const std::string sub = w.at("sub");
    // The log is kept with the tools and not in the directory listed, so that writing it does not
    // change the listing under test.
    const std::string log = w.tools.path("cwd");
    Options o = w.options();
    // A value that is plainly wrong at the start, so a correct first record shows that folva set
    // the variable itself before any view was opened.
    o.env = {{"CWD", "/nowhere"}};
    auto& [s, view, title] = w.start(o);
    ASSERT_TRUE(s.wait_idle());

    // Runs one command line and then presses the key it waits for, which leaves the listing on
    // screen for the next step. A failed ASSERT in here leaves the lambda and not the test.
    auto record = [&s = s](const std::string& command) {
        ASSERT_TRUE(settle(s, "!" + command + "\r"));
        ASSERT_EQ(s.row(23), press_any_key);
        ASSERT_TRUE(settle(s, " "));
    };
    record("echo \"$CWD\" >> " + log);
    ASSERT_TRUE(go_to(s, view, index_of_listed(view.lines, "sub")));
    ASSERT_TRUE(settle(s, "e"));
    // This types "!!", which runs the line before once more. Its $CWD is expanded by the shell on
    // each run, so the same line records the new directory.
    record("!");
    ASSERT_TRUE(settle(s, "q"));
    record("!");
    EXPECT_EQ(lines_of(contents_of(log)),
              (std::vector<std::string>{absolute(w.path), absolute(sub), absolute(w.path)}));
}

TEST(CommandsDirectories, CwdIsNotAddedWhenUnset) {
    WorkDir w{"sub/"};
    Tools& tools = w.tools;
    Options o = w.options();
    // No value means that the variable is taken out of the environment, which is not the same as
    // setting it to an empty string.
    o.env = {{"CWD", std::nullopt}};
    auto& [s, view, title] = w.start(o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, index_of_listed(view.lines, "sub")));
    ASSERT_TRUE(settle(s, "e"));
    ASSERT_TRUE(settle(s, "!env > " + tools.path("env") + "\r"));
    ASSERT_TRUE(settle(s, " "));
    const std::string env = contents_of(tools.path("env"));
    // Guards the two checks below, which look for something absent and would pass on an empty file
    // if the command had not run.
    ASSERT_NE(env, "");
    // Looked for at the start of a line, so that a variable such as OLDCWD does not count. The
    // first line has no newline before it and needs the check that follows.
    EXPECT_EQ(env.find("\nCWD="), std::string::npos) << env;
    EXPECT_FALSE(env.starts_with("CWD=")) << env;
}

// ---------------------------------------------------------------------------
// Prompts.

TEST(CommandsPrompt, AbortHintCompletionRubOutAndAbort) {
    WorkDir w{"alpha", "alphabet/", "alpine"};
    Tools& tools = w.tools;
    const std::string alphabet = w.at("alphabet");
    auto& [s, view, title] = w.start();
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, 2));
    // The prompt ends in a blank that the row read from the screen lacks, hence trimmed() while
    // nothing is typed. The cursor still stands after that blank, at column 34.
    const std::string prompt = "(C-g to Abort) Directory to edit: ";

    ASSERT_TRUE(settle(s, "E"));
    EXPECT_EQ(s.row(23), trimmed(prompt));
    EXPECT_EQ(s.cursor_row(), 23);
    EXPECT_EQ(s.cursor_col(), int(prompt.size()));

    ASSERT_TRUE(settle(s, "alp"));
    std::size_t mark = s.mark();
    ASSERT_TRUE(settle(s, "\t"));
    // The bell is the one byte sent: with nothing to add, the answer and the cursor stay where
    // they are.
    EXPECT_EQ(s.bytes_since(mark), "\a") << "alpha, alphabet and alpine share only alp";
    EXPECT_EQ(s.row(23), prompt + "alp");

    // Ctrl-H and the terminal's erase character both rub out.
    ASSERT_TRUE(settle(s, "\x7f\bphab"));
    // From "alp" the two erase keys took the p and the l, and "phab" after the remaining a makes
    // "aphab".
    EXPECT_EQ(s.row(23), prompt + "aphab");
    // One for each of the five characters, so the answer is empty and the next one has nothing to
    // take.
    ASSERT_TRUE(settle(s, "\b\b\b\b\b"));
    EXPECT_EQ(s.row(23), trimmed(prompt));
    mark = s.mark();
    ASSERT_TRUE(settle(s, "\b"));
    EXPECT_EQ(s.bytes_since(mark), "\a") << "nothing left to rub out";
    // With "alphab" the other two names no longer fit, so the rest is filled in. The slash is
    // added because the name is a directory, which makes 9 characters and puts the cursor at
    // column 43.
    ASSERT_TRUE(settle(s, "alphab\t"));
    EXPECT_EQ(s.row(23), prompt + "alphabet/") << "a directory, the only one";
    EXPECT_EQ(s.cursor_col(), int(prompt.size() + 9));
    ASSERT_TRUE(settle(s, "\r"));
    EXPECT_TRUE(shows(s, ViewModel(ls_lines("-al", alphabet), 24, 80),
                      title_line(absolute(alphabet), 80), read_done));
    ASSERT_TRUE(settle(s, "q"));

    // Ctrl-G at either prompt runs nothing.
    ASSERT_TRUE(settle(s, "E"));
    // The name is a valid one that was opened just before, so it is the Ctrl-G and not a bad
    // answer that keeps the view from opening.
    ASSERT_TRUE(settle(s, "alphabet\a"));
    EXPECT_TRUE(shows(s, view, title, "Aborted"));
    ASSERT_TRUE(settle(s, "!"));
    EXPECT_EQ(s.row(23), "(C-g to Abort) !");
    ASSERT_TRUE(settle(s, "touch " + tools.path("ran") + "\a"));
    EXPECT_TRUE(shows(s, view, title, "Aborted"));
    // The message alone would not prove that nothing ran; the command would have left this file
    // behind.
    EXPECT_FALSE(exists(tools.path("ran")));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// ---------------------------------------------------------------------------
// Shell commands and the interactive shell.

// Directory "d" with three files and a recorder for shell commands.
struct ShellFixture : WorkDir {
    ShellFixture() : WorkDir{"first", "second", "third"} {}
    // A default initialiser, which runs after the WorkDir base is built, so tools is ready to be
    // used here.
    const std::string rec = tools.recorder("rec", "log");
};

TEST(CommandsShell, CommandLineIsShownThenWaitsForAKeyThatIsNoCommand) {
    ShellFixture fx;
    auto& [s, view, title] = fx.start();
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, index_of_listed(fx.lines, "second")));

    const std::size_t mark = s.mark();
    ASSERT_TRUE(settle(s, "!" + fx.rec + " % and '%' \"%\"\r"));
    // What is put in for % depends on the quotes around it: a bare one brings its own single
    // quotes, while one that is quoted already keeps the quotes typed. In the three cases the
    // shell sees a single word.
    const std::string expanded = fx.rec + " 'second' and 'second' \"second\"";
    // Written on the message row, then moved up a row for the command's output.
    EXPECT_NE(s.bytes_since(mark).find("\x1b[24;1H\x1b[K" + expanded), std::string::npos)
        << ::testing::PrintToString(s.bytes_since(mark));
    EXPECT_EQ(s.row(22), expanded);
    EXPECT_EQ(s.row(23), press_any_key);
    for (int c = 0; c < int(press_any_key.size()); ++c)
        ASSERT_TRUE(s.reverse_at(23, c)) << "column " << c;
    // The log shows what the shell made of that line: four arguments, with none of the quotes left
    // in them.
    EXPECT_EQ(fx.tools.log("log"), "[second][and][second][second]\n");
    // The terminal is back in raw mode while the prompt waits, so a single key can answer without
    // a return.
    EXPECT_TRUE(raw(s.settings_now()));

    // Still waiting after the wait for idle: "j" is that key, and no move.
    ASSERT_TRUE(settle(s, "j"));
    // At the listing "j" would have moved to third. The view is unchanged, so the key was used up
    // by the wait.
    EXPECT_TRUE(shows(s, view, title));

    // Without % the command runs as typed.
    ASSERT_TRUE(settle(s, "!" + fx.rec + " plain\r"));
    EXPECT_EQ(s.row(22), fx.rec + " plain");
    // The same with "q", which would have ended the program at the listing; that it is still
    // running is checked below.
    ASSERT_TRUE(settle(s, "q"));
    EXPECT_TRUE(shows(s, view, title));
    EXPECT_TRUE(s.running());
    EXPECT_EQ(lines_of(fx.tools.log("log")).back(), "[plain]");
}

TEST(CommandsShell, PercentWhereTheShellsReadingIsUnclearRunsNothing) {
    ShellFixture fx;
    auto& [s, view, title] = fx.start();
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, index_of_listed(fx.lines, "second")));

    // A parameter's pattern, a remainder, a quote left open: the name could
    // be read as anything there.
    for (const char* line : {" ${x:-%}", " $((7 % 2))", " '%", " \"a\" \"%"}) {
        SCOPED_TRACE(line);
        ASSERT_TRUE(settle(s, "!" + fx.rec + line + "\r"));
        EXPECT_TRUE(
            shows(s, view, title, "not run: can't tell how the shell reads that % (\\% is a %)"));
    }
    // The recorder called "log" writes to log.log. That file is made by its first run, so its
    // absence covers the four lines refused above.
    EXPECT_FALSE(exists(fx.tools.path("log.log")));
    // A refused line is not kept as the previous command either, so there is nothing to repeat.
    ASSERT_TRUE(settle(s, "!!\r"));
    EXPECT_TRUE(shows(s, view, title, "No Previous Shell Command"));
    // Written as "\%", each is the shell's own.
    ASSERT_TRUE(settle(s, "!" + fx.rec + " $((7 \\% 2)) % \"${x:-\\%}\"\r"));
    EXPECT_EQ(s.row(23), press_any_key);
    // The arithmetic gives 7 % 2 = 1, the free % is the current name, and the unset x falls back
    // to its default, a plain %.
    EXPECT_EQ(fx.tools.log("log"), "[1][second][%]\n");
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(CommandsShell, RepeatRunsThePreviousLineAndBracketReexpands) {
    ShellFixture fx;
    auto& [s, view, title] = fx.start();
    ASSERT_TRUE(s.wait_idle());

    // Both ways to repeat need an earlier command. With none they show a message over the listing
    // and do not wait for a key.
    for (const char* again : {"!", "["}) {
        SCOPED_TRACE(again);
        ASSERT_TRUE(settle(s, std::string("!") + again + "\r"));
        EXPECT_TRUE(shows(s, view, title, "No Previous Shell Command"));
    }
    const std::string log = fx.tools.path("log.log");
    ASSERT_FALSE(exists(log));

    struct Step {
        const char* line;  // moved to first
        const char* typed; // after "!"
        const char* recorded;
    };
    // Only "!" or "[" alone repeats: a longer answer that starts with one
    // is a command line of its own, the shell's test or its negation.
    const std::string typed = fx.rec + " %";
    // The recorder runs only if the test succeeds, so a "yes" in the log shows that both % in the
    // line became the name of an existing file.
    const std::string test = "[ -f % ] && " + fx.rec + " yes %";
    const std::string negated = "! " + fx.rec + " no %";
    for (const Step& step :
         {Step{"first", typed.c_str(), "[first]"}, Step{"third", "!", "[first]"},
          Step{"third", "[", "[third]"}, Step{"second", test.c_str(), "[yes][second]"},
          Step{"first", negated.c_str(), "[no][first]"}, Step{"third", "!", "[no][first]"},
          Step{"third", "[", "[no][third]"}}) {
        SCOPED_TRACE(step.typed);
        // Moving between the steps is what tells the two apart. On third, "!" runs the line as it
        // was expanded before and logs [first], while "[" puts in the name again and logs [third].
        ASSERT_TRUE(go_to(s, view, index_of_listed(fx.lines, step.line)));
        ASSERT_TRUE(settle(s, std::string("!") + step.typed + "\r"));
        EXPECT_EQ(s.row(23), press_any_key);
        ASSERT_TRUE(settle(s, " "));
        EXPECT_TRUE(shows(s, view, title));
        EXPECT_EQ(lines_of(contents_of(log)).back(), step.recorded);
    }
    // Seven steps, seven lines: a step that ran its command twice would still have the right last
    // line but would show up in this count.
    EXPECT_EQ(lines_of(contents_of(log)).size(), 7u);
}

TEST(CommandsShell, InteractiveShellGetsTheTerminalAndItsBaseName) {
    ShellFixture fx;
    // The shell sees its argv[0] as $0; a link gives it a name of its own.
    const std::string shell = fx.tools.path("fsh");
    ASSERT_EQ(symlink("/bin/sh", shell.c_str()), 0);
    Options o = fx.options();
    o.env = {{"SHELL", shell}};
    auto& [s, view, title] = fx.start(o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, 3));

    // An empty answer at the prompt asks for the interactive shell.
    s.send("!\r");
    // Both signs are needed before typing. The terminal must have left raw mode, so that what is
    // sent next goes to the shell, and the notice must be on screen.
    ASSERT_TRUE(s.wait_for([&s = s] {
        const std::vector<std::string> shown = s.screen();
        return !raw(s.settings_now()) && std::find(shown.begin(), shown.end(),
                                                   "Starting interactive shell ...") != shown.end();
    })) << s.screen_text();
    const std::string stty = fx.tools.path("stty");
    s.send("echo \"$0\" > " + fx.tools.path("argv0") + "; stty -a > " + stty + ".part; mv " + stty +
           ".part " + stty + "\r");
    ASSERT_TRUE(s.wait_for([&] { return exists(stty); })) << s.screen_text();
    // Just the last part of the path is passed as the shell's own name, though SHELL holds all of
    // it.
    EXPECT_EQ(contents_of(fx.tools.path("argv0")), "fsh\n");
    EXPECT_TRUE(cooked(contents_of(stty)));
    EXPECT_TRUE(same_modes(s.settings_now(), s.settings_before()));

    ASSERT_TRUE(send_to_child(s, "exit\r"));
    EXPECT_TRUE(comes_to_show(s, view, title)) << "repainted with no key to press";
    EXPECT_TRUE(raw(s.settings_now()));
    EXPECT_EQ(caught_signals(s.pid()) & termination_signals, termination_signals);

    // The shell's name is now the previous command: as a command line it
    // starts the shell again, then waits for a key.
    s.send("!!\r");
    // The exit below must not be sent while folva still reads the keys, or its letters would be
    // taken as commands. Leaving raw mode marks the handover.
    ASSERT_TRUE(s.wait_for([&s = s] { return !raw(s.settings_now()); }));
    ASSERT_TRUE(send_to_child(s, "exit\r"));
    EXPECT_TRUE(row_comes_to(s, 23, press_any_key));
    ASSERT_TRUE(settle(s, " "));
    EXPECT_TRUE(shows(s, view, title));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(CommandsShell, MissingShellIsNamedOverTheListing) {
    ShellFixture fx;
    Options o = fx.options();
    o.env = {{"SHELL", "/nonexistent/sh"}};
    auto& [s, view, title] = fx.start(o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, 2));
    ASSERT_TRUE(settle(s, "!\r"));
    // The failure is reported on the message row of the listing and no key is awaited, unlike a
    // command line that fails, which is tried below.
    EXPECT_TRUE(
        shows(s, view, title, "couldn't start `/nonexistent/sh': No such file or directory"));
    // The attempt must leave no trace in the terminal or the signal handlers, although no shell
    // ever ran.
    EXPECT_TRUE(raw(s.settings_now()));
    EXPECT_EQ(caught_signals(s.pid()) & termination_signals, termination_signals);
    // Run as a command line, the missing shell's name only fails there.
    ASSERT_TRUE(settle(s, "!!\r"));
    // The line is looked for on all rows, since the shell's own error text below it pushes it up
    // by a number of rows that depends on that shell.
    const std::vector<std::string> shown = s.screen();
    EXPECT_NE(std::find(shown.begin(), shown.end(), "/nonexistent/sh"), shown.end())
        << s.screen_text();
    EXPECT_EQ(s.row(23), press_any_key);
    ASSERT_TRUE(settle(s, " "));
    EXPECT_TRUE(shows(s, view, title));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// ---------------------------------------------------------------------------
// The sort order.

// With folva's own lister the lines at hand are sorted again; the listing
// command's lines are read again in the other order.
class CommandsSortOrderBy : public ::testing::TestWithParam<bool> {};

TEST_P(CommandsSortOrderBy, LetterSortsTheViewAtOnceKeepingTheCurrentFile) {
    const bool listing_command = GetParam();
    SortedFixture fixture;
    const std::string& dir = fixture.path;
    Options o = fixture.options();
    if (listing_command)
        o.env = {{"FOLVA_LISTING", "ls"}};
    // The parameter changes where the lines come from and not what is expected of them: the same
    // cases run for both listers, and just the notice of reading differs.
    auto& [s, view, title] = fixture.start(o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, index_of_listed(view.lines, "beta")));

    struct Case {
        const char* key;
        const char* message;
        const char* flags; // the order shown afterwards
        bool sorted;       // whether the listing is sorted again for it
    };
    // Expected for a key that is not one of the orders offered. Case counts: "t" is an order and
    // "T" is not.
    const char* unchanged = "Sort order not changed.";
    for (const Case& c :
         {Case{"t", "Sorting by `modification time' now.", "-alt", true},
          Case{"u", "Sorting by `access time' now.", "-altu", true},
          Case{"T", unchanged, "-altu", false},
          Case{"c", "Sorting by `inode-change time' now.", "-aclt", true},
          Case{"\r", unchanged, "-aclt", false}, Case{"\x1b", unchanged, "-aclt", false},
          Case{"a", "Sorting `alphabetically' now.", "-al", true},
          Case{"a", "Sorting `alphabetically' now.", "-al", false}}) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.key)));
        ASSERT_TRUE(settle(s, "O"));
        EXPECT_EQ(s.row(23), "Set sort order to? [a, c, t, u, s, x, r]:");
        // The prompt is 41 characters long and a blank follows it, which puts the cursor at column
        // 42.
        EXPECT_EQ(s.cursor_col(), 42);
        const std::size_t mark = s.mark();
        ASSERT_TRUE(settle(s, c.key));
        // The reference is taken from ls with the flags of the order that should now hold, also
        // when the key changed nothing.
        std::vector<std::string> lines = ls_lines(c.flags, dir);
        if (c.sorted)
            view.reread(lines, index_of_listed(lines, "beta"));
        // For a key that does not sort, the model was left alone, so this confirms that the flags
        // given in the case are still those of the order before.
        EXPECT_EQ(view.lines, lines);
        EXPECT_TRUE(shows(s, view, title, c.message));
        // Nothing changed in the directory: the lines folva has are sorted again.
        EXPECT_EQ(painted_text(s.bytes_since(mark)).find("Reading directory") != std::string::npos,
                  listing_command && c.sorted);
    }

    // A file made from outside meanwhile: the directory is read again for
    // the next order, and the new file is in it.
    fixture.file("epsilon", "new");
    const std::size_t mark = s.mark();
    ASSERT_TRUE(settle(s, "Ot"));
    std::vector<std::string> lines = ls_lines("-alt", dir);
    // Makes sure that the reference listing has the new file; otherwise a screen without it would
    // match and the test would prove nothing.
    ASSERT_NE(index_of_listed(lines, "epsilon"), -1);
    view.reread(lines, index_of_listed(lines, "beta"));
    EXPECT_TRUE(shows(s, view, title, "Sorting by `modification time' now."));
    // Read again with either lister: lines in hand can be sorted anew only as long as the
    // directory has not changed.
    EXPECT_NE(painted_text(s.bytes_since(mark)).find("Reading directory"), std::string::npos);
    EXPECT_EQ(s.sanitizer_reports(), "");
}

INSTANTIATE_TEST_SUITE_P(Listers, CommandsSortOrderBy, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "listing_command" : "own_lister";
                         });

TEST(CommandsSortOrder, AccessTimesAFileViewedSinceMovedAreReadAgain) {
    // A pager reads the file shown in the order by name, which moves its
    // access time and no watch tells: by access time the directory is
    // listed again, by another order the lines at hand do.
    SortedFixture fixture;
    const std::string& dir = fixture.path;
    const std::string pager =
        fixture.tools.script("pager", "for last; do :; done\ncat \"$last\" > /dev/null\n");
    Options o = fixture.options();
    o.env = {{"PAGER", pager}};
    auto& [s, view, title] = fixture.start(o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, index_of_listed(view.lines, "beta")));
    ASSERT_TRUE(settle(s, "v"));
    ASSERT_TRUE(shows(s, view, title));
    // The order of the two letters matters. "u" comes first, straight after the pager ran in the
    // order by name, and "t" then follows on a listing that has just been read.
    for (const char* key : {"u", "t"}) {
        SCOPED_TRACE(key);
        const char* flags = *key == 'u' ? "-altu" : "-alt";
        const std::size_t mark = s.mark();
        ASSERT_TRUE(settle(s, std::string("O") + key));
        std::vector<std::string> lines = ls_lines(flags, dir);
        view.reread(lines, index_of_listed(lines, "beta"));
        EXPECT_TRUE(shows(s, view, title,
                          *key == 'u' ? "Sorting by `access time' now."
                                      : "Sorting by `modification time' now."));
        EXPECT_EQ(painted_text(s.bytes_since(mark)).find("Reading directory") != std::string::npos,
                  *key == 'u');
    }
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// ---------------------------------------------------------------------------
// Help.

const std::vector<std::string> help_text = {
    " CURSOR MOVEMENT COMMANDS:",
    "",
    "    ?  H               Display this help.",
    "    q                  Back up directory tree if possible, else quit.",
    "    Q                  Exit immediately.",
    "    j  n  ^N  SPC  CR  Forward  one line.",
    "    DOWN_ARROW_KEY             \"        .",
    "    k  p  ^P  ^Y       Backward one line.",
    "    UP_ARROW_KEY               \"        .",
    "    ^F  ^V             Forward  one window.",
    "    PAGE_DOWN_KEY              \"        .",
    "    b  ^B  ^Z  ESC-V   Backward one window.",
    "    PAGE_UP_KEY                \"        .",
    "    ^D                 Forward  one half-window.",
    "    ^U                 Backward one half-window.",
    "    <  ESC-<           Go to first line of listing.",
    "    HOME_KEY                   \"        .",
    "    >  ESC->           Go to last line of listing.",
    "    END_KEY                    \"        .",
    "    =  ^G              Tell which line of how many is current.",
    "    /                  Search forward for string.",
    "    \\                  Search backward for string.",
    "    ;                  Repeat the last search.",
    "    ,                  Repeat the last search the other way.",
    "    .                  Hide the names beginning with `.', or show them again.",
    "    |                  Show only the names containing a string (empty: all).",
    "",
    " COMMANDS WHICH OPERATE ON THE CURRENT FILE:",
    "",
    "    c                  Copy current file or whole tree - prompts for target.",
    "    d                  Move current file or tree to the trash - prompts first.",
    "    D                  Delete current file or tree for good - prompts first.",
    "    e  f               Edit the current file with $EDITOR (default `vi').",
    "                       or the current directory with `folva'.",
    "    l  RIGHT_ARROW_KEY Edit the current directory; else ring the bell.",
    "    h  LEFT_ARROW_KEY  Back up directory tree if possible, else ring.",
    "    -                  Edit the parent directory, this one current.",
    "    +                  Make a directory - prompts for its name.",
    "    m  v               View current file with $PAGER (default `more').",
    "    r                  Rename current file, onto other file systems too.",
    "    C                  Compress current file.",
    "    E                  Prompt for and edit a directory.",
    "    G                  Change the group of the current file.",
    "    L                  Link current file to another file.",
    "    M                  Change the mode of the current file.",
    "    N                  Make a new, empty file - prompts for its name.",
    "    P                  Print current file with $FOLVAPRT (default `print').",
    "    o                  Open current file with the program for its type.",
    "    O                  Prompt for a new sorting order (a, c, t, u, s, x, r).",
    "    R  g               Rereads the current directory and updates the display.",
    "    S                  Make a symbolic link to the current file.",
    "    t                  Tag or untag the current file and go to the next.",
    "    T                  Tag the files whose names contain a string;",
    "                       an empty one untags all. With files tagged,",
    "                       c d D r C G L M P U and % of ! take every one.",
    "    U                  Uncompress current file.",
    "    u                  Undo the last change made (each u the one before).",
    "",
    " MISCELLANEOUS COMMANDS:",
    "",
    "    !                  starts up a shell.",
    "    ! cmd              executes a shell command - prompts for command.",
    "                       A `%' in \"cmd\" is replaced by the current",
    "                       filename before execution.",
    "    !!                 reexecutes previous shell command.",
    "    ![                 reexecutes previous shell command, reexpanding",
    "                       any `%' to the now current file name.",
    "    ^L                 Repaint screen.",
    "    ^G  ^C  ESC        Abort from a prompt.",
    "    ^A  ^E             Go to the start / end of the answer at a prompt",
    "                       (so do HOME and END; the arrows move within it).",
    "    ^U  ^W             Rub out the whole answer / the word before the",
    "                       cursor at a prompt; DEL the character under it.",
    "    TAB                Complete a name at a prompt; twice, list the choices.",
    "    CR                 Signifies end-of-response when in a prompt.",
    "    V                  Print out version string.",
};

// Which of the three is shown depends on where the page lies: the first page of several, one in
// the middle, or the last. A single page counts as the last.
const std::string forward_prompt = "Space scrolls forward.  Other keys quit.";
const std::string both_prompt = "Space forward, Backspace backward.  Other keys quit.";
const std::string backward_prompt = "Backspace scrolls backward.  Other keys quit.";

// The help page from help line `top` (0 for the first) with its prompt.
::testing::AssertionResult shows_help(const Session& s, int top, const std::string& prompt) {
    // Differences are gathered here rather than returned at the first one, so that a failure shows
    // the whole page. An empty text at the end means success.
    std::ostringstream diff;
    // The last two rows hold the title and the prompt, so 30 rows leave 28 for the text.
    const int page = s.rows() - 2;
    for (int i = 0; i < page; ++i) {
        std::size_t line = top + i;
        std::string expected = line < help_text.size() ? help_text[line] : "";
        if (s.row(i) != expected)
            diff << "\n  row " << i << ": \"" << s.row(i) << "\", expected \"" << expected << "\"";
    }
    if (s.row(page) != title_of_help(s.cols()))
        diff << "\n  title \"" << s.row(page) << "\"";
    // Stops at the first column that is wrong, so that a title without reverse video adds one line
    // to the message and not one per column.
    for (int c = 0; c < s.cols(); ++c) {
        if (!s.reverse_at(page, c)) {
            diff << "\n  title not in reverse video at column " << c;
            break;
        }
    }
    if (s.row(page + 1) != prompt)
        diff << "\n  prompt \"" << s.row(page + 1) << "\", expected \"" << prompt << "\"";
    // The cursor stands right after the last character, since these prompts have no blank at their
    // end.
    if (s.cursor_row() != page + 1 || s.cursor_col() != int(prompt.size()))
        diff << "\n  cursor at " << s.cursor_row() << "," << s.cursor_col();
    if (diff.str().empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "help page from line " << top + 1 << ":" << diff.str();
}

struct HelpFixture : WorkDir {
    // The options are made by the member's initialiser, which runs before this body, so the row
    // count set here is not overwritten. A test passes o to start() itself.
    explicit HelpFixture(int rows) : WorkDir{"a", "b", "c"} { o.rows = rows; }
    Options o = options();
};

TEST(CommandsHelp, ThreePagesOnThirtyRowsBackAndForth) {
    HelpFixture fx(30);
    auto& [s, view, title] = fx.start(fx.o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, 3));
    const std::vector<std::string> before = s.screen();

    struct Step {
        const char* key;
        int top; // -1: the help has ended
        // A pointer, so that a step which ends the help can have none. It is followed only where
        // top is not negative.
        const std::string* prompt;
    };
    // Space and Backspace scroll only where there is a page to go to: Backspace on the first page
    // and Space on the last end the help, as the other keys do on any page tried here. Each walk
    // must end in such a step, so that the next one starts from the listing.
    const std::vector<std::pair<const char*, std::vector<Step>>> walks = {
        {"?",
         {{" ", 28, &both_prompt},
          {" ", 56, &backward_prompt},
          {"\b", 28, &both_prompt},
          {"\b", 0, &forward_prompt},
          {"\b", -1, nullptr}}},
        {"H", {{" ", 28, &both_prompt}, {" ", 56, &backward_prompt}, {" ", -1, nullptr}}},
        {"?", {{"\x1b", -1, nullptr}}},
        {"?", {{" ", 28, &both_prompt}, {"\r", -1, nullptr}}},
        {"H", {{" ", 28, &both_prompt}, {" ", 56, &backward_prompt}, {"q", -1, nullptr}}},
        {"?", {{"j", -1, nullptr}}},
    };
    for (const auto& [start, steps] : walks) {
        SCOPED_TRACE(start);
        ASSERT_TRUE(settle(s, start));
        ASSERT_TRUE(shows_help(s, 0, forward_prompt));
        for (const Step& step : steps) {
            SCOPED_TRACE(::testing::PrintToString(std::string(step.key)));
            ASSERT_TRUE(settle(s, step.key));
            if (step.top >= 0) {
                ASSERT_TRUE(shows_help(s, step.top, *step.prompt));
            } else {
                // "j" would otherwise move the cursor and "q" would end the program. The screen
                // must be the one from before the help, row for row.
                EXPECT_EQ(s.screen(), before) << "the key that ends the help is no command";
                EXPECT_TRUE(shows(s, view, title));
            }
        }
    }
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(CommandsHelp, OnePageWhenEverythingFits) {
    // 81 rows leave 79 for the text, more than its 76 lines, so there is no second page.
    HelpFixture fx(81);
    auto& [s, view, title] = fx.start(fx.o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, 1));
    const std::vector<std::string> before = s.screen();
    for (const char* key : {"\b", " ", "x"}) {
        SCOPED_TRACE(::testing::PrintToString(std::string(key)));
        ASSERT_TRUE(settle(s, "?"));
        // The only page is also the last, so it has the last page's prompt. Backspace still ends
        // the help here, as there is no page before it.
        ASSERT_TRUE(shows_help(s, 0, backward_prompt));
        ASSERT_TRUE(settle(s, key));
        EXPECT_EQ(s.screen(), before);
        EXPECT_TRUE(shows(s, view, title));
    }
}

} // namespace
} // namespace e2e
