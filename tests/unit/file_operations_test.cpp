#include "commands/file_operations.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "commands/compress.h"
#include "rename_cue.h"

// A file system that can neither rename without replacing nor make hard
// links (FUSE, some network file systems), for the tests that set it: the
// calls that ask for either fail as such a file system fails them, and the
// rest go through. One that makes hard links but renames only by replacing,
// for the tests that set links_only. And what happens once just after the
// next hard link is made, for a test that sets it.
namespace {
bool plain_file_system = false;
bool links_only = false;
std::function<void()> after_link;
} // namespace

extern "C" int renameat2(int old_dir, const char* old_name, int new_dir, const char* new_name,
                         unsigned flags) noexcept {
    if ((plain_file_system || links_only) && (flags & RENAME_NOREPLACE)) {
        errno = EINVAL;
        return -1;
    }
    using Real = int (*)(int, const char*, int, const char*, unsigned);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "renameat2"));
    int done = real(old_dir, old_name, new_dir, new_name, flags);
    if (done == 0 && after_rename_cue != nullptr) {
        const int saved = errno;
        after_rename_cue(new_name);
        errno = saved;
    }
    return done;
}

extern "C" int link(const char* from, const char* to) noexcept {
    if (plain_file_system) {
        errno = EPERM;
        return -1;
    }
    using Real = int (*)(const char*, const char*);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "link"));
    int done = real(from, to);
    if (done == 0 && after_link) {
        const int saved = errno;
        std::function<void()> act = std::move(after_link);
        after_link = nullptr;
        act();
        errno = saved;
    }
    return done;
}

