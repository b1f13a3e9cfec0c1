// What the file commands do when the files change under them: a file
// swapped while a question waits, a link standing for the file worked on,
// and folva ended while gzip writes its scratch file.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "folva_screen.h"
#include "harness.h"
#include "steps.h"

namespace e2e {
namespace {

mode_t mode_of(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The yes is about the file that was there when the question was asked: a
// file put in its place meanwhile, or a link to another, is not written.
TEST(CopyRace, AFileSwappedWhileTheQuestionWaitsIsNotWrittenInto) {
    struct Case {
        const char* label;
        void (*swap)(const WorkDir&);
    };
    for (const Case& c : {
             Case{"another file renamed onto it",
                  [](const WorkDir& d) {
                      ASSERT_EQ(rename(d.at("other").c_str(), d.at("t").c_str()), 0);
                  }},
             Case{"a link to a file elsewhere",
                  [](const WorkDir& d) {
                      ASSERT_EQ(unlink(d.at("t").c_str()), 0);
                      ASSERT_EQ(symlink("../precious", d.at("t").c_str()), 0);
                  }},
         }) {
        SCOPED_TRACE(c.label);
        WorkDir d{{"notes", "the copy\n"}, {"t", "agreed to go\n"}, {"other", "PRECIOUS\n"}};
        d.tmp.file("precious", "PRECIOUS\n");
        auto& [s, view, title] = d.start();
        ASSERT_TRUE(s.wait_idle());
        ASSERT_TRUE(go_to(s, view, "notes"));
        ASSERT_TRUE(settle(s, "ct\r"));
        ASSERT_EQ(s.row(23), "overwrite 't'? (y|n)");
        c.swap(d);
        ASSERT_TRUE(settle(s, "y"));
        EXPECT_EQ(contents_of(d.at("t")), "PRECIOUS\n");
        EXPECT_EQ(contents_of(d.tmp.path() + "/precious"), "PRECIOUS\n");
        EXPECT_EQ(s.row(23), "`copy' failed: `t' changed meanwhile");
        EXPECT_TRUE(s.running());
        EXPECT_EQ(s.sanitizer_reports(), "");
    }
}

// A file written while gzip read it holds more than the output does: it
// stays beside the output, and no undo is kept for a change that left it.
TEST(CompressRace, ASourceWrittenWhileGzipRunsStaysBesideTheOutput) {
    for (const CompressCase& c : compress_cases()) {
        SCOPED_TRACE(c.key);
        const bool compressing = c.key == std::string("C");
        const std::string text = "the text\n";
        WorkDir d{{c.source, compressing ? text : gzipped(text)}};
        d.tools.script("gzip", real_program("gzip") + " \"$@\"\nstatus=$?\n"
                                                      "for last; do :; done\n"
                                                      "printf 'written meanwhile\\n' >> \"$last\"\n"
                                                      "exit $status\n");
        auto& [s, view, title] = d.start(d.options_with_tools());
        ASSERT_TRUE(s.wait_idle());
        ASSERT_TRUE(go_to(s, view, c.source));
        const std::string written = contents_of(d.at(c.source)) + "written meanwhile\n";

        ASSERT_TRUE(settle(s, c.key));
        EXPECT_EQ(contents_of(d.at(c.source)), written);
        EXPECT_EQ(compressing ? gunzipped(d.at(c.output)) : contents_of(d.at(c.output)), text);
        const std::set<std::string> both = {c.source, c.output};
        EXPECT_EQ(entries(d.path), both);
        std::vector<std::string> lines = ls_lines("-al", d.path);
        view.reread(lines, index_of_name(lines, c.output));
        EXPECT_TRUE(
            shows(s, view, title,
                  std::string(c.done) + ", but `" + c.source + "' stays: it changed meanwhile"));
        ASSERT_TRUE(settle(s, "u"));
        EXPECT_EQ(s.row(23), "nothing to undo");
        EXPECT_EQ(entries(d.path), both);
        EXPECT_EQ(s.sanitizer_reports(), "");
    }
}

// The same for what d removes and what r and C replace: the file put in the
// agreed one's place stays, and so does the file that would have replaced it.
TEST(ReplaceRace, AFileSwappedWhileTheQuestionWaitsStays) {
    struct Case {
        const char* keys;
        const char* question;
        const char* message;
        const char* kept; // what was to take the swapped file's place
    };
    for (const Case& c : {
             Case{"d", "delete `t'? (y|n)", "`deletion' failed: `t' changed meanwhile", nullptr},
             Case{"r\025t\r", "overwrite `t'? (y|n)", "`rename' failed: `t' changed meanwhile",
                  "notes"},
             Case{"C", "overwrite `notes.z'? (y|n)", "`gzip' failed: `notes.z' changed meanwhile",
                  "notes"},
         }) {
        SCOPED_TRACE(c.keys);
        const std::string target = c.keys == std::string("C") ? "notes.z" : "t";
        WorkDir d{{"notes", "notes\n"}, {target, "agreed to go\n"}, {"other", "PRECIOUS\n"}};
        d.tools.pass_on("gzip");
        auto& [s, view, title] = d.start(d.options_with_tools());
        ASSERT_TRUE(s.wait_idle());
        ASSERT_TRUE(go_to(s, view, c.keys == std::string("d") ? target : "notes"));
        ASSERT_TRUE(settle(s, c.keys));
        ASSERT_EQ(s.row(23), c.question);
        ASSERT_EQ(rename(d.at("other").c_str(), d.at(target).c_str()), 0);
        ASSERT_TRUE(settle(s, "y"));
        EXPECT_EQ(contents_of(d.at(target)), "PRECIOUS\n");
        if (c.kept) {
            EXPECT_EQ(contents_of(d.at(c.kept)), "notes\n");
        }
        EXPECT_EQ(entries(d.path), (std::set<std::string>{"notes", target}))
            << "a file of folva's own left behind";
        EXPECT_EQ(s.row(23), c.message);
        EXPECT_TRUE(s.running());
        EXPECT_EQ(s.sanitizer_reports(), "");
    }
}

// A yes about a directory is for that directory alone: a file put in its
// place stays, and so does the file that was to take it.
TEST(ReplaceRace, AFileSwappedForTheAgreedDirectoryStays) {
    WorkDir d{{"x", "moving\n"}, "t/", "t/x/", {"other", "PRECIOUS\n"}};
    auto& [s, view, title] = d.start();
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "x"));
    ASSERT_TRUE(settle(s, "r\025t\r"));
    ASSERT_EQ(s.row(23), "overwrite `t/x'? (y|n)");
    ASSERT_EQ(rmdir(d.at("t/x").c_str()), 0);
    ASSERT_EQ(rename(d.at("other").c_str(), d.at("t/x").c_str()), 0);
    ASSERT_TRUE(settle(s, "y"));
    EXPECT_EQ(contents_of(d.at("t/x")), "PRECIOUS\n");
    EXPECT_EQ(contents_of(d.at("x")), "moving\n");
    EXPECT_EQ(entries(d.at("t")), std::set<std::string>{"x"});
    EXPECT_EQ(s.row(23), "`rename' failed: `t/x' changed meanwhile");
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// What d removes is the file its line lists, whichever lister listed it: a
// file put in its place since, or one made after it went, is not asked
// about and stays.
TEST(DeleteRace, OnlyTheFileTheLineListsIsRemoved) {
    for (bool own_lister : {true, false}) {
        SCOPED_TRACE(own_lister ? "folva's lister" : "ls");
        WorkDir d{{"gone", "listed\n"}, {"swapped", "listed\n"}};
        Options o = d.options();
        if (!own_lister)
            o.env.push_back({"FOLVA_LISTING", "ls"});
        auto& [s, view, title] = d.start(o);
        ASSERT_TRUE(s.wait_idle());

        // Both taken from the listing before the view follows the change.
        ASSERT_TRUE(go_to(s, view, "swapped"));
        ASSERT_TRUE(settle_before_following(
            s,
            [&d = d] {
                // Made while the listed file is there: it cannot have its inode.
                d.file("other", "PRECIOUS\n");
                ASSERT_EQ(rename(d.at("other").c_str(), d.at("swapped").c_str()), 0);
            },
            "d"));
        EXPECT_EQ(s.row(23), "`deletion' failed: `swapped' changed meanwhile");
        ASSERT_TRUE(settle(s, "y"));
        EXPECT_EQ(contents_of(d.at("swapped")), "PRECIOUS\n");

        ASSERT_TRUE(go_to(s, view, "gone"));
        ASSERT_TRUE(settle_before_following(
            s, [&d = d] { ASSERT_EQ(unlink(d.at("gone").c_str()), 0); }, "d"));
        EXPECT_EQ(s.row(23), "`deletion' failed: `gone' is no longer there");
        d.file("gone", "NEW\n");
        ASSERT_TRUE(settle(s, "y"));
        EXPECT_EQ(contents_of(d.at("gone")), "NEW\n");
        EXPECT_TRUE(s.running());
        EXPECT_EQ(s.sanitizer_reports(), "");
    }
}

// A file folva itself put in a listed file's place is the one that line
// lists afterwards: d removes it without a word of a change.
TEST(DeleteRace, AFileFolvaPutInPlaceIsTheOneItsLineLists) {
    for (bool own_lister : {true, false}) {
        SCOPED_TRACE(own_lister ? "folva's lister" : "ls");
        WorkDir d;
        // An editor that writes a new file in place of the old one.
        const std::string editor =
            d.tools.script("editor", "printf 'edited\\n' > \"$1.new\" && mv \"$1.new\" \"$1\"\n");
        for (int i = 0; i < 30; ++i)
            d.file("f" + std::to_string(10 + i), "f\n");
        Options o = d.options();
        o.env.push_back({"EDITOR", editor});
        if (!own_lister)
            o.env.push_back({"FOLVA_LISTING", "ls"});
        auto& [s, view, title] = d.start(o);
        ASSERT_TRUE(s.wait_idle());
        ASSERT_TRUE(go_to(s, view, "f10"));
        s.send("e");
        ASSERT_TRUE(s.wait_for([&] { return contents_of(d.at("f10")) == "edited\n"; }));
        ASSERT_TRUE(back_from_child(s));
        // Copied over a file whose line shows, and over one below the screen.
        for (const char* target : {"f11", "f39"}) {
            ASSERT_TRUE(settle(s, std::string("c") + target + "\r"));
            ASSERT_TRUE(settle(s, "y"));
            ASSERT_EQ(s.row(23), "`copy' was successful");
        }
        for (const char* name : {"f10", "f11", "f39"}) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(go_to(s, view, name));
            ASSERT_TRUE(settle(s, "d"));
            EXPECT_EQ(s.row(23), std::string("delete `") + name + "'? (y|n)");
            ASSERT_TRUE(settle(s, "y"));
            view.drop_current();
            EXPECT_FALSE(exists(d.at(name)));
        }
        EXPECT_EQ(s.sanitizer_reports(), "");
    }
}

// gzip reads the file a link names; what it makes must not take the
// link's own mode (every permission) in place of that file's.
TEST(UncompressLink, TheOutputKeepsTheModeOfTheFileTheLinkNames) {
    WorkDir d{{"private.gz", gzipped("secret\n")}};
    d.tools.pass_on("gzip");
    ASSERT_EQ(chmod(d.at("private.gz").c_str(), 0600), 0);
    d.symlink("private.gz", "alias.gz");
    auto& [s, view, title] = d.start(d.options_with_tools());
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "alias.gz"));
    ASSERT_TRUE(settle(s, "U"));
    ASSERT_EQ(contents_of(d.at("alias")), "secret\n");
    EXPECT_EQ(mode_of(d.at("alias")), 0600u);
    EXPECT_EQ(contents_of(d.at("private.gz")), gzipped("secret\n"));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// Whether a process has ended: gone, or dead and not yet reaped.
