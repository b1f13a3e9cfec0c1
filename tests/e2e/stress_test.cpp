// A seeded random-key stress test: folva under the sanitizers on a
// pseudo-terminal of random sizes, resized at random, over a scratch tree of
// awkward names, with keys of every kind: movement, search, prompts answered
// with random text (Tab and Tab again among it), questions answered yes and
// no, outside programs, lines hidden and shown, orders, undo; and files
// made, changed and removed by another program, for folva to follow.
//
// It fails on a crash, a sanitizer report, a hang, an exit status other than
// 0, a terminal not given back as it was, a file changed outside the tree,
// a file's data lost in the tree where no question was answered yes, and a
// name's embedded command run (files "P<digit>").
//
// The budget: FOLVA_STRESS_SEED (the run's seed), FOLVA_STRESS_ACTIONS (how
// many actions at most) and FOLVA_STRESS_SECONDS (how long at most). The
// defaults are short, for every run of the suite; a long run is
//   FOLVA_STRESS_SECONDS=600 FOLVA_STRESS_ACTIONS=100000 FOLVA_STRESS_SEED=$RANDOM
//   ctest --test-dir build/test -R Stress
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "steps.h"

namespace e2e {
namespace {

long budget(const char* name, long fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::strtol(value, nullptr, 10) : fallback;
}

// The names the tree is made of: blanks, newlines, quotes, command syntax,
// a leading '-', escapes and invalid UTF-8, with pairs that compress and
// uncompress onto each other.
const std::vector<std::string> awkward_names = {
    "a b",
    " lead",
    "trail ",
    "tab\there",
    "new\nline",
    "it's",
    "dq\"x",
    "back\\slash",
    "-rf",
    "--help",
    "-",
    "$(touch P1)",
    "`touch P2`",
    "x;touch P3",
    "x|touch P4",
    "&touch P5&",
    "$HOME",
    "%s%d%",
    "*",
    "?",
    "[a]",
    "esc\x1b]2;T\x07",
    "csi\x1b[2J",
    "bad\xff\xfe",
    "caf\xc3\xa9",
    "wide\xe4\xb8\xad",
    "del\x7f",
    "a",
    "a.z",
    "t.tar",
    "t.tgz",
    "!bang",
    "'$(touch P8)'",
    "\"`touch P9`\"",
    std::string(200, 'L'),
};
const std::vector<std::string> awkward_dirs = {"sub dir", "$(touch P6)d", "-dir", "nl\ndir"};

// Names typed at prompts besides random text: existing ones, so that
// copies, links and renames meet files and directories already there.
const std::vector<std::string> typed_names = {"a b",     "a.z",         "a",     "-rf", "it's",
                                              "sub dir", "$(touch P1)", "t.tgz", "b",   "new-one"};

std::string read_all(const std::string& path) {
    return contents_of(path);
}

std::string gunzipped(const std::string& path, bool& ok) {
    std::FILE* pipe = popen(("gzip -dc < " + sh_quoted(path) + " 2>/dev/null").c_str(), "r");
    std::string text;
    ok = false;
    if (pipe == nullptr)
        return text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, n);
    ok = pclose(pipe) == 0;
    return text;
}

bool gzip_data(const std::string& data) {
    return data.size() >= 2 && data[0] == '\x1f' && data[1] == '\x8b';
}

// data with every layer of gzip taken off that can be.
std::string uncompressed(std::string data) {
    char scratch[] = "/tmp/folva-stress-XXXXXX";
    for (int layers = 0; layers < 8 && gzip_data(data); ++layers) {
        int fd = mkstemp(scratch);
        if (fd < 0)
            break;
        bool written = write(fd, data.data(), data.size()) == ssize_t(data.size());
        close(fd);
        bool ok = false;
        std::string inner = written ? gunzipped(scratch, ok) : std::string();
        unlink(scratch);
        std::strcpy(scratch, "/tmp/folva-stress-XXXXXX");
        if (!ok)
            break;
        data = inner;
    }
    return data;
}

// Every entry below dir (not following links), by path from it.
void walk(
    const std::string& dir, const std::string& prefix,
    const std::function<void(const std::string&, const std::string&, const struct stat&)>& f) {
    for (const std::string& name : names_in(opendir(dir.c_str()))) {
        std::string path = dir + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0)
            continue;
        f(path, prefix + name, st);
        if (S_ISDIR(st.st_mode))
            walk(path, prefix + name + "/", f);
    }
}

