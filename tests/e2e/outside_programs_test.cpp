// Outside programs as the user meets them: the keyboard's signals reach the
// program and not folva, the terminal comes back in folva's modes, programs
// that cannot be started are named, failures stay in sight until a key, and
// nothing a program writes is left over the listing.
#include <signal.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "folva_screen.h"
#include "harness.h"
#include "steps.h"

namespace e2e {
namespace {

constexpr unsigned long long keyboard_signals = 1ull << (SIGINT - 1) | 1ull << (SIGQUIT - 1);

// Directory "d" with "notes" between two other files, and the tools.
struct ChildFixture : WorkDir {
    ChildFixture() : WorkDir{{"alpha", "alpha\n"}, {"notes", "notes\n"}, {"zeta", "zeta\n"}} {}
    // After the editor the current line is listed again, with its own widths.
    void after_editor(ViewModel& view, const std::string& keys) const {
        if (keys == "e")
            view.replace_current(ls_one(path, name_of(view.lines[view.current])));
    }
    Options o = options_with_tools();
};

// A program that says it has started, with the signals it ignores and those
// it has blocked, and then waits for a signal to end it. Run by bash, which
// passes on the mask it was started with (dash clears it), as grep shows.
std::string holder(Tools& tools, const std::string& name = "hold") {
    return tools.script(name,
                        "grep SigIgn /proc/self/status > \"$T/ignored\"\n"
                        "grep SigBlk /proc/self/status > \"$T/blocked\"\n"
                        // bash ignores Ctrl-\ for itself: the shell that
                        // tells it has started, and then waits, must not.
                        "exec /bin/sh -c \"touch '$T/started'; exec sleep 30\"\n",
                        real_program("bash"));
}

// A mask of the holder's from /proc ("SigIgn", "SigBlk"); all set when unknown.
unsigned long long holders_mask(const Tools& tools, const std::string& file,
                                const std::string& field) {
    std::string line = contents_of(tools.path(file));
    return line.starts_with(field + ":") ? std::stoull(line.substr(field.size() + 1), nullptr, 16)
                                         : ~0ull;
}

unsigned long long ignored_by_holder(const Tools& tools) {
    return holders_mask(tools, "ignored", "SigIgn");
}

unsigned long long blocked_by_holder(const Tools& tools) {
    return holders_mask(tools, "blocked", "SigBlk");
}

// How a child is started on the line of "notes".
struct Start {
    const char* label;
    const char* variable;         // set to the holder, or null
    const char* keys;             // "%" stands for the holder's path
    bool waits;                   // ends with "Press Any Key to Continue"
    const char* message;          // otherwise: what the message row then says
    const char* program = "hold"; // the holder's name, found on PATH
};

const Start starts[] = {
    {"command_line", nullptr, "!%\r", true, nullptr},
    {"editor", "EDITOR", "e", true, nullptr},
    {"pager", "PAGER", "m", true, nullptr},
    {"print", "FOLVAPRT", "P", false, "print of `notes' failed"},
    {"compress", nullptr, "C", false, "`gzip' failed", "gzip"},
};

// Keys with "%" standing for a program's path.
std::string with_program(std::string keys, const std::string& program) {
    if (std::size_t at = keys.find('%'); at != std::string::npos)
        keys.replace(at, 1, program);
    return keys;
}

// Ctrl-C and Ctrl-\ while a child runs end the child, which has them at their
// defaults (and no signal blocked: folva holds back those of the window, and
// ends them while a child starts), and not folva, nor does one more at the wait that follows: the
// listing comes back as it was, and at the listing Ctrl-C still ends folva
// with the terminal given back.
TEST(ChildSignals, KeyboardSignalsEndTheChildAndNotFolva) {
    for (const Start& start : starts) {
        for (const char* key : {"\x03", "\x1c"}) {
            SCOPED_TRACE(std::string(start.label) + (key[0] == 3 ? " Ctrl-C" : " Ctrl-\\"));
            ChildFixture fx;
            const std::string hold = holder(fx.tools, start.program);
            if (start.variable)
                fx.o.env.push_back({start.variable, hold});
            auto& [s, view, title] = fx.start(fx.o);
            ASSERT_TRUE(s.wait_idle());
            ASSERT_TRUE(go_to(s, view, "notes"));

            s.send(with_program(start.keys, hold));
            ASSERT_TRUE(s.wait_for([&] { return exists(fx.tools.path("started")); }));
            EXPECT_EQ(ignored_by_holder(fx.tools) & keyboard_signals, 0u)
                << "the child must get the keyboard's signals at their defaults";
            EXPECT_EQ(blocked_by_holder(fx.tools), 0u) << "the child must start with none blocked";
            ASSERT_TRUE(send_to_child(s, key)) << s.screen_text();
            fx.after_editor(view, start.keys);
            if (start.waits) {
                EXPECT_TRUE(row_comes_to(s, 23, press_any_key));
                // Typed once more for the child, it is the key the wait takes.
                ASSERT_TRUE(settle(s, key));
                EXPECT_TRUE(shows(s, view, title));
            } else {
                EXPECT_TRUE(comes_to_show(s, view, title, start.message));
            }
            EXPECT_TRUE(raw(s.settings_now()));
            s.send("\x03");
            EXPECT_TRUE(ended_cleanly(s));
        }
    }
}

// A hang-up, interrupt, quit or terminate signal sent to folva itself while
// a child runs ends folva at once, with status 0 and the terminal given
// back: only the keyboard's interrupt and quit are the child's.
TEST(ChildSignals, SignalsSentToFolvaDuringAChildStillEndItCleanly) {
    for (const Start& start : starts) {
        for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
            SCOPED_TRACE(std::string(start.label) + " " + strsignal(sig));
            ChildFixture fx;
            const std::string hold = holder(fx.tools, start.program);
            if (start.variable)
                fx.o.env.push_back({start.variable, hold});
            Session& s = fx.start(fx.o).session;
            ASSERT_TRUE(s.wait_idle());
            ASSERT_TRUE(settle(s, "jjj"));
            s.send(with_program(start.keys, hold));
            ASSERT_TRUE(s.wait_for([&] { return exists(fx.tools.path("started")); }));
            s.kill(sig);
            EXPECT_TRUE(ended_cleanly(s));
        }
    }
}

// A program killed by a signal may leave the terminal in its own modes; folva
// takes back the settings it found, as a shell does.
TEST(ChildTerminal, SettingsLeftByAKilledProgramAreNotKept) {
    ChildFixture fx;
    const std::string editor = fx.tools.script("editor", "stty -icrnl -onlcr -isig\n"
                                                         "echo $$ > \"$T/pid.part\"\n"
                                                         "mv \"$T/pid.part\" \"$T/pid\"\n"
                                                         "exec sleep 30\n");
    fx.o.env.push_back({"EDITOR", editor});
    auto& [s, view, title] = fx.start(fx.o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "notes"));
    s.send("e");
    ASSERT_TRUE(s.wait_for([&] { return exists(fx.tools.path("pid")); }));
    // The editor took Ctrl-C for itself: it is killed from outside.
    ASSERT_EQ(kill(std::stoi(contents_of(fx.tools.path("pid"))), SIGKILL), 0);
    ASSERT_TRUE(back_from_child(s));
    ASSERT_TRUE(settle(s, " "));
    fx.after_editor(view, "e");
    EXPECT_TRUE(shows(s, view, title));
    s.send("q");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_TRUE(same_modes(s.settings_before(), s.settings_now()));
}

