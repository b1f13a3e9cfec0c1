// folva among the user's other programs: the directory it shows last left
// for a shell to follow, files picked for the program that started it, o
// opening a file with its program, and FOLVA_LEVEL for a shell's prompt.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "folva_screen.h"
#include "harness.h"
#include "steps.h"

namespace e2e {
namespace {

// A directory name every shell and every careless reader gets wrong.
const std::string awkward = "a b'c\"\n$(touch P1)\n";

// How a session ends: keys, or something done to it from outside.
struct Ending {
    const char* label;
    const char* keys; // or null
    int signal = 0;   // or 0; neither: the terminal closed
};

const Ending endings[] = {
    {"q", "q"},
    {"Q", "Q"},
    {"ctrl_c", "\x03"},
    {"hangup", nullptr, SIGHUP},
    {"terminate", nullptr, SIGTERM},
    {"terminal_closed", nullptr},
};

void end_session(Session& s, const Ending& ending) {
    if (ending.keys)
        s.send(ending.keys);
    else if (ending.signal)
        s.kill(ending.signal);
    else
        s.close_terminal();
}

TEST(LastDir, EveryEndWritesTheDirectoryShownWithANewline) {
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.label);
        WorkDir w{Entry(awkward + "/")};
        const std::string file = w.tools.path("last");
        const std::string shown = absolute(w.at(awkward));
        Options o = w.options();
        o.args = {"--last-dir", file, shown};
        Session s(o);
        ASSERT_TRUE(s.wait_idle());
        end_session(s, ending);
        EXPECT_GE(s.wait_exit(), 0);
        EXPECT_EQ(contents_of(file), shown + "\n");
        expect_no_side_effects({w.tmp.path()});
    }
}

// The view on top is the one written, not the first; and a file named that
// holds something already has it replaced whole.
TEST(LastDir, TheViewOnTopIsWrittenOverWhatTheFileHeld) {
    WorkDir w{"sub/", {"sub/inner/"}};
    const std::string file = w.tools.dir.file("last", std::string(200, 'x'));
    Options o = w.options();
    o.args = {"--last-dir", file};
    auto& [s, view, title] = w.start(o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "sub"));
    ASSERT_TRUE(settle(s, "l"));
    ASSERT_TRUE(settle(s, "jjl"));
    s.send("Q");
    EXPECT_TRUE(ended_cleanly(s));
    EXPECT_EQ(contents_of(file), absolute(w.at("sub/inner")) + "\n");
}

TEST(LastDir, AFileThatCannotBeWrittenOrIsMissingIsRefusedAtOnce) {
    WorkDir w;
    for (const auto& [args, said] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--last-dir", "/nonexistent/dir/last"},
              "folva: cannot write `/nonexistent/dir/last'"},
             {{"--pick", "/nonexistent/dir/pick"}, "folva: cannot write `/nonexistent/dir/pick'"},
             {{"--last-dir"}, "folva: option `--last-dir' needs a file name"}}) {
        SCOPED_TRACE(said);
        Options o = w.options();
        o.args = args;
        Session s(o);
        EXPECT_NE(s.wait_exit(), 0);
        EXPECT_NE(s.screen_text().find(said), std::string::npos) << s.screen_text();
    }
}

// The README's text between a line that starts with start and the fence
// that ends its block.
std::string readme_block(const std::string& start) {
    std::ifstream in(FOLVA_README);
    std::string line, block;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!inside && line.starts_with(start))
            inside = true;
        if (inside && line.starts_with("```"))
            break;
        if (inside)
            block += line + "\n";
    }
    return block;
}

struct ShellCase {
    const char* shell;
    const char* function_start; // the README's first line of the function
    const char* report;         // then the shell writes where it is into $OUT
};

void PrintTo(const ShellCase& c, std::ostream* os) {
    *os << c.shell;
}

class ShellFollows : public ::testing::TestWithParam<ShellCase> {};

