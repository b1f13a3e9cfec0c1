// Steps the end-to-end tests share: typing keys, finding lines, looking at files.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <termios.h>

#include <ctime>
#include <functional>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "folva_screen.h"
#include "harness.h"

namespace e2e {

// The message row once folva has read a directory.
inline const std::string read_done = "Reading directory ... done";
// The last row while folva waits for a key after an outside command.
inline const std::string press_any_key = "Press Any Key to Continue";

// The test terminals: with a scroll region, with line insertion and deletion
// only, and with no scrolling at all.
inline const std::vector<std::string> terminals = {"folva-full", "folva-nocs", "folva-noscroll"};
// A test terminal's name without "folva-", for the names of parameterised tests.
std::string short_name(const std::string& term);

// Keys, then the wait until folva reads the keyboard again.
bool settle(Session& s, std::string_view keys);
// The same for keys that act on the listing as it was before change: folva
// is stopped while the change is made and the keys are sent, and on
// continuing takes the keys before what its directory watches tell (which
// it follows once their command is done). For the races a command meets.
bool settle_before_following(Session& s, const std::function<void()>& change,
                             std::string_view keys);
// Sends keys that a child of folva reads (or keys that end it), and waits
// until folva has the terminal back in raw mode and waits for its next key.
// (settle's wait for idle wants folva itself to have read since the last
// keys were sent, which a key read by the child does not give.)
bool send_to_child(Session& s, std::string_view keys);
// The same wait, for a child that ends by itself.
bool back_from_child(Session& s);
// shows, once folva's screen has come to it: after a child wrote on the
// terminal, its bytes and folva's arrive in one stream, and no count of
// folva's own writes tells when the last of folva's has been read.
::testing::AssertionResult comes_to_show(Session& s, const ViewModel& view,
                                         const std::string& title, const std::string& message = "");
// The same for one row's text.
::testing::AssertionResult row_comes_to(Session& s, int row, const std::string& text);
// folva ended with status, the terminal's modes as it found them and no
// sanitizer report.
::testing::AssertionResult ended_cleanly(Session& s, int status = 0);
// Keys of one character each, given to folva and to the model alike.
bool move(Session& s, ViewModel& view, const std::string& keys);
// The model after a search found the line at index: the cursor moves there
// when it is on the screen; otherwise the listing rows start with it.
void found_at(ViewModel& view, int index);
// The directory's lines now, as folva shows them once it has followed its
// directory: each in the columns of the listing it read first, as a file
// listed again is.
std::vector<std::string> followed_lines(const ViewModel& view, const std::string& dir);
// The model once folva has followed: the lines, the current file (by name)
// keeping its row where the lines above allow, and a listing that fits
// staying whole.
void follow(ViewModel& view, std::vector<std::string> lines, const std::string& current);
// Moves from the first line down to the line at index.
bool go_to(Session& s, ViewModel& view, int index);
// Moves from the first line down to the line of the file name (see name_of).
bool go_to(Session& s, ViewModel& view, const std::string& name);

// A listing line's name as ls -b lists it, a symbolic link's without its target.
std::string listed_name(const std::string& line);
// A listing line's name turned back into the file's own name.
std::string name_of(const std::string& line);
// The first line whose name_of is name; a failure (and 0) when there is none.
int index_of_name(const std::vector<std::string>& lines, const std::string& name);
// The first line whose listed_name is listed; a failure (and 0) when there is none.
int index_of_listed(const std::vector<std::string>& lines, const std::string& listed);

// A shell command line run with nothing of the test's environment but PATH, in
// the C locale (or C.UTF-8 with utf8): as folva runs ls.
std::string in_folva_environment(const std::string& command, bool utf8 = false);
// The line folva lists for one file of dir: ls on that one name, run in dir
// in folva's environment, with its own column widths.
std::string ls_one(const std::string& dir, const std::string& name,
                   const std::string& flags = "-al", bool utf8 = false);

// What a shell command line prints, in the test's own environment.
std::string output_of(const std::string& command);
// A gzip file's data uncompressed; empty when gzip cannot read it.
std::string gunzipped(const std::string& path);
// Text as gzip compresses it.
std::string gzipped(const std::string& text);

// C on a file and U on a gzip file: the key, the file it is given, the
// output, and the start of the message row when all went well.
struct CompressCase {
    const char* key;
    std::string source, output;
    const char* done;
};
std::vector<CompressCase> compress_cases();

// A file's whole contents; empty when it cannot be read.
std::string contents_of(const std::string& path);
// Whether there is anything at path, a dangling symbolic link included.
bool exists(const std::string& path);
// The names in a directory, "." and ".." left out.
std::set<std::string> entries(const std::string& dir);
// The names in dir that folva made for itself and left.
std::set<std::string> scratch_left(const std::string& dir);
// Whether something appears at path, looked for again and again for up to
// ten seconds: for a file another process makes.
bool appears(const std::string& path);
// Fails for each file "P<digit>" below roots: what the test names holding
// "touch P<digit>" make when a shell takes them as command text.
void expect_no_side_effects(const std::vector<std::string>& roots);

// Quotes text for a POSIX shell, in single quotes.
std::string sh_quoted(const std::string& text);
// Drops the trailing blanks, as the rows of a screen are read back.
std::string trimmed(std::string text);
// What reached the screen as text: the bytes without escape sequences and
// control characters.
std::string painted_text(const std::string& bytes);

// Whether the terminal is in folva's own mode: no line editing, no echo.
bool raw(const termios& t);
// A signal set of /proc/<pid>/status ("SigCgt", "SigIgn", ...), one bit a signal.
unsigned long long signal_mask(pid_t pid, const std::string& which);
// The signals the process catches.
unsigned long long caught_signals(pid_t pid);
// The four signals folva catches, as bits of signal_mask.
inline constexpr unsigned long long termination_signals =
    1ull << (SIGHUP - 1) | 1ull << (SIGINT - 1) | 1ull << (SIGQUIT - 1) | 1ull << (SIGTERM - 1);

// The full name of a program on the test's PATH, for the fakes that pass
// their calls on to it.
std::string real_program(const std::string& name);
// Shell text that appends a script's arguments, each in brackets, to the log
// named `log` in $T, one call a line (read back with Tools::log).
std::string record_arguments(const std::string& log);

// Scripts the tests hand to folva as its editor, pager, shell or outside
// programs, and the logs they write, in a directory of their own so that no
// listing shows them.
struct Tools {
    std::string path(const std::string& name) const { return dir.path() + "/" + name; }
    // An executable shell script; the body finds this directory in $T. The
    // interpreter is a full name.
    std::string script(const std::string& name, const std::string& body,
                       const std::string& interpreter = "/bin/sh");
    // Records its arguments in the log `log`.
    std::string recorder(const std::string& name, const std::string& log);
    // Records its arguments in a log of its own name, then does the real work.
    std::string pass_on(const std::string& name);
    // What was recorded in the log `name`.
    std::string log(const std::string& name) const;
    // folva's PATH: these tools first.
    std::pair<std::string, std::optional<std::string>> on_path() const;
    TempDir dir;
};

// A name for WorkDir to make: a directory when it ends in '/', else a file
// holding contents.
struct Entry {
    Entry(const char* name) : name(name) {}
    Entry(std::string name, std::string contents = "")
        : name(std::move(name)), contents(std::move(contents)) {}
    std::string name, contents;
};

// folva started, and what its screen should show: the lines of the
// directory it shows as a view, and that directory's title, at the size of
// the session's screen.
struct Started {
    Started(const Options& options, std::vector<std::string> lines, const std::string& dir);
    Session session;
    ViewModel view;
    const std::string title;
};

// A directory "d" of its own for folva to start in, the files made in it,
// tools beside it, and folva started there with the model of its screen. A
// test takes the parts it works with by name:
//
//     WorkDir w{"notes", {"todo", "milk\n"}, "sub/"};
//     auto& [s, view, title] = w.start();
//     ASSERT_TRUE(s.wait_idle());
//
// (clang before 16 lets no lambda capture a binding: such a lambda names
// what it takes, as [&s = s].)
struct WorkDir {
    // Makes the entries in "d", in order.
    explicit WorkDir(std::initializer_list<Entry> made = {}) : WorkDir("d", made) {}
    // The same in a directory of another name.
    WorkDir(const std::string& name, std::initializer_list<Entry> made);
    std::string at(const std::string& entry) const { return path + "/" + entry; }
    // What TempDir's makers make, inside the directory.
    std::string file(const std::string& entry, const std::string& contents = "") {
        return tmp.file(name + "/" + entry, contents);
    }
    std::string dir(const std::string& entry) { return tmp.dir(name + "/" + entry); }
    std::string symlink(const std::string& target, const std::string& entry) {
        return tmp.symlink(target, name + "/" + entry);
    }
    void set_times(const std::string& entry, std::time_t atime, std::time_t mtime) {
        tmp.set_times(name + "/" + entry, atime, mtime);
    }
    // folva started in it.
    Options options() const;
    // The same, with the tools first on its PATH.
    Options options_with_tools() const;
    // folva given its absolute name, from the test's own directory.
    Options options_naming_it() const;
    // folva started beside it, in the scratch tree, given its name.
    Options options_beside_it() const;
    // Reads the directory's listing with flags, in the locale the options
    // ask for, then starts folva: the model is of the directory, its view
    // at the first line. The test waits for folva as it needs to. Started
    // again, it first ends the folva it started before.
    Started& start(const Options& options, const std::string& flags = "-al");
    Started& start() { return start(options()); }

    // First, so that what folva runs stays until folva has ended.
    Tools tools;
    TempDir tmp;
    // The directory's name in tmp, and its full name.
    std::string name, path;
    // The listing read by start.
    std::vector<std::string> lines;
    std::optional<Started> started;
};

// A work directory whose name, modification, access and change orders all differ.
struct SortedFixture : WorkDir {
    SortedFixture();
};

} // namespace e2e