// The data of the tree's files as it can be had back: a compressed file's
// data uncompressed, so that C and U lose nothing.
std::set<std::string> recoverable_data(const std::string& tree) {
    std::set<std::string> data;
    walk(tree, "", [&](const std::string& path, const std::string& rel, const struct stat& st) {
        // The trash's notes of where a file came from go when u takes it back.
        if (!S_ISREG(st.st_mode) || rel.rfind("home/.local/share/Trash/info/", 0) == 0)
            return;
        // By its data, not its name: a renamed compressed file is still one,
        // and one compressed twice is uncompressed twice.
        data.insert(uncompressed(read_all(path)));
    });
    return data;
}

// Everything outside the tree: names, kinds, modes and data.
std::map<std::string, std::string> outside_state(const std::string& top) {
    std::map<std::string, std::string> state;
    walk(top, "", [&](const std::string& path, const std::string& rel, const struct stat& st) {
        if (rel == "tree" || rel.rfind("tree/", 0) == 0)
            return;
        std::ostringstream what;
        what << std::oct << st.st_mode << ' ' << st.st_uid << ' ' << st.st_size;
        if (S_ISREG(st.st_mode))
            what << ' ' << read_all(path);
        state[rel] = what.str();
    });
    return state;
}

std::string printable(const std::string& keys) {
    std::string out;
    for (unsigned char c : keys) {
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", c);
            out += code;
        }
    }
    return out;
}

// The scratch tree: "top" is the run's own directory, which folva may
// neither list nor change (mode 0711, root's); "top/tree" is folva's
// (nobody's), and top/outside and top/beside are there to stay as they are.
struct Scratch {
    Scratch() {
        tree = top.dir("tree");
        top.dir("outside");
        top.file("outside/kept", "outside data");
        top.file("beside", "beside data");
        for (const std::string& name : awkward_names)
            top.file("tree/" + name, "data of " + name + "\n");
        for (const std::string& dir : awkward_dirs) {
            top.dir("tree/" + dir);
            top.file("tree/" + dir + "/inner", "inner of " + dir + "\n");
            top.file("tree/" + dir + "/a b", "a b in " + dir + "\n");
        }
        top.dir("tree/sub dir/deeper");
        top.file("tree/sub dir/deeper/x", "deepest\n");
        top.dir("tree/home");
        top.dir("tree/empty");
        top.symlink("a b", "tree/link");
        top.symlink("nowhere", "tree/dangling");
        top.symlink("sub dir", "tree/$(touch P7)link");
        // A real compressed file beside the file it uncompresses onto.
        top.file("tree/b", "data of b\n");
        std::string zipped = tree + "/b.z";
        EXPECT_EQ(
            std::system(("printf 'other data of b\\n' | gzip -c > " + sh_quoted(zipped)).c_str()),
            0);
        std::string chown = "chown -R 65534:65534 " + sh_quoted(tree);
        EXPECT_EQ(std::system(chown.c_str()), 0);
        chmod(top.path().c_str(), 0711);
    }
    TempDir top;
    std::string tree;
};

class Driver {
  public:
    Driver(const Scratch& scratch, unsigned seed) : fx_(scratch), random_(seed) {
        data_ = recoverable_data(fx_.tree);
        outside_ = outside_state(fx_.top.path());
    }

