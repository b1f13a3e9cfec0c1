/*
 * Drives a folva session and keeps a model of its screen in step, so that tests can compare the
 * two. A WorkDir fills a temporary directory, lists it with ls and starts the session; the
 * resulting Started holds session, view and title together. Keys then go to the session through
 * settle or move, or through send_to_child when another program takes over the terminal, and the
 * view is updated by its own key rules or by follow and found_at. Further helpers run shell
 * commands, read files and /proc, and write small scripts that stand before the real programs on
 * PATH and log their arguments.
 */
#include "steps.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace e2e {
namespace {

// The fallback keeps ls and gzip within reach when the tests run without a PATH.
const char* test_path() {
    const char* path = std::getenv("PATH");
    return path ? path : "/usr/bin:/bin";
}

// The name function decides which form of the name is compared. A miss is recorded as a failure
// but doesn't stop the test, which goes on with index 0.
int first_line_where(const std::vector<std::string>& lines, const std::string& wanted,
                     std::string (*name)(const std::string&)) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (name(lines[i]) == wanted)
            return static_cast<int>(i);
    }
    ADD_FAILURE() << "no line for " << wanted;
    return 0;
}

// Where /proc cannot tell, the other conditions of send_to_child must do.
bool reading_keyboard(pid_t pid) {
    return waiting_for_keys(pid).value_or(true);
}

// Whether all the program wrote has reached the screen model.
bool all_output_arrived(const Session& s) {
    const std::string id = std::to_string(s.pid());
    // The wchar field counts the bytes the main thread has passed to write calls. The model has
    // caught up once the session has received at least that many.
    std::ifstream in("/proc/" + id + "/task/" + id + "/io");
    std::string key;
    long long value = 0;
    while (in >> key >> value) {
        if (key == "wchar:")
            return static_cast<long long>(s.bytes().size()) >= value;
    }
    // A counter that can't be read counts as output still under way.
    return false;
}

} // namespace

// "folva-full" gives "full". Without a dash, find returns npos, adding 1 wraps to 0, and the whole
// name comes back.
std::string short_name(const std::string& term) {
    return term.substr(term.find('-') + 1);
}

bool settle(Session& s, std::string_view keys) {
    s.send(keys);
    return s.wait_idle();
}

// Folva is stopped while the change is made and the keys are queued, so it can't notice the change
// before the keys are there. SIGSTOP takes effect asynchronously, hence the wait. If stopping
// fails, neither the change nor the keys happen.
bool settle_before_following(Session& s, const std::function<void()>& change,
                             std::string_view keys) {
    if (kill(s.pid(), SIGSTOP) != 0 || !s.wait_stopped())
        return false;
    change();
    s.send(keys);
    return kill(s.pid(), SIGCONT) == 0 && s.wait_idle();
}

std::vector<std::string> followed_lines(const ViewModel& view, const std::string& dir) {
    std::vector<std::string> lines = ls_lines("-al", dir);
    for (std::string& line : lines)
        line = view.relaid(line);
    return lines;
}

// The cursor's screen row is kept where possible. With 10 listing rows, row 4 and the current name
// now at index 9 of 12, first becomes 5 and last 11.
void follow(ViewModel& view, std::vector<std::string> lines, const std::string& current) {
    const int row = view.row;
    view.lines = std::move(lines);
    view.current = index_of_name(view.lines, current);
    const int n = static_cast<int>(view.lines.size());
    view.first = std::max(0, view.current - row);
    view.last = std::min(view.first + view.listing_rows() - 1, n - 1);
    // Near the end of the list the window is moved up until it is full or reaches the top. In that
    // example first drops from 5 to 2, which shows ten lines and puts the cursor on row 7.
    while (view.last - view.first + 1 < view.listing_rows() && view.first > 0)
        --view.first;
    view.row = view.current - view.first;
}

// The model takes the keys one by one, the session all at once; only the state after the last key
// is compared. Without keys nothing is sent and there is nothing to wait for.
bool move(Session& s, ViewModel& view, const std::string& keys) {
    if (keys.empty())
        return true;
    for (char k : keys)
        view.key(std::string(1, k));
    return settle(s, keys);
}

