// Runs the folva built here on an 80x24 pseudo-terminal (TERM=folva-full, from
// the end-to-end tests' terminal descriptions) against fixture directories,
// and measures what a user waits for and what the terminal is sent:
//
//  - start-up: time from starting folva to its first complete screen (the
//    title row shows and folva waits for a key), against `ls -al DIR
//    >/dev/null` alone, the two run alternately, medians of several runs;
//  - peak resident memory (VmHWM) at the first screen and after the keys;
//  - for each key: the time to the last byte of its answer, the bytes sent
//    and the number of writes.
//
//   program_bench [--runs N] [--folva PATH] [--json FILE] [--markdown FILE] [--no-peers]
//                 FIXTURE_DIR...
//
// The figures are printed as markdown tables, with the figures measured for
// other tools of the kind beside them (where installed, unless --no-peers).
// --folva runs another build of folva (a candidate change, say) in place of
// the one built here.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using e2e::Duration;

constexpr int screen_rows = 24;
constexpr int screen_cols = 80;
constexpr Duration start_deadline{600000}; // a million entries take a while
constexpr Duration peer_deadline{120000};
constexpr Duration key_deadline{30000};

// A file that sorts after every fixture name in the C locale, for the
// actions that change a file; made only when such an action is built.
const char* const scratch_name = "~folva-bench-scratch";

// One key (or a few) measured on the running folva, in this order. prepare
// is sent first and not measured. row is where the cursor must stand after
// the keys (-1: anywhere), as a check that the keys did what they are named
// for. An action that is not built yet is reported as such; building it is
// a matter of setting `built`.
struct Action {
    const char* name;
    std::string prepare;
    const char* keys;
    bool built;
    int row;
    const char* others_bytes; // what the other tools sent, if measured
    bool changes_scratch = false;
};

const std::vector<Action>& actions() {
    static const std::vector<Action> list = {
        // `<` on the first line moves nothing: all the first key does then is
        // to take the start-up message off the message row.
        {"first key after the first screen (`<` on the first line)", "", "<", true, 0, nullptr},
        // From "." to "..": their names start in the same column.
        {"move down inside the screen (`j`)", "", "j", true, 1, "106 – 315"},
        // From row 1 to the lowest listing row, then one line more.
        {"one-line scroll at the bottom (`j`)", std::string(screen_rows - 3 - 1, 'j'), "j", true,
         screen_rows - 3, "232 – 1,503"},
        {"window forward (Ctrl-F)", "", "\x06", true, 0, "887 – 3,497"},
        {"half window forward (Ctrl-D)", "", "\x04", true, 0, nullptr},
        {"last line (`>`)", "", ">", true, screen_rows - 3, nullptr},
        {"first line (`<`)", "", "<", true, 0, nullptr},
        // The line's number without walking the list to it.
        {"position on the last line (`=`)", ">", "=", true, screen_rows - 3, nullptr},
        // The scratch file (made for these too) is the last line: found by a
        // scan of every name, it comes to the top row.
        {"search for the last name from the first line (`/`)", "<", "/folva-bench-scratch\r", true,
         0, nullptr, true},
        {"search again for it (`/` Return)", "<", "/\r", true, 0, nullptr, true},
        {"search that finds nothing (`/`)", "<", "/no such name\r", true, 0, nullptr},
        // Every name scanned as the search scans them; each line hidden or
        // shown once more, in its place.
        {"show only the last name (`|`)", "<", "|folva-bench-scratch\r", true, 0, nullptr, true},
        {"show every name again (`|` Return)", "", "|\r", true, -1, nullptr},
        {"hide the dotfiles (`.`)", "<", ".", true, 0, nullptr},
        {"show the dotfiles again (`.`)", "", ".", true, -1, nullptr},
        {"re-list a line after chmod (`M`)", ">", "M600\r", true, -1, nullptr, true},
        // With the line just listed again current (the last in the order by
        // name, a text line beside the packed ones): the listing in another
        // order and back, then read again, each keeping that file current,
        // wherever its line goes.
        {"sort again by time (`O t`)", "", "Ot", true, -1, nullptr},
        {"sort again by name (`O a`)", "", "Oa", true, -1, nullptr},
        {"read again (`R`)", "", "R", true, -1, nullptr},
        {"delete a line (`d`, `y`)", ">", "dy", true, -1, nullptr, true},
    };
    return list;
}