// The shell function of the README, run by the shell, goes where folva was
// when it ended: a directory whose name has blanks, quotes and newlines, a
// newline at its end too.
TEST_P(ShellFollows, TheFunctionGoesToTheDirectoryFolvaShowedLast) {
    const ShellCase& c = GetParam();
    if (access(c.shell, X_OK) != 0)
        GTEST_SKIP() << c.shell << " is not installed";
    const std::string function = readme_block(c.function_start);
    ASSERT_FALSE(function.empty()) << "no " << c.function_start << " in the README";
    WorkDir w{Entry(awkward + "/")};
    const std::string out = w.tools.path("where");
    const std::string script = function + "folva_cd\n" + c.report + "\n";
    Options o;
    o.program = c.shell;
    o.args = {"-c", script};
    o.cwd = w.path;
    const std::string folva_dir = folva_path().substr(0, folva_path().rfind('/'));
    o.env = {{"PATH", folva_dir + ":" + output_of("printf %s \"$PATH\"")}, {"OUT", out}};
    Session s(o);
    ASSERT_TRUE(s.wait_for_text("Folva: ")) << s.screen_text();
    ASSERT_TRUE(s.wait_for([&] { return s.row(2).find("touch") != std::string::npos; }));
    // ".", "..", then the directory: opened, and left with Q.
    s.send("jjl");
    ASSERT_TRUE(s.wait_for([&] {
        return s.row(0).find(" .") != std::string::npos &&
               s.screen_text().find("touch P1") != std::string::npos && s.row(2).empty();
    })) << s.screen_text();
    s.send("Q");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(contents_of(out), absolute(w.at(awkward)));
    expect_no_side_effects({w.tmp.path()});
}

INSTANTIATE_TEST_SUITE_P(
    Shells, ShellFollows,
    ::testing::Values(ShellCase{"/bin/bash", "folva_cd() {", "printf %s \"$PWD\" > \"$OUT\""},
                      ShellCase{"/usr/bin/zsh", "folva_cd() {", "printf %s \"$PWD\" > \"$OUT\""},
                      ShellCase{"/usr/bin/fish", "function folva_cd",
                                "printf %s \"$PWD\" > \"$OUT\""}),
    [](const auto& info) {
        std::string name = info.param.shell;
        return name.substr(name.rfind('/') + 1);
    });

// Picking: what the pick file holds and how folva ends.
struct PickCase {
    const char* label;
    const char* option;
    const char* keys; // from the first line, "."
    std::vector<std::string> picked;
    int status;
};

TEST(Pick, ReturnOrEPicksTheFileOrTheTaggedSetAndQuittingPicksNone) {
    const char nul = '\0';
    const PickCase cases[] = {
        // ".", "..", "a b", "c", "sub": Return on "a b".
        {"return", "--pick", "jj\r", {"a b"}, 0},
        {"e", "--pick", "jjje", {"c"}, 0},
        {"tagged", "--pick", "jjttje", {"a b", "c"}, 0},
        {"tagged_nul", "--pick0", "jjtt\r", {"a b", "c"}, 0},
        {"none", "--pick", "jjq", {}, 1},
        {"hangup", "--pick", "", {}, 1},
    };
    for (const PickCase& c : cases) {
        SCOPED_TRACE(c.label);
        WorkDir w{"a b", "c", "sub/"};
        const std::string file = w.tools.dir.file("picked", "held before\n");
        Options o = w.options();
        o.args = {c.option, file};
        Session s(o);
        ASSERT_TRUE(s.wait_idle());
        if (std::string(c.label) == "hangup")
            s.kill(SIGHUP);
        else
            s.send(c.keys);
        EXPECT_EQ(s.wait_exit(), c.status);
        std::string expected;
        const char end = std::string(c.option) == "--pick0" ? nul : '\n';
        for (const std::string& name : c.picked)
            expected += absolute(w.path) + "/" + name + end;
        EXPECT_EQ(contents_of(file), expected);
    }
}

// The README's way from a shell: the names come through a pipe on
// descriptor 3 while folva keeps the terminal.
TEST(Pick, IntoACommandSubstitution) {
    WorkDir w{"a b", "c"};
    const std::string out = w.tools.path("out");
    Options o = w.options();
    o.program = "/bin/sh";
    o.args = {"-c", "printf '[%s]' \"$(\"$0\" --pick /dev/fd/3 3>&1 >/dev/tty)\" > \"$1\"",
              folva_path(), out};
    Session s(o);
    ASSERT_TRUE(s.wait_for_text("Folva: "));
    ASSERT_TRUE(s.wait_for([&] { return s.row(3).ends_with(" c"); })) << s.screen_text();
    s.send("jjj\r");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(contents_of(out), "[" + absolute(w.at("c")) + "]");
}

