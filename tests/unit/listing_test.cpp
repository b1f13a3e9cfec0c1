/*
 * Checks the listing code from its lowest layer up: reading lines from a stream, naming the
 * working directory, quoting for the shell, reading a directory into a DirView, finding the file
 * name in a line, and asking what kind of file a path is. Tests that need real files make them in
 * a TempDir, which takes them away when it goes out of scope. Tests on line text put one line in a
 * view with no directory behind it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "listing/line_fields.h"
#include "listing/read_listing.h"
#include "listing/shell_quote.h"
#include "listing/shown_line.h"
#include "locale_scope.h"
#include "output_capture.h"

namespace {

// Reads until fgetline gives null. Each line comes back as an array from new[] that the caller
// must free, so it is copied into the vector first.
std::vector<std::string> lines_of(const std::string& input) {
    std::FILE* stream = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
    std::vector<std::string> lines;
    while (char* line = fgetline(stream)) {
        lines.emplace_back(line);
        delete[] line;
    }
    std::fclose(stream);
    return lines;
}

// mkdtemp writes the made name over the X's, so it needs a writable array, not a literal. The
// destructor removes the whole tree, so tests need not delete what they put in it.
struct TempDir {
    std::string path;
    TempDir() {
        char name[] = "/tmp/folva-unit-XXXXXX";
        path = mkdtemp(name);
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    void file(const std::string& name) { std::ofstream(path + "/" + name) << "x"; }
};

// The line is made current as well as appended, since the functions tested through this helper
// work on the view's current line.
std::unique_ptr<DirView> view_with_line(const char* text) {
    auto view = std::make_unique<DirView>(nullptr);
    append_line(*view, new_text_line(String(text)));
    view->current = view->head;
    return view;
}

} // namespace

TEST(FgetlineTest, LinesOfAnyLengthComeBackWhole) {
    const std::string l79(79, 'a'), l80(80, 'b'), l158(158, 'c'), l200(200, 'd');
    EXPECT_EQ(lines_of(l79 + "\n"), std::vector<std::string>{l79});
    EXPECT_EQ(lines_of(l80 + "\n" + l200 + "\n"), (std::vector<std::string>{l80, l200}));
    // An empty line in the middle counts as a line, but the newline that ends the text does not
    // start another.
    EXPECT_EQ(lines_of("one\n\nthree\n"), (std::vector<std::string>{"one", "", "three"}));
    EXPECT_EQ(lines_of("last"), std::vector<std::string>{"last"});
    EXPECT_EQ(lines_of(l158), std::vector<std::string>{l158});
    EXPECT_EQ(lines_of(""), std::vector<std::string>{});
    const std::string huge(1 << 20, 'e');
    EXPECT_EQ(lines_of(huge + "\n"), std::vector<std::string>{huge});
}

TEST(CurrentDirectoryTest, NamesLongerThanTheFirstBuffersFit) {
    TempDir dir;
    std::string deep = dir.path;
    // mkdir makes one level at a time, so each step is made as the path grows. From 22 bytes, each
    // turn adds 41; after seven the path has 309, so an eighth brings it to 350.
    while (deep.size() < 320) {
        deep += "/" + std::string(40, 'n');
        mkdir(deep.c_str(), 0755);
    }
    char* old = current_directory();
    ASSERT_EQ(chdir(deep.c_str()), 0);
    char* name = current_directory();
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::string(name), deep);
    // Back to the old directory before TempDir's destructor removes the one the process stands in.
    EXPECT_EQ(chdir(old), 0);
    delete[] name;
    delete[] old;
}

TEST(ShellQuoteTest, EveryCharacterIsTakenLiterally) {
    EXPECT_STREQ(shell_quote("plain").chars(), "'plain'");
    // Nothing can be escaped inside single quotes, so the quote is closed, an escaped ' added and
    // the quoting opened again.
    EXPECT_STREQ(shell_quote("it's").chars(), "'it'\\''s'");
    // An empty name still has to reach the command as an argument, hence the bare pair of quotes.
    EXPECT_STREQ(shell_quote("").chars(), "''");
    // Run through the shell, the quoted name comes back as it was.
    const char* nasty = "a b;$(touch x)`y`'\"|&%\\ -n";
    String command = String("printf %s ") + shell_quote(nasty);
    std::FILE* out = popen(command.chars(), "r");
    char* echoed = fgetline(out);
    pclose(out);
    EXPECT_STREQ(echoed, nasty);
    delete[] echoed;
}

TEST(ReadListingTest, ListsTheDirectoryWithoutItsTotalLine) {
    use_test_terminal(24, 80);
    TempDir dir;
    std::string odd = dir.path + "/with blank; and 'quote'";
    mkdir(odd.c_str(), 0755);
    for (const char* name : {"b", "a", "-n", "two words", "new\nline"})
        std::ofstream(odd + "/" + name) << "x";
    // Allocated with new[] because a successful read hands the name to the view; the test
    // afterwards deletes just the view.
    char* name = new char[odd.size() + 1];
    std::strcpy(name, odd.c_str());
    DirView* view = nullptr;
    std::string shown = output_of([&] { view = read_listing(name, ListingOrder::name); });
    // Reading shows nothing: saying "Reading directory" is the caller's part.
    EXPECT_EQ(shown, "");
    ASSERT_NE(view, nullptr);
    std::vector<std::string> names;
    for (LineNode* line = view->head; line; line = line->next)
        names.push_back(line_file_name(*line).chars());
    // Byte order puts "-n" before ".", as '-' is 0x2d and '.' is 0x2e. The name with a newline in
    // it stays one entry, so five files and the two dot entries make seven lines.
    EXPECT_EQ(names,
              (std::vector<std::string>{"-n", ".", "..", "a", "b", "new\nline", "two words"}));
    EXPECT_EQ(view->line_count, 7);
    EXPECT_EQ(view->dir_name, name);
    delete view;
}

TEST(ReadListingTest, AListingWithNoLinesIsAFailureAndTheNameStaysTheCaller) {
    use_test_terminal(24, 80);
    // An array on the stack: a failed read that freed the name would break here.
    char name[] = "/nonexistent/folva/dir";
    DirView* view = nullptr;
    output_of([&] { view = read_listing(name, ListingOrder::name); });
    EXPECT_EQ(view, nullptr);
}

TEST(LineFieldsTest, TheNameIsFoundInTheLine) {
    struct Case {
        const char* line;
        int column;
        const char* name;
    };
    const Case cases[] = {
        {"-rw-r--r-- 1 u g 12 Dec 22 00:55 notes.txt", 33, "notes.txt"},
        {"lrwxrwxrwx 1 u g 12 Dec 22 00:55 link -> ../target/file", 33, "link"},
        {"lrwxrwxrwx 1 u g 12 Dec 22 00:55 l -> a b", 33, "l"},
        {"-rw-r--r-- 1 u g 12 Dec 22 00:55 ", 33, ""},
        {"-rw-r--r--\t1\tname", 13, "name"},
        {"nowhitespace", 0, "nowhitespace"},
        // Names as the listing escapes them: one word, taken back out whole.
        {"-rw-r--r-- 1 u g 12 Dec 22 00:55 my\\ file", 33, "my file"},
        {"-rw-r--r-- 1 u g 12 Dec 22 00:55 \\ lead", 33, " lead"},
        {"-rw-r--r-- 1 u g 12 Dec 22 00:55 trail\\ ", 33, "trail "},
        {"-rw-r--r-- 1 u g 12 Dec 22 00:55 new\\nline", 33, "new\nline"},
        {"-rw-r--r-- 1 u g 12 Dec 22 00:55 back\\\\slash", 33, "back\\slash"},
        {"-rw-r--r-- 1 u g 12 Dec 22 00:55 esc\\033x\\303\\251", 33, "esc\033x\303\251"},
        {"-rw-r--r-- 1 u g 12 Dec 22 00:55 x\\ ->\\ y", 33, "x -> y"},
        {"lrwxrwxrwx 1 u g 12 Dec 22 00:55 link\\ sp -> my\\ file", 33, "link sp"},
        {"lrwxrwxrwx 1 u g 12 Dec 22 00:55 ends\\\\ -> t", 33, "ends\\"},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        auto view = view_with_line(c.line);
        EXPECT_EQ(name_screen_column(*view), c.column) << c.line;
        EXPECT_STREQ(current_file_name(*view).chars(), c.name) << c.line;
    }
}

// The cursor stands on the name: its screen column is the width of what comes
// before it, owner names of several bytes a character included.
TEST(LineFieldsTest, TheNameColumnOnTheScreenCountsCharactersNotBytes) {
    // Character widths depend on the locale, so the test stops if a UTF-8 one cannot be set.
    LocaleScope scope("C.UTF-8");
    ASSERT_TRUE(scope.ok);
    auto view = view_with_line("-rw-r--r-- 1 jürgen 日本 0 Dec 22 00:55 naïve");
    // The byte offset is 43 and the screen column 40: ü takes two bytes for one column, and the
    // two wide characters take six bytes for four columns.
    EXPECT_EQ(file_name_column(text_of(*view->current).chars(), text_of(*view->current).length()),
              43);
    EXPECT_EQ(name_screen_column(*view), 40);
    EXPECT_STREQ(current_file_name(*view).chars(), "naïve");
}

TEST(FileTestsTest, DirectoriesFilesAndPermissions) {
    TempDir dir;
    dir.file("plain");
    std::string sub = dir.path + "/sub";
    mkdir(sub.c_str(), 0755);
    symlink(sub.c_str(), (dir.path + "/to-sub").c_str());
    EXPECT_TRUE(is_directory(sub.c_str()));
    // A link to a directory counts as a directory: the test follows it to its target.
    EXPECT_TRUE(is_directory((dir.path + "/to-sub").c_str()));
    EXPECT_FALSE(is_directory((dir.path + "/plain").c_str()));
    EXPECT_TRUE(is_regular_file((dir.path + "/plain").c_str()));
    EXPECT_FALSE(is_regular_file(sub.c_str()));
    EXPECT_FALSE(is_directory((dir.path + "/missing").c_str()));
    EXPECT_FALSE(is_regular_file((dir.path + "/missing").c_str()));
    EXPECT_TRUE(can_enter(sub.c_str()));
    if (geteuid() != 0) { // root may enter anything
        // 0644 leaves the directory readable but without execute permission, which is what
        // entering it takes.
        chmod(sub.c_str(), 0644);
        EXPECT_FALSE(can_enter(sub.c_str()));
        chmod(sub.c_str(), 0755);
    }
}