    // Runs actions until the budget is spent; false on the first fault.
    bool run(long actions, std::chrono::seconds time) {
        const auto end = std::chrono::steady_clock::now() + time;
        for (long done = 0; done < actions && std::chrono::steady_clock::now() < end; ++done) {
            if (!session_ && !start())
                return false;
            if (!step())
                return false;
        }
        return !session_ || finish();
    }

    std::string failure() const {
        std::ostringstream text;
        text << failure_ << "\nlast actions, oldest first:\n";
        for (const std::string& a : history_)
            text << "  " << a << '\n';
        if (session_)
            text << "screen:\n" << session_->screen_text();
        return text.str();
    }

  private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    template <typename T> const T& one_of(const std::vector<T>& items) {
        return items[pick(static_cast<int>(items.size()))];
    }

    bool fault(const std::string& what) {
        failure_ = what;
        return false;
    }

    bool start() {
        // M on the tree's own line may have taken folva's way in away.
        chmod(fx_.tree.c_str(), 0755);
        Options o;
        o.rows = 5 + pick(40);
        o.cols = 12 + pick(140);
        o.cwd = fx_.tree;
        o.unprivileged = true;
        const std::vector<std::vector<std::string>> orders = {{},     {"-t"}, {"-u"}, {"-c"},
                                                              {"-S"}, {"-X"}, {"-r"}, {"-t", "-r"}};
        o.args = one_of(orders);
        o.env = {{"HOME", fx_.tree + "/home"},
                 {"EDITOR", "true"},
                 {"PAGER", "cat"},
                 {"SHELL", "/bin/true"},
                 {"FOLVAPRT", "true"},
                 {"PWD", fx_.tree},
                 {"FOLVA_TRASH", std::nullopt},
                 // o, typed loose after an Esc lets a prompt stay, must not
                 // start a viewer that waits on the terminal.
                 {"FOLVA_OPENER", "true"}};
        note("start " + std::to_string(o.rows) + "x" + std::to_string(o.cols));
        session_ = std::make_unique<Session>(o);
        if (!session_->wait_idle(Duration(20000)))
            return fault("folva did not come up");
        return true;
    }

    // A random action, then the checks.
    bool step() {
        Session& s = *session_;
        const std::string last_row = s.row(s.rows() - 1);
        const bool question = last_row.find("(y|n)") != std::string::npos;
        const bool set_question = last_row.find("(y|n|a|q)") != std::string::npos;
        bool answered_yes = false;
        std::string keys;
        if ((question || set_question) && pick(8) == 0) {
            // Esc alone answers no.
            keys = "\x1b";
        } else if ((question || set_question) && pick(3) == 0) {
            // On a tagged set "a" is yes for this file and every later one.
            keys = set_question && pick(3) == 0 ? "a" : pick(2) ? "y" : "Y";
            answered_yes = true;
        } else if (pick(40) == 0) {
            return resize();
        } else if (pick(12) == 0) {
            return change_from_outside();
        } else {
            keys = action();
            // Keys meant for the listing answer a question that is open:
            // one of them may be its yes.
            const std::string yes = set_question ? "yYa" : "yY";
            answered_yes =
                (question || set_question) && keys.find_first_of(yes) != std::string::npos;
        }
        note(printable(keys));
        s.send(keys);
        if (!s.wait_idle(Duration(15000))) {
            if (s.running())
                return fault("hang: folva did not come back to the keyboard");
            return ended();
        }
        return check(answered_yes);
    }

    bool resize() {
        int rows = 5 + pick(40), cols = 12 + pick(140);
        note("resize " + std::to_string(rows) + "x" + std::to_string(cols));
        session_->resize(rows, cols);
        if (!session_->wait_idle(Duration(15000)) && session_->running())
            return fault("hang after a resize");
        return session_->running() ? check(false) : ended();
    }

