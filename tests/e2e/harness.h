// End-to-end test harness: runs folva (or any program) on a pseudo-terminal,
// feeds it keys and reads back what a terminal would show, through libvterm.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

using Duration = std::chrono::milliseconds;

// Generous: the tests run folva under AddressSanitizer, which is slow to start.
inline constexpr Duration default_deadline{10000};

// The private TERMINFO directory holding the test terminals (terminfo/folva-test.ti),
// compiled on first use and removed when the test process exits.
const std::string& terminfo_dir();

// The folva binary under test.
std::string folva_path();

// The names in a directory opened by opendir or fdopendir, "." and ".." left
// out; closes it. None for a null one.
std::vector<std::string> names_in(DIR* d);

struct Options {
    // Window size given to the pseudo-terminal; 0 for either gives a 0x0 window
    // (the screen model then falls back to 24x80).
    int rows = 24, cols = 80;
    std::string term = "folva-full";
    std::vector<std::string> args;
    // Applied over the base environment: a value sets the variable, nullopt unsets it.
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
    std::string cwd; // empty: the test's own working directory
    // When root, run as nobody/nogroup (65534); folva is then run from a copy
    // in a directory open to all, as the build tree may not be.
    bool unprivileged = false;
    std::string program; // a path; empty: folva_path()
    // The locale C.UTF-8 for the program (LANG, LC_ALL) and a UTF-8 terminal;
    // rows are then read back as UTF-8 text, one character a cell.
    bool utf8 = false;
    // Runs the program as a job-control shell runs a job: in a process group
    // of its own in the terminal's foreground, below a session leader that
    // waits for it. A stop signal then stops the program, where in an
    // orphaned process group the kernel would discard it.
    bool job_control = false;
};

// An I/O counter ("syscr", "syscw", "wchar") of a process's main thread; its
// whole-process counters would also count the I/O of its reaped children.
std::optional<long long> io_counter(pid_t pid, const std::string& name);

// Whether the program sleeps waiting for its keyboard: in read(2) on
// descriptor 0, or in a ppoll(2) of one or two descriptors without a timeout
// (folva's key wait, with its directory watches beside the keyboard; its wait
// for the rest of a key sequence, or for more of a burst of directory
// changes, has a timeout, and is not idle). nullopt when /proc cannot tell.
std::optional<bool> waiting_for_keys(pid_t pid);

// Compares the modes that matter for handing a terminal back: the four flag
// words and the control characters. Says what differs on failure.
::testing::AssertionResult same_modes(const termios& a, const termios& b);

// One program running on its own pseudo-terminal.
class Session {
  public:
    explicit Session(Options options = {});
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Types bytes on the terminal's keyboard.
    void send(std::string_view bytes);

    // True once the program is blocked reading its keyboard with nothing left
    // to read on either side of the terminal; false at the deadline or if it ended.
    bool wait_idle(Duration deadline = default_deadline);
    // Keeps reading the program's output until pred() holds; false at the deadline.
    bool wait_for(const std::function<bool()>& pred, Duration deadline = default_deadline);
    bool wait_for_text(std::string_view text, Duration deadline = default_deadline);

    // The emulated screen. Rows are trimmed of trailing blanks.
    int rows() const { return screen_rows_; }
    int cols() const { return screen_cols_; }
    std::string row(int r) const;
    std::vector<std::string> screen() const;
    std::string screen_text() const; // all rows joined with newlines, for messages
    int cursor_row() const;
    int cursor_col() const;
    bool reverse_at(int row, int col) const;
    // How the cell looks beyond its character, as text for comparing and for
    // messages: "fg:1 bg:- bold underline" (colours by index, '-' the
    // default). Underline and reverse are left out unless asked for.
    std::string look_at(int row, int col, bool with_underline_and_reverse = true) const;

    // Everything the program wrote since it started.
    const std::string& bytes() const { return bytes_; }
    std::size_t mark() const { return bytes_.size(); }
    std::string bytes_since(std::size_t offset) const { return bytes_.substr(offset); }

    // Waits for the program to end while reading its output. Returns its exit
    // status, 128 + the signal that killed it, or -1 at the deadline.
    int wait_exit(Duration deadline = default_deadline);
    bool running();
    pid_t pid() const { return pid_; }
    void kill(int signal);
    // True once the program is stopped (by a stop signal); false at the deadline.
    bool wait_stopped(Duration deadline = default_deadline);
    // Makes the window rows x cols, as a terminal window resized does: the
    // kernel sends SIGWINCH, and the screen model takes the new size.
    void resize(int rows, int cols);
    // Closes the terminal's master side, as when a terminal window goes away.
    void close_terminal();

    // The terminal's settings before the program started, and now (read through
    // a slave descriptor the harness keeps, so this works after the program ended).
    const termios& settings_before() const { return before_; }
    termios settings_now() const;

    // Contents of the sanitizer logs the program left; empty when all is well.
    std::string sanitizer_reports() const;

  private:
    bool pump(Duration timeout);
    void feed(const char* data, std::size_t size);
    bool reap(bool block);
    int pending_output() const;
    int pending_input() const;

    int screen_rows_ = 24, screen_cols_ = 80;
    bool utf8_ = false;
    int master_ = -1;
    int slave_ = -1;
    pid_t pid_ = -1;    // the program
    pid_t reaped_ = -1; // the child waited for: the program, or its session leader
    std::optional<int> status_;
    termios before_{};
    std::string bytes_;
    std::string log_dir_;
    // Read-syscall count of the program when keys were last sent; idle needs it to
    // have read since then, as typed bytes reach the slave side asynchronously.
    std::optional<long long> reads_at_send_;
    // The bytes read, and what the program and its ended children had
    // written, when the program was last found idle.
    long long bytes_at_idle_ = 0, written_at_idle_ = 0;
    VTerm* vt_ = nullptr;
    VTermScreen* vscreen_ = nullptr;
};

// A scratch directory under /tmp, open to everyone (mode 0755) so that an
// unprivileged session can enter it; removed with all its contents.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // Each returns the full path of what it made; names may contain '/'.
    std::string file(const std::string& name, const std::string& contents = "");
    std::string dir(const std::string& name);
    std::string symlink(const std::string& target, const std::string& name);
    // Sets access and modification times (seconds since the epoch).
    void set_times(const std::string& name, std::time_t atime, std::time_t mtime);

  private:
    std::string path_;
};

} // namespace e2e