// Picking, Return and e on a directory open it, and Return moves again in
// the view below; without --pick, Return is the next line as always.
TEST(Pick, ADirectoryOpensAndReturnStillMovesWithoutPick) {
    WorkDir w{"file", "sub/", {"sub/inner", "x"}};
    const std::string file = w.tools.path("picked");
    Options o = w.options();
    o.args = {"--pick", file};
    auto& [s, view, title] = w.start(o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "sub"));
    ASSERT_TRUE(settle(s, "\r"));
    EXPECT_TRUE(row_comes_to(s, 22, title_line(absolute(w.at("sub")), 80)));
    s.send("jj\r");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(contents_of(file), absolute(w.at("sub/inner")) + "\n");

    auto& [plain, plain_view, plain_title] = w.start();
    ASSERT_TRUE(plain.wait_idle());
    ASSERT_TRUE(move(plain, plain_view, "\r\r"));
    EXPECT_TRUE(shows(plain, plain_view, plain_title));
}

// A stand-in that records its arguments and session, then says why it
// failed or succeeds.
std::string opener(Tools& tools, const std::string& name, bool fails = false) {
    return tools.script(name, record_arguments(name) +
                                  "file=$1\n"
                                  "read -r stat < /proc/$$/stat; set -- $stat\n"
                                  "printf %s $6 > \"$T/" +
                                  name +
                                  ".sid\"\n"
                                  "echo $$ > \"$T/" +
                                  name + ".pid\"\n" +
                                  (fails ? "echo 'first words' >&2\n"
                                           "echo \"" +
                                               name + ": no method for $file\" >&2\nexit 4\n"
                                         : ""));
}

// Whether the process has ended and waits to be reaped (or is gone).
bool ended(const std::string& pid_text) {
    if (pid_text.empty())
        return false;
    std::string stat = contents_of("/proc/" + std::to_string(std::stoi(pid_text)) + "/stat");
    std::size_t paren = stat.rfind(')');
    return stat.empty() || (paren != std::string::npos && stat.substr(paren + 2, 1) == "Z");
}

struct OpenCase {
    const char* label;
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
    const char* program;  // the stand-in that is to run
    const char* expected; // its recorded arguments
};

// o on "-notes" runs the one program that the environment calls for,
// giving it the file as one argument.
TEST(Open, OTakesTheOpenerXdgOpenRunMailcapOrThePagerInThatOrder) {
    const OpenCase cases[] = {
        {"opener",
         {{"FOLVA_OPENER", "opener --view"}, {"DISPLAY", ":0"}},
         "opener",
         "[--view][./-notes]"},
        {"xdg_open_x11", {{"DISPLAY", ":0"}}, "xdg-open", "[./-notes]"},
        {"xdg_open_wayland", {{"WAYLAND_DISPLAY", "wayland-0"}}, "xdg-open", "[./-notes]"},
        {"run_mailcap", {{"DISPLAY", ""}}, "run-mailcap", "[--action=view][./-notes]"},
        {"pager", {}, "pager", "[./-notes]"},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.label);
        WorkDir w{{"-notes", "x\n"}};
        for (const char* name : {"opener", "xdg-open", "run-mailcap", "pager"}) {
            if (std::string(c.label) == "pager" && std::string(name) == "run-mailcap")
                continue; // the pager is what is left when there is no run-mailcap
            opener(w.tools, name);
        }
        Options o = w.options();
        // Only the stand-ins and the shell's tools: no xdg-open or run-mailcap
        // of the machine's.
        o.env = {{"PATH", w.tools.dir.path()}, {"PAGER", "pager"}};
        o.env.insert(o.env.end(), c.env.begin(), c.env.end());
        auto& [s, view, title] = w.start(o);
        ASSERT_TRUE(s.wait_idle());
        ASSERT_TRUE(go_to(s, view, "-notes"));
        s.send("o");
        ASSERT_TRUE(s.wait_for(
            [&] { return ended(contents_of(w.tools.path(std::string(c.program) + ".pid"))); }));
        ASSERT_TRUE(s.wait_idle());
        EXPECT_TRUE(shows(s, view, title));
        EXPECT_EQ(w.tools.log(c.program), std::string(c.expected) + "\n");
        for (const char* name : {"opener", "xdg-open", "run-mailcap", "pager"}) {
            if (name != std::string(c.program)) {
                EXPECT_EQ(w.tools.log(name), "") << name << " should not have run";
            }
        }
        // xdg-open alone runs in a session of its own.
        const std::string own_session = std::to_string(getsid(s.pid()));
        EXPECT_EQ(contents_of(w.tools.path(std::string(c.program) + ".sid")) != own_session,
                  std::string(c.program) == "xdg-open");
        s.send("Q");
        EXPECT_TRUE(ended_cleanly(s));
    }
}

