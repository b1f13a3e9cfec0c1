// c of one file copies its data as a tree's files are copied: holes kept,
// its bytes on the message row while a large one is copied, and Ctrl-C (or
// an end by a signal) stopping it with nothing of the copy left and the file
// it was to replace as it was.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>

#include "folva_screen.h"
#include "harness.h"
#include "steps.h"

namespace e2e {
namespace {

const std::string copied = "`copy' was successful";
const std::string stopped = "`copy' stopped: nothing copied";

// A directory on /dev/shm for the large files, which are made there fast.
struct MemoryDir {
    MemoryDir() {
        char name[] = "/dev/shm/folva-big-XXXXXX";
        path = mkdtemp(name);
    }
    ~MemoryDir() { std::system(("rm -rf " + sh_quoted(path)).c_str()); }
    std::string at(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

off_t size_of(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? status.st_size : -1;
}

TEST(OneFileCopy, KeepsTheHolesAndACtrlCTypedAheadCopiesNothing) {
    WorkDir w{{"data", "data\n"}, {"kept", "PRECIOUS\n"}, "sub/"};
    ASSERT_EQ(std::system(("cd " + sh_quoted(w.path) +
                           " && printf start > sparse && truncate -s 300M sparse"
                           " && printf end >> sparse")
                              .c_str()),
              0);
    auto& [s, view, title] = w.start();
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "sparse"));
    ASSERT_TRUE(settle(s, "c") && settle(s, "copy") && settle(s, "\r"));
    view.insert_below(ls_one(w.path, "copy"));
    EXPECT_TRUE(shows(s, view, title, copied));
    struct stat copy;
    ASSERT_EQ(stat(w.at("copy").c_str(), &copy), 0);
    EXPECT_EQ(copy.st_size, (300 << 20) + 3);
    EXPECT_LT(copy.st_blocks * 512, 1 << 20) << "the hole stays a hole";
    EXPECT_EQ(output_of("cmp " + sh_quoted(w.at("sparse")) + " " + sh_quoted(w.at("copy"))), "");

    // The Ctrl-C is there when the data is to go: to a new name, and over a
    // file after the yes.
    ASSERT_TRUE(go_to(s, view, "data"));
    ASSERT_TRUE(settle(s, "c") && settle(s, "new") && settle(s, "\r\x03"));
    EXPECT_TRUE(shows(s, view, title, stopped));
    EXPECT_FALSE(exists(w.at("new")));
    ASSERT_TRUE(settle(s, "c") && settle(s, "kept") && settle(s, "\r"));
    EXPECT_EQ(s.row(23), "overwrite 'kept'? (y|n)");
    ASSERT_TRUE(settle(s, "y\x03"));
    EXPECT_TRUE(shows(s, view, title, stopped));
    EXPECT_EQ(contents_of(w.at("kept")), "PRECIOUS\n");
    EXPECT_EQ(entries(w.path), (std::set<std::string>{"copy", "data", "kept", "sparse", "sub"}));

    // A tagged set's copy stops in the file it is at.
    ASSERT_TRUE(go_to(s, view, "data"));
    ASSERT_TRUE(settle(s, "t") && settle(s, "c") && settle(s, "sub") && settle(s, "\r\x03"));
    EXPECT_EQ(s.row(23), "stopped: 0 of 1 files copied");
    EXPECT_EQ(entries(w.at("sub")), std::set<std::string>{});
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// Waits until the copy's first file shows in dir: the new file, or folva's
// scratch file beside the one it replaces.
bool copy_appears(const std::string& dir, const std::string& name, bool scratch) {
    for (int tries = 0; tries < 100000; ++tries) {
        if (scratch ? !scratch_left(dir).empty() : exists(dir + "/" + name))
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return false;
}

TEST(OneFileCopy, ALargeFileShowsItsBytesAndAStopPartWayLeavesNothingOfTheCopy) {
    MemoryDir memory;
    ASSERT_EQ(std::system(("fallocate -l 512M " + sh_quoted(memory.at("big"))).c_str()), 0);
    struct Case {
        const char* what;
        const char* target; // "kept" is there already
        int signal;         // 0: Ctrl-C
    };
    for (const Case& c :
         {Case{"to a new name, Ctrl-C", "copy", 0}, Case{"over a file, Ctrl-C", "kept", 0},
          Case{"to a new name, termination", "copy", SIGTERM},
          Case{"over a file, hang-up", "kept", SIGHUP}}) {
        SCOPED_TRACE(c.what);
        WorkDir w;
        w.symlink(memory.at("big"), "big");
        std::system(("printf 'PRECIOUS\\n' > " + sh_quoted(memory.at("kept"))).c_str());
        auto& [s, view, title] = w.start();
        ASSERT_TRUE(s.wait_idle());
        ASSERT_TRUE(go_to(s, view, "big"));
        const bool over = std::string(c.target) == "kept";
        ASSERT_TRUE(settle(s, "c") && settle(s, memory.at(c.target)));
        const std::size_t mark = s.mark();
        if (over) {
            ASSERT_TRUE(settle(s, "\r"));
        }
        s.send(over ? "y" : "\r");
        ASSERT_TRUE(copy_appears(memory.path, c.target, over));
        // Stopped part-way for longer than folva stays quiet, the key or
        // the signal waiting for it when it goes on.
        ASSERT_EQ(kill(s.pid(), SIGSTOP), 0);
        ASSERT_TRUE(s.wait_stopped());
        const std::string part =
            over ? memory.at(*scratch_left(memory.path).begin()) : memory.at(c.target);
        ASSERT_LT(size_of(part), 512 << 20) << "the copy is not yet whole";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (c.signal == 0)
            s.send("\x03");
        else
            kill(s.pid(), c.signal);
        ASSERT_EQ(kill(s.pid(), SIGCONT), 0);
        if (c.signal == 0) {
            // Read from what was written: the repaint after the continue
            // takes the message row's text away again.
            EXPECT_TRUE(s.wait_for([&s = s, mark] {
                return painted_text(s.bytes_since(mark)).find(stopped) != std::string::npos;
            }));
            EXPECT_TRUE(s.wait_idle());
            const std::string said = painted_text(s.bytes_since(mark));
            EXPECT_NE(said.find("Copying ... 1 file, "), std::string::npos) << said;
            EXPECT_NE(said.find(" of 512 MiB"), std::string::npos) << said;
        } else {
            EXPECT_EQ(s.wait_exit(), 0);
        }
        EXPECT_EQ(scratch_left(memory.path), std::set<std::string>{});
        EXPECT_EQ(entries(memory.path), (std::set<std::string>{"big", "kept"}));
        // (Not compared as text: a copy over it would print 512 MiB.)
        EXPECT_TRUE(contents_of(memory.at("kept")) == "PRECIOUS\n");
        EXPECT_EQ(s.sanitizer_reports(), "");
    }
}

} // namespace
} // namespace e2e