const char* const quit_name = "quit (`Q`)";

std::string folva_program; // empty: the harness's, the folva built here
bool with_peers = true;    // --no-peers: folva and ls alone

struct KeyResult {
    double ms = 0;
    std::size_t bytes = 0;
    long long writes = 0;
};

struct RunResult {
    double ls_s = 0;
    double folva_s = 0;
    std::size_t first_bytes = 0;
    long long first_writes = 0;
    long long hwm_kib = 0, rss_kib = 0, hwm_after_keys_kib = 0;
    long long anon_kib = 0, file_kib = 0;       // of VmRSS: heap and stack; program and libraries
    double cpu_ms = 0;                          // folva's own, to the first screen
    double listing_cpu_ms = 0;                  // its listing command's (the shell and ls)
    std::vector<std::optional<KeyResult>> keys; // per action; nullopt: not built
    KeyResult quit;
};

// A first screen of one of the other tools (see peers()).
struct PeerRun {
    double first_screen_s = 0;
    long long hwm_kib = 0;
    double cpu_ms = 0; // all its threads', to the first screen
};

struct FixtureResult {
    std::string dir;
    long long entries = 0; // directory entries, less "." and ".."
    long long listing_bytes = 0;
    std::vector<RunResult> runs;
    std::vector<std::vector<PeerRun>> peer_runs; // per peer in peers(), empty when not installed
};

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what);
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A field of /proc/<pid>/status ("VmHWM") in KiB, or -1.
long long status_kib(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::atoll(line.c_str() + field.size() + 1);
    }
    return -1;
}

// An I/O counter of the process's main thread, or -1.
long long io_count(pid_t pid, const std::string& name) {
    return e2e::io_counter(pid, name).value_or(-1);
}

// The process's CPU time to the nanosecond, all its threads', those that
// have ended too, in milliseconds; -1 when it cannot be read.
double process_cpu_ms(pid_t pid) {
    clockid_t clock;
    timespec used;
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &used) != 0)
        return -1;
    return static_cast<double>(used.tv_sec) * 1e3 + static_cast<double>(used.tv_nsec) / 1e6;
}

// The process's own CPU time (see process_cpu_ms), and that of its children
// that it has waited for (in clock ticks: the kernel keeps no finer count of
// them), in milliseconds.
void cpu_times(pid_t pid, double& own_ms, double& children_ms) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long long children_ticks = 0;
    // From the state (field 3): cutime and cstime are fields 16 and 17.
    for (int i = 3; i <= 17 && fields >> field; ++i) {
        if (i >= 16)
            children_ticks += std::atoll(field.c_str());
    }
    const double ms_per_tick = 1000 / static_cast<double>(sysconf(_SC_CLK_TCK));
    own_ms = process_cpu_ms(pid);
    children_ms = static_cast<double>(children_ticks) * ms_per_tick;
}

bool is_zombie_or_gone(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(in, text))
        return true;
    std::size_t paren = text.rfind(')');
    return paren == std::string::npos || paren + 2 >= text.size() || text[paren + 2] == 'Z';
}

// The environment folva's sessions get from the harness, for the listing
// command run alone: the same locale, so both sort alike.
std::vector<std::string> listing_environment() {
    std::vector<std::string> env{"LANG=C", "LC_ALL=C"};
    for (const char* name : {"PATH", "HOME"}) {
        if (const char* value = std::getenv(name))
            env.push_back(std::string(name) + "=" + value);
    }
    return env;
}

// Runs `ls -al -- dir` with its output to /dev/null, or to the write end of
// a pipe; its time from start to exit.
double run_listing(const std::string& dir, int out_fd = -1) {
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    if (out_fd >= 0)
        posix_spawn_file_actions_adddup2(&files, out_fd, STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> env_strings = listing_environment();
    std::vector<char*> envp;
    for (std::string& s : env_strings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string dir_arg = dir;
    char ls[] = "ls", al[] = "-al", dashes[] = "--";
    char* argv[] = {ls, al, dashes, dir_arg.data(), nullptr};
    auto start = Clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, "ls", &files, nullptr, argv, envp.data()) != 0)
        fail("cannot run ls");
    posix_spawn_file_actions_destroy(&files);
    if (out_fd >= 0)
        return 0; // the caller reads the pipe and reaps
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail("ls -al " + dir + " failed");
    return seconds_since(start);
}

