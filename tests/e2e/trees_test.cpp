// Whole trees: c copies a directory as cp -a does, r moves a file or a tree
// onto another file system, d removes a directory with what it holds;
// Ctrl-C, an end by a signal, a mount point below, an unreadable file and a
// full file system part-way, with the trees compared before and after.
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "folva_screen.h"
#include "harness.h"
#include "steps.h"

namespace e2e {
namespace {

const std::string copied = "`copy' was successful";
const std::string renamed = "`rename' was successful";

// Every file type, links pointing in and out, a hard-linked pair, a sparse
// file, a read-only directory, a name of 255 bytes and names with awkward
// bytes, with times of their own; made under dir/top.
void make_every_type(const std::string& dir, const std::string& top) {
    const std::string script =
        "set -e; cd " + sh_quoted(dir) + "; mkdir " + sh_quoted(top) + "; cd " + sh_quoted(top) +
        "; printf 'plain\\n' > plain; chmod 640 plain"
        "; mkdir -p sub/empty; printf 'deep\\n' > sub/deep"
        "; printf 'pair\\n' > sub/pair-a; ln sub/pair-a pair-b"
        "; ln -s sub/deep link-in; ln -s /etc link-out; ln -s nowhere dangling"
        "; mkfifo -m 620 fifo"
        "; printf start > sparse; truncate -s 64M sparse; printf end >> sparse"
        "; printf 'long\\n' > " +
        std::string(250, 'n') +
        ".long"
        "; for n in \"$(printf 'new\\nline')\" \"$(printf 'tab\\there')\" "
        "\"$(printf '\\001\\177')\" \"$(printf '\\377\\376')\" -rf ' lead' "
        "'back\\slash' 'q\"'\\''`$(x)'; do printf %s \"$n\" > ./\"$n\"; done"
        "; mkdir ro; printf 'kept\\n' > ro/inside; chmod 555 ro"
        "; touch -h -d '2001-02-03 04:05:06.123456789' plain sub/deep link-out "
        "sparse fifo sub/empty sub ro .";
    ASSERT_EQ(std::system(script.c_str()), 0);
}

// What a tree holds below its top: each entry's type, permissions, owner,
// link count, size, modification time and link text, in name order.
std::string picture(const std::string& top) {
    // A directory's own size is the file system's affair.
    return output_of("find " + sh_quoted(top) +
                     " \\( -type d -printf '%y %m %U:%G %n - %T@ %P\\n' \\) -o"
                     " -printf '%y %m %U:%G %n %s %T@ %P -> %l\\n' | LC_ALL=C sort");
}

// Whether two trees hold the same data, links compared as links.
// (diff says every pair of FIFOs differs: those lines are left out.)
bool same_data(const std::string& a, const std::string& b) {
    return output_of("diff -r --no-dereference " + sh_quoted(a) + " " + sh_quoted(b) +
                     " 2>&1 | grep -v ' is a fifo while file .* is a fifo$'") == "";
}

// The prompt of c or r, the answer, and Return; extra keys go with the
// Return, typed ahead of the work.
bool answer(Session& s, char command, const std::string& text, const std::string& extra = "") {
    // The name prompts of r, L and S open with the current name: cleared first.
    const bool prefilled = command == 'r' || command == 'L' || command == 'S';
    return settle(s, std::string(1, command) + (prefilled ? "\025" : "")) && settle(s, text) &&
           settle(s, "\r" + extra);
}

// A directory on /dev/shm, another file system than /tmp, open to all.
struct OtherFileSystem {
    OtherFileSystem() {
        char name[] = "/dev/shm/folva-trees-XXXXXX";
        path = mkdtemp(name);
        chmod(path.c_str(), 0777);
    }
    ~OtherFileSystem() { std::system(("rm -rf " + sh_quoted(path)).c_str()); }
    std::string path;
};

// A small tmpfs mounted for a test (root only), unmounted after it.
struct Mounted {
    Mounted(const std::string& at, const std::string& size) : at(at) {
        mounted = mount("tmpfs", at.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
    }
    ~Mounted() {
        if (mounted)
            umount2(at.c_str(), MNT_DETACH);
    }
    std::string at;
    bool mounted = false;
};

// ---------------------------------------------------------------------------
// c

TEST(TreeCopy, ADirectoryIsCopiedAsCpDashADoesAndItsLineComesBelow) {
    WorkDir w;
    make_every_type(w.path, "tree");
    ASSERT_EQ(std::system(("cd " + sh_quoted(w.tmp.path()) + " && cp -a d/tree reference").c_str()),
              0);
    const std::string before = picture(w.at("tree"));
    auto& [s, view, title] = w.start();
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "tree"));
    ASSERT_TRUE(answer(s, 'c', "copy"));
    view.insert_below(ls_one(w.path, "copy"));
    EXPECT_TRUE(shows(s, view, title, copied));

