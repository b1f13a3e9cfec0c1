// The moments between a look and an act in the tree steps, made to happen
// on cue: a file written after its move's copy was checked, a directory
// swapped for another between its look and the removal's descent, a file
// swapped between its look and its removal. The calls are caught for the
// whole test program (openat and lstat here, renameat2 in
// file_operations_test.cpp, fstatat in own_lister_test.cpp) and pass straight through unless a test
// asks for something to happen at them.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>

#include "commands/file_operations.h"
#include "commands/tree_commands.h"
#include "commands/tree_remove.h"
#include "output_capture.h"
#include "rename_cue.h"
#include "scratch_dir.h"
#include "status_cue.h"

namespace {

// What happens once, just before or after the call that names it.
struct Cue {
    std::string name; // the call's last path part
    std::function<void()> act;
    bool by_prefix = false; // name is how the last part starts: a name folva makes up
    bool armed() const { return !name.empty(); }
    bool fires_for(const char* path) {
        if (!armed() || path == nullptr)
            return false;
        const char* slash = std::strrchr(path, '/');
        const std::string last = slash ? slash + 1 : path;
        if (by_prefix ? last.rfind(name, 0) != 0 : last != name)
            return false;
        name.clear();
        return true;
    }
};

Cue after_rename, before_open, after_status, after_lstat;

} // namespace

void (*after_rename_cue)(const char*) = [](const char* new_name) {
    if (after_rename.fires_for(new_name))
        after_rename.act();
};

void (*after_status_cue)(const char*) = [](const char* path) {
    if (after_status.fires_for(path))
        after_status.act();
};

extern "C" int openat(int dir, const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list rest;
        va_start(rest, flags);
        mode = static_cast<mode_t>(va_arg(rest, int));
        va_end(rest);
    }
    if (before_open.fires_for(path))
        before_open.act();
    return static_cast<int>(syscall(SYS_openat, dir, path, flags, mode));
}

extern "C" int lstat(const char* path, struct stat* status) noexcept {
    using Real = int (*)(const char*, struct stat*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "lstat"));
    int done = real(path, status);
    if (done == 0 && after_lstat.fires_for(path)) {
        const int saved = errno;
        after_lstat.act();
        errno = saved;
    }
    return done;
}

namespace {

void append(const std::string& path, const std::string& text) {
    int fd = open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
}

// The names in dir, "." and ".." left out.
std::set<std::string> entries(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* listing = opendir(dir.c_str())) {
        while (const dirent* entry = readdir(listing)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.insert(entry->d_name);
        }
        closedir(listing);
    }
    return names;
}

struct stat status_of(const std::string& path) {
    struct stat status {};
    lstat(path.c_str(), &status);
    return status;
}

// A move onto another file system removes the source only as it was
// copied: written once the copy had its name, it stays with what was written.
TEST(SafetyReview, AFileWrittenAfterItsMovesCopyStays) {
    Scratch here("/tmp"), there("/dev/shm");
    here.file("notes", "copied\n");
    const std::string source = here.path("notes"), target = there.path("notes");
    after_rename = {"notes", [&] { append(source, "written after\n"); }};
    use_test_terminal(24, 80);
    TreeResult result;
    output_of([&] { result = move_across_to(source.c_str(), target.c_str(), nullptr); });
    EXPECT_FALSE(after_rename.armed()) << "the copy never took its name";
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(contents(target), "copied\n");
    EXPECT_EQ(contents(source), "copied\nwritten after\n");
    EXPECT_EQ(result.note, "but `" + source + "' stays: it changed meanwhile");
}

