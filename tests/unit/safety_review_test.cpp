// The moments between a look and an act in the tree steps, made to happen
// on cue: a file written after its move's copy was checked, and a directory
// swapped for another between its look and the removal's descent. The
// calls are caught for the whole test program (openat here, renameat2 in
// file_operations_test.cpp) and pass straight through unless a test asks
// for something to happen at them.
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
#include <string>

#include "commands/tree_commands.h"
#include "commands/tree_remove.h"
#include "output_capture.h"
#include "rename_cue.h"
#include "scratch_dir.h"

namespace {

// What happens once, just before or after the call that names it.
struct Cue {
    std::string name; // the call's last path part
    std::function<void()> act;
    bool armed() const { return !name.empty(); }
    bool fires_for(const char* path) {
        if (!armed() || path == nullptr)
            return false;
        const char* slash = std::strrchr(path, '/');
        if ((slash ? slash + 1 : path) != name)
            return false;
        name.clear();
        return true;
    }
};

Cue after_rename, before_open;

} // namespace

void (*after_rename_cue)(const char*) = [](const char* new_name) {
    if (after_rename.fires_for(new_name))
        after_rename.act();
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

namespace {

void append(const std::string& path, const std::string& text) {
    int fd = open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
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

} // namespace