// The listing's size in lines and bytes, as folva reads it.
void measure_listing(FixtureResult& fixture) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0)
        fail("pipe");
    run_listing(fixture.dir, pipe_fds[1]);
    close(pipe_fds[1]);
    char chunk[1 << 16];
    long long lines = 0, bytes = 0;
    ssize_t got;
    while ((got = read(pipe_fds[0], chunk, sizeof chunk)) > 0) {
        bytes += got;
        lines += std::count(chunk, chunk + got, '\n');
    }
    close(pipe_fds[0]);
    while (wait(nullptr) > 0) {
    }
    fixture.entries = lines - 3; // the block total, "." and ".."
    fixture.listing_bytes = bytes;
}

// True while the process sleeps waiting for a key: folva waits in ppoll(2)
// before it reads, which the harness knows.
bool blocked_reading_keyboard(pid_t pid) {
    return e2e::waiting_for_keys(pid).value_or(false);
}

// Reads folva's output until it has made at least `reads` reads in all and
// sleeps waiting for a key with nothing more on its way, noting when its last
// byte came (last_byte is left alone when nothing came).
//
// The harness has its own wait for idleness; this one notes the time of the
// last byte to the microsecond.
void settle(e2e::Session& session, long long reads, Clock::time_point& last_byte) {
    const auto end = Clock::now() + key_deadline;
    std::size_t seen = session.bytes().size();
    // Waits up to 10 ms for more output; poll() wakes at once when bytes
    // come, so their time is exact.
    auto more_output = [&] {
        if (!session.wait_for([&] { return session.bytes().size() != seen; }, Duration(1)))
            return false;
        seen = session.bytes().size();
        last_byte = Clock::now();
        return true;
    };
    const pid_t pid = session.pid();
    for (;;) {
        if (Clock::now() > end || !session.running())
            fail("folva did not come back to wait for a key:\n" + session.screen_text());
        if (more_output())
            continue;
        long long reads_now = io_count(pid, "syscr");
        if (reads_now < reads || !blocked_reading_keyboard(pid))
            continue;
        // Asleep on the keyboard: still so after a quiet spell, and no
        // read since, then it is done (the terminal passes its output on
        // asynchronously, within the spell).
        if (more_output())
            continue;
        if (blocked_reading_keyboard(pid) && io_count(pid, "syscr") == reads_now)
            return;
    }
}

KeyResult measure_keys(e2e::Session& session, const char* keys) {
    std::size_t mark = session.mark();
    long long writes = io_count(session.pid(), "syscw");
    // folva reads its keyboard a byte at a time.
    long long reads = io_count(session.pid(), "syscr") + static_cast<long long>(std::strlen(keys));
    auto start = Clock::now();
    Clock::time_point last_byte = start;
    session.send(keys);
    settle(session, reads, last_byte);
    KeyResult result;
    result.ms = std::chrono::duration<double, std::milli>(last_byte - start).count();
    result.bytes = session.bytes().size() - mark;
    result.writes = io_count(session.pid(), "syscw") - writes;
    return result;
}

void ensure_scratch(const std::string& dir) {
    std::string path = dir + "/" + scratch_name;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0)
        fail("cannot make " + path);
    close(fd);
    chmod(path.c_str(), 0644);
}

bool needs_scratch() {
    for (const Action& action : actions()) {
        if (action.built && action.changes_scratch)
            return true;
    }
    return false;
}

