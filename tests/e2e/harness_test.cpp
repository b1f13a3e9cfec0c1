// Checks of the harness itself, with small shell programs in place of folva.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "harness.h"

namespace e2e {
namespace {

// Runs the script through /bin/sh -c with the other options at their defaults. Scripts that end in
// a read stay blocked on the terminal, so the screen can be checked before a newline lets them
// end.
Options shell(const std::string& script) {
    Options o;
    o.program = "/bin/sh";
    o.args = {"-c", script};
    return o;
}

TEST(Harness, ShowsTextCursorAndReverseVideo) {
    // The raw string leaves \033 for the shell's printf to turn into an escape. Cursor positions
    // there count from 1 and rows and columns here from 0: 3;5H puts xyz on row(2) after four
    // blanks. Reverse video covers R alone, as \033[m ends it before the blank.
    Session s(shell(R"(printf 'ab\033[3;5Hxyz\033[5;1H\033[7mR\033[m N'; read x)"));
    ASSERT_TRUE(s.wait_idle());
    EXPECT_EQ(s.row(0), "ab");
    EXPECT_EQ(s.row(1), "");
    EXPECT_EQ(s.row(2), "    xyz");
    EXPECT_EQ(s.row(4), "R N");
    EXPECT_TRUE(s.reverse_at(4, 0));
    EXPECT_FALSE(s.reverse_at(4, 1));
    EXPECT_FALSE(s.reverse_at(4, 2));
    EXPECT_EQ(s.cursor_row(), 4);
    EXPECT_EQ(s.cursor_col(), 3);
    EXPECT_EQ(s.screen().size(), 24u);
    s.send("\n");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(Harness, WaitIdleWaitsForOutputThatComesLate) {
    // After the key the program is busy (sleeping), then writes and reads again:
    // idle must mean "blocked on the keyboard", not merely "quiet for a moment".
    Session s(shell("read x; sleep 0.3; printf done; read y"));
    ASSERT_TRUE(s.wait_idle());
    s.send("\n");
    ASSERT_TRUE(s.wait_idle());
    // The script prints no newline: the terminal's echo of the one sent moves the cursor down to
    // row 1.
    EXPECT_EQ(s.row(1), "done");
    s.send("\n");
    EXPECT_EQ(s.wait_exit(), 0);
}

TEST(Harness, WaitForTextUntilItShowsOrTheDeadline) {
    Session s(shell("sleep 0.2; printf 'all set'; read x"));
    EXPECT_TRUE(s.wait_for_text("all set"));
    EXPECT_FALSE(s.wait_for_text("never shown", Duration(100)));
    EXPECT_TRUE(s.wait_for([&] { return s.cursor_col() == 7; }));
}

TEST(Harness, WaitIdleIsFalseWhenTheProgramEnds) {
    Session s(shell("exit 0"));
    EXPECT_FALSE(s.wait_idle(Duration(3000)));
}

TEST(Harness, RawBytesSinceAMark) {
    // With echo on, the newline sent below would come back as output and stand before "two" in the
    // bytes after the mark.
    Session s(shell("stty raw -echo; printf one; read x; printf two; read y"));
    ASSERT_TRUE(s.wait_idle());
    EXPECT_EQ(s.bytes(), "one");
    std::size_t m = s.mark();
    s.send("\n");
    ASSERT_TRUE(s.wait_idle());
    EXPECT_EQ(s.bytes_since(m), "two");
    s.send("\n");
    EXPECT_EQ(s.wait_exit(), 0);
}

TEST(Harness, ExitStatusAndSignals) {
    Session exits(shell("exit 3"));
    EXPECT_EQ(exits.wait_exit(), 3);

    Session killed(shell("read x"));
    // Waiting for the read makes sure that the shell is up and blocked before the signal is sent.
    ASSERT_TRUE(killed.wait_idle());
    killed.kill(SIGTERM);
    EXPECT_EQ(killed.wait_exit(), 128 + SIGTERM);

    Session hung_up(shell("read x"));
    ASSERT_TRUE(hung_up.wait_idle());
    hung_up.close_terminal();
    EXPECT_EQ(hung_up.wait_exit(), 128 + SIGHUP);
}

TEST(Harness, TerminalSettingsAreReadAfterTheProgramEnds) {
    Session untouched(shell("exit 0"));
    ASSERT_EQ(untouched.wait_exit(), 0);
    EXPECT_TRUE(same_modes(untouched.settings_before(), untouched.settings_now()));

    Session changed(shell("stty raw -echo"));
    ASSERT_EQ(changed.wait_exit(), 0);
    EXPECT_FALSE(same_modes(changed.settings_before(), changed.settings_now()));
    // Tells which side changed: raw mode clears ICANON, so the settings from before must still
    // have it.
    EXPECT_TRUE(changed.settings_before().c_lflag & ICANON);
    EXPECT_FALSE(changed.settings_now().c_lflag & ICANON);
}

TEST(Harness, EnvironmentWindowAndDirectory) {
    TempDir dir;
    // ${LINES-unset} gives "unset" only for a variable that isn't set; one set but empty would
    // print nothing. The printf ends without a newline, so the size from stty lands on the same
    // row and pwd's output on the next.
    Options o = shell(R"(printf '%s|%s|%s|%s|%s|' "$TERM" "${LINES-unset}" "${FOO-unset}" )"
                      R"("$TERMINFO" "$LC_ALL"; stty size; pwd; read x)");
    o.term = "folva-nocs";
    o.rows = 30;
    o.cols = 100;
    o.cwd = dir.path();
    o.env = {{"FOO", "bar"}, {"LC_ALL", std::nullopt}};
    Session s(o);
    ASSERT_TRUE(s.wait_idle());
    EXPECT_EQ(s.row(0), "folva-nocs|unset|bar|" + terminfo_dir() + "||30 100");
    EXPECT_EQ(s.row(1), dir.path());
    EXPECT_EQ(s.rows(), 30);
    EXPECT_EQ(s.cols(), 100);

    Options zero = shell("stty size; read x");
    // The program is told 0 0 as its window size, while the session's own screen still has 24
    // rows.
    zero.rows = zero.cols = 0;
    Session z(zero);
    ASSERT_TRUE(z.wait_idle());
    EXPECT_EQ(z.row(0), "0 0");
    EXPECT_EQ(z.rows(), 24);
}

TEST(Harness, UnprivilegedRunsAsNobody) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to drop privileges";
    TempDir dir;
    Options o = shell("id -u; id -g; read x");
    o.unprivileged = true;
    o.cwd = dir.path();
    Session s(o);
    ASSERT_TRUE(s.wait_idle());
    EXPECT_EQ(s.row(0), "65534");
    EXPECT_EQ(s.row(1), "65534");
}

TEST(Harness, CollectsSanitizerLogs) {
    // Writes where ASAN_OPTIONS' log_path points, as a sanitizer would.
    Session s(shell(R"(p=${ASAN_OPTIONS#log_path=}; echo boom >"${p%%:*}.42")"));
    ASSERT_EQ(s.wait_exit(), 0);
    EXPECT_NE(s.sanitizer_reports().find("boom"), std::string::npos);
}

TEST(Harness, TempDirMakesFilesAndCleansUp) {
    std::string root;
    {
        TempDir t;
        root = t.path();
        t.dir("sub");
        std::string f = t.file("sub/f", "hello");
        t.symlink("sub/f", "link");
        // Set after the contents are written, since writing would move the modification time
        // again.
        t.set_times("sub/f", 1000, 2000);
        chmod(t.dir("locked").c_str(), 0); // the destructor must still remove it
        struct stat st;
        ASSERT_EQ(stat(root.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0755u);
        // stat follows the link, whose target is relative to the root, so size and times are those
        // of sub/f: 5 bytes for "hello".
        ASSERT_EQ(stat((root + "/link").c_str(), &st), 0);
        EXPECT_EQ(st.st_size, 5);
        EXPECT_EQ(st.st_atime, 1000);
        EXPECT_EQ(st.st_mtime, 2000);
    }
    EXPECT_FALSE(std::filesystem::exists(root));
}

} // namespace
} // namespace e2e