// A shell with job control of its own gives the terminal to its process
// group; killed, it cannot give it back, and folva takes it.
TEST(ChildTerminal, TheTerminalComesBackFromAKilledJobControlShell) {
    ChildFixture fx;
    const std::string shell =
        fx.tools.script("jobshell", "exec " + real_program("bash") + " --norc --noprofile -i\n");
    fx.o.env.push_back({"SHELL", shell});
    fx.o.env.push_back({"PS1", "jobshell> "});
    auto& [s, view, title] = fx.start(fx.o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "notes"));
    s.send("!\r");
    ASSERT_TRUE(s.wait_for_text("jobshell>")) << s.screen_text();
    ASSERT_TRUE(send_to_child(s, "kill -KILL $$\r")) << s.screen_text();
    EXPECT_TRUE(comes_to_show(s, view, title));
    ASSERT_TRUE(settle(s, "j"));
    s.send("q");
    EXPECT_TRUE(ended_cleanly(s));
}

// A full-screen program leaves the terminal's cursor-addressing and keypad
// modes when it ends; folva enters them again, so that its own screen is the
// one left when it quits.
TEST(ChildTerminal, CursorAddressingAndKeypadModesAreEnteredAgain) {
    struct Case {
        const char* label;
        const char* variable;
        const char* keys; // "%" stands for the program's path
        bool waits;
    };
    for (const Case& c :
         {Case{"editor", "EDITOR", "e", false}, Case{"pager", "PAGER", "m", false},
          Case{"shell", "SHELL", "!\r", false}, Case{"command_line", nullptr, "!%\r", true}}) {
        SCOPED_TRACE(c.label);
        ChildFixture fx;
        const std::string program = fx.tools.script(
            "fullscreen", "printf '\\033[?1049h\\033[?1h\\033=\\033[H\\033[2JFULL SCREEN'\n"
                          "printf '\\033[?1l\\033>\\033[?1049lLEFT'\n");
        if (c.variable)
            fx.o.env.push_back({c.variable, program});
        fx.o.term = "folva-altscreen";
        auto& [s, view, title] = fx.start(fx.o);
        ASSERT_TRUE(s.wait_idle());
        ASSERT_TRUE(go_to(s, view, "notes"));

        const std::size_t mark = s.mark();
        ASSERT_TRUE(settle(s, with_program(c.keys, program)));
        if (c.waits) {
            ASSERT_TRUE(settle(s, " "));
        }
        fx.after_editor(view, c.keys);
        EXPECT_TRUE(shows(s, view, title));
        const std::string after = s.bytes_since(mark);
        const std::size_t left = after.rfind("LEFT");
        ASSERT_NE(left, std::string::npos);
        EXPECT_NE(after.find("\033[?1049h", left), std::string::npos) << "no ti after the program";
        EXPECT_NE(after.find("\033[?1h\033=", left), std::string::npos)
            << "no ks after the program";

        s.send("q");
        EXPECT_EQ(s.wait_exit(), 0);
        EXPECT_EQ(s.screen_text().find("----- Folva: "), std::string::npos)
            << "the listing stayed on the terminal after quitting:\n"
            << s.screen_text();
        EXPECT_EQ(s.sanitizer_reports(), "");
    }
}