RunResult run_folva(const std::string& dir) {
    if (needs_scratch())
        ensure_scratch(dir);
    RunResult run;
    e2e::Options options;
    options.rows = screen_rows;
    options.cols = screen_cols;
    options.term = "folva-full";
    options.args = {dir};
    options.program = folva_program;

    auto start = Clock::now();
    e2e::Session session(options);
    Clock::time_point last_byte = start;
    std::size_t seen = 0;
    // The title row is the last thing of the first screen to be drawn.
    bool titled = session.wait_for(
        [&] {
            if (session.bytes().size() != seen) {
                seen = session.bytes().size();
                last_byte = Clock::now();
            }
            return session.row(screen_rows - 2).find("Folva:") != std::string::npos;
        },
        start_deadline);
    if (!titled)
        fail("no first screen for " + dir + ":\n" + session.screen_text());
    settle(session, 0, last_byte);
    run.folva_s = std::chrono::duration<double>(last_byte - start).count();
    run.first_bytes = session.bytes().size();
    run.first_writes = io_count(session.pid(), "syscw");
    run.hwm_kib = status_kib(session.pid(), "VmHWM");
    run.rss_kib = status_kib(session.pid(), "VmRSS");
    run.anon_kib = status_kib(session.pid(), "RssAnon");
    run.file_kib = status_kib(session.pid(), "RssFile");
    cpu_times(session.pid(), run.cpu_ms, run.listing_cpu_ms);
    if (session.cursor_row() != 0)
        fail("first screen of " + dir + " has the cursor on row " +
             std::to_string(session.cursor_row()));

    for (const Action& action : actions()) {
        if (!action.built) {
            run.keys.emplace_back();
            continue;
        }
        if (!action.prepare.empty()) {
            long long reads =
                io_count(session.pid(), "syscr") + static_cast<long long>(action.prepare.size());
            Clock::time_point ignored;
            session.send(action.prepare);
            settle(session, reads, ignored);
        }
        run.keys.push_back(measure_keys(session, action.keys));
        if (action.row >= 0 && session.cursor_row() != action.row)
            fail(std::string(action.name) + " left the cursor on row " +
                 std::to_string(session.cursor_row()) + ", not " + std::to_string(action.row) +
                 ":\n" + session.screen_text());
    }
    run.hwm_after_keys_kib = status_kib(session.pid(), "VmHWM");

    std::size_t mark = session.mark();
    auto quit_start = Clock::now();
    session.send("Q");
    while (!is_zombie_or_gone(session.pid())) {
        if (Clock::now() - quit_start > key_deadline)
            fail("folva did not quit");
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    run.quit.ms = std::chrono::duration<double, std::milli>(Clock::now() - quit_start).count();
    int status = session.wait_exit(key_deadline);
    run.quit.bytes = session.bytes().size() - mark;
    run.quit.writes = -1; // the process is gone before its counters can be read
    if (status != 0)
        fail("folva exited with status " + std::to_string(status));
    return run;
}

// ---- Other tools of the kind ------------------------------------------------

// The other terminal file managers, where installed, run on the same
// pseudo-terminal (TERM=xterm from the system's entries) on the same
// directory. Their first screen is the last byte before they fall quiet.
// vifm is not among them: it keeps redrawing, so no first screen can be
// told from its output.
struct Peer {
    const char* name;
    std::vector<std::string> options; // before the directory
};

const std::vector<Peer>& peers() {
    static const std::vector<Peer> list = {{"nnn", {}}, {"mc", {"--nosubshell"}}, {"lf", {}}};
    return list;
}

std::string program_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (end > start && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

// How long a tool must stay quiet, once it has sent a screen's worth of
// bytes, for its screen to count as complete.
constexpr Duration peer_quiet{300};
constexpr std::size_t peer_screen_bytes = 500;

// A tool that lists in the background (lf) shows a frame first: its first
// screen is the one with the listing's rows filled.
int rows_with_text(const e2e::Session& session) {
    int filled = 0;
    for (int r = 0; r < screen_rows; ++r)
        filled += session.row(r).find_first_not_of(' ') != std::string::npos;
    return filled;
}

PeerRun run_peer(const std::string& program, const Peer& peer, const std::string& dir) {
    e2e::Options options;
    options.rows = screen_rows;
    options.cols = screen_cols;
    options.term = "xterm";
    options.program = program;
    options.args = peer.options;
    char* absolute = realpath(dir.c_str(), nullptr);
    options.args.push_back(absolute != nullptr ? absolute : dir);
    options.cwd = options.args.back();
    std::free(absolute);
    options.env = {{"TERMINFO", std::nullopt}};
    auto start = Clock::now();
    e2e::Session session(options);
    Clock::time_point last_byte = start;
    std::size_t seen = 0;
    auto quiet_since = Clock::now();
    while (Clock::now() - start < peer_deadline) {
        session.wait_for([&] { return session.bytes().size() != seen; }, Duration(5));
        if (session.bytes().size() != seen) {
            seen = session.bytes().size();
            last_byte = quiet_since = Clock::now();
            continue;
        }
        // Past a first message ("Reading directory" and the like): a tool
        // that keeps redrawing (vifm) falls quiet only between redraws.
        if (seen >= peer_screen_bytes && Clock::now() - quiet_since > peer_quiet &&
            rows_with_text(session) >= screen_rows / 2)
            break;
        if (!session.running())
            break;
    }
    if (!session.running())
        fail(std::string(peer.name) + " ended before its first screen:\n" + session.screen_text());
    PeerRun run;
    run.first_screen_s = std::chrono::duration<double>(last_byte - start).count();
    run.hwm_kib = status_kib(session.pid(), "VmHWM");
    run.cpu_ms = process_cpu_ms(session.pid());
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int default_runs(long long entries) {
    if (entries >= 1000000)
        return 3;
    if (entries >= 100000)
        return 5;
    return 7;
}

FixtureResult bench_fixture(const std::string& dir, int runs) {
    FixtureResult fixture;
    fixture.dir = dir;
    if (needs_scratch())
        ensure_scratch(dir);
    measure_listing(fixture);
    if (runs <= 0)
        runs = default_runs(fixture.entries);
    std::cerr << "program_bench: " << dir << ": " << fixture.entries << " entries, " << runs
              << " runs\n";
    // One of each first, unmeasured, so that both find the directory cached.
    run_listing(dir);
    run_folva(dir);
    std::vector<std::string> peer_programs;
    for (const Peer& peer : peers())
        peer_programs.push_back(with_peers ? program_on_path(peer.name) : "");
    fixture.peer_runs.resize(peers().size());
    for (int i = 0; i < runs; ++i) {
        double ls_s = run_listing(dir);
        RunResult run = run_folva(dir);
        run.ls_s = ls_s;
        fixture.runs.push_back(run);
        std::cerr << "  run " << i + 1 << ": ls " << ls_s << " s, folva " << run.folva_s << " s";
        for (std::size_t p = 0; p < peers().size(); ++p) {
            if (peer_programs[p].empty())
                continue;
            PeerRun peer_run = run_peer(peer_programs[p], peers()[p], dir);
            fixture.peer_runs[p].push_back(peer_run);
            std::cerr << ", " << peers()[p].name << " " << peer_run.first_screen_s << " s";
        }
        std::cerr << "\n";
    }
    if (needs_scratch())
        unlink((dir + "/" + scratch_name).c_str());
    return fixture;
}

// ---- Reporting ---------------------------------------------------------------

// The medians over a fixture's runs.
struct Summary {
    const FixtureResult* fixture;
    double ls_s, folva_s, ratio;
    double hwm_kib, rss_kib, hwm_after_keys_kib, anon_kib, file_kib;
    double cpu_ms, listing_cpu_ms;
    double first_bytes, first_writes;
    std::vector<std::optional<KeyResult>> keys; // per action, as in actions()
    KeyResult quit;
};

Summary summarise(const FixtureResult& f) {
    auto med = [&](auto field) {
        std::vector<double> values;
        for (const RunResult& run : f.runs)
            values.push_back(static_cast<double>(field(run)));
        return median(values);
    };
    auto med_key = [&](auto key_of) {
        return KeyResult{
            med([&](const RunResult& r) { return key_of(r).ms; }),
            static_cast<std::size_t>(med([&](const RunResult& r) { return key_of(r).bytes; })),
            static_cast<long long>(med([&](const RunResult& r) { return key_of(r).writes; }))};
    };
    Summary s{&f,
              med([](const RunResult& r) { return r.ls_s; }),
              med([](const RunResult& r) { return r.folva_s; }),
              0,
              med([](const RunResult& r) { return r.hwm_kib; }),
              med([](const RunResult& r) { return r.rss_kib; }),
              med([](const RunResult& r) { return r.hwm_after_keys_kib; }),
              med([](const RunResult& r) { return r.anon_kib; }),
              med([](const RunResult& r) { return r.file_kib; }),
              med([](const RunResult& r) { return r.cpu_ms; }),
              med([](const RunResult& r) { return r.listing_cpu_ms; }),
              med([](const RunResult& r) { return r.first_bytes; }),
              med([](const RunResult& r) { return r.first_writes; }),

              {},
              {}};
    // Each run's folva against the ls run just before it, so that a drift of
    // the machine's speed over the runs cancels out.
    s.ratio = med([](const RunResult& r) { return r.folva_s / r.ls_s; });
    for (std::size_t a = 0; a < actions().size(); ++a) {
        if (actions()[a].built)
            s.keys.push_back(med_key([a](const RunResult& r) { return *r.keys[a]; }));
        else
            s.keys.emplace_back();
    }
    s.quit = med_key([](const RunResult& r) { return r.quit; });
    return s;
}

std::string grouped(long long value) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return value < 0 ? "-" + out : out;
}

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string seconds(double s) {
    return s < 0.1 ? fixed(s * 1000, 1) + " ms" : fixed(s, s < 10 ? 3 : 2) + " s";
}

std::string mib(double kib) {
    return fixed(kib / 1024, 1) + " MiB";
}

// Bytes, the writes they took when more than one, and the time.
std::string key_cell(const KeyResult& key) {
    std::string writes = key.writes > 1 ? " in " + std::to_string(key.writes) + " writes" : "";
    return "**" + grouped(static_cast<long long>(key.bytes)) + " B**" + writes + ", " +
           fixed(key.ms, 2) + " ms";
}

std::string markdown(const std::vector<Summary>& summaries) {
    std::ostringstream out;
    auto table_head = [&](const char* last_column) {
        out << "| |";
        for (const Summary& s : summaries)
            out << " " << grouped(s.fixture->entries) << " entries |";
        out << " " << last_column << " |\n|---|";
        for (std::size_t i = 0; i <= summaries.size(); ++i)
            out << "---|";
        out << "\n";
    };
    auto row = [&](const std::string& name, auto cell, const std::string& others) {
        out << "| " << name << " |";
        for (const Summary& s : summaries)
            out << " " << cell(s) << " |";
        out << " " << others << " |\n";
    };
    const Summary& smallest = summaries.front();
    const double kib = 1024;

    out << "#### Start-up and memory (" << screen_cols << "x" << screen_rows
        << " pseudo-terminal, TERM=folva-full, LC_ALL=C)\n\n";
    table_head("to beat: 100,000 / 1,000,000");
    row(
        "listing lines kept / bytes of the listing",
        [](const Summary& s) {
            return grouped(s.fixture->entries + 2) + " / " + grouped(s.fixture->listing_bytes);
        },
        "");
    row(
        "runs, alternating",
        [](const Summary& s) { return std::to_string(s.fixture->runs.size()); }, "");
    row(
        "`ls -al DIR >/dev/null` alone (folva's floor)",
        [](const Summary& s) { return seconds(s.ls_s); }, "1.18 s / 9.97 s (their machine)");
    row(
        "folva, start to first screen", [](const Summary& s) { return seconds(s.folva_s); }, "");
    row(
        "**ratio to the floor** (median of each run's ratio)",
        [](const Summary& s) { return "**" + fixed(s.ratio, 2) + "**"; }, "");
    row(
        "CPU time to first screen: folva's own (all its threads) / its listing command's",
        [](const Summary& s) {
            return fixed(s.cpu_ms, 1) + " ms / " + fixed(s.listing_cpu_ms, 0) + " ms";
        },
        "");
    row(
        "**peak resident memory at first screen** (VmHWM)",
        [](const Summary& s) { return "**" + mib(s.hwm_kib) + "**"; },
        "11 – 102 MiB / 82 – 874 MiB");
    // What each further line costs, beyond the program's fixed part.
    row(
        "… per line beyond the smallest fixture",
        [&](const Summary& s) -> std::string {
            if (&s == &smallest)
                return "—";
            return fixed((s.hwm_kib - smallest.hwm_kib) * kib /
                             static_cast<double>(s.fixture->entries - smallest.fixture->entries),
                         0) +
                   " B";
        },
        "");
    row(
        "… of it the heap / the program and its libraries",
        [](const Summary& s) { return mib(s.anon_kib) + " / " + mib(s.file_kib); }, "");
    row(
        "… against the listing's bytes",
        [&](const Summary& s) {
            return fixed(s.hwm_kib * kib / static_cast<double>(s.fixture->listing_bytes), 2) + " ×";
        },
        "");
    row(
        "peak resident memory after the keys",
        [](const Summary& s) { return mib(s.hwm_after_keys_kib); }, "");

    // The other tools measured in the same run, where installed.
    bool any_peer = false;
    for (const Summary& s : summaries) {
        for (const auto& runs : s.fixture->peer_runs)
            any_peer = any_peer || !runs.empty();
    }
    if (any_peer) {
        out << "\n#### Other terminal file managers in the same run (TERM=xterm, first screen: "
               "the last byte before "
            << peer_quiet.count() << " ms of quiet, once " << peer_screen_bytes
            << " bytes have come and half the rows are filled)\n\n";
        table_head("");
        // A median over one peer's runs of one of its figures.
        auto peer_median = [&](const Summary& s, std::size_t p, auto figure) {
            std::vector<double> values;
            for (const PeerRun& run : s.fixture->peer_runs[p])
                values.push_back(figure(run));
            return median(values);
        };
        for (std::size_t p = 0; p < peers().size(); ++p) {
            row(
                std::string(peers()[p].name) + ", start to first screen / CPU time / peak memory",
                [&](const Summary& s) -> std::string {
                    if (s.fixture->peer_runs[p].empty())
                        return "not installed";
                    return seconds(peer_median(s, p,
                                               [](const PeerRun& r) { return r.first_screen_s; })) +
                           " / " +
                           fixed(peer_median(s, p, [](const PeerRun& r) { return r.cpu_ms; }), 1) +
                           " ms / " + mib(peer_median(s, p, [](const PeerRun& r) {
                               return static_cast<double>(r.hwm_kib);
                           }));
                },
                "");
        }
        // folva's figure against the least of the peers' medians of it.
        auto against_fastest = [&](const Summary& s, double folva, auto figure) -> std::string {
            double least = 0;
            for (std::size_t p = 0; p < peers().size(); ++p) {
                if (s.fixture->peer_runs[p].empty())
                    continue;
                double m = peer_median(s, p, figure);
                least = least == 0 ? m : std::min(least, m);
            }
            return least > 0 ? "**" + fixed(folva / least, 2) + " ×**" : "—";
        };
        row(
            "**folva's time to first screen against the fastest of them**",
            [&](const Summary& s) {
                return against_fastest(s, s.folva_s,
                                       [](const PeerRun& r) { return r.first_screen_s; });
            },
            "");
        row(
            "**folva's CPU time to first screen against the least of theirs**",
            [&](const Summary& s) {
                return against_fastest(s, s.cpu_ms, [](const PeerRun& r) { return r.cpu_ms; });
            },
            "");
    }

    out << "\n#### Keys: bytes sent to the terminal, and time to the last byte\n\n";
    table_head("bytes the others sent");
    row(
        "first screen (time from start)",
        [](const Summary& s) {
            return key_cell(KeyResult{s.folva_s * 1000, static_cast<std::size_t>(s.first_bytes),
                                      static_cast<long long>(s.first_writes)});
        },
        "1,649 – 12,441");
    for (std::size_t a = 0; a < actions().size(); ++a) {
        const Action& action = actions()[a];
        row(
            action.name,
            [&](const Summary& s) {
                return s.keys[a] ? key_cell(*s.keys[a]) : std::string("n/a (not built)");
            },
            action.others_bytes ? action.others_bytes : "");
    }
    row(
        quit_name, [](const Summary& s) { return key_cell(s.quit); }, "");
    out << "\nMedians of the runs; \"in N writes\" marks an answer that took more than one "
           "write(2). The others' figures are for other terminal file managers "
           "on an 80x24 pseudo-terminal (TERM=xterm), measured on 2026-12-21 on another "
           "machine; their byte counts hold for 100,000 and 1,000,000 entries alike.\n";
    return out.str();
}

std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
            continue;
        }
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string json_key(const KeyResult& key) {
    std::ostringstream out;
    out << "{\"ms\": " << key.ms << ", \"bytes\": " << key.bytes;
    if (key.writes >= 0)
        out << ", \"writes\": " << key.writes;
    out << "}";
    return out.str();
}

std::string json(const std::vector<Summary>& summaries) {
    std::ostringstream out;
    out.precision(6);
    out << "{\n  \"screen\": {\"rows\": " << screen_rows << ", \"columns\": " << screen_cols
        << ", \"term\": \"folva-full\"},\n  \"fixtures\": [";
    for (std::size_t i = 0; i < summaries.size(); ++i) {
        const Summary& s = summaries[i];
        const FixtureResult& f = *s.fixture;
        out << (i ? "," : "") << "\n    {\"dir\": " << json_string(f.dir)
            << ", \"entries\": " << f.entries << ", \"listing_lines\": " << f.entries + 3
            << ", \"listing_bytes\": " << f.listing_bytes << ",\n     \"ls_median_s\": " << s.ls_s
            << ", \"folva_first_screen_median_s\": " << s.folva_s << ", \"ratio\": " << s.ratio
            << ",\n     \"vmhwm_first_screen_kib\": " << s.hwm_kib
            << ", \"vmrss_first_screen_kib\": " << s.rss_kib << ", \"rss_anon_kib\": " << s.anon_kib
            << ", \"rss_file_kib\": " << s.file_kib << ",\n     \"folva_cpu_ms\": " << s.cpu_ms
            << ", \"listing_command_cpu_ms\": " << s.listing_cpu_ms
            << ", \"vmhwm_after_keys_kib\": " << s.hwm_after_keys_kib
            << ",\n     \"first_screen\": {\"bytes\": " << s.first_bytes
            << ", \"writes\": " << s.first_writes << "},\n     \"keys\": [";
        for (std::size_t a = 0; a < actions().size(); ++a) {
            const Action& action = actions()[a];
            out << (a ? "," : "") << "\n       {\"name\": " << json_string(action.name)
                << ", \"keys\": " << json_string(action.keys)
                << ", \"built\": " << (action.built ? "true" : "false");
            if (s.keys[a])
                out << ", \"median\": " << json_key(*s.keys[a]);
            out << "}";
        }
        out << ",\n       {\"name\": " << json_string(quit_name)
            << ", \"keys\": \"Q\", \"built\": true, \"median\": " << json_key(s.quit) << "}]";
        out << ",\n     \"runs\": [";
        for (std::size_t r = 0; r < f.runs.size(); ++r) {
            const RunResult& run = f.runs[r];
            out << (r ? "," : "") << "\n       {\"ls_s\": " << run.ls_s
                << ", \"folva_s\": " << run.folva_s << ", \"vmhwm_kib\": " << run.hwm_kib
                << ", \"first_screen_bytes\": " << run.first_bytes << ", \"keys\": [";
            for (std::size_t a = 0; a < run.keys.size(); ++a)
                out << (a ? ", " : "") << (run.keys[a] ? json_key(*run.keys[a]) : "null");
            out << "], \"quit\": " << json_key(run.quit) << "}";
        }
        out << "]}";
    }
    out << "\n  ]\n}\n";
    return out.str();
}

void write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    if (!out)
        fail("cannot write " + path);
}

} // namespace

