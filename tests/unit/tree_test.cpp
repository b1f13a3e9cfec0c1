// Copying and removing whole trees, straight on the file system: every file
// type, links in and out, hard links, holes, awkward names, stops, failures
// part-way, mount points below and a full file system.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "commands/tree_commands.h"
#include "commands/tree_copy.h"
#include "commands/tree_remove.h"
#include "scratch_dir.h"

namespace {

// The names directly in a directory, without the dot entries, in sorted order. A directory that
// cannot be opened gives an empty set, just as an empty one does.
std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.insert(e->d_name);
        }
        closedir(d);
    }
    return names;
}

// What a tree holds, entry by entry below its top: type, mode, owner,
// modification time, size, a link's text, a file's data, and which
// entries are one file (by the first name of each file with several).
std::map<std::string, std::string> picture(const std::string& top) {
    // Keys are paths relative to the top, such as "/sub/deep", so pictures of two trees in
    // different places can be compared as they are. The top itself has no entry; a test that cares
    // about its mode or times must check them separately.
    std::map<std::string, std::string> seen;
    std::map<std::pair<dev_t, ino_t>, std::string> first_name;
    // Directories still to be listed, as relative paths; the empty one is the top. A stack in
    // place of recursion, and names_in sorts, so equal trees are walked in the same order.
    std::vector<std::string> todo = {""};
    while (!todo.empty()) {
        std::string below = todo.back();
        todo.pop_back();
        for (const std::string& name : names_in(top + below)) {
            std::string rel = below + "/" + name, full = top + rel;
            struct stat st;
            // An entry that vanished after it was listed is still recorded, so the difference
            // shows up in the comparison instead of being dropped.
            if (lstat(full.c_str(), &st) != 0) {
                seen[rel] = "gone";
                continue;
            }
            // The access time is left out because reading a file, as copying does, can change it.
            std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + ":" +
                               std::to_string(st.st_gid) + " " + std::to_string(st.st_mtim.tv_sec) +
                               "." + std::to_string(st.st_mtim.tv_nsec);
            // A directory's own size is not recorded: it depends on how the file system stores the
            // entries, so a faithful copy may differ in it.
            if (S_ISDIR(st.st_mode)) {
                todo.push_back(rel);
            } else {
                what += " size " + std::to_string(st.st_size);
                // Device and inode together identify a file. In the tree made below, "/pair-b" is
                // met first, so "/sub/pair-a" is noted as the same as "/pair-b". The inode number
                // stays out of the text, since a copy has other ones.
                auto [at, fresh] = first_name.emplace(std::pair{st.st_dev, st.st_ino}, rel);
                if (!fresh)
                    what += " same as " + at->second;
            }
            if (S_ISLNK(st.st_mode)) {
                char text[4096];
                // readlink adds no terminating NUL, so the string is built from the returned
                // length; a failure gives an empty text.
                ssize_t n = readlink(full.c_str(), text, sizeof text);
                what += " -> " + std::string(text, n > 0 ? static_cast<std::size_t>(n) : 0);
            } else if (S_ISREG(st.st_mode) && st.st_size < (1 << 20)) {
                // Only regular files are opened, as opening a FIFO to read would wait for a
                // writer. Files of 1 MiB or more, such as the sparse one, are compared by size
                // here and need their data checked apart.
                what += " data " + contents(full);
            } else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
                what += " device " + std::to_string(st.st_rdev);
            }
            seen[rel] = what;
        }
    }
    return seen;
}

// A name of 255 bytes, and names with every awkward byte.
const std::string long_name = std::string(250, 'n') + ".long";
// Control bytes, bytes that are not UTF-8, a name that looks like an option, a leading space, and
// characters special to a shell. A slash and NUL are absent because a file name cannot hold them.
const std::vector<std::string> awkward_names = {
    "new\nline", "tab\there", "\x01\x7f", "\xff\xfe", "-rf", " lead", "back\\slash", "q\"'`$(x)"};