namespace {

// A scratch directory, removed with all it holds.
struct Scratch {
    Scratch() {
        char name[] = "/tmp/folva-ops-XXXXXX";
        dir = mkdtemp(name);
    }
    ~Scratch() { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    std::string file(const std::string& name, const std::string& text) const {
        std::ofstream(path(name)) << text;
        return path(name);
    }
    std::string dir;
};

std::string contents(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool exists(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

// What ls -A lists in dir, one name a line.
std::string names_in(const std::string& dir) {
    std::FILE* ls = popen(("ls -A '" + dir + "'").c_str(), "r");
    std::string names;
    for (int c; ls && (c = std::fgetc(ls)) != EOF;)
        names += static_cast<char>(c);
    if (ls)
        pclose(ls);
    return names;
}

struct stat status_of(const std::string& path) {
    struct stat status {};
    lstat(path.c_str(), &status);
    return status;
}

// Both ways of moving a file refuse to replace anything, a dangling link too.
TEST(MovingWithoutReplacing, RefusesEveryExistingNameAndMovesToANewOne) {
    for (auto move : {rename_without_replacing, move_by_link}) {
        Scratch s;
        const std::string from = s.file("from", "moving\n");
        const std::string kept = s.file("kept", "PRECIOUS\n");
        const std::string dangling = s.path("dangling");
        ASSERT_EQ(symlink("nowhere", dangling.c_str()), 0);

        EXPECT_EQ(move(from.c_str(), kept.c_str()), EEXIST);
        EXPECT_EQ(contents(kept), "PRECIOUS\n");
        EXPECT_EQ(move(from.c_str(), dangling.c_str()), EEXIST);
        EXPECT_TRUE(exists(dangling));
        EXPECT_EQ(contents(from), "moving\n");

        EXPECT_EQ(move(from.c_str(), s.path("new").c_str()), 0);
        EXPECT_FALSE(exists(from));
        EXPECT_EQ(contents(s.path("new")), "moving\n");
        EXPECT_EQ(move(s.path("missing").c_str(), s.path("other").c_str()), ENOENT);
    }
}

// Moving by a hard link takes the old name away only while it is the file
// just linked, and the new name back only while it is that link: what takes
// either name once the link is made stays, and so does the file, also where
// renames cannot refuse to replace.
TEST(MovingByLink, WhatTakesEitherNameOnceTheLinkIsMadeStays) {
    struct Case {
        const char* label;
        bool new_name_too;
        bool links_only;
    };
    for (const Case& c : {Case{"the old name", false, false}, Case{"both names", true, false},
                          Case{"the old name, renames replacing", false, true},
                          Case{"both names, renames replacing", true, true}}) {
        SCOPED_TRACE(c.label);
        Scratch s;
        const std::string from = s.file("from", "moving\n"), to = s.path("to");
        const std::string other = s.file("other", "PRECIOUS\n");
        const std::string intruder = s.file("intruder", "ALSO\n");
        after_link = [&] {
            rename(from.c_str(), s.path("moved").c_str());
            rename(other.c_str(), from.c_str());
            if (c.new_name_too)
                rename(intruder.c_str(), to.c_str());
        };
        links_only = c.links_only;
        const int moved = move_by_link(from.c_str(), to.c_str());
        links_only = false;
        EXPECT_FALSE(after_link) << "no link made";
        after_link = nullptr;

        EXPECT_EQ(moved, ESTALE);
        EXPECT_EQ(contents(from), "PRECIOUS\n");
        EXPECT_EQ(contents(s.path("moved")), "moving\n");
        if (c.new_name_too) {
            EXPECT_EQ(contents(to), "ALSO\n");
        }
        EXPECT_EQ(names_in(s.dir),
                  c.new_name_too ? "from\nmoved\nto\n" : "from\nintruder\nmoved\n");
    }
}

TEST(SameFile, TwoLinksOfOneFileAreTheSameAndACopyIsNot) {
    Scratch s;
    const std::string a = s.file("a", "a\n");
    const std::string copy = s.file("copy", "a\n");
    ASSERT_EQ(link(a.c_str(), s.path("b").c_str()), 0);
    EXPECT_TRUE(same_file(a.c_str(), s.path("b").c_str()));
    EXPECT_FALSE(same_file(a.c_str(), copy.c_str()));
    EXPECT_FALSE(same_file(a.c_str(), s.path("missing").c_str()));
}

TEST(CopyToNewFile, CopiesIntoANewNameOnlyAndNeverFromAnythingButAFile) {
    Scratch s;
    const std::string source = s.file("source", std::string(200000, 'x'));
    ASSERT_EQ(chmod(source.c_str(), 0640), 0);
    const std::string kept = s.file("kept", "PRECIOUS\n");
    ASSERT_EQ(mkfifo(s.path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(s.path("sub").c_str(), 0700), 0);

    const mode_t mask = umask(022);
    EXPECT_EQ(copy_to_new_file(source.c_str(), s.path("copy").c_str()), 0);
    umask(mask);
    EXPECT_EQ(contents(s.path("copy")), contents(source));
    struct stat status;
    ASSERT_EQ(stat(s.path("copy").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);

    // Whatever has the name stays: a file, a FIFO (no hang), a directory.
    for (const char* name : {"kept", "fifo", "sub"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(copy_to_new_file(source.c_str(), s.path(name).c_str()), EEXIST);
    }
    EXPECT_EQ(contents(kept), "PRECIOUS\n");
    // A FIFO or a directory is no file to copy from: nothing is made.
    EXPECT_EQ(copy_to_new_file(s.path("fifo").c_str(), s.path("from-fifo").c_str()), ENOTSUP);
    EXPECT_EQ(copy_to_new_file(s.path("sub").c_str(), s.path("from-sub").c_str()), EISDIR);
    EXPECT_FALSE(exists(s.path("from-fifo")));
    EXPECT_FALSE(exists(s.path("from-sub")));
}

// A disk that fills up part-way, as a file size limit makes it.
TEST(CopyToNewFile, ACopyThatFailsPartWayLeavesNoFileBehind) {
    Scratch s;
    const std::string source = s.file("source", std::string(1 << 20, 'x'));
    const std::string over = s.file("over", "old\n");
    struct rlimit before;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    struct sigaction ignore = {}, old_action;
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old_action);
    struct rlimit small = before;
    small.rlim_cur = 100000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int new_copy = copy_to_new_file(source.c_str(), s.path("copy").c_str());
    int overwrite = copy_over_file(source.c_str(), over.c_str());
    setrlimit(RLIMIT_FSIZE, &before);
    sigaction(SIGXFSZ, &old_action, nullptr);

    EXPECT_EQ(new_copy, EFBIG);
    EXPECT_FALSE(exists(s.path("copy")));
    // The file copied over stays whole, and nothing is left beside it.
    EXPECT_EQ(overwrite, EFBIG);
    EXPECT_EQ(contents(over), "old\n");
    EXPECT_EQ(names_in(s.dir), "over\nsource\n");
}

// Opening a device may do something of its own (a tape rewinds), and
// opening a FIFO wakes a writer waiting for a reader: what is no regular
// file is looked at, never opened.
TEST(CopySource, OnlyARegularFileIsOpenedAndALinkToOneIsCopied) {
    Scratch s;
    ASSERT_EQ(mkfifo(s.path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(s.path("sub").c_str(), 0700), 0);
    ASSERT_EQ(symlink("fifo", s.path("to-fifo").c_str()), 0);
    const std::string target = s.file("target", "PRECIOUS\n");
    int opens = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(opens, 0);
    for (const char* name : {"fifo", "sub"})
        ASSERT_GE(inotify_add_watch(opens, s.path(name).c_str(), IN_OPEN), 0);
    struct Case {
        const char* source;
        int error;
    };
    for (const Case& c : {Case{"fifo", ENOTSUP}, Case{"sub", EISDIR}, Case{"to-fifo", ENOTSUP}}) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(copy_to_new_file(s.path(c.source).c_str(), s.path("copy").c_str()), c.error);
        EXPECT_EQ(copy_over_file(s.path(c.source).c_str(), target.c_str()), c.error);
        char events[4096];
        EXPECT_LT(read(opens, events, sizeof events), 0) << "opened";
    }
    close(opens);
    EXPECT_FALSE(exists(s.path("copy")));
    EXPECT_EQ(contents(target), "PRECIOUS\n");

    // Through a link, the file it names is copied.
    s.file("real", "through the link\n");
    ASSERT_EQ(symlink("real", s.path("to-real").c_str()), 0);
    EXPECT_EQ(copy_to_new_file(s.path("to-real").c_str(), s.path("copy").c_str()), 0);
    EXPECT_EQ(contents(s.path("copy")), "through the link\n");
    EXPECT_TRUE(S_ISREG(status_of(s.path("copy")).st_mode));
}

// The copy is written beside the target and takes its place once whole:
// the target's mode and owner stay; its other names keep what they held.
TEST(CopyOverFile, TakesTheTargetsPlaceWholeAndRefusesAnythingButARegularFile) {
    Scratch s;
    const std::string source = s.file("source", "new text\n");
    const std::string target = s.file("target", "old text, longer than the new\n");
    ASSERT_EQ(chmod(target.c_str(), 0604), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(link(target.c_str(), s.path("other-name").c_str()), 0);
    const struct stat before = status_of(target);

    EXPECT_EQ(copy_over_file(source.c_str(), target.c_str(), &before), 0);
    EXPECT_EQ(contents(target), "new text\n");
    EXPECT_EQ(contents(s.path("other-name")), "old text, longer than the new\n");
    const struct stat after = status_of(target);
    EXPECT_EQ(after.st_mode & 07777, 0604u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(names_in(s.dir), "other-name\nsource\ntarget\n");

    // Through a link: the file it names takes the copy, the link stays.
    ASSERT_EQ(symlink("target", s.path("link").c_str()), 0);
    const std::string other = s.file("other", "other text\n");
    EXPECT_EQ(copy_over_file(other.c_str(), s.path("link").c_str()), 0);
    EXPECT_TRUE(S_ISLNK(status_of(s.path("link")).st_mode));
    EXPECT_EQ(contents(target), "other text\n");
    ASSERT_EQ(unlink(s.path("link").c_str()), 0);
    ASSERT_EQ(unlink(other.c_str()), 0);

    // Onto another name of the source itself: nothing is truncated.
    ASSERT_EQ(link(source.c_str(), s.path("source-link").c_str()), 0);
    EXPECT_EQ(copy_over_file(source.c_str(), s.path("source-link").c_str()), EINVAL);
    EXPECT_EQ(contents(source), "new text\n");

    // A FIFO nobody reads is not waited for; a directory is not written.
    ASSERT_EQ(mkfifo(s.path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(s.path("sub").c_str(), 0700), 0);
    EXPECT_EQ(copy_over_file(source.c_str(), s.path("fifo").c_str()), ENOTSUP);
    EXPECT_EQ(copy_over_file(source.c_str(), s.path("sub").c_str()), EISDIR);
    EXPECT_EQ(copy_over_file(source.c_str(), "/dev/null"), ENOTSUP);
    EXPECT_EQ(names_in(s.dir), "fifo\nother-name\nsource\nsource-link\nsub\ntarget\n");
}

// What was agreed goes and nothing else; the kinds rename(2) refuses to
// swap stay refused, and nothing of folva's own is left beside them.
TEST(ReplaceAgreed, ReplacesOnlyTheAgreedFileAndKeepsRenamesRules) {
    Scratch s;
    const std::string from = s.file("from", "new\n");
    const std::string to = s.file("to", "agreed\n");
    const struct stat agreed = status_of(to);
    const std::string other = s.file("other", "PRECIOUS\n");
    ASSERT_EQ(rename(other.c_str(), to.c_str()), 0);
    EXPECT_EQ(replace_agreed(from.c_str(), to.c_str(), agreed), ESTALE);
    EXPECT_EQ(contents(to), "PRECIOUS\n");
    EXPECT_EQ(contents(from), "new\n");
    EXPECT_EQ(remove_agreed(to.c_str(), agreed), ESTALE);
    EXPECT_EQ(contents(to), "PRECIOUS\n");

    EXPECT_EQ(replace_agreed(from.c_str(), to.c_str(), status_of(to)), 0);
    EXPECT_EQ(contents(to), "new\n");
    EXPECT_FALSE(exists(from));

    // The agreed file gone meanwhile: the rename still refuses to replace.
    const std::string gone = s.file("gone", "agreed\n"), moved = s.file("moved", "moved\n");
    const struct stat was = status_of(gone);
    ASSERT_EQ(unlink(gone.c_str()), 0);
    EXPECT_EQ(replace_agreed(moved.c_str(), gone.c_str(), was), 0);
    EXPECT_EQ(contents(gone), "moved\n");
    ASSERT_EQ(unlink(gone.c_str()), 0);

    const std::string dir = s.path("dir"), full = s.path("full");
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(full.c_str(), 0700), 0);
    s.file("full/inside", "kept\n");
    EXPECT_EQ(replace_agreed(dir.c_str(), to.c_str(), status_of(to)), ENOTDIR);
    EXPECT_EQ(replace_agreed(to.c_str(), dir.c_str(), status_of(dir)), EISDIR);
    EXPECT_EQ(remove_agreed(full.c_str(), status_of(full)), ENOTEMPTY);
    EXPECT_EQ(contents(to), "new\n");
    EXPECT_EQ(contents(s.path("full/inside")), "kept\n");

    EXPECT_EQ(remove_agreed(to.c_str(), status_of(to)), 0);
    EXPECT_EQ(remove_agreed(dir.c_str(), status_of(dir)), 0);
    EXPECT_EQ(names_in(s.dir), "full\n");
}

// A yes about a directory is for that directory alone: a file or another
// directory put in its place stays, and so does what was to take it.
TEST(ReplaceAgreed, AnAgreedDirectoryIsReplacedOrRemovedOnlyWhileItIsThatOne) {
    Scratch s;
    const std::string file = s.file("file", "moving\n");
    const std::string moving = s.path("moving");
    ASSERT_EQ(mkdir(moving.c_str(), 0700), 0);
    s.file("moving/inside", "inside\n");
    const std::string to = s.path("to");
    ASSERT_EQ(mkdir(to.c_str(), 0700), 0);
    const struct stat agreed = status_of(to);
    // Made while the agreed one is there, so that neither can have its inode.
    s.file("other", "PRECIOUS\n");
    ASSERT_EQ(mkdir(s.path("other-dir").c_str(), 0700), 0);

    ASSERT_EQ(rmdir(to.c_str()), 0);
    ASSERT_EQ(rename(s.path("other").c_str(), to.c_str()), 0);
    for (const std::string& from : {file, moving}) {
        SCOPED_TRACE(from);
        EXPECT_EQ(replace_agreed(from.c_str(), to.c_str(), agreed), ESTALE);
        EXPECT_EQ(contents(to), "PRECIOUS\n");
    }
    ASSERT_EQ(unlink(to.c_str()), 0);
    ASSERT_EQ(rename(s.path("other-dir").c_str(), to.c_str()), 0);
    EXPECT_EQ(replace_agreed(moving.c_str(), to.c_str(), agreed), ESTALE);
    EXPECT_EQ(remove_agreed(to.c_str(), agreed), ESTALE);
    EXPECT_EQ(contents(file), "moving\n");
    EXPECT_EQ(contents(moving + "/inside"), "inside\n");
    EXPECT_EQ(names_in(to), "");

    // The agreed one, empty, is replaced by a directory; one with files in
    // it, or a file in its place, is refused as rename(2) refuses them.
    EXPECT_EQ(replace_agreed(moving.c_str(), to.c_str(), status_of(to)), 0);
    EXPECT_EQ(contents(to + "/inside"), "inside\n");
    ASSERT_EQ(mkdir(moving.c_str(), 0700), 0);
    const int full = replace_agreed(moving.c_str(), to.c_str(), status_of(to));
    EXPECT_TRUE(full == ENOTEMPTY || full == EEXIST) << full;
    EXPECT_EQ(replace_agreed(file.c_str(), moving.c_str(), status_of(moving)), EISDIR);
    EXPECT_EQ(contents(to + "/inside"), "inside\n");
    EXPECT_EQ(names_in(s.dir), "file\nmoving\nto\n");
}

// Where neither renaming without replacing nor hard links are to be had,
// the steps look at what is there and then act: they still refuse to
// replace, and remove or replace only the agreed file.
TEST(PlainFileSystem, MovingReplacingAndRemovingStillWorkAndStillRefuse) {
    Scratch s;
    const std::string from = s.file("from", "moving\n");
    const std::string kept = s.file("kept", "PRECIOUS\n");
    ASSERT_EQ(mkdir(s.path("dir").c_str(), 0700), 0);
    const std::string moved = s.path("moved");
    plain_file_system = true;
    EXPECT_EQ(move_by_link(from.c_str(), moved.c_str()), EPERM) << "not plain";
    EXPECT_EQ(rename_without_replacing(from.c_str(), kept.c_str()), EEXIST);
    EXPECT_EQ(rename_without_replacing(from.c_str(), moved.c_str()), 0);
    EXPECT_EQ(rename_without_replacing(s.path("dir").c_str(), s.path("dir2").c_str()), 0);
    const struct stat agreed = status_of(kept);
    const std::string other = s.file("other", "OTHER\n");
    ASSERT_EQ(rename(other.c_str(), kept.c_str()), 0);
    const int swapped_replace = replace_agreed(moved.c_str(), kept.c_str(), agreed);
    const int swapped_remove = remove_agreed(kept.c_str(), agreed);
    const int replace = replace_agreed(moved.c_str(), kept.c_str(), status_of(kept));
    const std::string text = contents(kept);
    const int remove = remove_agreed(kept.c_str(), status_of(kept));
    plain_file_system = false;

    EXPECT_EQ(swapped_replace, ESTALE);
    EXPECT_EQ(swapped_remove, ESTALE);
    EXPECT_EQ(replace, 0);
    EXPECT_EQ(text, "moving\n");
    EXPECT_EQ(remove, 0);
    EXPECT_EQ(names_in(s.dir), "dir2\n");
}

// A rename that cannot cross to another file system puts the agreed file,
// moved aside first, back where it was.
TEST(ReplaceAgreed, AFailedRenameLeavesTheAgreedFileInPlace) {
    struct stat here {
    }, shm{};
    if (stat("/dev/shm", &shm) != 0 || stat("/tmp", &here) != 0 || here.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    Scratch s;
    char name[] = "/dev/shm/folva-ops-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    const std::string from = std::string(name) + "/from";
    std::ofstream(from) << "new\n";
    const std::string to = s.file("to", "agreed\n");
    EXPECT_EQ(replace_agreed(from.c_str(), to.c_str(), status_of(to)), EXDEV);
    EXPECT_EQ(rename_without_replacing(from.c_str(), s.path("fresh").c_str()), EXDEV);
    EXPECT_EQ(contents(to), "agreed\n");
    EXPECT_EQ(contents(from), "new\n");
    std::system(("rm -rf '" + std::string(name) + "'").c_str());
    EXPECT_EQ(names_in(s.dir), "to\n");
}

TEST(ScratchFile, IsNewEveryTimeAndTakesTheOriginalsAttributes) {
    Scratch s;
    const std::string original = s.file("original", "text\n");
    ASSERT_EQ(chmod(original.c_str(), 0751), 0);
    struct timespec times[2] = {{1000000000, 0}, {1500000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, original.c_str(), times, 0), 0);
    struct stat status;
    ASSERT_EQ(stat(original.c_str(), &status), 0);

    char* was = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(s.dir.c_str()), 0);
    char first[32], second[32];
    int a = open_scratch_file(first);
    int b = open_scratch_file(second);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_STRNE(first, second);
    take_attributes(a, status);
    struct stat made;
    ASSERT_EQ(fstat(a, &made), 0);
    EXPECT_EQ(made.st_mode & 07777, 0751u);
    EXPECT_EQ(made.st_mtim.tv_sec, 1500000000);
    close(a);
    close(b);
    EXPECT_EQ(chdir(was), 0);
    std::free(was);
}

TEST(UncompressedName, EachSuffixGivesItsNameAndAnythingElseNothing) {
    struct Case {
        const char* name;
        const char* plain;
    } cases[] = {
        {"notes.z", "notes"},
        {"NOTES.Z", "NOTES"},
        {"notes.gz", "notes"},
        {"notes.GZ", "notes"},
        {"src.tgz", "src.tar"},
        {"src.tar.gz", "src.tar"},
        {"a.b.z", "a.b"},
        {".tgz", ""},
        {".z", ""},
        {".gz", ""},
        {"notes", ""},
        {"notes.zip", ""},
        {"notesgz", ""},
        {"z", ""},
        {"tgz", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(uncompressed_name(c.name), c.plain) << c.name;
}

} // namespace