// A line already in view only moves the cursor. One outside it becomes the top line, and unlike
// follow this leaves the rows below the end empty: index 15 of 20 with 10 rows shows 15 to 19.
void found_at(ViewModel& view, int index) {
    view.current = index;
    if (index >= view.first && index <= view.last) {
        view.row = index - view.first;
        return;
    }
    view.first = index;
    view.row = 0;
    view.last = std::min(index + view.listing_rows() - 1, int(view.lines.size()) - 1);
}

// Starting from the first line makes the result independent of where the cursor was. Index 3 sends
// "<jjj"; the index must not be negative, since it becomes a repeat count.
bool go_to(Session& s, ViewModel& view, int index) {
    return move(s, view, "<" + std::string(index, 'j'));
}

bool go_to(Session& s, ViewModel& view, const std::string& name) {
    return go_to(s, view, index_of_name(view.lines, name));
}

std::string listed_name(const std::string& line) {
    const std::size_t from = name_column(line);
    // For a symbolic link the name stops before the arrow. Without an arrow the length is npos
    // less from, which substr cuts to the rest of the line.
    return line.substr(from, line.find(" -> ", from) - from);
}

// This gives the name as it is on disk, with ls's escapes undone, whereas listed_name keeps them
// as shown.
std::string name_of(const std::string& line) {
    return unescaped(listed_name(line));
}

int index_of_name(const std::vector<std::string>& lines, const std::string& name) {
    return first_line_where(lines, name, name_of);
}

int index_of_listed(const std::vector<std::string>& lines, const std::string& listed) {
    return first_line_where(lines, listed, listed_name);
}

// env -i clears everything but the path and the locale, so the tester's own settings can't change
// what ls prints. The command is inserted as it is; its arguments must already be quoted.
std::string in_folva_environment(const std::string& command, bool utf8) {
    const std::string locale = utf8 ? "C.UTF-8" : "C";
    return "env -i PATH=" + sh_quoted(test_path()) + " LANG=" + locale + " LC_ALL=" + locale + " " +
           command;
}

// -d lists a directory itself rather than its contents, -b keeps a newline in a name from
// splitting the line, and -- lets a name begin with a dash. The result is empty if the entry is
// missing.
std::string ls_one(const std::string& dir, const std::string& name, const std::string& flags,
                   bool utf8) {
    const std::string command =
        "cd " + sh_quoted(dir) + " && " +
        in_folva_environment("ls " + flags + " -b -d -- " + sh_quoted(name) + " 2>/dev/null", utf8);
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string line;
    if (pipe == nullptr)
        return line;
    for (int c; (c = std::fgetc(pipe)) != EOF && c != '\n';)
        line += static_cast<char>(c);
    pclose(pipe);
    return line;
}

std::string contents_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// lstat doesn't follow links, so a symbolic link whose target is gone still exists here.
bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::string output_of(const std::string& command) {
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string text;
    if (pipe == nullptr)
        return text;
    for (int c; (c = std::fgetc(pipe)) != EOF;)
        text += static_cast<char>(c);
    pclose(pipe);
    return text;
}

std::string gunzipped(const std::string& path) {
    return output_of("gzip -dc < " + sh_quoted(path) + " 2>/dev/null");
}

// With %s the text is data, not a format, so percent signs and backslashes stay as they are, and
// no newline is added.
std::string gzipped(const std::string& text) {
    return output_of("printf %s " + sh_quoted(text) + " | gzip -c");
}

std::vector<CompressCase> compress_cases() {
    return {{"C", "notes", "notes.z", "Compressing ... done"},
            {"U", "data.gz", "data", "Uncompressing ... done"}};
}

std::set<std::string> entries(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.insert(entry.path().filename());
    return names;
}

std::set<std::string> scratch_left(const std::string& dir) {
    std::set<std::string> left;
    for (const std::string& name : entries(dir)) {
        if (name.rfind(".folva-", 0) == 0)
            left.insert(name);
    }
    return left;
}