// EDITOR or PAGER set but empty (or blank) is the same as unset: the default
// program gets the file, which is never run itself.
TEST(ChildPrograms, EmptyEditorOrPagerMeansTheDefault) {
    for (auto [variable, value, key, fallback] : {std::tuple{"EDITOR", "", "e", "vi"},
                                                  {"PAGER", "", "m", "more"},
                                                  {"EDITOR", " \t", "e", "vi"}}) {
        SCOPED_TRACE(std::string(variable) + "=" + value);
        ChildFixture fx;
        const std::string ran = fx.tools.path("ran");
        const std::string file = fx.file("-run", "#!/bin/sh\ntouch " + ran + "\n");
        ASSERT_EQ(chmod(file.c_str(), 0755), 0);
        fx.tools.recorder(fallback, fallback);
        fx.o.env.push_back({variable, value});
        auto& [s, view, title] = fx.start(fx.o);
        ASSERT_TRUE(s.wait_idle());
        ASSERT_TRUE(go_to(s, view, "-run"));
        ASSERT_TRUE(settle(s, key));
        fx.after_editor(view, key);
        EXPECT_EQ(fx.tools.log(fallback), "[./-run]\n");
        EXPECT_FALSE(exists(ran));
        EXPECT_TRUE(shows(s, view, title));
    }
}

// A program that cannot be started is named on the message row, over the
// listing as it was.
TEST(ChildPrograms, ProgramsThatCannotBeStartedAreNamed) {
    struct Case {
        const char* variable;
        const char* value; // "$T/" is the tools directory
        const char* keys;
        const char* reason;
    };
    for (const Case& c : {
             Case{"EDITOR", "no-such-editor", "e", "No such file or directory"},
             Case{"EDITOR", "$T/plain", "e", "Permission denied"},
             Case{"PAGER", "/nonexistent/pager", "m", "No such file or directory"},
             Case{"FOLVAPRT", "no-such-printer", "P", "No such file or directory"},
             Case{"SHELL", "/nonexistent/sh", "!\r", "No such file or directory"},
             Case{"SHELL", "$T/plain", "!\r", "Permission denied"},
         }) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
        ChildFixture fx;
        fx.tools.dir.file("plain", "not a program\n");
        std::string value = c.value;
        if (value.starts_with("$T/"))
            value = fx.tools.path(value.substr(3));
        fx.o.env.push_back({c.variable, value});
        auto& [s, view, title] = fx.start(fx.o);
        ASSERT_TRUE(s.wait_idle());
        ASSERT_TRUE(go_to(s, view, "notes"));
        ASSERT_TRUE(settle(s, c.keys));
        fx.after_editor(view, c.keys);
        const std::string message = "couldn't start `" + value + "': " + c.reason;
        EXPECT_TRUE(shows(s, view, title, message.substr(0, 79)));
        EXPECT_TRUE(raw(s.settings_now()));
        EXPECT_EQ(s.sanitizer_reports(), "");
    }
}

