// Starting folva: the command line, the first screen, the terminals it
// refuses, and the ways it ends.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "folva_screen.h"
#include "harness.h"
#include "steps.h"

namespace e2e {
namespace {

// One command line and the ls flags that give the same order. With run_inside false the directory
// must be named in args as d, or folva would list its parent.
struct OrderCase {
    const char* label;
    std::vector<std::string> args;
    bool run_inside; // started inside d rather than beside it
    const char* ls_flags;
};

// GoogleTest finds this overload by the argument's type and prints the label as the parameter's
// value, instead of a dump of the struct's bytes.
void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.label;
}

class ListingOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ListingOrder, ShowsTheListingInTheChosenOrder) {
    const OrderCase& c = GetParam();
    SortedFixture fx;
    Options o;
    o.args = c.args;
    // The fixture's directory is d within its temporary directory, so the parent is the place from
    // which the argument d resolves.
    o.cwd = c.run_inside ? fx.path : fx.tmp.path();
    Session s(o);
    ASSERT_TRUE(s.wait_idle());
    // Listed after folva's own ls, which may have updated the directory's access time.
    ViewModel view(ls_lines(c.ls_flags, fx.path), 24, 80);
    // Four files, `.' and `..'. A fixture or ls run that came out short would otherwise make the
    // comparison below prove little.
    ASSERT_EQ(view.lines.size(), 6u);
    EXPECT_TRUE(shows(s, view, title_line(absolute(fx.path), 80), read_done));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, ListingOrder,
    ::testing::Values(OrderCase{"no_arguments", {}, true, "-al"},
                      OrderCase{"t_alone", {"-t"}, true, "-alt"},
                      OrderCase{"last_option_wins", {"-u", "-t", "d"}, false, "-alt"},
                      OrderCase{"option_after_directory_ignored", {"d", "-t"}, false, "-al"},
                      OrderCase{"options_match_whole_words", {"-tx", "-x", "d"}, false, "-al"},
                      OrderCase{"access_time", {"-u", "d"}, false, "-altu"},
                      OrderCase{"change_time", {"-c", "d"}, false, "-aclt"}),
    [](const auto& info) { return std::string(info.param.label); });

// Two options that gave the same order would let the listing test pass with the wrong one in
// force.
TEST(Startup, OrderFixtureOrdersDiffer) {
    // Guards the table above: each order must tell the options apart.
    SortedFixture fx;
    // Only the names are joined, since the date column differs between -t and -u even where the
    // order of the lines is the same.
    auto names = [&](const char* flags) {
        std::string joined;
        for (const auto& line : ls_lines(flags, fx.path))
            joined += line.substr(name_column(line)) + " ";
        return joined;
    };
    std::vector<std::string> orders = {names("-al"), names("-alt"), names("-altu"), names("-aclt")};
    // Starting j at i + 1 compares each pair once: six comparisons for the four orders.
    for (std::size_t i = 0; i < orders.size(); ++i)
        for (std::size_t j = i + 1; j < orders.size(); ++j)
            EXPECT_NE(orders[i], orders[j]);
}

// The window's size, the environment and the terminal entry are the three sources of a size; rows
// and cols say what must come out of them.
struct SizeCase {
    const char* label;
    int window_rows, window_cols;
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
    std::string term;
    int rows, cols; // what folva should use
};

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.label;
}

class ScreenSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ScreenSize, LaysOutListingTitleAndMessageRows) {
    const SizeCase& c = GetParam();
    WorkDir w{"a", "b", "c", "d", "e"};
    // Folva is started in the parent and given the directory by its short name, yet the title must
    // show the absolute path.
    Options o = w.options_beside_it();
    o.rows = c.window_rows;
    o.cols = c.window_cols;
    o.env = c.env;
    o.term = c.term;
    Session& s = w.start(o).session;
    ASSERT_TRUE(s.wait_idle());
    // The model is built from the expected size, not taken from the Started object, whose own view
    // uses the session's size. With LINES=12 in a window of 24 rows the two differ.
    ViewModel view(w.lines, c.rows, c.cols);
    EXPECT_TRUE(shows(s, view, title_line(absolute(w.path), c.cols), read_done));
    // Where folva uses fewer rows than the window has, the rest must stay blank: with 12 of 24
    // rows used, rows 12 to 23 are looked at.
    for (int r = c.rows; r < s.rows(); ++r)
        EXPECT_EQ(s.row(r), "") << "row " << r << " lies below folva's screen";
}