    EXPECT_EQ(picture(w.at("copy")), picture(w.tmp.path() + "/reference"));
    EXPECT_TRUE(same_data(w.at("copy"), w.at("tree")));
    EXPECT_EQ(picture(w.at("tree")), before) << "the source as it was";
    struct stat a, b, sparse;
    ASSERT_EQ(stat(w.at("copy/pair-b").c_str(), &a), 0);
    ASSERT_EQ(stat(w.at("copy/sub/pair-a").c_str(), &b), 0);
    EXPECT_EQ(a.st_ino, b.st_ino) << "the hard-linked pair is one file in the copy";
    ASSERT_EQ(stat(w.at("copy/sparse").c_str(), &sparse), 0);
    EXPECT_LT(sparse.st_blocks * 512, 1 << 20) << "the hole stays a hole";
    EXPECT_EQ(scratch_left(w.path), std::set<std::string>{});
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(TreeCopy, WhatIsThereIsReplacedOnlyWhenAnEmptyDirectoryAndAgreed) {
    WorkDir w{"tree/",      {"tree/f", "new\n"},        {"file", "file\n"}, "full/",
              "full/tree/", {"full/tree/old", "old\n"}, "empty/",           "empty/tree/"};
    auto& [s, view, title] = w.start();
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "tree"));
    struct Case {
        const char* typed;
        std::string message;
    };
    for (const Case& c : {Case{"file", "`file' isn't a directory"},
                          Case{"full", "`full/tree' isn't an empty directory"},
                          Case{"tree/inner", "`copy' failed: cannot copy `tree' into itself"}}) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(answer(s, 'c', c.typed));
        EXPECT_TRUE(shows(s, view, title, c.message));
    }
    EXPECT_EQ(contents_of(w.at("file")), "file\n");
    EXPECT_EQ(entries(w.at("full/tree")), std::set<std::string>{"old"});
    EXPECT_EQ(entries(w.at("tree")), std::set<std::string>{"f"});

    // An empty directory is asked about; no keeps it, yes replaces it.
    ASSERT_TRUE(answer(s, 'c', "empty"));
    EXPECT_EQ(s.row(23), "overwrite `empty/tree'? (y|n)");
    ASSERT_TRUE(settle(s, "n"));
    EXPECT_EQ(entries(w.at("empty/tree")), std::set<std::string>{});
    ASSERT_TRUE(answer(s, 'c', "empty"));
    ASSERT_TRUE(settle(s, "y"));
    EXPECT_TRUE(shows(s, view, title, copied));
    EXPECT_EQ(contents_of(w.at("empty/tree/f")), "new\n");
    EXPECT_EQ(scratch_left(w.at("empty")), std::set<std::string>{});
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(TreeCopy, AnUnreadableFileOrAFullFileSystemFailsTheCopyAndLeavesNothing) {
    WorkDir w;
    ASSERT_EQ(chmod(w.path.c_str(), 0777), 0);
    make_every_type(w.path, "tree");
    // nobody's, all but root's secret.
    ASSERT_EQ(std::system(("chown -R 65534:65534 " + sh_quoted(w.at("tree"))).c_str()), 0);
    ASSERT_EQ(chmod(w.at("tree/ro").c_str(), 0755), 0); // a move takes only what may go
    w.file("tree/sub/secret", "secret\n");
    ASSERT_EQ(chmod(w.at("tree/sub/secret").c_str(), 0600), 0);
    const std::string before = picture(w.at("tree"));
    OtherFileSystem other;
    Options o = w.options();
    o.unprivileged = true;
    auto& [s, view, title] = w.start(o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "tree"));
    // Run as nobody, who may not read root's secret.
    ASSERT_TRUE(answer(s, 'c', "copy"));
    EXPECT_TRUE(shows(s, view, title, "`copy' failed: `tree/sub/secret': Permission denied"));
    ASSERT_TRUE(answer(s, 'r', other.path + "/moved"));
    EXPECT_TRUE(shows(s, view, title, "`rename' failed: `tree/sub/secret': Permission denied"));
    EXPECT_EQ(entries(w.path), std::set<std::string>{"tree"});
    EXPECT_EQ(entries(other.path), std::set<std::string>{});
    EXPECT_EQ(picture(w.at("tree")), before);

    // A tree that could not be taken away from its directory is not copied
    // there first.
    ASSERT_EQ(unlink(w.at("tree/sub/secret").c_str()), 0);
    ASSERT_EQ(chmod(w.path.c_str(), 0555), 0);
    follow(view, followed_lines(view, w.path), "tree"); // the view follows the change
    ASSERT_TRUE(answer(s, 'r', other.path + "/moved"));
    EXPECT_TRUE(shows(s, view, title, "`rename' failed: Permission denied"));
    ASSERT_EQ(chmod(w.path.c_str(), 0777), 0);
    ASSERT_EQ(chown(w.at("tree").c_str(), 0, 0), 0);
    follow(view, followed_lines(view, w.path), "tree");
    ASSERT_TRUE(answer(s, 'r', other.path + "/moved"));
    EXPECT_TRUE(shows(s, view, title, "`rename' failed: `tree': Permission denied"));
    EXPECT_EQ(entries(other.path), std::set<std::string>{});
    ASSERT_EQ(chmod(w.path.c_str(), 0755), 0);
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(TreeCopy, AFullFileSystemFailsTheCopyAndLeavesNothingThere) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to mount a small file system";
    WorkDir w{
        "tree/", {"tree/small", "small\n"}, {"tree/big", std::string(3 << 20, 'x')}, "small/"};
    Mounted small(w.at("small"), "1m");
    ASSERT_TRUE(small.mounted);
    auto& [s, view, title] = w.start();
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "tree"));
    ASSERT_TRUE(answer(s, 'c', "small"));
    EXPECT_TRUE(shows(s, view, title, "`copy' failed: `tree/big': No space left on device"));
    EXPECT_EQ(entries(w.at("small")), std::set<std::string>{});
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// ---------------------------------------------------------------------------
// r onto another file system

