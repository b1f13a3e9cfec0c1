/*
 * Exercises moving files into a trash directory and back, the bounded log of changes, and removing
 * a file only while it is unwritten. A trash test works in a Scratch directory: trash_for picks
 * and makes the trash, move_to_trash fills in a TrashedFile, and restore_from_trash takes that
 * same record to bring the file back. The stat result passed along says which file was agreed on,
 * so a test has to take it before it swaps or rewrites the file. Results are errno values, 0 for
 * success. The tests for the date and the home trash change environment variables of the whole
 * process and put them back at their end.
 */
#include "commands/trash.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "commands/file_operations.h"
#include "core/change_log.h"

namespace {

// A directory of its own for one test. The destructor removes whatever the test left in it, so a
// trash made below it goes as well.
struct Scratch {
    Scratch() {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/folva-trash-XXXXXX";
        dir = mkdtemp(name);
    }
    ~Scratch() { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    std::string file(const std::string& name, const std::string& text = "") const {
        // The temporary stream is closed at the end of this statement, so the text is in the file
        // before the path is returned. A file already there is emptied and rewritten in place,
        // keeping its inode; the directories above must exist.
        std::ofstream(path(name)) << text;
        return path(name);
    }
    std::string dir;
};

std::string read(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// lstat looks at the name itself, so a dangling symbolic link counts as existing. Any failure of
// lstat reads as absent.
bool exists(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

// Zeroed first, so that a path that cannot be looked at gives a mode of 0 and fails a comparison
// instead of yielding indeterminate values.
struct stat status_of(const std::string& path) {
    struct stat status {};
    lstat(path.c_str(), &status);
    return status;
}

TEST(Trash, PercentEncodingKeepsOnlyUnreservedCharactersAndSlashes) {
    const struct {
        const char* path;
        const char* encoded;
    } cases[] = {
        {"/home/u/plain-name_1.txt~", "/home/u/plain-name_1.txt~"},
        {"/a b/c%d", "/a%20b/c%25d"},
        {"/x/\xc3\xbc\xff", "/x/%C3%BC%FF"},
        {"/q/'\"*?#[]&;=+:@!$,", "/q/%27%22%2A%3F%23%5B%5D%26%3B%3D%2B%3A%40%21%24%2C"},
        {"/n/\n\t", "/n/%0A%09"},
    };
    // Encoding goes byte by byte with uppercase digits: the two bytes of ü become %C3%BC, and the
    // lone byte 0xFF, which is not valid UTF-8, still becomes %FF.
    for (const auto& c : cases)
        EXPECT_EQ(percent_encoded(c.path), c.encoded) << c.path;
}

TEST(Trash, InfoTextGivesThePathAndTheLocalDeletionDate) {
    const char* saved = std::getenv("TZ");
    // Copied because the pointer from getenv may no longer be valid once setenv has changed the
    // variable.
    std::string old = saved ? saved : "";
    // In a POSIX TZ string a positive offset lies west of Greenwich, so UTC+2 is behind UTC:
    // 13:05:09 becomes 11:05:09.
    setenv("TZ", "UTC+2", 1);
    tzset();
    // 2024-02-29 13:05:09 UTC, two hours behind.
    EXPECT_EQ(trash_info_text("/a%20b", 1709211909),
              "[Trash Info]\nPath=/a%20b\nDeletionDate=2024-02-29T11:05:09\n");
    if (saved)
        setenv("TZ", old.c_str(), 1);
    else
        unsetenv("TZ");
    // The C library holds the zone in state of its own; without this call later tests could still
    // see the test's zone.
    tzset();
}

TEST(Trash, HomeTrashFollowsXdgDataHomeThenHome) {
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // The values are copied before the variables change. Afterwards data and home serve only to
    // tell a variable that was unset from one that was set but empty.
    std::string saved_data = data ? data : "", saved_home = home ? home : "";
    setenv("HOME", "/h", 1);
    setenv("XDG_DATA_HOME", "/d", 1);
    EXPECT_EQ(home_trash_directory(), "/d/Trash");
    setenv("XDG_DATA_HOME", "relative", 1); // not absolute: not used
    EXPECT_EQ(home_trash_directory(), "/h/.local/share/Trash");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(home_trash_directory(), "/h/.local/share/Trash");
    unsetenv("HOME");
    // With neither variable there is no path to build on. The empty string is also what trash_for
    // takes as having no home trash.
    EXPECT_EQ(home_trash_directory(), "");
    data ? setenv("XDG_DATA_HOME", saved_data.c_str(), 1) : unsetenv("XDG_DATA_HOME");
    home ? setenv("HOME", saved_home.c_str(), 1) : unsetenv("HOME");
}

TEST(Trash, AFileOnTheHomeFileSystemGoesToTheHomeTrashMadePrivate) {
    Scratch s;
    std::string file = s.file("f", "data");
    const std::string home_trash = s.path("home/.local/share/Trash");
    // Nothing below "home" exists yet, so this call has to make the parent directories as well as
    // the trash with its files and info parts.
    TrashPlace place = trash_for(file, status_of(file), home_trash);
    ASSERT_EQ(place.error, 0);
    EXPECT_EQ(place.directory, home_trash);
    EXPECT_EQ(place.top, "");
    // The empty part stands for the trash directory itself. The mask 07777 also catches a set-id
    // or sticky bit that should not be there.
    for (const char* part : {"", "/files", "/info"})
        EXPECT_EQ(status_of(home_trash + part).st_mode & 07777, 0700u) << part;

    // With no home, no trash at all: no file system is known to be another's.
    TrashPlace homeless = trash_for(file, status_of(file), "");
    EXPECT_EQ(homeless.error, ENOENT);
    EXPECT_STREQ(homeless.why, "no home directory");
    EXPECT_EQ(homeless.directory, "");

    // A trash part that is a file, not a directory, makes the trash unusable.
    Scratch t;
    t.file("Trash");
    EXPECT_EQ(trash_for(file, status_of(file), t.path("Trash")).error, ENOTDIR);
}

// Two files of one name from two directories, and a name in files/ that an
// info file does not describe: each gets a name of its own, the same for
// its info and its file.
TEST(Trash, ClashingNamesGetANumberForTheInfoAndTheFileAlike) {
    Scratch s;
    mkdir(s.path("one").c_str(), 0755);
    mkdir(s.path("two").c_str(), 0755);
    mkdir(s.path("three").c_str(), 0755);
    const std::string trash = s.path("Trash");
    TrashPlace place = trash_for(s.path("one"), status_of(s.path("one")), trash);
    ASSERT_EQ(place.error, 0);
    // This name is taken in files/ but has no info file, so a search for a free name that looked
    // in info/ alone would miss it.
    s.file("Trash/files/same name.2", "not described");

    const char* dirs[] = {"one", "two", "three"};
    const char* expected[] = {"same name", "same name.3", "same name.4"};
    // The first file gets the plain name. The second finds that taken, and .2 taken in files/, so
    // it gets .3; the third goes on to .4.
    for (int i = 0; i < 3; ++i) {
        std::string file = s.file(std::string(dirs[i]) + "/same name", dirs[i]);
        TrashedFile trashed;
        ASSERT_EQ(move_to_trash(file, status_of(file), place, trashed), 0) << dirs[i];
        EXPECT_EQ(trashed.file, trash + "/files/" + expected[i]);
        EXPECT_EQ(trashed.info, trash + "/info/" + expected[i] + ".trashinfo");
        EXPECT_EQ(read(trashed.file), dirs[i]);
        EXPECT_FALSE(exists(file));
        std::string info = read(trashed.info);
        // rfind with position 0 tests for a prefix. The comparison stops at the date, which
        // depends on when the test runs.
        EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + percent_encoded(file) + "\nDeletionDate=", 0),
                  0u)
            << info;
        EXPECT_EQ(status_of(trashed.info).st_mode & 0777, 0600u);
    }
    EXPECT_FALSE(exists(trash + "/info/same name.2.trashinfo")) << "no info left for a clash";
    EXPECT_EQ(read(trash + "/files/same name.2"), "not described");
}

TEST(Trash, OnlyTheAgreedFileIsTrashedAndOnlyThatOneRestored) {
    Scratch s;
    const std::string trash = s.path("Trash");
    std::string file = s.file("f", "first");
    TrashPlace place = trash_for(file, status_of(file), trash);
    ASSERT_EQ(place.error, 0);

    // Another file took the name since the question: it stays, no info is left.
    struct stat agreed = status_of(file);
    // Renaming puts a different inode under the old name. Rewriting the file through s.file would
    // have kept the inode, and so would not replace the agreed file.
    std::string other = s.file("other", "second");
    ASSERT_EQ(rename(other.c_str(), file.c_str()), 0);
    TrashedFile trashed;
    EXPECT_EQ(move_to_trash(file, agreed, place, trashed), ESTALE);
    EXPECT_EQ(read(file), "second");
    EXPECT_FALSE(exists(trash + "/info/f.trashinfo"));
    EXPECT_FALSE(exists(trash + "/files/f"));

    // Agreed anew: the file now under the name is the second one, and its status must match for
    // the move to go ahead and for the restore later.
    agreed = status_of(file);
    ASSERT_EQ(move_to_trash(file, agreed, place, trashed), 0);
    // The name taken meanwhile: nothing is replaced, the trash keeps the file.
    s.file("f", "new one");
    EXPECT_EQ(restore_from_trash(trashed, file, agreed), EEXIST);
    EXPECT_EQ(read(file), "new one");
    EXPECT_TRUE(exists(trashed.file) && exists(trashed.info));
    // Another file in the trash under that name is not the one trashed.
    EXPECT_EQ(restore_from_trash(trashed, s.path("elsewhere"), status_of(file)), ESTALE);
    // The way cleared, it comes back and its info goes.
    ASSERT_EQ(unlink(file.c_str()), 0);
    // The failed attempts above must have left both the record and the trash as they were, since
    // the same values are used again here.
    EXPECT_EQ(restore_from_trash(trashed, file, agreed), 0);
    EXPECT_EQ(read(file), "second");
    EXPECT_FALSE(exists(trashed.file));
    EXPECT_FALSE(exists(trashed.info));
    EXPECT_EQ(restore_from_trash(trashed, file, agreed), ENOENT);
}

// A change that tests can recognise by its number in "to". Set 0, the default, marks a change that
// belongs to no set.
Change numbered(int n, uint32_t set = 0) {
    Change change;
    change.to = std::to_string(n);
    change.set = set;
    return change;
}

TEST(ChangeLog, KeepsTheLastThousandAndTakesASetAsOneStep) {
    ChangeLog log;
    EXPECT_EQ(changes_in_last_step(log), 0u);
    for (int n = 0; n < 1005; ++n)
        record_change(log, numbered(n));
    // Numbers 0 to 1004 were recorded, so the five oldest, 0 to 4, have been dropped from the
    // front.
    ASSERT_EQ(log.changes.size(), 1000u);
    EXPECT_EQ(log.changes.front().to, "5");
    EXPECT_EQ(log.changes.back().to, "1004");
    // The last thousand changes all carry set 0, yet they do not count as one step: each change
    // without a set is a step by itself.
    EXPECT_EQ(changes_in_last_step(log), 1u);

    uint32_t first = new_change_set(log), second = new_change_set(log);
    EXPECT_NE(first, second);
    EXPECT_NE(first, 0u);
    record_change(log, numbered(1, first));
    record_change(log, numbered(2, second));
    record_change(log, numbered(3, second));
    // The last step is the run at the end with one set number: changes 2 and 3. With those popped,
    // change 1 of the first set remains as a step of one.
    EXPECT_EQ(changes_in_last_step(log), 2u);
    log.changes.pop_back();
    log.changes.pop_back();
    EXPECT_EQ(changes_in_last_step(log), 1u);
}

TEST(ChangeLog, HoldsOnlyTheNewestKeptDescriptors) {
    ChangeLog log;
    // Three above the limit. Indexing the log by n below also needs this total to stay within the
    // thousand changes the log keeps.
    const std::size_t made = ChangeLog::most_kept_files + 3;
    for (std::size_t n = 0; n < made; ++n) {
        Change change = numbered(static_cast<int>(n));
        change.kept = KeptFile(open("/dev/null", O_RDONLY | O_CLOEXEC));
        ASSERT_GE(change.kept.fd, 0);
        record_change(log, std::move(change));
    }
    // The changes themselves stay in the log; just the first three lose their descriptor, which
    // then reads as negative.
    for (std::size_t n = 0; n < made; ++n)
        EXPECT_EQ(log.changes[n].kept.fd >= 0, n >= 3) << n;
    log.changes.clear(); // and closes the rest
}

// An undo removes a file folva made only while it holds what it was made
// with: a write after the undo looked at it must keep it.
TEST(UndoRemoval, AFileWrittenSinceItWasLookedAtStays) {
    Scratch scratch;
    std::string made = scratch.file("copy", "as made");
    struct stat looked = status_of(made);
    // The access time is left alone. The modification time is set five seconds on, so it differs
    // however coarse the file system's clock is.
    timespec later[2] = {{0, UTIME_OMIT}, {looked.st_mtim.tv_sec + 5, 0}};
    // Appending keeps the inode, so the file is still the one looked at by identity; what it was
    // written with is what has changed.
    std::ofstream(made, std::ios::app) << " and written since";
    utimensat(AT_FDCWD, made.c_str(), later, 0);
    EXPECT_EQ(remove_agreed_unwritten(made.c_str(), looked), ESTALE);
    EXPECT_EQ(read(made), "as made and written since");
    // With a status taken after the write the same call succeeds, which shows that the refusal
    // came from the outdated status.
    EXPECT_EQ(remove_agreed_unwritten(made.c_str(), status_of(made)), 0);
    EXPECT_FALSE(exists(made));
}

} // namespace