INSTANTIATE_TEST_SUITE_P(
    Startup, ScreenSize,
    ::testing::Values(
        SizeCase{"window", 30, 100, {}, "folva-full", 30, 100},
        SizeCase{"no_window_uses_entry", 0, 0, {}, "folva-full", 24, 80},
        SizeCase{"entry_without_lines_uses_window", 20, 70, {}, "folva-nolines", 20, 70},
        SizeCase{"lines_and_columns_override",
                 24,
                 80,
                 {{"LINES", "12"}, {"COLUMNS", "50"}},
                 "folva-full",
                 12,
                 50},
        // A value that is no size counts as unset: the window's size stands.
        SizeCase{"lines_zero_is_unset", 30, 100, {{"LINES", "0"}}, "folva-full", 30, 100},
        SizeCase{"lines_empty_is_unset", 30, 100, {{"LINES", ""}}, "folva-full", 30, 100},
        SizeCase{
            "columns_not_a_number_is_unset", 30, 100, {{"COLUMNS", "abc"}}, "folva-full", 30, 100},
        SizeCase{"numbers_with_more_after_them_are_unset",
                 30,
                 100,
                 {{"LINES", "12abc"}, {"COLUMNS", "50 "}},
                 "folva-full",
                 30,
                 100},
        SizeCase{"negative_numbers_are_unset",
                 30,
                 100,
                 {{"LINES", "-12"}, {"COLUMNS", "-50"}},
                 "folva-full",
                 30,
                 100},
        // With no window, the entry's size stands for what is unset.
        SizeCase{
            "no_window_and_lines_zero_uses_entry", 0, 0, {{"LINES", "0"}}, "folva-full", 24, 80},
        SizeCase{"five_rows_are_enough", 24, 80, {{"LINES", "5"}}, "folva-full", 5, 80},
        SizeCase{"narrow_rows_cut_and_shifted", 10, 30, {}, "folva-full", 10, 30}),
    [](const auto& info) { return std::string(info.param.label); });

// The two widths lie on either side of the point where the name stops fitting, so an error of one
// column in the title shows up in one of them.
TEST(Startup, TitleEndsWithBlankOrIsCutWhenTheNameDoesNotFit) {
    WorkDir w;
    const std::string name = absolute(w.path);
    const std::string prefix = "----- Folva: ";
    // Name ending in column cols - 2: a blank follows and there are no dashes.
    // One column less: the name loses its start to '!', the last column blank.
    for (int cols : {int(prefix.size() + name.size()) + 1, int(prefix.size() + name.size())}) {
        SCOPED_TRACE(cols);
        Options o = w.options_naming_it();
        o.rows = 8;
        o.cols = cols;
        Session& s = w.start(o).session;
        ASSERT_TRUE(s.wait_idle());
        // The prefix has 13 columns. For a name of 20 characters, 34 columns hold 13 + 20 and a
        // blank. At 33 columns, 19 are left before the blank: the `!' and the last 18 characters,
        // which is why two are cut rather than one.
        std::string expected =
            cols > int(prefix.size() + name.size()) ? prefix + name : prefix + "!" + name.substr(2);
        // With 8 rows, row 6 is the title and row 7 the message line.
        EXPECT_EQ(s.row(6), expected);
        // The blank in the last column must be in reverse video as well, which the comparison of
        // the text can't tell.
        for (int c = 0; c < cols; ++c)
            EXPECT_TRUE(s.reverse_at(6, c)) << "column " << c;
    }
}