// Looks up to 1000 times, 10 ms apart, so it gives up after about ten seconds.
bool appears(const std::string& path) {
    for (int i = 0; i < 1000; ++i) {
        if (exists(path))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The names these tests use in commands would create a file called P and one digit, such as P1, if
// a shell ran part of them. The search goes through all levels below each root.
void expect_no_side_effects(const std::vector<std::string>& roots) {
    for (const auto& root : roots) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            std::string file = entry.path().filename();
            EXPECT_FALSE(file.size() == 2 && file[0] == 'P' && std::isdigit(file[1]))
                << entry.path() << " was made by a name run as a command";
        }
    }
}

std::string sh_quoted(const std::string& text) {
    std::string q = "'";
    // A quote can't stand inside single quotes, so the string is closed, an escaped quote added
    // and the string opened again: it's becomes 'it'\''s'.
    for (char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string trimmed(std::string text) {
    // In a text of blanks alone find_last_not_of gives npos; adding 1 wraps to 0 and everything is
    // erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string painted_text(const std::string& bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        unsigned char c = bytes[i];
        if (c == 0x1b) {
            // CSI: parameters up to a final byte; otherwise one more byte.
            if (i + 1 < bytes.size() && bytes[i + 1] == '[') {
                i += 2;
                // The loop stops on the final byte, between 0x40 and 0x7e, and the outer loop
                // steps over it: ESC [1mab leaves "ab". Bytes from 0x80 up are kept outside
                // sequences, so UTF-8 text survives.
                while (i < bytes.size() && (bytes[i] < 0x40 || bytes[i] > 0x7e))
                    ++i;
            } else {
                ++i;
            }
        } else if (c >= 0x20 && c != 0x7f) {
            text += static_cast<char>(c);
        }
    }
    return text;
}

bool raw(const termios& t) {
    return (t.c_lflag & (ICANON | ECHO)) == 0;
}

unsigned long long signal_mask(pid_t pid, const std::string& which) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(which + ":"))
            return std::stoull(line.substr(which.size() + 1), nullptr, 16);
    }
    ADD_FAILURE() << "no " << which << " for " << pid;
    return 0;
}

unsigned long long caught_signals(pid_t pid) {
    return signal_mask(pid, "SigCgt");
}

// The search uses the test's own PATH, not the one from Tools::on_path, so a script made by
// pass_on finds the real program and not itself.
std::string real_program(const std::string& name) {
    std::stringstream path(test_path());
    for (std::string dir; std::getline(path, dir, ':');) {
        std::string full = dir + "/" + name;
        if (access(full.c_str(), X_OK) == 0)
            return full;
    }
    ADD_FAILURE() << name << " is not on PATH";
    return name;
}

// Brackets show where each argument ends: the arguments "a b" and "c" are logged as [a b][c], one
// line a call. $T is set by Tools::script, so the fragment works only in its scripts.
std::string record_arguments(const std::string& log) {
    return "{ printf '[%s]' \"$@\"; echo; } >> \"$T/" + log + ".log\"\n";
}

std::string Tools::script(const std::string& name, const std::string& body,
                          const std::string& interpreter) {
    std::string full = dir.file(name, "#!" + interpreter + "\nT=" + dir.path() + "\n" + body);
    if (chmod(full.c_str(), 0755) != 0)
        ADD_FAILURE() << "chmod " << full;
    return full;
}

std::string Tools::recorder(const std::string& name, const std::string& log) {
    return script(name, record_arguments(log));
}

std::string Tools::pass_on(const std::string& name) {
    // Through exec the real program takes over the script's process, so its exit status and
    // signals reach the caller directly.
    return script(name, record_arguments(name) + "exec " + real_program(name) + " \"$@\"\n");
}

std::string Tools::log(const std::string& name) const {
    return contents_of(path(name + ".log"));
}

std::pair<std::string, std::optional<std::string>> Tools::on_path() const {
    // The tools' directory comes first and so hides programs of the same name; the rest of the
    // path stays for everything else.
    return {"PATH", dir.path() + ":" + test_path()};
}

