#include "harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

#ifndef FOLVA_BINARY
#error "FOLVA_BINARY must name the folva binary under test"
#endif
#ifndef FOLVA_TERMINFO_SOURCE
#error "FOLVA_TERMINFO_SOURCE must name terminfo/folva-test.ti"
#endif
#ifndef FOLVA_TIC
#define FOLVA_TIC "tic"
#endif

namespace e2e {

std::vector<std::string> names_in(DIR* d) {
    std::vector<std::string> names;
    if (d == nullptr)
        return names;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(d);
    return names;
}

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Removes a tree even where a test took the permissions away.
void remove_tree(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        chmod(path.c_str(), 0700);
        for (const auto& name : names_in(opendir(path.c_str())))
            remove_tree(path + "/" + name);
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

std::string make_temp_dir(const char* stem, mode_t mode) {
    std::string templ = std::string("/tmp/") + stem + ".XXXXXX";
    if (mkdtemp(templ.data()) == nullptr)
        fail("mkdtemp");
    // mkdtemp makes 0700; chmod is not subject to the umask.
    if (chmod(templ.c_str(), mode) != 0)
        fail("chmod " + templ);
    return templ;
}

// Directories made once for the whole test process, removed when it exits.
void remove_at_exit(const std::string& dir) {
    static std::vector<std::string> dirs;
    if (dirs.empty())
        std::atexit([] {
            for (const auto& d : dirs)
                remove_tree(d);
        });
    dirs.push_back(dir);
}

// What the tests make must be readable by an unprivileged session whatever
// umask the suite was started with (a CI job may run under 077); it also
// makes the modes of files folva's children create the same on every machine.
[[maybe_unused]] const mode_t umask_at_start = umask(022);

std::string compile_terminfo() {
    std::string dir = make_temp_dir("folva-terminfo", 0755);
    remove_at_exit(dir);

    std::string log = dir + "/tic.log";
    pid_t pid = fork();
    if (pid < 0)
        fail("fork");
    if (pid == 0) {
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        execlp(FOLVA_TIC, FOLVA_TIC, "-x", "-o", dir.c_str(), FOLVA_TERMINFO_SOURCE,
               static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        throw std::runtime_error("tic failed on " FOLVA_TERMINFO_SOURCE ":\n" + text.str());
    }
    unlink(log.c_str());
    return dir;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void discard_output(const char*, size_t, void*) {}

} // namespace

namespace {

std::optional<long long> counter_in(const std::string& file, const std::string& name) {
    std::ifstream in(file);
    std::string key;
    long long value = 0;
    while (in >> key >> value) {
        if (key == name + ":")
            return value;
    }
    return std::nullopt;
}

// The whole process's count: its own and that of the children it reaped.
std::optional<long long> process_io_counter(pid_t pid, const std::string& name) {
    return counter_in("/proc/" + std::to_string(pid) + "/io", name);
}

// The state letter of /proc/<pid>/stat ('S' asleep, 'T' stopped, 'R' running
// or woken and not yet run), which follows the command name in parentheses.
std::optional<char> process_state(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size())
        return std::nullopt;
    return stat[close + 2];
}

} // namespace

// /proc/<pid>/syscall: the number and the arguments in hex, or "running".
// The numbers are x86-64's: read(2) is 0, ppoll(2) 271.
std::optional<bool> waiting_for_keys(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    if (!in)
        return std::nullopt;
    std::string number, first, second, third;
    if (!(in >> number))
        return std::nullopt;
    if (number == "running")
        return false;
    in >> first >> second >> third;
    if (number == "0")
        return first == "0x0"; // the descriptor
    // The keyboard, and the directory watches beside it, with no timeout.
    return number == "271" && (second == "0x1" || second == "0x2") && third == "0x0";
}

// A counter ("syscr", "wchar") of the program's main thread alone, nullopt when
// unreadable. /proc/<pid>/io would also count the I/O of reaped children, such
// as the ls whose output folva reads.
std::optional<long long> io_counter(pid_t pid, const std::string& name) {
    std::string id = std::to_string(pid);
    return counter_in("/proc/" + id + "/task/" + id + "/io", name);
}

const std::string& terminfo_dir() {
    static const std::string dir = compile_terminfo();
    return dir;
}

std::string folva_path() {
    return FOLVA_BINARY;
}

// The build tree may lie under a directory only its owner can enter (a clone
// in root's home or in a mktemp -d folder), where nobody cannot reach the
// binary: unprivileged sessions run a copy kept in a directory open to all.
const std::string& folva_path_for_everyone() {
    static const std::string path = [] {
        std::string dir = make_temp_dir("folva-bin", 0755);
        remove_at_exit(dir);
        std::string copy = dir + "/folva";
        std::error_code error;
        std::filesystem::copy_file(folva_path(), copy, error);
        if (error || chmod(copy.c_str(), 0755) != 0)
            throw std::runtime_error("cannot copy " + folva_path() + " to " + copy);
        return copy;
    }();
    return path;
}

::testing::AssertionResult same_modes(const termios& a, const termios& b) {
    std::ostringstream diff;
    auto flag = [&](const char* name, tcflag_t x, tcflag_t y) {
        if (x != y)
            diff << ' ' << name << std::hex << " 0x" << x << " vs 0x" << y << std::dec;
    };
    flag("c_iflag", a.c_iflag, b.c_iflag);
    flag("c_oflag", a.c_oflag, b.c_oflag);
    flag("c_lflag", a.c_lflag, b.c_lflag);
    flag("c_cflag", a.c_cflag, b.c_cflag);
    for (int i = 0; i < NCCS; ++i) {
        if (a.c_cc[i] != b.c_cc[i])
            diff << " c_cc[" << i << "] " << int(a.c_cc[i]) << " vs " << int(b.c_cc[i]);
    }
    if (diff.str().empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "terminal modes differ:" << diff.str();
}

Session::Session(Options options) {
    if (options.rows > 0 && options.cols > 0) {
        screen_rows_ = options.rows;
        screen_cols_ = options.cols;
    }
    const bool drop = options.unprivileged && geteuid() == 0;
    if (options.program.empty())
        options.program = drop ? folva_path_for_everyone() : folva_path();

    log_dir_ = make_temp_dir("folva-sanitizer", 0777); // writable by an unprivileged run

    // The environment starts clean so that the caller's LINES, COLUMNS, TZ or
    // locale cannot change what folva or its ls show.
    std::map<std::string, std::string> env;
    for (const char* name : {"PATH", "HOME"}) {
        if (const char* value = std::getenv(name))
            env[name] = value;
    }
    if (env.find("PATH") == env.end())
        env["PATH"] = "/usr/local/bin:/usr/bin:/bin";
    env["TERM"] = options.term;
    env["TERMINFO"] = terminfo_dir();
    utf8_ = options.utf8;
    env["LANG"] = env["LC_ALL"] = utf8_ ? "C.UTF-8" : "C";
    // `d' deletes for good unless a test asks for the trash: no run fills
    // the trash of whoever runs the tests.
    env["FOLVA_TRASH"] = "never";
    env["ASAN_OPTIONS"] = "log_path=" + log_dir_ + "/asan";
    env["UBSAN_OPTIONS"] = "log_path=" + log_dir_ + "/ubsan:halt_on_error=1:print_stacktrace=1";
    for (const auto& [name, value] : options.env) {
        if (value)
            env[name] = *value;
        else
            env.erase(name);
    }
    // Everything the child needs is built before fork: after it, only
    // async-signal-safe calls are made.
    std::vector<std::string> env_strings;
    for (const auto& [name, value] : env)
        env_strings.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& s : env_strings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> arg_strings{options.program};
    arg_strings.insert(arg_strings.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv;
    for (auto& s : arg_strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0)
        fail("posix_openpt");
    if (grantpt(master_) != 0 || unlockpt(master_) != 0)
        fail("grantpt/unlockpt");
    const std::string slave_name = ptsname(master_);
    slave_ = open(slave_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0)
        fail("open " + slave_name);
    winsize ws{};
    if (options.rows > 0 && options.cols > 0) {
        ws.ws_row = static_cast<unsigned short>(options.rows);
        ws.ws_col = static_cast<unsigned short>(options.cols);
    }
    if (ioctl(master_, TIOCSWINSZ, &ws) != 0)
        fail("TIOCSWINSZ");
    if (tcgetattr(slave_, &before_) != 0)
        fail("tcgetattr");
    int flags = fcntl(master_, F_GETFL);
    fcntl(master_, F_SETFL, flags | O_NONBLOCK);

    vt_ = vterm_new(screen_rows_, screen_cols_);
    vterm_set_utf8(vt_, utf8_ ? 1 : 0);
    vterm_output_set_callback(vt_, discard_output, nullptr); // no terminal answers
    vscreen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(vscreen_, 1); // as a terminal with smcup/rmcup does
    vterm_screen_reset(vscreen_, 1);

    const char* cwd = options.cwd.empty() ? nullptr : options.cwd.c_str();
    const bool job_control = options.job_control;
    int job_pipe[2] = {-1, -1}; // the session leader tells the program's pid
    if (job_control && pipe2(job_pipe, O_CLOEXEC) != 0)
        fail("pipe2");
    pid_ = fork();
    if (pid_ < 0)
        fail("fork");
    if (pid_ == 0) {
        for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGCHLD})
            signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        setsid();
        // Opened as session leader without O_NOCTTY: becomes the controlling terminal.
        int fd = open(slave_name.c_str(), O_RDWR);
        if (fd < 0)
            _exit(126);
        ioctl(fd, TIOCSCTTY, 0);
        dup2(fd, 0);
        dup2(fd, 1);
        dup2(fd, 2);
        if (fd > 2)
            close(fd);
        if (job_control) {
            // As a shell starts a job: the parent and the child both put the
            // child in its own group, the foreground one, so neither waits.
            pid_t job = fork();
            if (job < 0)
                _exit(126);
            setpgid(job == 0 ? 0 : job, job == 0 ? 0 : job);
            sigset_t ttou, old;
            sigemptyset(&ttou);
            sigaddset(&ttou, SIGTTOU); // a background group's tcsetpgrp
            sigprocmask(SIG_BLOCK, &ttou, &old);
            tcsetpgrp(0, job == 0 ? getpid() : job);
            sigprocmask(SIG_SETMASK, &old, nullptr);
            if (job > 0) {
                [[maybe_unused]] ssize_t n = write(job_pipe[1], &job, sizeof job);
                int status = 0;
                while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
                }
                _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
            }
        }
        auto die = [](const char* what) {
            [[maybe_unused]] ssize_t n = write(2, what, std::strlen(what));
            n = write(2, "\r\n", 2);
            _exit(126);
        };
        if (drop && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            die("harness: cannot drop privileges");
        if (cwd && chdir(cwd) != 0)
            die("harness: cannot chdir");
        execve(argv[0], argv.data(), envp.data());
        die("harness: cannot exec");
    }
    reaped_ = pid_;
    if (job_control) {
        close(job_pipe[1]);
        pid_t job = -1;
        ssize_t n;
        while ((n = read(job_pipe[0], &job, sizeof job)) < 0 && errno == EINTR) {
        }
        close(job_pipe[0]);
        if (n != sizeof job)
            fail("the session leader gave no job");
        pid_ = job;
    }
}

Session::~Session() {
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGKILL);
        ::kill(reaped_, SIGKILL);
        reap(true);
    }
    if (master_ >= 0)
        close(master_);
    if (slave_ >= 0)
        close(slave_);
    if (vt_)
        vterm_free(vt_);
    if (!log_dir_.empty())
        remove_tree(log_dir_);
}