TEST(Startup, KeyboardIsInRawModeWhileRunning) {
    WorkDir w;
    Session& s = w.start(w.options_naming_it()).session;
    ASSERT_TRUE(s.wait_idle());
    // The idle wait has to come first: until folva has set up its keyboard modes, both readings
    // could be the same.
    termios before = s.settings_before(), now = s.settings_now();
    EXPECT_TRUE(before.c_lflag & ICANON);
    EXPECT_FALSE(now.c_lflag & (ICANON | ECHO));
    // ICRNL and INLCR off keep carriage return and newline apart as keys; IGNBRK off means a break
    // isn't dropped.
    EXPECT_FALSE(now.c_iflag & (IGNBRK | INLCR | ICRNL));
    // Without output processing a newline no longer implies a carriage return, so cursor movement
    // is wholly up to what folva writes.
    EXPECT_FALSE(now.c_oflag & OPOST);
    EXPECT_TRUE(now.c_lflag & ISIG); // Ctrl-\ still raises its signal
    EXPECT_EQ(now.c_cc[VINTR], _POSIX_VDISABLE) << "Ctrl-C is read in order with the keys";
    EXPECT_EQ(now.c_cflag, before.c_cflag);
    // With VMIN 1 and VTIME 0 a read blocks until there is at least one byte and has no timeout.
    EXPECT_EQ(now.c_cc[VMIN], 1);
    EXPECT_EQ(now.c_cc[VTIME], 0);
    // 28 is Ctrl-backslash. Together with ISIG it keeps that key raising SIGQUIT, while Ctrl-C
    // arrives as a plain byte.
    EXPECT_EQ(now.c_cc[VQUIT], 28);
    s.send("q");
    EXPECT_EQ(s.wait_exit(), 0);
}

// Terminals and environments folva refuses before touching the terminal.
struct RefusalCase {
    const char* label;
    std::string term;
    int window_rows, window_cols;
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
    const char* redirect; // extra shell redirection for folva
    std::string message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.label;
}

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