bool ended(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat))
        return true;
    std::size_t name_end = stat.rfind(')');
    return name_end != std::string::npos && stat.substr(name_end + 1, 3) == " Z ";
}

// Whether a process ends before the deadline.
bool comes_to_end(pid_t pid) {
    for (int i = 0; i < 1000; ++i) {
        if (ended(pid))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Ended while gzip writes, by any signal that ends folva: gzip goes with
// it, and whatever it started, and so does the scratch file folva made.
// folva runs as a shell's job; the fake gzip does not hear hang-ups, as the
// harness's session ends with folva where a user's shell would stay on.
TEST(CompressEnded, GzipAndTheScratchFileGoWhenFolvaIsEndedWhileGzipRuns) {
    for (int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
        SCOPED_TRACE(strsignal(signal_number));
        WorkDir d{{"notes", "notes\n"}};
        Tools& tools = d.tools;
        // Starts a process of its own, writes a little, says who they are,
        // and goes on until the test lets it go.
        tools.script("gzip", "trap '' HUP\n"
                             "sleep 30 &\n"
                             "printf 'partial'\n"
                             "echo $$ $! > \"$T/pids.part\"\n"
                             "mv \"$T/pids.part\" \"$T/pids\"\n"
                             "while [ -e \"$T/pids\" ]; do sleep 0.05; done\n");
        const std::set<std::string> before = entries(d.path);
        Options o = d.options_with_tools();
        o.job_control = true;
        auto& [s, view, title] = d.start(o);
        ASSERT_TRUE(s.wait_idle());
        ASSERT_TRUE(go_to(s, view, "notes"));
        s.send("C");
        ASSERT_TRUE(appears(tools.path("pids")));
        ASSERT_NE(entries(d.path), before) << "no scratch file while gzip runs";
        pid_t gzip = 0, started = 0;
        std::istringstream(contents_of(tools.path("pids"))) >> gzip >> started;
        ASSERT_GT(gzip, 0);
        ASSERT_GT(started, 0);
        s.kill(signal_number);
        EXPECT_EQ(s.wait_exit(), 0);
        EXPECT_TRUE(comes_to_end(gzip)) << "gzip still runs";
        EXPECT_TRUE(comes_to_end(started)) << "what gzip started still runs";
        unlink(tools.path("pids").c_str());
        kill(started, SIGKILL);
        EXPECT_EQ(entries(d.path), before);
        EXPECT_EQ(s.sanitizer_reports(), "");
    }
}

} // namespace
} // namespace e2e