void Session::feed(const char* data, std::size_t size) {
    bytes_.append(data, size);
    vterm_input_write(vt_, data, size);
}

// Reads what the program wrote, waiting up to timeout for the first byte.
// True when anything was read.
bool Session::pump(Duration timeout) {
    if (master_ < 0)
        return false;
    bool got = false;
    pollfd p{master_, POLLIN, 0};
    int wait_ms = static_cast<int>(timeout.count());
    while (poll(&p, 1, wait_ms) > 0 && (p.revents & POLLIN)) {
        char buf[4096];
        ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0)
            break;
        feed(buf, static_cast<std::size_t>(n));
        got = true;
        wait_ms = 0;
    }
    return got;
}

bool Session::reap(bool block) {
    if (status_)
        return true;
    int status = 0;
    pid_t r;
    do {
        r = waitpid(reaped_, &status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r != reaped_)
        return false;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

bool Session::running() {
    return !reap(false);
}

int Session::pending_output() const {
    int n = 0;
    return master_ >= 0 && ioctl(master_, FIONREAD, &n) == 0 ? n : 0;
}

int Session::pending_input() const {
    int n = 0;
    return ioctl(slave_, FIONREAD, &n) == 0 ? n : 0;
}

void Session::send(std::string_view bytes) {
    if (master_ < 0)
        throw std::runtime_error("send: the terminal was closed");
    reads_at_send_ = io_counter(pid_, "syscr");
    while (!bytes.empty()) {
        ssize_t n = write(master_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            fail("write to terminal");
        } else {
            pump(Duration(10)); // the program may be blocked writing to us
        }
    }
}

// Idle means asleep waiting for keys (waiting_for_keys) with nothing typed
// left unread and everything written already read here. The terminal passes
// bytes on asynchronously in both directions, so /proc alone is not enough
// after keys (a signal needs no more: see kill):
// - the read-syscall count must have grown since the last send, or the read
//   seen may be the one the typed bytes have yet to end;
// - the count must not change while the syscall is looked at, or the blocked
//   read seen may have ended (with new output to come) before the count was taken;
// - all bytes the program wrote (its own write count) must have arrived.
bool Session::wait_idle(Duration deadline) {
    const auto end = Clock::now() + deadline;
    auto last_output = Clock::now();
    while (true) {
        if (pump(Duration(0)))
            last_output = Clock::now();
        if (!running())
            return false;
        auto reads_before = io_counter(pid_, "syscr");
        // Asleep first: the syscall of a program woken and not yet run is
        // still shown, as if it waited.
        std::optional<char> state = process_state(pid_);
        std::optional<bool> blocked = waiting_for_keys(pid_);
        if (blocked && state)
            *blocked = *blocked && *state == 'S';
        auto reads_after = io_counter(pid_, "syscr");
        auto written = process_io_counter(pid_, "wchar");
        if (!blocked) {
            // No way to see the program's state: settle for a quiet terminal.
            if (Clock::now() - last_output >= Duration(200))
                return true;
        } else if (*blocked && pending_input() == 0) {
            bool same_read = !reads_before || !reads_after || *reads_before == *reads_after;
            bool read_since_send =
                !reads_at_send_ || !reads_after || *reads_after > *reads_at_send_;
            if (same_read && read_since_send) {
                // Every byte written arrives as at least one byte (raw output
                // is passed unchanged, cooked output only grows). The count
                // holds what the program wrote into files as well: once no
                // more comes for a while, the rest went there. Children write
                // on the same terminal, so theirs are counted too: the
                // program's own count alone is reached by their bytes
                // before the program's last ones have come.
                auto quiet_since = Clock::now();
                const long long expected =
                    written ? bytes_at_idle_ + (*written - written_at_idle_) : 0;
                while (static_cast<long long>(bytes_.size()) < expected && Clock::now() < end &&
                       Clock::now() - quiet_since < Duration(100)) {
                    if (pump(Duration(2)))
                        quiet_since = Clock::now();
                }
                if (pending_output() == 0 && !pump(Duration(0))) {
                    reads_at_send_.reset();
                    bytes_at_idle_ = static_cast<long long>(bytes_.size());
                    if (written)
                        written_at_idle_ = *written;
                    return true;
                }
            }
        }
        if (Clock::now() >= end)
            return false;
        if (pump(Duration(2)))
            last_output = Clock::now();
    }
}

bool Session::wait_for(const std::function<bool()>& pred, Duration deadline) {
    const auto end = Clock::now() + deadline;
    while (!pred()) {
        if (Clock::now() >= end)
            return false;
        if (!pump(Duration(10)) && !running())
            return pred();
    }
    return true;
}

bool Session::wait_for_text(std::string_view text, Duration deadline) {
    return wait_for([&] { return screen_text().find(text) != std::string::npos; }, deadline);
}

namespace {

void append_utf8(std::string& text, uint32_t c) {
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xc0 | c >> 6);
        text += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        text += static_cast<char>(0xe0 | c >> 12);
        text += static_cast<char>(0x80 | (c >> 6 & 0x3f));
        text += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        text += static_cast<char>(0xf0 | c >> 18);
        text += static_cast<char>(0x80 | (c >> 12 & 0x3f));
        text += static_cast<char>(0x80 | (c >> 6 & 0x3f));
        text += static_cast<char>(0x80 | (c & 0x3f));
    }
}

} // namespace