// The window's size is given per case because 0 by 0 leaves the height to the terminal entry and
// the environment, which some refusals depend on.
TEST_P(Refusal, SaysWhyOnStandardErrorAndExitsWithOne) {
    const RefusalCase& c = GetParam();
    TempDir tmp;
    std::string dir = tmp.dir("d");
    std::string err = tmp.path() + "/stderr", out = tmp.path() + "/stdout";
    Options o;
    o.program = "/bin/sh";
    // The shell's $0 is folva's path, $1 the file for standard error, $2 the file for standard
    // output and $3 the directory. A case's redirect can thus name "$2". With exec folva takes the
    // shell's place, so the exit status and the terminal seen by the session are its own.
    o.args = {"-c", std::string(R"(exec "$0" "$3" 2>"$1" )") + c.redirect, folva_path(), err, out,
              dir};
    o.term = c.term;
    o.rows = c.window_rows;
    o.cols = c.window_cols;
    o.env = c.env;
    Session s(o);
    EXPECT_EQ(s.wait_exit(), 1);
    EXPECT_EQ(contents_of(err), c.message);
    // Standard error goes to a file, so anything in the session's bytes would have been written to
    // the terminal itself.
    EXPECT_EQ(s.bytes(), "") << "nothing may reach the terminal";
    // In the cases that don't redirect standard output the file is never made, and contents_of
    // gives an empty text for a missing file too.
    EXPECT_EQ(contents_of(out), "");
    EXPECT_TRUE(same_modes(s.settings_before(), s.settings_now()));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// One message serves both for abilities the terminal lacks and for a height that can't be found
// out.
const std::string too_dumb = "folva: terminal too dumb to be useful\n";

INSTANTIATE_TEST_SUITE_P(
    Startup, Refusal,
    ::testing::Values(
        RefusalCase{"stdout_not_a_terminal",
                    "folva-full",
                    24,
                    80,
                    {},
                    R"(>"$2")",
                    "folva: stdin & stdout must be terminals\n"},
        RefusalCase{"stdin_not_a_terminal",
                    "folva-full",
                    24,
                    80,
                    {},
                    "</dev/null",
                    "folva: stdin & stdout must be terminals\n"},
        RefusalCase{"unknown_terminal_type",
                    "xyz",
                    24,
                    80,
                    {},
                    "",
                    "folva: invalid terminal type: `xyz'\n"},
        // The name is shown, never obeyed, on the terminal stderr may be.
        RefusalCase{"unknown_terminal_type_with_controls",
                    "x\x1b[2J\x9b",
                    24,
                    80,
                    {},
                    "",
                    "folva: invalid terminal type: `x?[2J?'\n"},
        RefusalCase{"cannot_backspace",
                    "folva-nobs",
                    24,
                    80,
                    {},
                    "",
                    "folva: terminal can't backspace - unusable\n"},
        RefusalCase{"no_cursor_motion", "folva-nocup", 0, 0, {}, "", too_dumb},
        RefusalCase{"no_clear_to_end_of_line", "folva-noel", 0, 0, {}, "", too_dumb},
        RefusalCase{"hard_copy", "folva-hc", 0, 0, {}, "", too_dumb},
        // No height anywhere is "too dumb", not "too few rows".
        RefusalCase{"no_height_known", "folva-nolines", 0, 0, {}, "", too_dumb},
        RefusalCase{
            "no_height_and_lines_zero", "folva-nolines", 0, 0, {{"LINES", "0"}}, "", too_dumb},
        RefusalCase{"four_rows",
                    "folva-full",
                    24,
                    80,
                    {{"LINES", "4"}},
                    "",
                    "folva: too few rows to be useful\n"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Startup, ArgumentThatIsNotADirectoryIsFatal) {
    TempDir tmp;
    tmp.file("x", "text");
    // A plain file and a name that doesn't exist must get the same message.
    for (const char* arg : {"x", "missing"}) {
        SCOPED_TRACE(arg);
        Options o;
        o.args = {arg};
        o.cwd = tmp.path();
        Session s(o);
        EXPECT_EQ(s.wait_exit(), 1);
        EXPECT_TRUE(shows_fatal(s, std::string("`") + arg + "' isn't a directory"));
        EXPECT_TRUE(same_modes(s.settings_before(), s.settings_now()));
        EXPECT_EQ(s.sanitizer_reports(), "");
    }
}

// The name in a fatal message is shown, never obeyed: on the screen and
// again after leaving cursor addressing.
TEST(Startup, AFatalMessageSendsNoControlCharactersOfTheName) {
    TempDir tmp;
    // ESC ]2; up to BEL is the sequence with which a terminal's title is set, so a name sent
    // unchanged would alter the window rather than be read.
    const std::string name = "zz\x1b]2;INJECTED\x07";
    tmp.file(name, "text");
    for (const char* term : {"folva-full", "folva-altscreen"}) {
        SCOPED_TRACE(term);
        Options o;
        o.term = term;
        o.args = {name};
        o.cwd = tmp.path();
        Session s(o);
        EXPECT_EQ(s.wait_exit(), 1);
        // The whole byte stream is searched, since a terminal that obeyed the sequence would show
        // no trace of it on the screen.
        EXPECT_EQ(s.bytes().find("\x1b]2;"), std::string::npos)
            << ::testing::PrintToString(s.bytes());
        // ESC and BEL each become one `?', and the printable characters between them stay.
        EXPECT_NE(s.screen_text().find("folva: `zz?]2;INJECTED?' isn't a directory"),
                  std::string::npos)
            << s.screen_text();
    }
}

TEST(Startup, DirectoryWithoutReadAndSearchPermissionIsFatal) {
    TempDir tmp;
    // The modes are those of a directory of someone else: as root the session
    // runs as nobody; otherwise the test user owns it and gets the others' bits.
    for (mode_t mode : {0700, 0744, 0711}) {
        SCOPED_TRACE(mode);
        std::string dir = tmp.dir("locked");
        // The others' bits are moved to the owner's place: 0700 gives 0, 0744 gives 0400 (read
        // without search) and 0711 gives 0100 (search without read). Each case thus lacks at least
        // one of the two permissions needed. Root ignores such bits, so there the mode stays and
        // the session changes its user.
        chmod(dir.c_str(), geteuid() == 0 ? mode : (mode & 07) << 6);
        Options o;
        o.args = {"locked"};
        o.cwd = tmp.path();
        o.unprivileged = true;
        Session s(o);
        EXPECT_EQ(s.wait_exit(), 1);
        EXPECT_TRUE(shows_fatal(s, "need read & exec permission to edit `locked'"));
        EXPECT_TRUE(same_modes(s.settings_before(), s.settings_now()));
        EXPECT_EQ(s.sanitizer_reports(), "");
        // The directory has to go before the next round makes one of the same name with another
        // mode. Removing it takes permission on its parent only, so its own mode is no hindrance.
        rmdir(dir.c_str());
    }
}

// Ending folva gives the terminal back: keyboard modes as found, cursor at
// the start of the last row, keypad transmit off.
void expect_terminal_given_back(Session& s) {
    // Call this only after wait_exit; before that folva may still be restoring the modes and
    // writing its last bytes.
    EXPECT_TRUE(same_modes(s.settings_before(), s.settings_now()));
    EXPECT_EQ(s.cursor_row(), s.rows() - 1);
    EXPECT_EQ(s.cursor_col(), 0);
    // The sequences go to row 24, column 1, then set cursor keys and keypad back to normal. The 24
    // is fixed, so callers need a session of 24 rows.
    const std::string tail = "\x1b[24;1H\x1b[?1l\x1b>";
    EXPECT_TRUE(s.bytes().ends_with(tail))
        << "ends with: "
        << ::testing::PrintToString(
               s.bytes().substr(s.bytes().size() > 40 ? s.bytes().size() - 40 : 0));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// On a terminal whose cursor-addressing mode has a screen of its own, the
// fatal message is said again on the screen that comes back.
TEST(Startup, FatalMessageStaysInSightAfterLeavingCursorAddressing) {
    TempDir tmp;
    std::string file = tmp.file("plain");
    Options o;
    o.term = "folva-altscreen";
    o.args = {file};
    Session s(o);
    EXPECT_EQ(s.wait_exit(), 1);
    // This sequence leaves the alternate screen and brings the earlier one back. What was written
    // before it is then out of sight, so finding the message in screen_text shows that it was
    // written again.
    EXPECT_NE(s.bytes().find("\033[?1049l"), std::string::npos);
    EXPECT_NE(s.screen_text().find("folva: `" + file + "' isn't a directory"), std::string::npos)
        << s.screen_text();
    EXPECT_TRUE(same_modes(s.settings_before(), s.settings_now()));
}

TEST(Ending, QuitKeysExitWithZero) {
    // Each key ends the program, so each needs a session of its own.
    for (const char* key : {"q", "Q"}) {
        SCOPED_TRACE(key);
        WorkDir w{"file"};
        Session& s = w.start(w.options_naming_it()).session;
        ASSERT_TRUE(s.wait_idle());
        s.send(key);
        EXPECT_EQ(s.wait_exit(), 0);
        expect_terminal_given_back(s);
    }
}

TEST(Ending, TerminationSignalsExitWithZero) {
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
        SCOPED_TRACE(strsignal(sig));
        WorkDir w{"file"};
        Session& s = w.start(w.options_naming_it()).session;
        ASSERT_TRUE(s.wait_idle());
        // The signal goes straight to the process; the keyboard's way of raising signals is tested
        // apart from this.
        s.kill(sig);
        EXPECT_EQ(s.wait_exit(), 0);
        expect_terminal_given_back(s);
    }
}

TEST(Ending, InterruptAndQuitCharactersExitWithZero) {
    // The two bytes take different ways: Ctrl-C is read by folva as a key, as its interrupt
    // character is disabled, while the terminal driver turns Ctrl-backslash into SIGQUIT. Both
    // must end alike.
    for (const char* key : {"\x03", "\x1c"}) { // Ctrl-C, Ctrl-backslash
        SCOPED_TRACE(int(key[0]));
        WorkDir w{"file"};
        Session& s = w.start(w.options_naming_it()).session;
        ASSERT_TRUE(s.wait_idle());
        s.send(key);
        EXPECT_EQ(s.wait_exit(), 0);
        expect_terminal_given_back(s);
    }
}

TEST(Ending, TerminalGoingAwayEndsFolva) {
    WorkDir w{"file"};
    Session& s = w.start(w.options_naming_it()).session;
    ASSERT_TRUE(s.wait_idle());
    // With the terminal gone there are no modes or cursor left to compare, so only the status and
    // the sanitizer reports are checked, not expect_terminal_given_back.
    s.close_terminal();
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.sanitizer_reports(), "");
}

} // namespace
} // namespace e2e
