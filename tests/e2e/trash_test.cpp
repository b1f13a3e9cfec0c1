// d moves files into the trash as the desktops lay it out: the home trash
// for the home's file system, the trash at the top of another file system
// (a tmpfs mounted for the test, as root), an info file beside each, names
// that clash in the trash; FOLVA_TRASH=never and D delete for good.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <string>
#include <vector>

#include "folva_screen.h"
#include "harness.h"
#include "steps.h"

namespace e2e {
namespace {

std::string message_row(const Session& s) {
    return s.row(s.rows() - 1);
}

mode_t mode_of(const std::string& path) {
    struct stat status {};
    lstat(path.c_str(), &status);
    return status.st_mode;
}

// Whether text is a local date as the trash writes it: YYYY-MM-DDThh:mm:ss.
bool is_deletion_date(const std::string& text) {
    const std::string form = "dddd-dd-ddTdd:dd:dd";
    if (text.size() != form.size())
        return false;
    for (std::size_t i = 0; i < form.size(); ++i)
        if (form[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i]))
                           : text[i] != form[i])
            return false;
    return true;
}

// The info file of a trashed file holds its path and a local date.
::testing::AssertionResult describes(const std::string& info, const std::string& path) {
    const std::string text = contents_of(info);
    const std::string head = "[Trash Info]\nPath=" + path + "\nDeletionDate=";
    if (text.rfind(head, 0) != 0 || text.back() != '\n' ||
        !is_deletion_date(text.substr(head.size(), text.size() - head.size() - 1)))
        return ::testing::AssertionFailure()
               << info << " holds \"" << text << "\", expected path " << path;
    return ::testing::AssertionSuccess();
}

// The environment of a run with the trash: the home in the test's own tree.
Options with_trash(Options o, const std::string& home) {
    o.env = {{"HOME", home}, {"FOLVA_TRASH", std::nullopt}, {"XDG_DATA_HOME", std::nullopt}};
    return o;
}

TEST(Trash, DeletedFilesGoToTheHomeTrashWithTheirInfo) {
    WorkDir w{{"a b%", "one\n"}, "empty/", "full/", {"full/x", "x"}};
    const std::string home = w.tmp.dir("home");
    const std::string trash = home + "/.local/share/Trash";
    auto& [s, view, title] = w.start(with_trash(w.options(), home));
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "a b%"));
    ASSERT_TRUE(settle(s, "d"));
    EXPECT_EQ(message_row(s), "delete `a b%'? (y|n)") << "the question is d's own";
    ASSERT_TRUE(settle(s, "y"));
    view.drop_current();
    EXPECT_TRUE(shows(s, view, title)) << "no message after the yes";
    EXPECT_FALSE(exists(w.at("a b%")));
    EXPECT_EQ(contents_of(trash + "/files/a b%"), "one\n");
    EXPECT_TRUE(describes(trash + "/info/a b%.trashinfo", absolute(w.path) + "/a%20b%25"));
    EXPECT_EQ(mode_of(trash) & 07777, 0700u);

    // Another file of the name: a name of its own in the trash, for both.
    w.file("a b%", "two\n");
    ASSERT_TRUE(settle(s, "R"));
    ASSERT_TRUE(settle(s, "<jjdy"));
    EXPECT_EQ(contents_of(trash + "/files/a b%.2"), "two\n");
    EXPECT_TRUE(describes(trash + "/info/a b%.2.trashinfo", absolute(w.path) + "/a%20b%25"));
    EXPECT_EQ(contents_of(trash + "/files/a b%"), "one\n");

    // A directory goes too, an empty one at once, one that holds files
    // after the count, whole; u brings it back whole.
    ASSERT_TRUE(settle(s, "R<jjdy"));
    EXPECT_TRUE(S_ISDIR(mode_of(trash + "/files/empty")));
    ASSERT_TRUE(settle(s, "R<jjd"));
    EXPECT_EQ(message_row(s), "Delete `full' and the 1 file in it? (y|n)");
    ASSERT_TRUE(settle(s, "y"));
    EXPECT_EQ(contents_of(trash + "/files/full/x"), "x");
    EXPECT_FALSE(exists(w.at("full")));
    ASSERT_TRUE(settle(s, "u"));
    EXPECT_EQ(message_row(s), "Undone: deletion of `full'");
    EXPECT_EQ(contents_of(w.at("full/x")), "x");
    EXPECT_FALSE(exists(trash + "/files/full"));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(Trash, NeverAndDDeleteForGood) {
    struct Case {
        const char* label;
        bool never;
        std::string keys, question;
    };
    for (const Case& c : {Case{"FOLVA_TRASH=never", true, "d", "delete `a'? (y|n)"},
                          Case{"D", false, "D", "delete `a' for good? (y|n)"}}) {
        SCOPED_TRACE(c.label);
        WorkDir w{{"a", "data"}, "b"};
        const std::string home = w.tmp.dir("home");
        Options o = with_trash(w.options(), home);
        if (c.never)
            o.env.push_back({"FOLVA_TRASH", "never"});
        auto& [s, view, title] = w.start(o);
        ASSERT_TRUE(s.wait_idle());
        ASSERT_TRUE(go_to(s, view, "a"));
        ASSERT_TRUE(settle(s, c.keys));
        EXPECT_EQ(message_row(s), c.question);
        ASSERT_TRUE(settle(s, "n"));
        EXPECT_TRUE(exists(w.at("a")));
        ASSERT_TRUE(settle(s, c.keys + "y"));
        EXPECT_FALSE(exists(w.at("a")));
        EXPECT_FALSE(exists(home + "/.local/share/Trash")) << "no trash used";
        ASSERT_TRUE(settle(s, "u"));
        EXPECT_EQ(message_row(s), "can't undo: `a' was deleted for good");
        ASSERT_TRUE(settle(s, "u"));
        EXPECT_EQ(message_row(s), "nothing to undo") << "the next u goes on";
        EXPECT_EQ(s.sanitizer_reports(), "");
    }
}