std::string Session::row(int r) const {
    std::string text;
    for (int c = 0; c < screen_cols_; ++c) {
        VTermScreenCell cell;
        vterm_screen_get_cell(vscreen_, VTermPos{r, c}, &cell);
        uint32_t ch = cell.chars[0];
        if (!utf8_) {
            text += ch == 0 ? ' ' : ch < 0x80 ? static_cast<char>(ch) : '?';
            continue;
        }
        if (ch == 0 || ch == static_cast<uint32_t>(-1)) {
            text += ' ';
            continue;
        }
        // A character with its combining marks; a wide one covers the next cell.
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
            append_utf8(text, cell.chars[i]);
        if (cell.width == 2)
            ++c;
    }
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::vector<std::string> Session::screen() const {
    std::vector<std::string> rows;
    for (int r = 0; r < screen_rows_; ++r)
        rows.push_back(row(r));
    return rows;
}

std::string Session::screen_text() const {
    std::string text;
    for (const auto& r : screen())
        text += r + "\n";
    return text;
}

int Session::cursor_row() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row;
}

int Session::cursor_col() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col;
}

bool Session::reverse_at(int row, int col) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(vscreen_, VTermPos{row, col}, &cell);
    // The right half of a wide character has the attributes of its left half.
    if (cell.chars[0] == static_cast<uint32_t>(-1) && col > 0)
        vterm_screen_get_cell(vscreen_, VTermPos{row, col - 1}, &cell);
    return cell.attrs.reverse != 0;
}