// A removal goes only into the directory it looked at: another put in its
// place just before is left whole, and so is the rest.
TEST(SafetyReview, ARemovalDoesNotGoIntoADirectorySwappedInBeforeItsDescent) {
    Scratch s("/tmp");
    ASSERT_EQ(mkdir(s.path("tree").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(s.path("tree/sub").c_str(), 0755), 0);
    s.file("tree/sub/agreed", "may go\n");
    ASSERT_EQ(mkdir(s.path("other").c_str(), 0755), 0);
    s.file("other/precious", "keep\n");
    struct stat agreed;
    ASSERT_EQ(lstat(s.path("tree").c_str(), &agreed), 0);
    before_open = {"sub", [&] {
                       rename(s.path("tree/sub").c_str(), s.path("aside").c_str());
                       rename(s.path("other").c_str(), s.path("tree/sub").c_str());
                   }};
    TreeWatch quiet;
    TreeTally tally;
    TreeFailure failure;
    int failed =
        remove_tree(s.path("tree").c_str(), agreed, TreeRemoveRules{}, quiet, tally, failure);
    EXPECT_FALSE(before_open.armed()) << "the removal never went below";
    EXPECT_EQ(failed, ESTALE);
    EXPECT_EQ(failure.where, "sub");
    EXPECT_EQ(contents(s.path("tree/sub/precious")), "keep\n");
    EXPECT_EQ(contents(s.path("aside/agreed")), "may go\n");
}

// The removal of a move's source takes only what it looked at: a file or an
// empty directory put in its place between the look and the removal stays,
// the top of the tree too, and nothing of folva's is left beside it.
TEST(SafetyReview, WhatIsSwappedInAfterTheLookOfAMovesRemovalStays) {
    struct Case {
        const char* label;
        const char* looked_at;   // the look after which the swap comes
        const char* swapped;     // below the scratch directory
        const char* kept_within; // the directory that must hold it all
    };
    for (const Case& c : {Case{"a file", "notes", "tree/notes", "tree"},
                          Case{"an emptied directory", "inner", "tree/sub", "tree"},
                          Case{"the top", "tree", "tree", "."}}) {
        SCOPED_TRACE(c.label);
        Scratch s("/tmp");
        s.dir_("tree");
        s.dir_("tree/sub");
        s.file("tree/notes", "copied\n");
        s.file("tree/sub/inner", "copied\n");
        CopiedSet copied;
        for (const char* name : {"tree", "tree/sub", "tree/notes", "tree/sub/inner"}) {
            struct stat status = status_of(s.path(name));
            copied[{status.st_dev, status.st_ino}] = {status.st_size, status.st_mtim,
                                                      S_ISDIR(status.st_mode)};
        }
        const bool file = std::string(c.label) == "a file";
        if (file)
            s.file("other", "PRECIOUS\n");
        else
            s.dir_("other");
        const struct stat other = status_of(s.path("other"));
        const struct stat agreed = status_of(s.path("tree"));
        const std::string swapped = s.path(c.swapped);
        after_status = {c.looked_at, [&] {
                            rename(swapped.c_str(), s.path("moved").c_str());
                            rename(s.path("other").c_str(), swapped.c_str());
                        }};
        TreeRemoveRules only;
        only.only = &copied;
        TreeWatch quiet;
        TreeTally tally;
        TreeFailure failure;
        const int failed = remove_tree(s.path("tree").c_str(), agreed, only, quiet, tally, failure);
        EXPECT_FALSE(after_status.armed()) << "the removal never looked";
        EXPECT_TRUE(failed == 0 || failed == ESTALE) << std::strerror(failed);
        EXPECT_TRUE(same_inode(status_of(swapped), other));
        if (file) {
            EXPECT_EQ(contents(swapped), "PRECIOUS\n");
        }
        for (const std::string& name : entries(s.path(c.kept_within)))
            EXPECT_EQ(name.rfind(".folva-", 0), std::string::npos) << name;
    }
}

// The undo of a hard link takes it away only while the file has another
// name: one whose other name went as the link was set aside stays.
TEST(SafetyReview, ALinkTakenAwayOnlyWhileItsFileKeepsAnotherName) {
    Scratch s("/tmp");
    s.file("a", "data\n");
    ASSERT_EQ(link(s.path("a").c_str(), s.path("b").c_str()), 0);
    ASSERT_EQ(link(s.path("a").c_str(), s.path("c").c_str()), 0);
    EXPECT_EQ(remove_agreed_link(s.path("c").c_str(), status_of(s.path("c"))), 0);
    EXPECT_EQ(entries(s.dir), (std::set<std::string>{"a", "b"}));

    after_rename = {".folva-", [&] { unlink(s.path("a").c_str()); }, true};
    EXPECT_EQ(remove_agreed_link(s.path("b").c_str(), status_of(s.path("b"))), ESTALE);
    EXPECT_FALSE(after_rename.armed()) << "the link was never set aside";
    EXPECT_EQ(contents(s.path("b")), "data\n");
    EXPECT_EQ(entries(s.dir), std::set<std::string>{"b"});
}

// A copy stopped part-way takes away the file it made at the target's name,
// and only that: a file renamed onto the name after a look at it, or once
// the copy is set aside, stays.
TEST(SafetyReview, AStoppedCopyLeavesWhatTookItsNameAfterALook) {
    Scratch s("/tmp");
    s.file("source", "the data\n");
    s.file("other", "PRECIOUS\n");
    const std::string target = s.path("target");
    bool swapped = false;
    auto put_other = [&] {
        swapped = true;
        after_lstat.name.clear();
        after_rename.name.clear();
        rename(s.path("other").c_str(), target.c_str());
    };
    after_lstat = {"target", [&] {
                       rename(target.c_str(), s.path("part").c_str());
                       put_other();
                   }};
    after_rename = {".folva-", put_other, true};
    FileCopyWatch stopping{{nullptr, [] { return true; }}, {}};
    EXPECT_EQ(copy_to_new_file(s.path("source").c_str(), target.c_str(), &stopping), ECANCELED);
    after_lstat = {};
    after_rename = {};
    EXPECT_TRUE(swapped) << "the copy was never looked at nor set aside";
    EXPECT_EQ(contents(target), "PRECIOUS\n");
    for (const std::string& name : entries(s.dir))
        EXPECT_EQ(name.rfind(".folva-", 0), std::string::npos) << name;
}

} // namespace