// A pager that takes Ctrl-C for itself (to stop a search, as less does) and
// then ends well has not failed: folva goes straight back to the listing,
// with no wait for a key. The same for an editor.
TEST(ChildSignals, AProgramThatTakesCtrlCItselfAndEndsWellHasNotFailed) {
    for (auto [variable, key] : {std::pair{"PAGER", "m"}, {"EDITOR", "e"}}) {
        SCOPED_TRACE(variable);
        ChildFixture fx;
        const std::string program =
            fx.tools.script("catcher", "trap 'touch \"$T/caught\"' INT\n"
                                       "touch \"$T/started\"\n"
                                       "while [ ! -e \"$T/caught\" ]; do sleep 0.05; done\n"
                                       "exit 0\n");
        fx.o.env.push_back({variable, program});
        auto& [s, view, title] = fx.start(fx.o);
        ASSERT_TRUE(s.wait_idle());
        ASSERT_TRUE(go_to(s, view, "notes"));
        s.send(key);
        ASSERT_TRUE(s.wait_for([&] { return exists(fx.tools.path("started")); }));
        ASSERT_TRUE(send_to_child(s, "\x03")) << s.screen_text();
        EXPECT_TRUE(exists(fx.tools.path("caught")));
        fx.after_editor(view, key);
        EXPECT_TRUE(shows(s, view, title)) << s.screen_text();
        EXPECT_EQ(s.sanitizer_reports(), "");
    }
}

// An editor or pager that fails leaves its complaint in sight until a key,
// which is no command; one that succeeds goes straight back to the listing.
TEST(ChildPrograms, AFailingEditorOrPagerWaitsForAKey) {
    for (auto [variable, key] : {std::pair{"EDITOR", "e"}, {"PAGER", "m"}}) {
        SCOPED_TRACE(variable);
        ChildFixture fx;
        const std::string program =
            fx.tools.script("failing", "echo \"cannot open $1\" >&2\nexit 2\n");
        fx.o.env.push_back({variable, program});
        auto& [s, view, title] = fx.start(fx.o);
        ASSERT_TRUE(s.wait_idle());
        ASSERT_TRUE(go_to(s, view, "notes"));
        ASSERT_TRUE(settle(s, key));
        EXPECT_EQ(s.row(23), press_any_key);
        EXPECT_NE(s.screen_text().find("cannot open notes"), std::string::npos) << s.screen_text();
        ASSERT_TRUE(settle(s, "j"));
        fx.after_editor(view, key);
        EXPECT_TRUE(shows(s, view, title));
        EXPECT_EQ(s.sanitizer_reports(), "");
    }
}

// What the print command writes never stays over the listing: its last line
// tells why it failed.
TEST(ChildPrograms, PrintOutputStaysOffTheListing) {
    struct Case {
        const char* label;
        const char* body;
        const char* message;
    };
    for (const Case& c : {
             Case{"success", "echo 'request id is lp-1'\necho 'warning: slow' >&2\n",
                  "`notes' printed successfully"},
             Case{"failure", "echo 'spooling'\necho 'lp: printer on fire' >&2\necho >&2\nexit 1\n",
                  "print of `notes' failed: lp: printer on fire"},
         }) {
        SCOPED_TRACE(c.label);
        ChildFixture fx;
        fx.o.env.push_back({"FOLVAPRT", fx.tools.script("printer", c.body)});
        auto& [s, view, title] = fx.start(fx.o);
        ASSERT_TRUE(s.wait_idle());
        ASSERT_TRUE(go_to(s, view, "notes"));
        ASSERT_TRUE(settle(s, "P"));
        EXPECT_TRUE(shows(s, view, title, c.message));
        EXPECT_EQ(s.sanitizer_reports(), "");
    }
}

} // namespace
} // namespace e2e