namespace {

std::string colour_text(const VTermColor& colour, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour))
        return "-";
    if (VTERM_COLOR_IS_INDEXED(&colour))
        return std::to_string(colour.indexed.idx);
    return std::to_string(colour.rgb.red) + "/" + std::to_string(colour.rgb.green) + "/" +
           std::to_string(colour.rgb.blue);
}

} // namespace

std::string Session::look_at(int row, int col, bool with_underline_and_reverse) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(vscreen_, VTermPos{row, col}, &cell);
    if (cell.chars[0] == static_cast<uint32_t>(-1) && col > 0)
        vterm_screen_get_cell(vscreen_, VTermPos{row, col - 1}, &cell);
    std::string look = "fg:" + colour_text(cell.fg, true) + " bg:" + colour_text(cell.bg, false);
    if (cell.attrs.bold)
        look += " bold";
    if (cell.attrs.italic)
        look += " italic";
    if (cell.attrs.blink)
        look += " blink";
    if (with_underline_and_reverse && cell.attrs.underline)
        look += " underline";
    if (with_underline_and_reverse && cell.attrs.reverse)
        look += " reverse";
    return look;
}

int Session::wait_exit(Duration deadline) {
    const auto end = Clock::now() + deadline;
    while (!reap(false)) {
        if (Clock::now() >= end)
            return -1;
        if (master_ >= 0)
            pump(Duration(5));
        else
            std::this_thread::sleep_for(Duration(5)); // nothing to read: just poll the child
    }
    // The program is gone; whatever it wrote last is already in the terminal.
    while (pump(Duration(0))) {
    }
    return *status_;
}