TEST(Trash, TaggedFilesGoTogetherAndComeBackTogether) {
    WorkDir w{{"a", "1"}, {"b", "2"}, {"c", "3"}};
    const std::string home = w.tmp.dir("home");
    const std::string trash = home + "/.local/share/Trash";
    auto& [s, view, title] = w.start(with_trash(w.options(), home));
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "a"));
    ASSERT_TRUE(settle(s, "tt"));
    ASSERT_TRUE(settle(s, "d"));
    EXPECT_EQ(message_row(s), "Delete 2 tagged files? (y|n)");
    ASSERT_TRUE(settle(s, "y"));
    EXPECT_EQ(entries(w.path), std::set<std::string>{"c"});
    EXPECT_EQ(entries(trash + "/files"), (std::set<std::string>{"a", "b"}));
    ASSERT_TRUE(settle(s, "u"));
    EXPECT_EQ(message_row(s), "Undone: deletion of 2 files");
    EXPECT_EQ(entries(w.path), (std::set<std::string>{"a", "b", "c"}));
    EXPECT_EQ(entries(trash + "/files"), std::set<std::string>{});
    EXPECT_EQ(entries(trash + "/info"), std::set<std::string>{});
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// A tmpfs of the test's own, as another file system than the home's.
struct OtherFileSystem {
    OtherFileSystem() {
        top = tmp.dir("mnt");
        mounted = geteuid() == 0 && mount("tmpfs", top.c_str(), "tmpfs", 0, "size=1m") == 0;
        if (mounted)
            chmod(top.c_str(), 0755);
    }
    ~OtherFileSystem() {
        if (mounted)
            umount2(top.c_str(), MNT_DETACH);
    }
    TempDir home;
    TempDir tmp;
    std::string top;
    bool mounted = false;
};