    // Another program makes, changes or removes a file in the directories
    // folva may show, for it to follow; only files of its own, so that the
    // data the checks keep is changed by it alone.
    bool change_from_outside() {
        static const std::vector<std::string> dirs = {"", "sub dir/", "-dir/", "empty/"};
        const std::string name = one_of(dirs) + "zz-out" + std::to_string(pick(6));
        const std::string path = fx_.tree + "/" + name;
        struct stat st;
        std::string what;
        if (lstat(path.c_str(), &st) != 0 || pick(3) == 0) {
            what = "made";
            std::FILE* file = std::fopen(path.c_str(), "w");
            if (file == nullptr)
                return check(true); // its directory is gone or closed to root's name
            std::fprintf(file, "outside %d\n", pick(1000));
            std::fclose(file);
            if (chown(path.c_str(), 65534, 65534) != 0)
                what += " (root's)";
        } else if (S_ISREG(st.st_mode) && pick(2) == 0) {
            what = "removed";
            unlink(path.c_str());
        } else {
            what = "appended to";
            std::FILE* file = std::fopen(path.c_str(), "a");
            if (file != nullptr) {
                std::fputs("more\n", file);
                std::fclose(file);
            }
        }
        note("outside: " + printable(name) + " " + what);
        // Following takes a burst a moment after its first change: the
        // wait for idle waits for that too.
        if (!session_->wait_idle(Duration(15000)) && session_->running())
            return fault("hang after a change from outside");
        data_ = recoverable_data(fx_.tree);
        return session_->running() ? check(false) : ended();
    }

    // Random text for a prompt: no '/', '.' or '~', so that no name leads
    // out of the directory shown, and no 'y' or 'P'.
    std::string text() {
        static const std::string alphabet = "abcdefghijklmnopqrstuvwxzABCDEFGHIJKLMNOQRSTUVWXZ"
                                            "0123456789 -_$()`;'\"\\*%&|<>#![]{}=+,:@^";
        static const std::vector<std::string> editing = {
            "\t\t",   "\t",     "\x7f",    "\b",     "\x15",   "\x17",     "\x01", "\x05",
            "\x1b[D", "\x1b[C", "\x1b[3~", "\x1b[H", "\x1b[F", "\xc3\xa9", "\xff", "\x1bOP"};
        std::string t;
        for (int n = pick(8); n > 0; --n)
            t += pick(5) == 0 ? one_of(editing) : std::string(1, alphabet[pick(alphabet.size())]);
        return t;
    }

    std::string answer() {
        switch (pick(4)) {
        case 0:
            return one_of(typed_names);
        case 1:
            return one_of(typed_names) + text();
        default:
            return text();
        }
    }

    // Ends a prompt: mostly Return, sometimes Ctrl-G or Ctrl-C.
    std::string enter() {
        static const std::vector<std::string> ends = {"\r",   "\r",   "\r",  "\r",
                                                      "\x07", "\x03", "\x1b"};
        return one_of(ends);
    }

