#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "commands/paths.h"
#include "core/dir_view.h"

namespace {

char* heap_text(const std::string& text) {
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// A directory "here" holding "sub", and a link to "here", with the working
// directory in "here" as folva keeps it in the directory shown.
class InViewDirectory : public testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/folva-inview-XXXXXX";
        top = mkdtemp(name);
        here = top + "/here";
        ASSERT_EQ(mkdir(here.c_str(), 0755), 0);
        ASSERT_EQ(mkdir((here + "/sub").c_str(), 0755), 0);
        ASSERT_EQ(symlink("here", (top + "/alias").c_str()), 0);
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        saved_cwd = cwd;
        ASSERT_EQ(chdir(here.c_str()), 0);
        view = std::make_unique<DirView>(heap_text(here));
    }
    void TearDown() override {
        if (!saved_cwd.empty() && chdir(saved_cwd.c_str()) != 0)
            ADD_FAILURE() << "chdir back";
        std::system(("rm -rf '" + top + "'").c_str());
    }
    std::string top, here, saved_cwd;
    std::unique_ptr<DirView> view;
};

TEST_F(InViewDirectory, ComparesTheDirectoryPartWithTheView) {
    struct {
        std::string path;
        bool inside;
    } cases[] = {
        {"notes", true},              // a plain name, existing or not
        {"./notes", true},            // the directory part names the view's
        {"../here/notes", true},      // ... by a way round
        {here + "/notes", true},      // ... in full
        {top + "/alias/notes", true}, // ... through a link
        {here + "//notes", true},     // ... with a slash to spare
        {"sub/notes", false},         // a directory below
        {"sub/", false},              // ... even when nothing follows
        {"../notes", false},          // the directory above
        {"/notes", false},            // the root is not the view's directory
        {"missing/notes", false},     // a directory part that is not there
    };
    for (const auto& c : cases)
        EXPECT_EQ(in_view_directory(*view, c.path.c_str()), c.inside) << c.path;
}

TEST_F(InViewDirectory, TheRootHoldsWhatLiesJustBelowIt) {
    DirView root(heap_text("/"));
    EXPECT_TRUE(in_view_directory(root, "/notes"));
    EXPECT_TRUE(in_view_directory(root, "/tmp/../notes"));
    EXPECT_FALSE(in_view_directory(root, "/tmp/notes"));
    EXPECT_FALSE(in_view_directory(root, "sub/notes"));
}

TEST_F(InViewDirectory, AViewWhoseDirectoryIsGoneHoldsNothingWithADirectoryPart) {
    DirView gone(heap_text(top + "/gone"));
    EXPECT_FALSE(in_view_directory(gone, "./notes"));
    EXPECT_FALSE(in_view_directory(gone, (top + "/gone/notes").c_str()));
    EXPECT_TRUE(in_view_directory(gone, "notes"));
}

} // namespace
