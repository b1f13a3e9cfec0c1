// Copying and linking: the new file's line below the current one, the line of
// an overwritten file rewritten where it shows, copies and links that leave
// the listing alone, the questions, refusals and failures; on terminals with
// a scroll region, with line insertion only, and without any scrolling.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <sstream>

#include "folva_screen.h"
#include "harness.h"
#include "steps.h"

namespace e2e {
namespace {

const std::string copied = "`copy' was successful";
const std::string linked = "`link' was successful";

ino_t inode_of(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The prompt of a command key, then the answer typed and Return; the bytes
// folva sent for the Return alone, where the work is done, are kept.
::testing::AssertionResult answer(Session& s, char command, const std::string& text,
                                  std::string* sent = nullptr) {
    const std::string prompt =
        command == 'c' ? "(C-g to Abort) Copy to:" : "(C-g to Abort) Link to:";
    // The link's prompt opens with the current name: Ctrl-U rubs it out.
    if (!settle(s, command == 'L' ? "L\025" : std::string(1, command)))
        return ::testing::AssertionFailure() << "no prompt";
    if (s.row(s.rows() - 1) != prompt)
        return ::testing::AssertionFailure() << "message row: " << s.row(s.rows() - 1);
    if (!text.empty() && !settle(s, text))
        return ::testing::AssertionFailure() << "typing " << text;
    const std::size_t mark = s.mark();
    if (!settle(s, "\r"))
        return ::testing::AssertionFailure() << "after Return";
    if (sent)
        *sent = s.bytes_since(mark);
    return ::testing::AssertionSuccess();
}

// How often text occurs in bytes.
int count_of(const std::string& bytes, const std::string& text) {
    int n = 0;
    for (std::size_t at = bytes.find(text); at != std::string::npos;
         at = bytes.find(text, at + text.size()))
        ++n;
    return n;
}

// The bytes that showed a new line on the screen, by terminal: with a scroll
// region, the rows move within it and only the new line is painted, in a
// handful of bytes besides; with line insertion alone the same, and the title
// row is painted again; with no scrolling at all, every row is painted anew.
::testing::AssertionResult shown_by(const std::string& term, const std::string& bytes,
                                    bool scrolled, const ViewModel& view,
                                    const std::string& message) {
    const std::string& added = view.lines[view.current];
    std::ostringstream why;
    if (term == "folva-noscroll") {
        for (int i = view.first; i <= view.last; ++i) {
            if (count_of(bytes, view.lines[i]) == 0)
                why << "\n  line " << i << " was not painted";
        }
    } else {
        if (count_of(bytes, added) != 1)
            why << "\n  the new line was painted " << count_of(bytes, added) << " times";
        // A neighbour's line may be the start of the new one ("e" and "e2" in
        // the same columns): only what is sent besides the new line counts.
        std::string besides = bytes;
        for (std::size_t at; !added.empty() && (at = besides.find(added)) != std::string::npos;)
            besides.erase(at, added.size());
        for (int i = 0; i < static_cast<int>(view.lines.size()); ++i) {
            if (i != view.current && count_of(besides, view.lines[i]) != 0)
                why << "\n  line " << i << " was painted";
        }
        if (bytes.find("\x1b[2J") != std::string::npos)
            why << "\n  the screen was cleared";
        // The whole listing scrolls, or the rows from the new line's row move down.
        const std::string region = "\x1b[" + std::to_string(scrolled ? 1 : view.row + 1) + ";" +
                                   std::to_string(view.listing_rows()) + "r";
        if (term == "folva-full" && bytes.find(region) == std::string::npos)
            why << "\n  no scroll region " << ::testing::PrintToString(region);
        // Besides the new line and the message: moving to the rows, the scroll
        // and the clearing of the message row (on a terminal without a scroll
        // region, the title row painted again).
        const std::size_t others = bytes.size() - added.size() - message.size();
        const std::size_t bound = term == "folva-full" ? 80 : 80 + view.cols;
        if (others > bound)
            why << "\n  " << others << " bytes besides the new line and the message, more than "
                << bound;
    }
    if (why.str().empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << term << ":" << why.str() << "\n  sent " << ::testing::PrintToString(bytes);
}

// Whether bytes leave every listing row as it was.
::testing::AssertionResult no_line_painted(const std::string& bytes, const ViewModel& view) {
    for (std::size_t i = 0; i < view.lines.size(); ++i) {
        if (bytes.find(view.lines[i]) != std::string::npos)
            return ::testing::AssertionFailure()
                   << "line " << i << " painted in " << ::testing::PrintToString(bytes);
    }
    return ::testing::AssertionSuccess();
}

// Directory "d": "aab" (whose name holds "ab") listed above "ab", 28 files
// f02 .. f29 of many sizes, a directory "sub" and "zz": 34 lines, more than
// a 24-row screen shows.
struct Listing : WorkDir {
    Listing() : WorkDir{{"aab", "aab\n"}, {"ab", "ab\n"}} {
        for (int i = 2; i < 30; ++i) {
            std::string name = "f" + std::to_string(i / 10) + std::to_string(i % 10);
            file(name, std::string(i * 37, 'a' + i % 26));
        }
        dir("sub");
        file("zz", "zz\n");
    }
};

class CopyLinkOn : public ::testing::TestWithParam<std::string> {
  protected:
    Options options_for(const WorkDir& w) const {
        Options o = w.options();
        o.term = GetParam();
        return o;
    }
};

TEST_P(CopyLinkOn, CopyToANewNameAddsItsLineBelowTheCurrentOne) {
    Listing fx;
    Options o = options_for(fx);
    o.env = {{"HOME", fx.path}};
    auto& [s, view, title] = fx.start(o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(shows(s, view, title, read_done));

    struct Copy {
        std::string moves; // from where the previous copy left the view
        std::string answer;
        const char* made; // the new file's name
    };
    const std::vector<Copy> script = {
        {std::string(21, 'j'), "n1", "n1"},      // lowest row of a full screen: scrolls
        {"kkkkk", "./n2", "n2"},                 // higher up: the last line is pushed off
        {"", fx.at("n3"), "n3"},                 // an absolute name in the directory shown
        {">", "~/n4", "n4"},                     // home is the directory shown; lowest row
        {std::string(21, 'k'), "../d/n5", "n5"}, // the top row
    };
    std::string sent;
    for (const Copy& c : script) {
        SCOPED_TRACE(c.answer);
        ASSERT_TRUE(move(s, view, c.moves));
        const std::string source = name_of(view.lines[view.current]);
        ASSERT_TRUE(answer(s, 'c', c.answer, &sent));
        const int first = view.first;
        view.insert_below(ls_one(fx.path, c.made));
        ASSERT_TRUE(shows(s, view, title, copied));
        EXPECT_TRUE(shown_by(GetParam(), sent, view.first != first, view, copied));
        EXPECT_EQ(contents_of(fx.at(c.made)), contents_of(fx.at(source)));
    }
    // The new lines are lines like any other: moving over them and back.
    ASSERT_TRUE(move(s, view, "jjjkkkkkkk"));
    EXPECT_TRUE(shows(s, view, title));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST_P(CopyLinkOn, CopyOnAListingThatDoesNotFillTheScreen) {
    // 20 lines: a copy in the middle leaves the last line last; one from the
    // last line makes the new line last, filling the screen; the next copy
    // from the lowest row scrolls.
    WorkDir w;
    for (char c = 'a'; c < 'a' + 18; ++c)
        w.file(std::string(1, c), std::string(c - 'a' + 1, c));
    auto& [s, view, title] = w.start(options_for(w));
    ASSERT_TRUE(s.wait_idle());
    ASSERT_EQ(w.lines.size(), 20u);

    std::string sent;
    ASSERT_TRUE(go_to(s, view, index_of_name(w.lines, "e")));
    ASSERT_TRUE(answer(s, 'c', "e2", &sent));
    view.insert_below(ls_one(w.path, "e2"));
    ASSERT_EQ(view.last, 20);
    ASSERT_TRUE(shows(s, view, title, copied));
    EXPECT_TRUE(shown_by(GetParam(), sent, false, view, copied));

    ASSERT_TRUE(move(s, view, ">"));
    ASSERT_TRUE(answer(s, 'c', "r2", &sent));
    view.insert_below(ls_one(w.path, "r2"));
    ASSERT_EQ(view.current, view.last);
    ASSERT_EQ(view.row, 21);
    ASSERT_TRUE(shows(s, view, title, copied));
    EXPECT_TRUE(shown_by(GetParam(), sent, false, view, copied));

    ASSERT_TRUE(answer(s, 'c', "r3", &sent));
    view.insert_below(ls_one(w.path, "r3"));
    ASSERT_EQ(view.first, 1);
    ASSERT_TRUE(shows(s, view, title, copied));
    EXPECT_TRUE(shown_by(GetParam(), sent, true, view, copied));
    ASSERT_TRUE(move(s, view, "<"));
    EXPECT_TRUE(shows(s, view, title));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST_P(CopyLinkOn, LinkListsTheFileAgainAndAddsTheLinksLine) {
    Listing fx;
    auto& [s, view, title] = fx.start(options_for(fx));
    ASSERT_TRUE(s.wait_idle());

    // In the directory shown: the link count grows on the current line, and
    // the link's line comes below it as the current line.
    ASSERT_TRUE(go_to(s, view, index_of_name(fx.lines, "f05")));
    ASSERT_TRUE(answer(s, 'L', "lk"));
    EXPECT_EQ(inode_of(fx.at("lk")), inode_of(fx.at("f05")));
    view.replace_current(ls_one(fx.path, "f05"));
    ASSERT_NE(view.lines[view.current], fx.lines[view.current]);
    view.insert_below(ls_one(fx.path, "lk"));
    ASSERT_TRUE(shows(s, view, title, linked));

    // Elsewhere: only the count changes.
    ASSERT_TRUE(answer(s, 'L', "sub/lk2"));
    EXPECT_EQ(inode_of(fx.at("sub/lk2")), inode_of(fx.at("f05")));
    view.replace_current(ls_one(fx.path, "lk"));
    ASSERT_TRUE(shows(s, view, title, linked));

    // Onto a name that is taken: nothing changes.
    ASSERT_TRUE(answer(s, 'L', "aab"));
    EXPECT_EQ(contents_of(fx.at("aab")), "aab\n");
    ASSERT_TRUE(shows(s, view, title, "`link' failed: File exists"));
    // A directory cannot be linked to.
    ASSERT_TRUE(go_to(s, view, index_of_name(view.lines, "sub")));
    ASSERT_TRUE(answer(s, 'L', "sublink"));
    EXPECT_FALSE(std::filesystem::exists(fx.at("sublink")));
    ASSERT_TRUE(shows(s, view, title, "`link' failed: Operation not permitted"));

    // From the lowest row of a full screen: the rows scroll.
    ASSERT_TRUE(go_to(s, view, 21));
    const std::string source = name_of(view.lines[view.current]);
    ASSERT_TRUE(answer(s, 'L', "lk3"));
    view.replace_current(ls_one(fx.path, source));
    view.insert_below(ls_one(fx.path, "lk3"));
    ASSERT_EQ(view.first, 1);
    ASSERT_TRUE(shows(s, view, title, linked));
    EXPECT_EQ(inode_of(fx.at("lk3")), inode_of(fx.at(source)));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST_P(CopyLinkOn, OverwritingRewritesTheLineOfThatNameWhereItShows) {
    Listing fx;
    auto& [s, view, title] = fx.start(options_for(fx));
    ASSERT_TRUE(s.wait_idle());
    const int ab = index_of_name(fx.lines, "ab");
    std::string sent;

    // No: nothing copied, nothing said.
    ASSERT_TRUE(go_to(s, view, index_of_name(fx.lines, "f05")));
    ASSERT_TRUE(answer(s, 'c', "ab", &sent));
    EXPECT_NE(sent.find("overwrite 'ab'? (y|n) "), std::string::npos)
        << ::testing::PrintToString(sent);
    ASSERT_EQ(s.row(23), "overwrite 'ab'? (y|n)");
    ASSERT_TRUE(settle(s, "n"));
    EXPECT_EQ(contents_of(fx.at("ab")), "ab\n");
    ASSERT_TRUE(shows(s, view, title));

    // A pattern searched for before: backwards from f05, f04.
    const int f04 = index_of_name(fx.lines, "f04");
    ASSERT_TRUE(settle(s, "\\f0\r"));
    view.current = f04;
    view.row = f04 - view.first;
    ASSERT_TRUE(shows(s, view, title));
    ASSERT_TRUE(move(s, view, "j"));

    // Yes: the line of "ab" is rewritten, not that of "aab" above it, whose
    // name holds "ab" too.
    ASSERT_TRUE(answer(s, 'c', "ab"));
    const std::size_t mark = s.mark();
    ASSERT_TRUE(settle(s, "y"));
    EXPECT_EQ(contents_of(fx.at("ab")), contents_of(fx.at("f05")));
    view.lines[ab] = view.relaid(ls_one(fx.path, "ab"));
    ASSERT_NE(view.lines[ab], fx.lines[ab]);
    ASSERT_TRUE(shows(s, view, title, copied));
    // Only the characters that changed are sent, not the whole line.
    EXPECT_EQ(count_of(s.bytes_since(mark), view.lines[ab]), 0);
    EXPECT_LT(s.bytes_since(mark).size(), copied.size() + 60)
        << ::testing::PrintToString(s.bytes_since(mark));
    // The pattern searched for before is still the one an empty search
    // looks for, not the copy's name.
    ASSERT_TRUE(settle(s, "\\\r"));
    view.current = f04;
    view.row = f04 - view.first;
    ASSERT_TRUE(shows(s, view, title));

    // A file on the screen of a scrolled view, named with a path into the
    // directory shown: its row is counted from the first line on screen.
    ASSERT_TRUE(move(s, view, ">"));
    const int f20 = index_of_name(fx.lines, "f20");
    ASSERT_GT(view.first, 0);
    ASSERT_TRUE(answer(s, 'c', "../d/f20"));
    ASSERT_TRUE(settle(s, "y"));
    view.lines[f20] = view.relaid(ls_one(fx.path, "f20"));
    ASSERT_TRUE(shows(s, view, title, copied));
    EXPECT_EQ(contents_of(fx.at("f20")), "zz\n");

    // Above the screen now, and below it: the file is copied, no row
    // changes, and its line lists it when it shows again.
    ASSERT_TRUE(answer(s, 'c', "ab"));
    ASSERT_TRUE(settle(s, "y"));
    EXPECT_EQ(contents_of(fx.at("ab")), "zz\n");
    ASSERT_TRUE(shows(s, view, title, copied));
    view.lines[ab] = view.relaid(ls_one(fx.path, "ab"));
    ASSERT_TRUE(go_to(s, view, index_of_name(fx.lines, "f02")));
    ASSERT_TRUE(answer(s, 'c', "f25"));
    ASSERT_TRUE(settle(s, "y"));
    EXPECT_EQ(contents_of(fx.at("f25")), contents_of(fx.at("f02")));
    ASSERT_TRUE(shows(s, view, title, copied));
    const int f25 = index_of_name(fx.lines, "f25");
    view.lines[f25] = view.relaid(ls_one(fx.path, "f25"));
    ASSERT_TRUE(move(s, view, ">"));
    ASSERT_TRUE(shows(s, view, title));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST_P(CopyLinkOn, LongLinesAreShownWholeAgainWhenTheyStopBeingCurrent) {
    // 22 lines, a full screen, the last one longer than a row: shown shifted
    // while it is current.
    WorkDir w;
    for (char c = 'a'; c < 'a' + 19; ++c)
        w.file(std::string(1, c), "x");
    const std::string long_name = "t" + std::string(70, 'x');
    w.file(long_name, "long");
    auto& [s, view, title] = w.start(options_for(w));
    ASSERT_TRUE(s.wait_idle());
    ASSERT_EQ(w.lines.size(), 22u);

    // From the lowest row to a long name: the rows scroll, the new line is
    // shifted, the old one whole again.
    ASSERT_TRUE(move(s, view, ">"));
    ASSERT_TRUE(view.current_is_long());
    const std::string longer = "u" + std::string(70, 'y');
    ASSERT_TRUE(answer(s, 'c', longer));
    view.insert_below(ls_one(w.path, longer));
    ASSERT_TRUE(view.current_is_long());
    ASSERT_TRUE(shows(s, view, title, copied));
    // Higher up, to a short name.
    ASSERT_TRUE(move(s, view, "k"));
    ASSERT_TRUE(answer(s, 'c', "short"));
    view.insert_below(ls_one(w.path, "short"));
    ASSERT_TRUE(shows(s, view, title, copied));
    ASSERT_TRUE(move(s, view, "kj>"));
    EXPECT_TRUE(shows(s, view, title));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

INSTANTIATE_TEST_SUITE_P(Terminals, CopyLinkOn, ::testing::ValuesIn(terminals),
                         [](const auto& info) { return short_name(info.param); });

// ---------------------------------------------------------------------------
// Copies that leave the listing alone.

TEST(CopyElsewhere, OtherDirectoriesGetTheFileAndOnlyTheMessageChanges) {
    Listing fx;
    TempDir other;
    Options o = fx.options();
    o.env = {{"HOME", other.path()}};
    auto& [s, view, title] = fx.start(o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, index_of_name(fx.lines, "f05")));
    const std::string f05 = contents_of(fx.at("f05"));
    const std::set<std::string> names = entries(fx.path);
    std::string sent;

    struct Case {
        std::string answer, made;
    };
    for (const Case& c :
         {Case{"sub/x", fx.at("sub/x")}, Case{other.path() + "/y", other.path() + "/y"},
          Case{"~/z", other.path() + "/z"}, Case{"~", other.path() + "/f05"}}) {
        SCOPED_TRACE(c.answer);
        ASSERT_TRUE(answer(s, 'c', c.answer, &sent));
        EXPECT_EQ(contents_of(c.made), f05);
        EXPECT_TRUE(shows(s, view, title, copied));
        EXPECT_TRUE(no_line_painted(sent, view));
    }

    // Into a directory: the file keeps its name there; when that name is
    // taken, the question names the directory, one '/' and the name, whether
    // or not the answer ends in '/'.
    ASSERT_TRUE(answer(s, 'c', "sub", &sent));
    EXPECT_EQ(sent.find("overwrite"), std::string::npos);
    EXPECT_EQ(contents_of(fx.at("sub/f05")), f05);
    EXPECT_TRUE(shows(s, view, title, copied));
    // Any key but y or Y is a no.
    struct Overwrite {
        std::string target, no, yes;
    };
    for (const Overwrite& c : {Overwrite{"sub", "n", "y"}, Overwrite{"sub/", "\r", "Y"}}) {
        SCOPED_TRACE(c.target);
        fx.file("sub/f05", "old\n");
        ASSERT_TRUE(answer(s, 'c', c.target, &sent));
        EXPECT_NE(sent.find("overwrite `sub/f05'? (y|n) "), std::string::npos)
            << ::testing::PrintToString(sent);
        ASSERT_TRUE(settle(s, c.no));
        EXPECT_EQ(contents_of(fx.at("sub/f05")), "old\n");
        EXPECT_TRUE(shows(s, view, title));
        ASSERT_TRUE(answer(s, 'c', c.target));
        const std::size_t mark = s.mark();
        ASSERT_TRUE(settle(s, c.yes));
        EXPECT_EQ(contents_of(fx.at("sub/f05")), f05);
        EXPECT_TRUE(shows(s, view, title, copied));
        EXPECT_TRUE(no_line_painted(s.bytes_since(mark), view));
    }
    EXPECT_EQ(entries(fx.path), names);
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// ---------------------------------------------------------------------------
// Refusals, empty answers, aborts and failures: nothing is made and the
// listing stays as it was.

TEST(CopyRefused, DotLinesEmptyAnswersAndAbortsMakeNothing) {
    Listing fx;
    auto& [s, view, title] = fx.start();
    ASSERT_TRUE(s.wait_idle());
    const std::set<std::string> names = entries(fx.path);

    for (int dot : {0, 1}) {
        ASSERT_TRUE(go_to(s, view, dot));
        const std::size_t mark = s.mark();
        ASSERT_TRUE(settle(s, "c"));
        EXPECT_EQ(s.bytes_since(mark).find("Copy to"), std::string::npos) << "no prompt";
        EXPECT_TRUE(shows(s, view, title, "`copying' of `.' and `..' is not allowed"));
    }
    ASSERT_TRUE(go_to(s, view, index_of_name(fx.lines, "f05")));
    for (char command : {'c', 'L'}) {
        SCOPED_TRACE(command);
        ASSERT_TRUE(answer(s, command, ""));
        EXPECT_TRUE(shows(s, view, title, "not a valid file name"));
        ASSERT_TRUE(settle(s, std::string(1, command) + "new\x07"));
        EXPECT_TRUE(shows(s, view, title, "Aborted"));
    }
    EXPECT_EQ(entries(fx.path), names);
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(CopyFails, CopyFailedAndTheScreenStaysAsItWas) {
    // Run as an unprivileged user, so that an unreadable file cannot be
    // read; the directory is open to all, so a readable one is copied.
    WorkDir w;
    ASSERT_EQ(chmod(w.path.c_str(), 0777), 0);
    ASSERT_EQ(chmod(w.file("locked", "secret\n").c_str(), 0), 0);
    w.file("open", "open\n");
    ASSERT_EQ(chmod(w.dir("sub").c_str(), 0555), 0);
    w.symlink("nowhere", "dangling");
    Options o = w.options();
    o.unprivileged = true;
    auto& [s, view, title] = w.start(o);
    ASSERT_TRUE(s.wait_idle());

    // Each says why; none asks, as nothing would be replaced.
    struct Case {
        const char* source;
        const char* target;
        const char* why;
        std::string message;
    };
    for (const Case& c :
         {Case{"locked", "locked2", "an unreadable file", "`copy' failed: Permission denied"},
          Case{"sub", "sub/inner", "a directory into itself",
               "`copy' failed: cannot copy `sub' into itself"},
          Case{"open", "dangling", "onto a link to nothing", "`dangling' isn't a regular file"},
          Case{"open", "open", "onto itself", "`open' and `open' are the same file"},
          Case{"open", ".", "into its own directory", "`open' and `./open' are the same file"},
          Case{"open", "sub/", "into a directory it may not write",
               "`copy' failed: Permission denied"}}) {
        SCOPED_TRACE(c.why);
        ASSERT_TRUE(go_to(s, view, index_of_name(w.lines, c.source)));
        const std::set<std::string> names = entries(w.path);
        ASSERT_TRUE(answer(s, 'c', c.target));
        EXPECT_TRUE(shows(s, view, title, c.message));
        EXPECT_EQ(entries(w.path), names);
    }
    EXPECT_EQ(contents_of(w.at("open")), "open\n");
    ASSERT_TRUE(go_to(s, view, index_of_name(w.lines, "open")));
    ASSERT_TRUE(answer(s, 'c', "open2"));
    view.insert_below(ls_one(w.path, "open2"));
    EXPECT_TRUE(shows(s, view, title, copied));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// ---------------------------------------------------------------------------
// Names a shell would take apart, or cp would take for options.

TEST(CopySafety, EveryNameIsCopiedAsOneFileWithNoSideEffects) {
    WorkDir w;
    // Each is copied to itself with "2" added, so that the names typed hold
    // the same characters.
    const std::vector<std::string> names = {"-rf",
                                            "-n",
                                            "--help",
                                            "my file",
                                            " lead",
                                            "it's",
                                            "q\"uote",
                                            "back\\slash",
                                            "100%",
                                            "a;touch${IFS}P1",
                                            "`touch${IFS}P2`",
                                            "$(touch${IFS}P3)",
                                            "x|touch${IFS}P4",
                                            "&touch${IFS}P5",
                                            "<in>out",
                                            "x -> y",
                                            "*"};
    for (const auto& name : names)
        w.file(name, "is " + name);
    // Names that cannot be typed at a prompt can still be copied from.
    w.file("new\nline;touch${IFS}P6", "newline");
    w.file("tab\tx", "tab");
    auto& [s, view, title] = w.start();
    ASSERT_TRUE(s.wait_idle());
    ASSERT_EQ(w.lines.size(), names.size() + 4);

    std::set<std::string> expected = entries(w.path);
    int typed = 0;
    for (std::size_t i = 0; i < w.lines.size(); ++i) {
        std::string name = name_of(w.lines[i]);
        if (name == "." || name == "..")
            continue;
        SCOPED_TRACE(name);
        const bool printable = std::all_of(name.begin(), name.end(), [](char c) {
            return std::isprint(static_cast<unsigned char>(c));
        });
        const std::string target = printable ? name + "2" : "typed" + std::to_string(++typed);
        ASSERT_TRUE(go_to(s, view, index_of_name(view.lines, name)));
        ASSERT_TRUE(answer(s, 'c', target));
        view.insert_below(ls_one(w.path, target));
        ASSERT_TRUE(shows(s, view, title, copied));
        EXPECT_EQ(contents_of(w.at(target)), contents_of(w.at(name)));
        expected.insert(target);
    }
    EXPECT_EQ(entries(w.path), expected);
    expect_no_side_effects({w.tmp.path()});
    EXPECT_EQ(s.sanitizer_reports(), "");
}

} // namespace
} // namespace e2e
