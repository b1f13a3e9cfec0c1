// The steps of the commands that make new names: the way a symbolic link
// leads to its file, directories made as mkdir -p makes them, and a new
// file that is never one already there.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands/file_operations.h"
#include "commands/paths.h"

namespace {

// A scratch directory, removed with all it holds, that is the working
// directory while the test runs, as folva keeps the directory shown.
class InScratch : public testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/folva-new-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        char* real = realpath(name, nullptr);
        dir = real;
        std::free(real);
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        saved_cwd = cwd;
        ASSERT_EQ(chdir(dir.c_str()), 0);
        old_mask = umask(022);
    }
    void TearDown() override {
        umask(old_mask);
        if (!saved_cwd.empty() && chdir(saved_cwd.c_str()) != 0)
            ADD_FAILURE() << "chdir back";
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    std::string dir, saved_cwd;
    mode_t old_mask = 0;
};

struct stat lstat_of(const std::string& path) {
    struct stat status {};
    lstat(path.c_str(), &status);
    return status;
}

bool is_directory(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

TEST(RelativePath, GoesUpToWhatTheTwoShareAndDownAgainByWholeParts) {
    struct {
        const char* from;
        const char* to;
        const char* way;
    } cases[] = {
        {"/a/b", "/a/b/f", "f"},
        {"/a/b/sub", "/a/b/f", "../f"},
        {"/a/b/c/d", "/a/x/f", "../../../x/f"},
        {"/", "/etc", "etc"},
        {"/etc", "/", ".."},
        {"/a", "/a", "."},
        {"/a/b", "/a", ".."},
        // Parts are compared whole: "/ab" shares nothing with "/a".
        {"/ab", "/a/f", "../a/f"},
        {"/a", "/ab/f", "../ab/f"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(relative_path(c.from, c.to), c.way) << c.from << " to " << c.to;
}

TEST_F(InScratch, ALinksTextLeadsFromWhereItsDirectoryReallyIs) {
    ASSERT_EQ(mkdir("sub", 0755), 0);
    ASSERT_EQ(mkdir("sub/deeper", 0755), 0);
    ASSERT_EQ(symlink("sub/deeper", "alias"), 0);
    struct {
        const char* name;
        std::string link;
        std::string text;
    } cases[] = {
        {"f", "l", "f"},
        {"f", "./l", "f"},
        {"f", "sub/l", "../f"},
        {"f", "sub/deeper/l", "../../f"},
        // Through a link the link's directory is where the link points.
        {"f", "alias/l", "../../f"},
        {"f", dir + "/sub/l", "../f"},
        {".", "sub/l", ".."},
        {"..", "l", ".."},
        {"..", "sub/l", "../.."},
        {"sub", "sub/deeper/l", ".."},
        {"sub", "sub/l", "."},
        {"-rf", "l", "-rf"},
    };
    for (const auto& c : cases) {
        std::string text = "unset";
        EXPECT_EQ(link_text_to(c.name, c.link.c_str(), text), 0) << c.link;
        EXPECT_EQ(text, c.text) << c.name << " at " << c.link;
    }
    std::string text;
    EXPECT_EQ(link_text_to("f", "missing/l", text), ENOENT);
    // The working directory as it is now, not as it was named.
    ASSERT_EQ(mkdir("sub/moved", 0755), 0);
    ASSERT_EQ(chdir("sub/moved"), 0);
    ASSERT_EQ(rename((dir + "/sub/moved").c_str(), (dir + "/renamed").c_str()), 0);
    EXPECT_EQ(link_text_to("f", (dir + "/sub/l").c_str(), text), 0);
    EXPECT_EQ(text, "../renamed/f");
    ASSERT_EQ(chdir("/"), 0);
    EXPECT_EQ(link_text_to("etc", "/l", text), 0);
    EXPECT_EQ(text, "etc");
    EXPECT_EQ(link_text_to("..", "/l", text), 0);
    EXPECT_EQ(text, ".");
}

TEST_F(InScratch, DirectoriesAreMadeAsMkdirPMakesThemAndNoNameIsTaken) {
    ASSERT_EQ(mkdir("there", 0755), 0);
    ASSERT_EQ(close(open("file", O_CREAT | O_WRONLY, 0644)), 0);
    ASSERT_EQ(symlink("nowhere", "dangling"), 0);
    ASSERT_EQ(symlink("there", "to-there"), 0);
    struct Case {
        std::string path;
        int error;
        std::vector<std::string> made;
    } cases[] = {
        {"new", 0, {"new"}},
        {"a/b/c", 0, {"a", "a/b", "a/b/c"}},
        {"there/in", 0, {"there/in"}},
        {"to-there/through", 0, {"to-there/through"}},
        {"slashes//x///", 0, {"slashes", "slashes//x"}},
        {dir + "/abs", 0, {dir + "/abs"}},
        // The last part must be new, whatever is there.
        {"there", EEXIST, {}},
        {"file", EEXIST, {}},
        {"dangling", EEXIST, {}},
        {"there/in", EEXIST, {}},
        // A part before it that is no directory.
        {"file/x", ENOTDIR, {}},
        {"file/x/y", ENOTDIR, {}},
        {"dangling/x", ENOENT, {}},
        // Directories made before a part failed stay, as with mkdir -p.
        {"long/" + std::string(NAME_MAX + 1, 'n'), ENAMETOOLONG, {"long"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> made;
        EXPECT_EQ(make_directories(c.path.c_str(), made), c.error) << c.path;
        EXPECT_EQ(made, c.made) << c.path;
        for (const std::string& name : made)
            EXPECT_TRUE(is_directory(name)) << name;
    }
    EXPECT_EQ(lstat_of("new").st_mode & 07777, 0755u) << "0777 less the umask";
    EXPECT_TRUE(S_ISREG(lstat_of("file").st_mode));
    EXPECT_TRUE(S_ISLNK(lstat_of("dangling").st_mode));
    EXPECT_FALSE(is_directory("nowhere"));
}

TEST_F(InScratch, ANewFileIsMadeEmptyAndNothingThereIsOpened) {
    ASSERT_EQ(close(open("file", O_CREAT | O_WRONLY, 0644)), 0);
    int kept = open("kept", O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_EQ(write(kept, "data", 4), 4);
    close(kept);
    ASSERT_EQ(symlink("nowhere", "dangling"), 0);
    ASSERT_EQ(mkfifo("fifo", 0644), 0);
    ASSERT_EQ(mkdir("sub", 0755), 0);

    EXPECT_EQ(create_new_file("new"), 0);
    struct stat made = lstat_of("new");
    EXPECT_TRUE(S_ISREG(made.st_mode));
    EXPECT_EQ(made.st_size, 0);
    EXPECT_EQ(made.st_mode & 07777, 0644u) << "0666 less the umask";
    EXPECT_EQ(create_new_file("sub/new"), 0);

    // A FIFO too is refused, not opened: opening it would wait for a writer.
    for (const char* taken : {"new", "kept", "dangling", "fifo", "sub"})
        EXPECT_EQ(create_new_file(taken), EEXIST) << taken;
    EXPECT_EQ(lstat_of("kept").st_size, 4);
    EXPECT_FALSE(S_ISREG(lstat_of("nowhere").st_mode)) << "the link's target was made";
    EXPECT_EQ(create_new_file("missing/new"), ENOENT);
    EXPECT_EQ(create_new_file(std::string(NAME_MAX + 1, 'n').c_str()), ENAMETOOLONG);
}

} // namespace