TEST(TreeMove, AFileAndATreeMoveFromTmpToDevShm) {
    WorkDir w{{"file", "data\n"}};
    make_every_type(w.path, "tree");
    ASSERT_EQ(chmod(w.at("file").c_str(), 0604), 0);
    w.set_times("file", 1000000000, 1100000000);
    const std::string tree_before = picture(w.at("tree")), file_before = picture(w.at("file"));
    ASSERT_EQ(std::system(("cp -a " + sh_quoted(w.at("tree")) + " " + sh_quoted(w.tmp.path()) +
                           "/reference")
                              .c_str()),
              0);
    OtherFileSystem other;
    auto& [s, view, title] = w.start();
    ASSERT_TRUE(s.wait_idle());

    ASSERT_TRUE(go_to(s, view, "file"));
    ASSERT_TRUE(answer(s, 'r', other.path + "/moved"));
    view.drop_current();
    EXPECT_TRUE(shows(s, view, title, renamed));
    EXPECT_EQ(picture(other.path + "/moved"), file_before);
    EXPECT_EQ(contents_of(other.path + "/moved"), "data\n");

    // Into a directory there: by its own name.
    ASSERT_TRUE(go_to(s, view, "tree"));
    ASSERT_TRUE(answer(s, 'r', other.path));
    view.drop_current();
    EXPECT_TRUE(shows(s, view, title, renamed));
    EXPECT_EQ(picture(other.path + "/tree"), tree_before);
    EXPECT_TRUE(same_data(other.path + "/tree", w.tmp.path() + "/reference"));
    EXPECT_EQ(entries(w.path), std::set<std::string>{});
    EXPECT_EQ(scratch_left(other.path), std::set<std::string>{});
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(TreeMove, TaggedFilesAndTreesMoveOntoAnotherFileSystem) {
    WorkDir w{{"a", "A"}, "tree/", "tree/sub/", {"tree/sub/f", "F"}};
    const std::string before = picture(w.at("tree"));
    OtherFileSystem other;
    auto& [s, view, title] = w.start();
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(settle(s, "jjtt")); // a and tree
    ASSERT_TRUE(settle(s, "r\025") && settle(s, other.path) && settle(s, "\r"));
    EXPECT_EQ(s.row(23), "2 files moved");
    EXPECT_EQ(entries(w.path), std::set<std::string>{});
    EXPECT_EQ(contents_of(other.path + "/a"), "A");
    EXPECT_EQ(picture(other.path + "/tree"), before);
    EXPECT_EQ(scratch_left(other.path), std::set<std::string>{});
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// ---------------------------------------------------------------------------
// d

TEST(TreeDelete, ADirectoryThatHoldsFilesIsCountedAskedAboutAndRemoved) {
    WorkDir w{{"keep", "keep\n"}, "outside/", {"outside/kept", "kept\n"}};
    make_every_type(w.path, "tree");
    w.symlink("../outside", "tree/sub/to-outside");
    const std::string count = std::to_string(
        output_of("find " + sh_quoted(w.at("tree")) + " -mindepth 1 -printf x").size());
    auto& [s, view, title] = w.start();
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "tree"));
    ASSERT_TRUE(settle(s, "d"));
    EXPECT_EQ(s.row(23), "Delete `tree' and the " + count + " files in it? (y|n)");
    ASSERT_TRUE(settle(s, "n"));
    EXPECT_TRUE(exists(w.at("tree/sub/deep")));
    ASSERT_TRUE(settle(s, "dy"));
    view.drop_current();
    EXPECT_TRUE(shows(s, view, title));
    EXPECT_EQ(entries(w.path), (std::set<std::string>{"keep", "outside"}));
    EXPECT_EQ(contents_of(w.at("outside/kept")), "kept\n") << "no link followed";
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(TreeDelete, AMountPointBelowIsLeftWithEverythingAboveIt) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to mount a file system";
    WorkDir w{"tree/", "tree/sub/", "tree/sub/mnt/", {"tree/sub/goes", "x"}, {"tree/goes", "x"}};
    Mounted mounted(w.at("tree/sub/mnt"), "1m");
    ASSERT_TRUE(mounted.mounted);
    w.file("tree/sub/mnt/kept", "kept\n");
    auto& [s, view, title] = w.start();
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "tree"));
    ASSERT_TRUE(settle(s, "d"));
    EXPECT_EQ(s.row(23), "Delete `tree' and the 4 files in it? (y|n)");
    ASSERT_TRUE(settle(s, "y"));
    // The directory's line lists it as it is now.
    view.lines[view.current] = ls_one(w.path, "tree");
    EXPECT_TRUE(shows(s, view, title,
                      "`tree/sub/mnt' is a mount point: left, with the directories above it"));
    EXPECT_EQ(entries(w.at("tree")), std::set<std::string>{"sub"});
    EXPECT_EQ(entries(w.at("tree/sub")), std::set<std::string>{"mnt"});
    EXPECT_EQ(contents_of(w.at("tree/sub/mnt/kept")), "kept\n");
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// ---------------------------------------------------------------------------
// Stopped part-way