// A failing xdg-open is not waited for: its last line is told at the next key.
// The others' failure stays in sight until a key; a directory opens as with e.
TEST(Open, FailuresSayWhyAndADirectoryOpens) {
    WorkDir w{"notes", "sub/"};
    opener(w.tools, "xdg-open", true);
    Options o = w.options();
    o.env = {{"PATH", w.tools.dir.path()}, {"DISPLAY", ":0"}};
    auto& [s, view, title] = w.start(o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "notes"));
    s.send("o");
    ASSERT_TRUE(s.wait_for([&] { return ended(contents_of(w.tools.path("xdg-open.pid"))); }));
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(settle(s, "k"));
    EXPECT_EQ(s.row(23), "`xdg-open' failed: xdg-open: no method for notes");

    ASSERT_TRUE(settle(s, "jjo"));
    EXPECT_TRUE(row_comes_to(s, 22, title_line(absolute(w.at("sub")), 80)));

    // A pipe is not opened: the program would wait on it for good.
    ASSERT_EQ(mkfifo(w.at("pipe").c_str(), 0644), 0);
    auto& [p, p_view, p_title] = w.start(o);
    ASSERT_TRUE(p.wait_idle());
    ASSERT_TRUE(go_to(p, p_view, "pipe"));
    ASSERT_TRUE(settle(p, "o"));
    EXPECT_EQ(p.row(23), "can only open regular files and directories");
    EXPECT_EQ(w.tools.log("xdg-open"), "[notes]\n");

    // An opener that fails keeps its words in sight; one that is not there
    // is named.
    const std::string failing = opener(w.tools, "failing", true);
    for (const auto& [value, said] : std::vector<std::pair<std::string, std::string>>{
             {failing, press_any_key},
             {"no-such-opener-here",
              "couldn't start `no-such-opener-here': No such file or directory"}}) {
        SCOPED_TRACE(value);
        Options with_opener = w.options();
        with_opener.env = {{"FOLVA_OPENER", value}};
        auto& [t, t_view, t_title] = w.start(with_opener);
        ASSERT_TRUE(t.wait_idle());
        ASSERT_TRUE(go_to(t, t_view, "notes"));
        t.send("o");
        EXPECT_TRUE(row_comes_to(t, 23, said));
    }
}

// FOLVA_LEVEL counts the folvas a shell runs inside: the shell that ! starts
// has the count one up from the level folva was started with.
TEST(Level, TheShellOfBangHasTheLevelOneUp) {
    for (const auto& [outer, inner] :
         std::vector<std::pair<std::optional<std::string>, std::string>>{
             {std::nullopt, "1"}, {"2", "3"}, {"junk", "1"}}) {
        SCOPED_TRACE(outer.value_or("unset"));
        WorkDir w{"a"};
        const std::string shell =
            w.tools.script("shell", "printf %s \"$FOLVA_LEVEL\" > \"$T/level\"\n");
        Options o = w.options();
        o.env = {{"SHELL", shell}, {"FOLVA_LEVEL", outer}};
        auto& [s, view, title] = w.start(o);
        ASSERT_TRUE(s.wait_idle());
        s.send("!\r");
        ASSERT_TRUE(s.wait_for([&] { return exists(w.tools.path("level")); }));
        ASSERT_TRUE(back_from_child(s));
        EXPECT_EQ(contents_of(w.tools.path("level")), inner);
    }
}

} // namespace
} // namespace e2e