TEST(Trash, OnAnotherFileSystemTheTrashAtItsTop) {
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a tmpfs needs root";
    const std::string uid = std::to_string(getuid());
    struct Case {
        const char* label;
        const char* made;  // what the test makes at the top first
        mode_t made_mode;  // for a directory
        std::string trash; // where the file goes, under the top
    };
    for (const Case& c : {
             Case{"none there: .Trash-UID made", nullptr, 0, ".Trash-" + uid},
             Case{"a sticky .Trash: its UID", ".Trash", 01777, ".Trash/" + uid},
             Case{"a .Trash not sticky is not used", ".Trash", 0777, ".Trash-" + uid},
             Case{"a .Trash that is a link is not used", ".Trash@", 0, ".Trash-" + uid},
         }) {
        SCOPED_TRACE(c.label);
        OtherFileSystem fs;
        ASSERT_TRUE(fs.mounted) << "mount failed";
        const std::string top = fs.top;
        if (c.made && std::string(c.made) == ".Trash@") {
            mkdir((top + "/elsewhere").c_str(), 01777);
            ASSERT_EQ(symlink("elsewhere", (top + "/.Trash").c_str()), 0);
        } else if (c.made) {
            ASSERT_EQ(mkdir((top + "/" + c.made).c_str(), 0700), 0);
            chmod((top + "/" + c.made).c_str(), c.made_mode);
        }
        ASSERT_EQ(mkdir((top + "/dir").c_str(), 0755), 0);
        output_of("printf data > " + sh_quoted(top + "/dir/f"));
        Options o;
        o.cwd = top + "/dir";
        o = with_trash(o, fs.home.path());
        Session s(o);
        ASSERT_TRUE(s.wait_idle());
        ASSERT_TRUE(settle(s, "<jjdy"));
        const std::string trash = top + "/" + c.trash;
        EXPECT_EQ(contents_of(trash + "/files/f"), "data");
        EXPECT_TRUE(describes(trash + "/info/f.trashinfo", "dir/f")) << "relative to the top";
        EXPECT_EQ(mode_of(trash) & 07777, 0700u);
        EXPECT_FALSE(exists(fs.home.path() + "/.local")) << "the home trash is not used";
        ASSERT_TRUE(settle(s, "u"));
        EXPECT_EQ(message_row(s), "Undone: deletion of `f'");
        EXPECT_EQ(contents_of(top + "/dir/f"), "data");
        EXPECT_FALSE(exists(trash + "/info/f.trashinfo"));
        EXPECT_EQ(s.sanitizer_reports(), "");
    }
}

// With no home there is no home trash, and no telling which file system is
// another's: d asks whether to delete for good.
TEST(Trash, WithoutAHomeDAsksToDeleteForGood) {
    WorkDir w{{"f", "data"}};
    Options o = w.options();
    o.env = {
        {"HOME", std::nullopt}, {"FOLVA_TRASH", std::nullopt}, {"XDG_DATA_HOME", std::nullopt}};
    auto& [s, view, title] = w.start(o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "f"));
    ASSERT_TRUE(settle(s, "dy"));
    EXPECT_EQ(message_row(s),
              "can't use the trash (no home directory): delete `f' for good? (y|n)");
    ASSERT_TRUE(settle(s, "y"));
    EXPECT_FALSE(exists(w.at("f")));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// No trash can be made there: d says so and asks whether to delete for good.
TEST(Trash, WhereNoTrashCanBeUsedDAsksToDeleteForGood) {
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a tmpfs needs root";
    OtherFileSystem fs;
    ASSERT_TRUE(fs.mounted) << "mount failed";
    const std::string top = fs.top;
    // Where .Trash-UID would be, a file of the user's: not to be replaced.
    output_of("printf mine > " + sh_quoted(top + "/.Trash-" + std::to_string(getuid())));
    output_of("printf data > " + sh_quoted(top + "/f"));
    Options o;
    o.cwd = top;
    Session s(with_trash(o, fs.home.path()));
    ASSERT_TRUE(s.wait_idle());
    // ".", "..", ".Trash-0", "f".
    ASSERT_TRUE(settle(s, "<jjjdy"));
    EXPECT_EQ(message_row(s), "can't use the trash (Not a directory): delete `f' for good? (y|n)");
    ASSERT_TRUE(settle(s, "n"));
    EXPECT_EQ(contents_of(top + "/f"), "data");
    ASSERT_TRUE(settle(s, "dy"));
    ASSERT_TRUE(settle(s, "y"));
    EXPECT_FALSE(exists(top + "/f"));
    EXPECT_EQ(contents_of(top + "/.Trash-" + std::to_string(getuid())), "mine");
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// A read-only file system has no trash to make, and nothing can go from it:
// the question, then the failure, and the file stays.
TEST(Trash, OnAReadOnlyFileSystemDSaysSo) {
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a tmpfs needs root";
    OtherFileSystem fs;
    ASSERT_TRUE(fs.mounted) << "mount failed";
    output_of("printf data > " + sh_quoted(fs.top + "/f"));
    ASSERT_EQ(mount("tmpfs", fs.top.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0);
    Options o;
    o.cwd = fs.top;
    Session s(with_trash(o, fs.home.path()));
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(settle(s, "<jjdy"));
    EXPECT_EQ(message_row(s),
              "can't use the trash (Read-only file system): delete `f' for good? (y|n)");
    ASSERT_TRUE(settle(s, "y"));
    EXPECT_EQ(message_row(s), "`deletion' failed: Read-only file system");
    EXPECT_EQ(contents_of(fs.top + "/f"), "data");
    EXPECT_EQ(s.sanitizer_reports(), "");
}

} // namespace
} // namespace e2e
