// What the file commands must never do, checked where they come closest:
// a tagged copy or move that did only part of its work reported as whole,
// and a scratch file left behind when folva is ended while it is made.
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>

#include "folva_screen.h"
#include "harness.h"
#include "steps.h"

namespace e2e {
namespace {

// A directory on /dev/shm, another file system than /tmp, open to all.
struct OtherFileSystem {
    OtherFileSystem() {
        char name[] = "/dev/shm/folva-safety-XXXXXX";
        path = mkdtemp(name);
        chmod(path.c_str(), 0777);
    }
    ~OtherFileSystem() { std::system(("rm -rf " + sh_quoted(path)).c_str()); }
    std::string path;
};

bool on_screen(const Session& s, const std::string& text) {
    return s.screen_text().find(text) != std::string::npos;
}

// A tagged step that did its work only in part says so, as the same step
// on one file does: a move whose source could not go keeps its line, and a
// tree copied without the devices the user may not make says they are missing.
TEST(TaggedPartly, WhatATaggedCopyOrMoveLeftUndoneIsSaid) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to make files the user running folva may not remove or make";
    struct Case {
        const char* label;
        const char* keys; // the command, before the directory
        const char* message;
    };
    for (const Case& c : {
             // Another's file in a sticky directory: copied, but not the user's to remove.
             Case{"move", "r\025", "1 of 1 failed: `f': `f' stays: Operation not permitted"},
             Case{"copy", "c", "1 of 1 failed: `tree': 1 special file skipped: `tree/null'"},
         }) {
        SCOPED_TRACE(c.label);
        WorkDir w{{"f", "F\n"}, "tree/", {"tree/g", "G\n"}};
        ASSERT_EQ(mknod(w.at("tree/null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
        ASSERT_EQ(chmod(w.path.c_str(), 01777), 0);
        OtherFileSystem other;
        Options o = w.options();
        o.unprivileged = true;
        auto& [s, view, title] = w.start(o);
        ASSERT_TRUE(s.wait_idle());
        const std::string tagged = std::string(c.label) == "move" ? "f" : "tree";
        ASSERT_TRUE(go_to(s, view, tagged));
        ASSERT_TRUE(settle(s, "t"));
        ASSERT_TRUE(settle(s, c.keys) && settle(s, other.path) && settle(s, "\r"));
        EXPECT_EQ(s.row(23), c.message);
        EXPECT_TRUE(exists(other.path + "/" + tagged)) << "the copy was made";
        EXPECT_TRUE(exists(w.at(tagged)));
        // Its line stays while the file is there.
        EXPECT_TRUE(on_screen(s, " " + tagged + "\n")) << s.screen_text();
        EXPECT_EQ(s.sanitizer_reports(), "");
    }
}

// The scratch file that u writes a compressed file's original into goes
// when folva is ended meanwhile, whatever the length of its directory's name.
TEST(ScratchEnded, TheScratchFileOfAnUndoInADeepDirectoryGoesWhenFolvaIsEnded) {
    WorkDir w(std::string(60, 'd'), {{"notes", "notes\n"}});
    Options o = w.options_with_tools();
    o.job_control = true;
    auto& [s, view, title] = w.start(o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "notes"));
    ASSERT_TRUE(settle(s, "C"));
    const std::set<std::string> compressed = entries(w.path);
    ASSERT_EQ(compressed.count("notes"), 0u);
    // The compression was gzip's own; the undo's gzip writes a little, then
    // waits until the test lets it go.
    w.tools.script("gzip", "case \"$1\" in -d) ;; *) exec " + real_program("gzip") +
                               " \"$@\" ;; esac\n"
                               "trap '' HUP\n"
                               "printf 'partial'\n"
                               "echo $$ > \"$T/pid.part\"\n"
                               "mv \"$T/pid.part\" \"$T/pid\"\n"
                               "while [ -e \"$T/pid\" ]; do sleep 0.05; done\n");
    s.send("u");
    ASSERT_TRUE(appears(w.tools.path("pid")));
    ASSERT_EQ(entries(w.path).size(), 2u) << "no scratch file while gzip runs";
    s.kill(SIGTERM);
    EXPECT_EQ(s.wait_exit(), 0);
    unlink(w.tools.path("pid").c_str());
    EXPECT_EQ(entries(w.path), compressed);
    EXPECT_EQ(s.sanitizer_reports(), "");
}

} // namespace
} // namespace e2e