    std::string action() {
        static const std::vector<std::string> moves = {
            "j",       "k",      "n",      "p",      " ",      "\r",     "\x0e",   "\x10",
            "\x06",    "\x16",   "\x02",   "b",      "\x04",   "\x15",   "<",      ">",
            "\x1bv",   "\x1b<",  "\x1b>",  "\x1b[A", "\x1b[B", "\x1bOA", "\x1bOB", "\x1b[5~",
            "\x1b[6~", "\x1b[H", "\x1b[F", "\x0c",   "=",      "\x07",   "jjjjj",  "kkkkk"};
        static const std::vector<std::string> unbound = {
            "\x1bOP",    "\x1bOQ",    "\x1b[15~", "\x1b[24~", "\x1b[2~", "\x1b[3~", "\x1b[Z",
            "\x1b[1;5C", "\x1b[1;3D", "\x1bOC",   "\x1b",     "\x1bx",   "x",       "\x1c",
            "\x1a",      "\x19",      "\x7f",     "\xc3\xa9", "\xff",    "\x1b[?",  "\x1b[200~"};
        // '%' bare, in the user's own quotes and beside other text, where a
        // name with quotes of its own must still be one word and not run; and
        // lines that start with "!" or "[" without being a repeat.
        static const std::vector<std::string> shell_lines = {"true",
                                                             "echo %",
                                                             "ls -ld -- %",
                                                             "touch zz-made",
                                                             "touch zz-%",
                                                             "date +\\%s",
                                                             "!",
                                                             "[",
                                                             "",
                                                             "printf '\\033[2J'",
                                                             "echo '%'",
                                                             "echo \"%\"",
                                                             "ls -ld -- '%'.bak \"%\".orig x%",
                                                             "touch '%'.bak",
                                                             "cat -- \"%\" '%' >/dev/null",
                                                             "echo \"a '%' b\" 'a \"%\" b'",
                                                             "echo \"$(echo '%')\" \"`echo %`\"",
                                                             "! test -e %",
                                                             "[ -f % ] && echo yes",
                                                             "echo ${x:-%}",
                                                             "echo '%"};
        static const std::vector<std::string> modes = {"644", "600", "755", "u+x", "g-w", "0"};
        static const std::vector<std::string> groups = {"nogroup", "root", "65534"};
        static const std::vector<std::string> searches = {"a", " a",  "z", "touch", "\\",
                                                          "L", "dir", "$", ""};
        static const std::vector<std::string> shown_names = {"a", "b", "dir", "zz", "L", "", "%"};
        switch (pick(34)) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
            return one_of(moves);
        case 7:
            return one_of(unbound);
        case 8:
            return pick(2) ? "\x1b[C" : "\x1b[D"; // Right opens, Left backs up
        case 9:
            return one_of(std::vector<std::string>{"e", "f", "m", "v", "q"});
        case 10:
            return "E" + (pick(2) ? one_of(awkward_dirs) : answer()) + enter();
        case 11:
            return (pick(2) ? "/" : "\\") + (pick(2) ? one_of(searches) : text()) + enter();
        case 12:
            return "!" + one_of(shell_lines) + enter() + " ";
        case 13:
        case 14:
            return "c" + answer() + enter();
        case 15:
            return "L" + answer() + enter();
        case 16:
            // Into the trash, for good, and back again.
            return one_of(std::vector<std::string>{"d", "d", "D", "u", "u"});
        case 17:
            return "r" + answer() + enter();
        case 18:
            return pick(2) ? "C" : "U";
        case 19:
            return "G" + (pick(2) ? one_of(groups) : text()) + enter();
        case 20:
            return "M" + (pick(2) ? one_of(modes) : text()) + enter();
        case 21:
            return pick(2) ? "P" : "V";
        case 22:
            return "O" + std::string(1, "atucxsrr\r\x1b"[pick(10)]);
        case 23:
            return one_of(std::vector<std::string>{"?", "H"}) + one_of(moves);
        case 24:
            return pick(2) ? "R" : "g";
        case 25:
        case 26:
            // Tags, by key or by a piece of the name: the commands above
            // then act on the tagged set.
            return pick(3) ? "t" : "T" + (pick(2) ? one_of(searches) : text()) + enter();
        case 27:
            return one_of(std::vector<std::string>{"+", "N", "S"}) + answer() + enter();
        case 28:
            return one_of(std::vector<std::string>{"-", "h", "l"});
        case 29:
            // Lines hidden and shown again: every command then acts on
            // what is shown.
            return pick(2) ? "." : "|" + one_of(shown_names) + enter();
        case 30:
            return one_of(std::vector<std::string>{";", ",", ";;", ","});
        case 31:
            return one_of(std::vector<std::string>{"u", "D"});
        default:
            return "n"; // a question, if one is shown, answered no
        }
    }

    // folva ended by itself (q, Q, Ctrl-C): it must have done so cleanly.
    bool ended() {
        int status = session_->wait_exit(Duration(15000));
        if (status != 0)
            return fault("folva ended with status " + std::to_string(status));
        if (!clean_end())
            return false;
        session_.reset();
        return check(false);
    }

    // A closed terminal has no modes left to give back.
    bool clean_end(bool terminal_closed = false) {
        Session& s = *session_;
        ::testing::AssertionResult same = terminal_closed
                                              ? ::testing::AssertionSuccess()
                                              : same_modes(s.settings_before(), s.settings_now());
        if (!same)
            return fault(std::string("terminal not given back: ") + same.message());
        std::string reports = s.sanitizer_reports();
        if (!reports.empty())
            return fault("sanitizer report:\n" + reports);
        return true;
    }

    // Leaves any prompt, question or help page, then ends folva one of the
    // ways it must end cleanly.
    bool finish() {
        Session& s = *session_;
        for (int i = 0; i < 4 && s.running(); ++i) {
            s.send("\x07");
            s.wait_idle(Duration(15000));
        }
        bool closed = false;
        if (s.running()) {
            switch (pick(4)) {
            case 0:
                note("SIGTERM");
                s.kill(SIGTERM);
                break;
            case 1:
                note("SIGHUP");
                s.kill(SIGHUP);
                break;
            case 2:
                note("terminal closed");
                s.close_terminal();
                closed = true;
                break;
            default:
                note("Q");
                s.send("Q");
            }
        }
        int status = s.wait_exit(Duration(15000));
        if (status != 0)
            return fault("folva ended with status " + std::to_string(status) + " at the end");
        return clean_end(closed) && check(false);
    }

    bool check(bool answered_yes) {
        if (session_) {
            std::string reports = session_->sanitizer_reports();
            if (!reports.empty())
                return fault("sanitizer report:\n" + reports);
        }
        std::map<std::string, std::string> outside = outside_state(fx_.top.path());
        if (outside != outside_)
            return fault("a file outside the tree changed");
        bool pwned = false;
        walk(fx_.top.path(), "",
             [&](const std::string&, const std::string& rel, const struct stat&) {
                 std::string base = rel.substr(rel.rfind('/') + 1);
                 pwned = pwned || (base.size() == 2 && base[0] == 'P' && std::isdigit(base[1]));
             });
        if (pwned)
            return fault("a name's command was run: a file P<digit> was made");
        std::set<std::string> data = recoverable_data(fx_.tree);
        if (!answered_yes) {
            for (const std::string& d : data_) {
                // An empty file holds nothing to lose: u removes the new
                // files folva made.
                if (!d.empty() && data.find(d) == data.end())
                    return fault("data lost without a yes: " + printable(d) + "\nthe tree:\n" +
                                 tree_listing());
            }
        }
        data_ = std::move(data);
        return true;
    }

    // Each file of the tree with its data (uncompressed where it can be).
    std::string tree_listing() const {
        std::string text;
        walk(fx_.tree, "",
             [&](const std::string& path, const std::string& rel, const struct stat& st) {
                 text += "  " + printable(rel);
                 if (S_ISREG(st.st_mode))
                     text += ": " + printable(uncompressed(read_all(path)));
                 text += "\n";
             });
        return text;
    }

    void note(const std::string& what) {
        history_.push_back(what);
        if (history_.size() > 40)
            history_.pop_front();
    }

    const Scratch& fx_;
    std::mt19937 random_;
    std::unique_ptr<Session> session_;
    std::set<std::string> data_;
    std::map<std::string, std::string> outside_;
    std::deque<std::string> history_;
    std::string failure_;
};

TEST(Stress, RandomKeysOverAwkwardNames) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to run folva as a user who can change nothing but its tree";
    const unsigned seed = static_cast<unsigned>(budget("FOLVA_STRESS_SEED", 20261222));
    const long actions = budget("FOLVA_STRESS_ACTIONS", 300);
    const long seconds = budget("FOLVA_STRESS_SECONDS", 25);
    Scratch scratch;
    Driver driver(scratch, seed);
    EXPECT_TRUE(driver.run(actions, std::chrono::seconds(seconds)))
        << "seed " << seed << " (FOLVA_STRESS_SEED=" << seed
        << " repeats the keys): " << driver.failure();
}

} // namespace
} // namespace e2e