// No read need follow a signal, as one must follow keys: folva answers a
// change of the window without reading anything. A signal that the program
// waits for wakes it before kill(2) returns, and one it holds back is taken
// the moment its wait begins, so a wait found asleep afterwards is one begun
// since, with the signal answered.
void Session::kill(int signal) {
    if (!status_)
        ::kill(pid_, signal);
}

bool Session::wait_stopped(Duration deadline) {
    auto stopped = [&] { return process_state(pid_) == 'T'; };
    const auto end = Clock::now() + deadline;
    while (!stopped()) {
        if (Clock::now() >= end || !running())
            return false;
        pump(Duration(5));
    }
    pump(Duration(0));
    return true;
}

void Session::resize(int rows, int cols) {
    pump(Duration(0)); // what was painted at the old size lands on the old screen
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    if (ioctl(master_, TIOCSWINSZ, &ws) != 0)
        fail("TIOCSWINSZ");
    vterm_set_size(vt_, rows, cols);
    screen_rows_ = rows;
    screen_cols_ = cols;
}

void Session::close_terminal() {
    if (master_ >= 0) {
        pump(Duration(0));
        close(master_);
        master_ = -1;
    }
}

termios Session::settings_now() const {
    termios t{};
    if (tcgetattr(slave_, &t) != 0)
        fail("tcgetattr");
    return t;
}

std::string Session::sanitizer_reports() const {
    std::string reports;
    if (DIR* d = opendir(log_dir_.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name != "." && name != "..")
                reports += "==> " + name + " <==\n" + read_file(log_dir_ + "/" + name);
        }
        closedir(d);
    }
    return reports;
}

TempDir::TempDir() : path_(make_temp_dir("folva-e2e", 0755)) {}

TempDir::~TempDir() {
    remove_tree(path_);
}

std::string TempDir::file(const std::string& name, const std::string& contents) {
    std::string full = path_ + "/" + name;
    std::ofstream out(full, std::ios::binary);
    out << contents;
    if (!out)
        fail("write " + full);
    return full;
}

std::string TempDir::dir(const std::string& name) {
    std::string full = path_ + "/" + name;
    if (mkdir(full.c_str(), 0755) != 0 || chmod(full.c_str(), 0755) != 0)
        fail("mkdir " + full);
    return full;
}

std::string TempDir::symlink(const std::string& target, const std::string& name) {
    std::string full = path_ + "/" + name;
    if (::symlink(target.c_str(), full.c_str()) != 0)
        fail("symlink " + full);
    return full;
}

void TempDir::set_times(const std::string& name, std::time_t atime, std::time_t mtime) {
    std::string full = path_ + "/" + name;
    timespec times[2] = {{atime, 0}, {mtime, 0}};
    if (utimensat(AT_FDCWD, full.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        fail("utimensat " + full);
}

} // namespace e2e