int main(int argc, char** argv) {
    int runs = 0;
    std::string json_path, markdown_path;
    std::vector<std::string> dirs;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if ((arg == "--runs" || arg == "--folva" || arg == "--json" || arg == "--markdown") &&
            i + 1 < argc) {
            std::string value = argv[++i];
            if (arg == "--runs")
                runs = std::atoi(value.c_str());
            else if (arg == "--folva")
                folva_program = value;
            else if (arg == "--json")
                json_path = value;
            else
                markdown_path = value;
        } else if (arg == "--no-peers") {
            with_peers = false;
        } else if (!arg.empty() && arg[0] == '-') {
            std::cerr << "usage: program_bench [--runs N] [--folva PATH] [--json FILE] "
                         "[--markdown FILE] [--no-peers] FIXTURE_DIR...\n";
            return 2;
        } else {
            dirs.push_back(arg);
        }
    }
    if (dirs.empty()) {
        std::cerr << "program_bench: no fixture directories\n";
        return 2;
    }
    try {
        e2e::terminfo_dir(); // compiled once, before anything is timed
        std::vector<FixtureResult> fixtures;
        for (const std::string& dir : dirs)
            fixtures.push_back(bench_fixture(dir, runs));
        std::vector<Summary> summaries;
        for (const FixtureResult& fixture : fixtures)
            summaries.push_back(summarise(fixture));
        std::string table = markdown(summaries);
        std::cout << table;
        if (!markdown_path.empty())
            write_file(markdown_path, table);
        if (!json_path.empty())
            write_file(json_path, json(summaries));
    } catch (const std::exception& e) {
        std::cerr << "program_bench: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