TEST(TreeStop, CtrlCStopsACopyAMoveAndARemovalLeavingTheSourceWhole) {
    WorkDir w;
    make_every_type(w.path, "tree");
    const std::string before = picture(w.at("tree"));
    OtherFileSystem other;
    auto& [s, view, title] = w.start();
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "tree"));

    // The Ctrl-C typed ahead is there when the work starts.
    ASSERT_TRUE(answer(s, 'c', "copy", "\x03"));
    EXPECT_TRUE(shows(s, view, title, "`copy' stopped: nothing copied"));
    ASSERT_TRUE(answer(s, 'r', other.path + "/moved", "\x03"));
    EXPECT_TRUE(shows(s, view, title, "`rename' stopped: `tree' left as it was"));
    EXPECT_EQ(entries(w.path), std::set<std::string>{"tree"});
    EXPECT_EQ(entries(other.path), std::set<std::string>{});
    EXPECT_EQ(picture(w.at("tree")), before);

    ASSERT_TRUE(settle(s, "d"));
    ASSERT_TRUE(settle(s, "y\x03"));
    view.lines[view.current] = ls_one(w.path, "tree");
    EXPECT_TRUE(shows(s, view, title, "`deletion' stopped: 0 deleted, the rest left"));
    EXPECT_EQ(picture(w.at("tree")), before);
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// Waits until folva's scratch entry shows in dir: the work has begun and is
// not yet done (the tree is large enough for that).
bool scratch_appears(const std::string& dir) {
    for (int tries = 0; tries < 100000; ++tries) {
        if (!scratch_left(dir).empty())
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return false;
}

TEST(TreeStop, CtrlCOrASignalInTheMiddleTakesTheScratchTreeAwayAndLeavesTheSource) {
    WorkDir w;
    // Enough files that the work is still going when the key or signal comes.
    ASSERT_EQ(std::system(("cd " + sh_quoted(w.path) +
                           " && mkdir -p tree && cd tree && for d in $(seq 40); do mkdir $d; "
                           "(cd $d && seq 500 | xargs touch); done")
                              .c_str()),
              0);
    const std::string before = picture(w.at("tree"));
    OtherFileSystem other;
    struct Case {
        const char* what;
        char command;
        bool across; // the target on the other file system
        int signal;  // 0: Ctrl-C
        std::string message;
    };
    for (const Case& c :
         {Case{"copy, Ctrl-C", 'c', false, 0, "`copy' stopped: nothing copied"},
          Case{"move, Ctrl-C", 'r', true, 0, "`rename' stopped: `tree' left as it was"},
          Case{"copy, hang-up", 'c', false, SIGHUP, ""},
          Case{"move, termination", 'r', true, SIGTERM, ""}}) {
        SCOPED_TRACE(c.what);
        auto& [s, view, title] = w.start(w.options());
        ASSERT_TRUE(s.wait_idle());
        ASSERT_TRUE(go_to(s, view, "tree"));
        const std::string there = c.across ? other.path : w.path;
        ASSERT_TRUE(settle(s, std::string(1, c.command) + (c.command == 'r' ? "\025" : "")) &&
                    settle(s, there + "/made"));
        s.send("\r");
        const bool begun = scratch_appears(there);
        if (c.signal == 0) {
            s.send("\x03");
            EXPECT_TRUE(s.wait_for_text(c.message));
            EXPECT_TRUE(s.wait_idle());
        } else {
            s.kill(c.signal);
            EXPECT_EQ(s.wait_exit(), 0);
        }
        ASSERT_TRUE(begun);
        EXPECT_EQ(scratch_left(there), std::set<std::string>{});
        EXPECT_FALSE(exists(there + "/made")) << "the copy was not yet whole";
        EXPECT_EQ(picture(w.at("tree")), before);
        EXPECT_EQ(s.sanitizer_reports(), "");
    }
}

} // namespace
} // namespace e2e