// Every file type, links pointing in and out, a hard-linked pair, a sparse
// file, a read-only directory, awkward names; made under s.path(top), with
// times of its own.
void make_every_type(const Scratch& s, const std::string& top) {
    s.dir_(top);
    s.file(top + "/plain", "plain text\n", 0640);
    s.file(top + "/setuid-ish", "#!/bin/sh\n", 04755);
    s.dir_(top + "/sub");
    s.file(top + "/sub/deep", "deep\n");
    s.dir_(top + "/sub/empty", 0700);
    s.file(top + "/sub/pair-a", "one file, two names\n");
    // The pair spans two directories, so a copy has to remember linked files across the whole
    // tree. A failed ASSERT returns from this function alone, which must therefore be void; the
    // calling test goes on.
    ASSERT_EQ(link(s.path(top + "/sub/pair-a").c_str(), s.path(top + "/pair-b").c_str()), 0);
    ASSERT_EQ(symlink("sub/deep", s.path(top + "/link-in").c_str()), 0);
    ASSERT_EQ(symlink("/etc", s.path(top + "/link-out").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", s.path(top + "/dangling").c_str()), 0);
    ASSERT_EQ(mkfifo(s.path(top + "/fifo").c_str(), 0620), 0);
    {
        int fd = open(s.path(top + "/sparse").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, "start", 5, 0), 5);
        // Writing the last three bytes at 64 MiB minus 3 makes the file exactly 64 MiB long while
        // the stretch after "start" remains a hole.
        ASSERT_EQ(pwrite(fd, "end", 3, (64 << 20) - 3), 3);
        close(fd);
    }
    s.file(top + "/" + long_name, "long\n");
    for (const std::string& name : awkward_names)
        s.file(top + "/" + name, name);
    // Writable at first so that the file inside can be made; the write permission is taken away
    // afterwards.
    s.dir_(top + "/read-only", 0755);
    s.file(top + "/read-only/inside", "kept\n", 0444);
    chmod(s.path(top + "/read-only").c_str(), 0555);
    // Times of their own, the directories' last: making entries moves them.
    const struct timespec times[2] = {{1000000000, 5}, {1200000000, 123456789}};
    for (const char* name : {"/plain", "/sub/deep", "/sparse", "/fifo"})
        ASSERT_EQ(utimensat(AT_FDCWD, s.path(top + name).c_str(), times, 0), 0) << name;
    // Without AT_SYMLINK_NOFOLLOW this would try to set the times of /etc instead of those of the
    // link.
    ASSERT_EQ(utimensat(AT_FDCWD, s.path(top + "/link-out").c_str(), times, AT_SYMLINK_NOFOLLOW),
              0);
    for (const char* name : {"/sub/empty", "/sub", "/read-only", ""})
        ASSERT_EQ(utimensat(AT_FDCWD, s.path(top + name).c_str(), times, 0), 0) << name;
}

// A watch that stops after so many calls, or never.
struct Stopper {
    // The number of calls answered with "go on"; a negative value means no stop. With 4, the calls
    // 1 to 4 return false and the fifth returns true; with 0 the very first call stops the work.
    long long after = -1;
    long long asked = 0;
    TreeWatch watch() {
        // The function holds a pointer to this Stopper, so the Stopper must outlive the watch and
        // stay where it is.
        return {nullptr, [this] { return after >= 0 && asked++ >= after; }};
    }
};

// Runs copy_beside with a fresh watch and tally. The errno value goes to failed and the path of
// the copy is returned, empty when the copy failed. The copy keeps its scratch name: whoever calls
// this has to discard it if it must not be there for a later check.
std::string copy_of(const std::string& source, const std::string& target, int& failed,
                    TreeFailure& failure, const TreeCopyRules& rules = {},
                    long long stop_after = -1, CopiedSet* copied = nullptr) {
    Stopper stopper{stop_after};
    TreeWatch watch = stopper.watch();
    TreeTally tally;
    std::string scratch;
    failed =
        copy_beside(source.c_str(), target.c_str(), rules, watch, tally, failure, scratch, copied);
    return scratch;
}

// What a move copies of the scratch's "tree" beside "copy", noting each
// file copied.
std::string moved_copy(const Scratch& s, int& failed, TreeFailure& failure, CopiedSet& copied) {
    // The set filled here is what remove_all takes as "only", so the two together act out the
    // copying and the removing half of a move.
    TreeCopyRules move;
    move.move = true;
    return copy_of(s.path("tree"), s.path("copy"), failed, failure, move, -1, &copied);
}

bool is_scratch_name(const std::string& name) {
    return name.rfind(".folva-", 0) == 0;
}

// Runs body as nobody in a child process; its exit status.
template <typename Body> int as_nobody(Body body) {
    // The child has its own copy of memory, so body can read the test's variables, but what it
    // changes and any failed EXPECT in it are lost to the parent. Body must therefore sum up its
    // outcome in its return value.
    pid_t child = fork();
    if (child == 0) {
        // The group goes first: once the user is no longer root, the process may not change its
        // group.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(99);
        // _exit ends the child without running destructors or exit handlers, so the child's copies
        // of Scratch objects do not delete the directory the parent still uses.
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    // 100 stands for a child that did not exit normally, 99 for one that could not change its
    // user; neither can be mistaken for the 0 or 1 of the bodies here.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// A tmpfs mounted for a test when root, unmounted after it.
struct SmallMount {
    // Declare it after the Scratch whose directory it covers: destruction runs in reverse, so the
    // file system is detached before that directory is removed.
    SmallMount(const std::string& at, const char* size) : at(at) {
        mounted =
            mount("tmpfs", at.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
    }
    ~SmallMount() {
        // MNT_DETACH takes the mount out of the tree at once even if something still has it in
        // use, where a plain unmount would fail as busy.
        if (mounted)
            umount2(at.c_str(), MNT_DETACH);
    }
    std::string at;
    bool mounted;
};

// ---------------------------------------------------------------------------
// Copying

TEST(TreeCopy, EveryFileTypeIsCopiedAsItIsUnderAScratchNameBesideTheTarget) {
    Scratch s;
    make_every_type(s, "tree");
    // Making a device node needs root, so for other users the tree is tested without one.
    if (geteuid() == 0) {
        ASSERT_EQ(mknod(s.path("tree/null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    }
    // Extended attributes, where this file system has them.
    const bool attributes =
        setxattr(s.path("tree/plain").c_str(), "user.note", "file", 4, 0) == 0 &&
        setxattr(s.path("tree/sub").c_str(), "user.note", "dir", 3, 0) == 0;
    // Taken after the attributes and the device are in place, and compared with both the copy and
    // the source afterwards.
    const auto before = picture(s.path("tree"));
    int failed;
    TreeFailure failure;
    std::string scratch = copy_of(s.path("tree"), s.path("copy"), failed, failure);
    ASSERT_EQ(failed, 0) << failure.where << ": " << std::strerror(failed);
    EXPECT_EQ(failure.skipped, 0);
    // Beside the target, by a name of folva's own; the target is not made.
    EXPECT_EQ(scratch.substr(0, s.dir.size() + 1), s.dir + "/");
    EXPECT_TRUE(is_scratch_name(scratch.substr(s.dir.size() + 1))) << scratch;
    EXPECT_EQ(names_in(s.dir).count("copy"), 0u);

    EXPECT_EQ(picture(scratch), before);
    EXPECT_EQ(picture(s.path("tree")), before) << "the source as it was";
    // The top's own mode and times too.
    struct stat top, made, sparse;
    ASSERT_EQ(lstat(s.path("tree").c_str(), &top), 0);
    ASSERT_EQ(lstat(scratch.c_str(), &made), 0);
    EXPECT_EQ(made.st_mode, top.st_mode);
    EXPECT_EQ(made.st_mtim.tv_sec, top.st_mtim.tv_sec);
    // The hole stays a hole; the data around it is there.
    ASSERT_EQ(stat((scratch + "/sparse").c_str(), &sparse), 0);
    // st_blocks counts units of 512 bytes. The file is 64 MiB long, so less than 1 MiB in use
    // means the hole was not filled with written zeros.
    EXPECT_LT(sparse.st_blocks * 512, 1 << 20);
    std::string data = contents(scratch + "/sparse");
    ASSERT_EQ(data.size(), 64u << 20);
    EXPECT_EQ(data.substr(0, 5), "start");
    EXPECT_EQ(data.substr(data.size() - 3), "end");
    // The first byte after "start" that is not NUL must be where "end" begins, three bytes before
    // the end, so everything between reads as zeros.
    EXPECT_EQ(data.find_first_not_of('\0', 5), data.size() - 3);
    if (attributes) {
        for (const auto& [name, value] : {std::pair{"/plain", "file"}, std::pair{"/sub", "dir"}}) {
            char got[16] = {};
            // getxattr returns the length of the value without adding a NUL; the zeroed buffer
            // supplies the one that the string comparison needs.
            EXPECT_EQ(getxattr((scratch + name).c_str(), "user.note", got, sizeof got),
                      static_cast<ssize_t>(std::strlen(value)))
                << name;
            EXPECT_STREQ(got, value);
        }
    }
}

TEST(TreeCopy, ALinkToADirectoryAtTheTopIsFollowedOnlyWhenAsked) {
    Scratch s;
    s.dir_("real");
    s.file("real/f", "f\n");
    ASSERT_EQ(symlink("real", s.path("link").c_str()), 0);
    // When followed, the copy is a directory with the contents of "real"; when not, it is a link
    // again. Each round discards its copy.
    for (bool follow : {true, false}) {
        TreeCopyRules rules;
        rules.follow_top_link = follow;
        int failed;
        TreeFailure failure;
        std::string scratch = copy_of(s.path("link"), s.path("copy"), failed, failure, rules);
        ASSERT_EQ(failed, 0);
        struct stat st;
        ASSERT_EQ(lstat(scratch.c_str(), &st), 0);
        EXPECT_EQ(S_ISDIR(st.st_mode), follow);
        EXPECT_EQ(S_ISLNK(st.st_mode), !follow);
        discard_scratch(scratch);
    }
}

TEST(TreeCopy, AStopOrAFailurePartWayLeavesNoScratchAndTheSourceWhole) {
    Scratch s;
    make_every_type(s, "tree");
    const auto before = picture(s.path("tree"));
    // Stops at the very first question and at later points, when there is progressively more to
    // clean up. Just "tree" may then be left in the directory.
    for (long long after : {0, 1, 5, 12}) {
        SCOPED_TRACE(after);
        int failed;
        TreeFailure failure;
        std::string scratch = copy_of(s.path("tree"), s.path("copy"), failed, failure, {}, after);
        EXPECT_EQ(failed, ECANCELED);
        EXPECT_EQ(scratch, "");
        EXPECT_EQ(names_in(s.dir), std::set<std::string>{"tree"});
    }
    EXPECT_EQ(picture(s.path("tree")), before);

    // A target directory that is not there, or may not be written.
    int failed;
    TreeFailure failure;
    copy_of(s.path("tree"), s.path("none/copy"), failed, failure);
    EXPECT_EQ(failed, ENOENT);
}

TEST(TreeCopy, AnUnreadableFileInTheMiddleFailsTheCopySayingWhere) {
    Scratch s;
    make_every_type(s, "tree");
    // The capital X gives search permission to directories without making plain files executable.
    // This has to come before "secret" is made, or that file would become readable too.
    ASSERT_EQ(std::system(("chmod -R a+rX '" + s.path("tree") + "'").c_str()), 0);
    s.file("tree/sub/secret", "secret\n", 0600); // root's: nobody cannot read it
    s.file("tree/sub/zz-after", "after\n");
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to run the copy as another user";
    const std::string source = s.path("tree"), target = s.path("copy");
    int status = as_nobody([&] {
        int failed;
        TreeFailure failure;
        std::string scratch = copy_of(source, target, failed, failure);
        // The failing place is given relative to the top of the tree, and no path is handed back
        // for a copy that failed.
        if (failed != EACCES || failure.where != "sub/secret" || !scratch.empty())
            return 1;
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(names_in(s.dir), std::set<std::string>{"tree"}) << "no scratch left";
}

TEST(TreeCopy, DevicesAreSkippedForTheUserAndRefusedForAMove) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to make a device and run as another user";
    Scratch s;
    s.dir_("tree");
    s.file("tree/a", "a\n");
    ASSERT_EQ(mknod(s.path("tree/tty").c_str(), S_IFCHR | 0666, makedev(5, 0)), 0);
    // The top is given to nobody, the user who runs the move below, while the device stays root's.
    ASSERT_EQ(chown(s.path("tree").c_str(), 65534, 65534), 0); // a move's to empty
    const std::string source = s.path("tree"), target = s.path("copy");
    EXPECT_EQ(as_nobody([&] {
                  int failed;
                  TreeFailure failure;
                  std::string scratch = copy_of(source, target, failed, failure);
                  // An ordinary copy leaves the device out, reports it by count and first name,
                  // and still succeeds with the rest.
                  bool ok = failed == 0 && failure.skipped == 1 && failure.first_skipped == "tty" &&
                            names_in(scratch) == std::set<std::string>{"a"};
                  discard_scratch(scratch);
                  TreeCopyRules move;
                  move.move = true;
                  scratch = copy_of(source, target, failed, failure, move);
                  // A move may not drop anything, since its source is removed afterwards, so here
                  // the same device makes the whole copy fail.
                  ok = ok && failed == EPERM && failure.where == "tty" && scratch.empty();
                  return ok ? 0 : 1;
              }),
              0);
    EXPECT_EQ(names_in(s.dir), std::set<std::string>{"tree"});
}

TEST(TreeCopy, AFullFileSystemFailsTheCopyAndLeavesNothing) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to mount a small file system";
    Scratch s;
    s.dir_("tree");
    s.file("tree/small", "small\n");
    // 3 MiB cannot fit on the 1 MiB file system mounted below, so the copy has to run out of space
    // inside this file.
    s.file("tree/big", std::string(3 << 20, 'x'));
    s.dir_("small");
    SmallMount small(s.path("small"), "1m");
    ASSERT_TRUE(small.mounted);
    int failed;
    TreeFailure failure;
    std::string scratch = copy_of(s.path("tree"), s.path("small/copy"), failed, failure);
    EXPECT_EQ(failed, ENOSPC);
    EXPECT_EQ(failure.where, "big");
    EXPECT_EQ(scratch, "");
    // The scratch copy is made beside its target, thus on the small file system itself; an empty
    // listing shows that the partial data was removed there.
    EXPECT_EQ(names_in(s.path("small")), std::set<std::string>{});
}

TEST(TreeCopy, AMoveRefusesAMountPointBelowAndRecordsWhatItCopied) {
    Scratch s;
    s.dir_("tree");
    s.file("tree/a", "a\n");
    s.dir_("tree/mnt");
    CopiedSet copied;
    int failed;
    TreeFailure failure;
    std::string scratch = moved_copy(s, failed, failure, copied);
    ASSERT_EQ(failed, 0);
    // Directories are recorded as well as files, the top included.
    EXPECT_EQ(copied.size(), 3u) << "the top, a and mnt";
    discard_scratch(scratch);
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to mount a file system";
    // Mounting over the empty directory gives it another device number, so the tree that was just
    // copied without trouble now spans two file systems.
    SmallMount mounted(s.path("tree/mnt"), "1m");
    ASSERT_TRUE(mounted.mounted);
    scratch = moved_copy(s, failed, failure, copied);
    EXPECT_EQ(failed, EXDEV);
    EXPECT_EQ(failure.where, "mnt");
    EXPECT_EQ(scratch, "");
}

// ---------------------------------------------------------------------------
// Counting and removing

int remove_all(const std::string& path, TreeFailure& failure, long long stop_after = -1,
               const CopiedSet* only = nullptr, TreeTally* counted = nullptr) {
    // The status is taken right before the removal, so these tests agree to whatever is at the
    // path now. A missing path returns its errno before anything is removed.
    struct stat agreed;
    if (lstat(path.c_str(), &agreed) != 0)
        return errno;
    Stopper stopper{stop_after};
    TreeWatch watch = stopper.watch();
    TreeTally tally;
    TreeRemoveRules rules;
    // A null set puts no limit on what is removed.
    rules.only = only;
    int failed = remove_tree(path.c_str(), agreed, rules, watch, tally, failure);
    // Copied out after a failure or a stop too, so a test can see how far the removal got.
    if (counted)
        *counted = tally;
    return failed;
}

TEST(TreeRemove, EverythingGoesAndNoLinkIsFollowed) {
    Scratch s;
    make_every_type(s, "tree");
    s.dir_("outside");
    s.file("outside/kept", "kept\n");
    // An absolute link to a directory beside the tree: following it would delete "kept", which is
    // checked at the end.
    ASSERT_EQ(symlink(s.path("outside").c_str(), s.path("tree/sub/to-outside").c_str()), 0);
    chmod(s.path("tree/read-only").c_str(), 0755); // root or not, as rm -r
    long long count = -1;
    TreeWatch none;
    ASSERT_EQ(count_tree(s.path("tree").c_str(), none, count), 0);
    // The count leaves out the top. Besides the entries directly in it there are five deeper ones:
    // deep, empty, pair-a and to-outside in sub, and inside in read-only.
    EXPECT_EQ(count, static_cast<long long>(names_in(s.path("tree")).size() + 5));
    TreeFailure failure;
    TreeTally tally;
    EXPECT_EQ(remove_all(s.path("tree"), failure, -1, nullptr, &tally), 0);
    EXPECT_EQ(tally.files, count + 1) << "each entry and the top";
    EXPECT_EQ(names_in(s.dir), std::set<std::string>{"outside"});
    EXPECT_EQ(contents(s.path("outside/kept")), "kept\n");
}

TEST(TreeRemove, AnotherDirectoryInTheAgreedOnesPlaceIsNotTouched) {
    Scratch s;
    s.dir_("tree");
    s.file("tree/f", "f\n");
    struct stat agreed;
    ASSERT_EQ(lstat(s.path("tree").c_str(), &agreed), 0);
    // The agreed directory lives on under the name "was", so its inode number cannot be given to
    // the new "tree" and the two are certain to differ.
    ASSERT_EQ(rename(s.path("tree").c_str(), s.path("was").c_str()), 0);
    s.dir_("tree");
    s.file("tree/g", "g\n");
    TreeWatch none;
    TreeTally tally;
    TreeFailure failure;
    EXPECT_EQ(remove_tree(s.path("tree").c_str(), agreed, {}, none, tally, failure), ESTALE);
    EXPECT_EQ(names_in(s.path("tree")), std::set<std::string>{"g"});
}

TEST(TreeRemove, AStopLeavesWhatWasNotYetRemoved) {
    Scratch s;
    s.dir_("tree");
    for (int i = 0; i < 10; ++i)
        s.file("tree/f" + std::to_string(i), "x");
    TreeFailure failure;
    TreeTally tally;
    // Four questions are answered with "go on", and each lets one file go; the fifth stops the
    // removal, leaving six of the ten.
    EXPECT_EQ(remove_all(s.path("tree"), failure, 4, nullptr, &tally), ECANCELED);
    EXPECT_EQ(tally.files, 4);
    EXPECT_EQ(names_in(s.path("tree")).size(), 6u);
}

TEST(TreeRemove, AFailureStopsAtOnceAndSaysWhere) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to run the removal as another user";
    Scratch s;
    s.dir_("tree");
    // Nobody owns the top and may delete from it, so permission is lacking just for what is in
    // "locked": unlinking needs write permission on the directory that holds the name.
    chown(s.path("tree").c_str(), 65534, 65534);
    s.dir_("tree/locked"); // root's: nobody may not remove what it holds
    s.file("tree/locked/f", "f\n");
    const std::string top = s.path("tree");
    EXPECT_EQ(as_nobody([&] {
                  TreeFailure failure;
                  int failed = remove_all(top, failure);
                  return failed == EACCES && failure.where == "locked/f" ? 0 : 1;
              }),
              0);
    EXPECT_EQ(names_in(s.path("tree/locked")), std::set<std::string>{"f"});
}

TEST(TreeRemove, AMountPointBelowIsLeftWithTheDirectoriesAboveIt) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to mount a file system";
    Scratch s;
    s.dir_("tree");
    s.dir_("tree/sub");
    s.dir_("tree/sub/mnt");
    s.file("tree/sub/sibling", "goes\n");
    s.file("tree/other", "goes\n");
    SmallMount mounted(s.path("tree/sub/mnt"), "1m");
    ASSERT_TRUE(mounted.mounted);
    // Made after the mount, so this file is on the mounted file system and not in the directory
    // hidden beneath it.
    s.file("tree/sub/mnt/kept", "kept\n");
    long long count = 0;
    TreeWatch none;
    ASSERT_EQ(count_tree(s.path("tree").c_str(), none, count), 0);
    EXPECT_EQ(count, 4) << "sub, mnt, sibling, other; nothing below mnt";
    TreeFailure failure;
    // Leaving a mount point is no failure: the call returns 0 and reports it through the failure's
    // left fields.
    EXPECT_EQ(remove_all(s.path("tree"), failure), 0);
    // Only the mount point is counted as left. "sub" and the top stay as well, because they are
    // not empty, but they do not add to the number.
    EXPECT_EQ(failure.left, 1);
    EXPECT_TRUE(failure.left_mount);
    EXPECT_EQ(failure.first_left, "sub/mnt");
    EXPECT_EQ(names_in(s.path("tree")), std::set<std::string>{"sub"});
    EXPECT_EQ(names_in(s.path("tree/sub")), std::set<std::string>{"mnt"});
    EXPECT_EQ(contents(s.path("tree/sub/mnt/kept")), "kept\n");

    // The mount point itself is not gone into either.
    EXPECT_EQ(count_tree(s.path("tree/sub/mnt").c_str(), none, count), EXDEV);
    EXPECT_EQ(remove_all(s.path("tree/sub/mnt"), failure), EXDEV);
    EXPECT_EQ(contents(s.path("tree/sub/mnt/kept")), "kept\n");
}

TEST(TreeRemove, AMoveRemovesOnlyWhatItCopiedAsItWas) {
    Scratch s;
    s.dir_("tree");
    s.file("tree/copied", "c\n");
    s.file("tree/changed", "c\n");
    CopiedSet copied;
    int failed;
    TreeFailure failure;
    std::string scratch = moved_copy(s, failed, failure, copied);
    ASSERT_EQ(failed, 0);
    // Rewritten in place, so it keeps its inode; the size goes from 2 to 14 bytes, and it no
    // longer matches what was recorded when it was copied.
    s.file("tree/changed", "written since\n");
    s.file("tree/new", "new\n");
    // As with a mount point, sparing an entry is not an error: "copied" goes, and the other two
    // are counted in left.
    EXPECT_EQ(remove_all(s.path("tree"), failure, -1, &copied), 0);
    EXPECT_EQ(failure.left, 2);
    // The extra parentheses keep the preprocessor from taking the comma inside the braces as one
    // between macro arguments.
    EXPECT_EQ(names_in(s.path("tree")), (std::set<std::string>{"changed", "new"}));
}

// ---------------------------------------------------------------------------
// What the message row says meanwhile

TEST(TreeProgress, CountsAndSizesReadAsTheMessageRowShowsThem) {
    // files and bytes are the totals so far; file, done and size describe the file being worked
    // on. An empty name together with a size above 0 means that the top itself is that file.
    struct Case {
        const char* verb;
        long long files, bytes;
        std::string file;
        long long done, size;
        bool with_bytes;
        const char* text;
    };
    // A file below the top gets its own part of the text when it is large: one of 1,024 MiB does,
    // one of 8 MiB does not. Sizes stay in MiB with grouped digits, so 1300 shifted by 20 reads
    // "1,300 MiB" and is not turned into GiB.
    for (const Case& c : {
             Case{"Deleting", 1, 0, "", 0, 0, false, "Deleting ... 1 file"},
             Case{"Deleting", 1234, 0, "", 0, 0, false, "Deleting ... 1,234 files"},
             Case{"Copying", 1234567, 56ll << 20, "", 0, 0, true,
                  "Copying ... 1,234,567 files, 56 MiB"},
             Case{"Moving", 0, 999ll << 20, "", 0, 0, true, "Moving ... 0 files, 999 MiB"},
             Case{"Copying", 3, 1300ll << 20, "a/big", 300ll << 20, 1024ll << 20, true,
                  "Copying ... 3 files, 1,300 MiB; `a/big': 300 of 1,024 MiB"},
             Case{"Copying", 3, 5ll << 20, "a/small", 1ll << 20, 8ll << 20, true,
                  "Copying ... 3 files, 5 MiB"},
             // The one file copied or moved is the top itself: its bytes, large or not.
             Case{"Copying", 0, 1300ll << 20, "", 1300ll << 20, 4096ll << 20, true,
                  "Copying ... 1 file, 1,300 of 4,096 MiB"},
             Case{"Moving", 0, 3ll << 20, "", 3ll << 20, 20ll << 20, true,
                  "Moving ... 1 file, 3 of 20 MiB"},
         }) {
        TreeTally tally;
        tally.files = c.files;
        tally.bytes = c.bytes;
        tally.file = c.file;
        tally.file_done = c.done;
        tally.file_size = c.size;
        EXPECT_EQ(progress_text(c.verb, tally, c.with_bytes), c.text);
    }
}

} // namespace