bool send_to_child(Session& s, std::string_view keys) {
    s.send(keys);
    return back_from_child(s);
}

bool back_from_child(Session& s) {
    // A child may be silent for long, so quiet output alone doesn't mean folva is back. It must be
    // running, have its raw modes again, be waiting for keys and have all its output in the model.
    return s.wait_for([&] {
        return s.running() && raw(s.settings_now()) && reading_keyboard(s.pid()) &&
               all_output_arrived(s);
    });
}

::testing::AssertionResult comes_to_show(Session& s, const ViewModel& view,
                                         const std::string& title, const std::string& message) {
    // The wait's result is dropped on purpose: the comparison is made once more so that a failure
    // tells what differs.
    s.wait_for([&] { return static_cast<bool>(shows(s, view, title, message)); });
    return shows(s, view, title, message);
}

::testing::AssertionResult row_comes_to(Session& s, int row, const std::string& text) {
    if (s.wait_for([&] { return s.row(row) == text; }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "row " << row << " is \"" << s.row(row) << "\", not \"" << text << "\"";
}

::testing::AssertionResult ended_cleanly(Session& s, int status) {
    // The exit comes first, because the modes and the sanitizer reports are final only after it.
    int ended = s.wait_exit();
    if (ended != status)
        return ::testing::AssertionFailure() << "ended with status " << ended << ", not " << status;
    if (::testing::AssertionResult modes = same_modes(s.settings_before(), s.settings_now());
        !modes)
        return modes;
    if (std::string reports = s.sanitizer_reports(); !reports.empty())
        return ::testing::AssertionFailure() << "sanitizer reports:\n" << reports;
    return ::testing::AssertionSuccess();
}

// The view and the title take their size from the session, so session must be declared before
// them: members are set up in the order of their declaration.
Started::Started(const Options& options, std::vector<std::string> lines, const std::string& dir)
    : session(options), view(std::move(lines), session.rows(), session.cols()),
      title(title_line(absolute(dir), session.cols())) {}

WorkDir::WorkDir(const std::string& name, std::initializer_list<Entry> made)
    : name(name), path(tmp.dir(name)) {
    for (const Entry& entry : made) {
        // A name ending in a slash makes a directory, without the slash, and the entry's contents
        // are not used.
        if (entry.name.ends_with('/'))
            dir(entry.name.substr(0, entry.name.size() - 1));
        else
            file(entry.name, entry.contents);
    }
}

Options WorkDir::options() const {
    Options o;
    o.cwd = path;
    return o;
}

Options WorkDir::options_with_tools() const {
    Options o = options();
    o.env = {tools.on_path()};
    return o;
}

Options WorkDir::options_naming_it() const {
    Options o;
    o.args = {path};
    return o;
}

Options WorkDir::options_beside_it() const {
    Options o;
    o.args = {name};
    o.cwd = tmp.path();
    return o;
}

Started& WorkDir::start(const Options& options, const std::string& flags) {
    // The listing is taken before folva starts and kept in lines, for tests that build a view of
    // another size.
    lines = ls_lines(flags, path, options.utf8);
    // A second start replaces the first Started, so references to the earlier session or view are
    // no longer valid.
    return started.emplace(options, lines, path);
}

SortedFixture::SortedFixture() {
    const std::time_t day = 86400, base = 1577836800; // 2020-01-01
    struct File {
        const char* name;
        int mday, aday;
    };
    timespec last{};
    // Newest first, modification time gives alpha, gamma, beta, delta; access time delta, beta,
    // gamma, alpha; change time, which follows creation, delta, gamma, beta, alpha. All three
    // differ from the order by name.
    for (File f :
         {File{"alpha", 5, 1}, File{"beta", 3, 4}, File{"gamma", 4, 2}, File{"delta", 1, 5}}) {
        std::string made = file(f.name, f.name);
        set_times(f.name, base + f.aday * day, base + f.mday * day);
        // This must follow set_times, since setting the times itself updates the change time. The
        // value carried in last orders each file after the one before.
        last = touch_ctime_after(made, last);
    }
}

} // namespace e2e
