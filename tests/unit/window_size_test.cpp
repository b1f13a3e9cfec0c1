// The screen size taken afresh: LINES and COLUMNS over the window (no window
// here), clamped to what a screen position holds, and which sizes folva can
// show a listing at.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "screen/terminal.h"

namespace {

// Sets or unsets a variable for the length of a test.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// The size as taken where standard output reports no window, even when the
// tests run on a terminal.
WindowSize size_without_window() {
    std::fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);
    WindowSize size = window_size_now();
    dup2(saved, STDOUT_FILENO);
    close(saved);
    return size;
}

TEST(WindowSize, EnvironmentOverTheWindowClampedAndJudged) {
    struct Case {
        std::optional<std::string> lines, cols;
        int rows, columns;
        bool known, usable;
    };
    // No entry was loaded: what is still 0 falls back to its -1.
    const Case cases[] = {
        {"30", "100", 30, 100, true, true},
        {"5", "1", 5, 1, true, true},
        {"4", "80", 4, 80, true, false}, // too few rows: a notice, not a listing
        {"2147483647", "2147483647", largest_screen_side, largest_screen_side, true, true},
        {"40000", "32767", largest_screen_side, 32767, true, true},
        {"24", "0", 24, -1, false, false},
        {"abc", "80", -1, 80, false, false},
        {std::nullopt, std::nullopt, -1, -1, false, false},
        // No size at all counts as unset.
        {"24", "-3", 24, -1, false, false},
        {"12abc", "80", -1, 80, false, false},
        {"", " 80", -1, -1, false, false},
        {"+30", "0x50", -1, -1, false, false},
        // Too large for any number is still only too large.
        {"99999999999999999999", "100", largest_screen_side, 100, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.value_or("unset") + " x " + c.cols.value_or("unset"));
        ScopedVariable lines("LINES", c.lines);
        ScopedVariable cols("COLUMNS", c.cols);
        WindowSize size = size_without_window();
        EXPECT_EQ(size.rows, c.rows);
        EXPECT_EQ(size.columns, c.columns);
        EXPECT_EQ(size_known(size), c.known);
        EXPECT_EQ(size_usable(size), c.usable);
    }
}

} // namespace
