// Tagging lines: by key and by pattern, how a tagged name is shown, the
// count in the title and in the position message, and tags kept by file name
// across a re-read, a new order, a shell command and views.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "folva_screen.h"
#include "harness.h"
#include "steps.h"

namespace e2e {
namespace {

// The title with the count folva shows when any line is tagged.
std::string title_with(const WorkDir& w, int tagged, int cols = 80) {
    std::string name = absolute(w.path);
    if (tagged > 0)
        name += "  (" + std::to_string(tagged) + " tagged)";
    return title_line(name, cols);
}

class TagByKey : public ::testing::TestWithParam<std::string> {};

TEST_P(TagByKey, TTogglesAndMovesOnNeverTaggingTheDotLines) {
    WorkDir w{"a", "b", "c", "d"};
    Options options = w.options();
    options.term = GetParam();
    auto& [s, view, title] = w.start(options);
    ASSERT_TRUE(s.wait_idle());

    // "." and ".." are passed by untagged; a and b are tagged.
    ASSERT_TRUE(settle(s, "tttt"));
    view.current = view.row = 4;
    view.tagged = {"a", "b"};
    EXPECT_TRUE(shows(s, view, title_with(w, 2)));

    // Tagging a line sends its name alone: nothing else of the row.
    std::size_t mark = s.mark();
    ASSERT_TRUE(settle(s, "t"));
    view.current = view.row = 5;
    view.tagged.insert("c");
    EXPECT_TRUE(shows(s, view, title_with(w, 3)));
    std::string sent = painted_text(s.bytes_since(mark));
    EXPECT_EQ(sent.find(view.lines[4].substr(0, 10)), std::string::npos) << sent;

    // Tagged again, a line is untagged; = tells the count.
    ASSERT_TRUE(settle(s, "kkt="));
    view.current = view.row = 4;
    view.tagged.erase("b");
    EXPECT_TRUE(shows(s, view, title_with(w, 2), "line 5 of 6, 2 tagged"));

    // On the last line, t tags and stays.
    ASSERT_TRUE(settle(s, ">t"));
    view.current = view.row = 5;
    view.tagged.insert("d");
    EXPECT_TRUE(shows(s, view, title_with(w, 3)));
    ASSERT_TRUE(settle(s, "="));
    EXPECT_EQ(s.row(23), "line 6 of 6, 3 tagged");
}

INSTANTIATE_TEST_SUITE_P(Terminals, TagByKey, ::testing::Values("folva-full", "folva-rev"),
                         [](const auto& info) { return short_name(info.param); });

TEST(Tags, WithNeitherStandoutNorReverseAStarTakesTheModesFirstPlace) {
    WorkDir w{"a", "b"};
    Options options = w.options();
    options.term = "folva-plain";
    auto& [s, view, title] = w.start(options);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(settle(s, "jjt"));
    std::string tagged = view.lines[2];
    tagged[0] = '*';
    EXPECT_EQ(s.row(2), tagged);
    EXPECT_EQ(s.row(3), view.lines[3]);
    // Untagged, the line is as before.
    ASSERT_TRUE(settle(s, "kt"));
    EXPECT_EQ(s.row(2), view.lines[2]);
}

TEST(Tags, BigTTagsNamesHoldingTheTextAndAnEmptyAnswerUntagsAll) {
    WorkDir w{"apple", "banana", "cherry", "grape", "my file"};
    auto& [s, view, title] = w.start();
    ASSERT_TRUE(s.wait_idle());
    struct Step {
        std::string answer;
        std::set<std::string> tagged;
    };
    const Step steps[] = {
        {"an", {"banana"}},
        {"ap", {"apple", "banana", "grape"}},
        {"y f", {"apple", "banana", "grape", "my\\ file"}}, // the name's own blank
        {"", {}},
        {".", {}}, // . and .. hold it but are never tagged
    };
    for (const Step& step : steps) {
        SCOPED_TRACE("T " + step.answer);
        ASSERT_TRUE(settle(s, "T" + step.answer + "\r"));
        view.tagged = step.tagged;
        EXPECT_TRUE(shows(s, view, title_with(w, static_cast<int>(step.tagged.size()))));
    }
}

TEST(Tags, TagsStayAcrossRereadOrderShellAndViews) {
    WorkDir w{"a", "b", "c", "sub/", "sub/x"};
    auto& [s, view, title] = w.start();
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(settle(s, "jjtjt")); // a and c
    view.current = view.row = 5;
    view.tagged = {"a", "c"};

    // R keeps them; a file gone meanwhile is untagged.
    ASSERT_TRUE(settle(s, "R"));
    EXPECT_TRUE(shows(s, view, title_with(w, 2), read_done));
    std::remove(w.at("c").c_str());
    ASSERT_TRUE(settle(s, "R"));
    std::vector<std::string> lines = ls_lines("-al", w.path);
    view.reread(lines, index_of_name(lines, "sub"));
    view.tagged = {"a"};
    EXPECT_TRUE(shows(s, view, title_with(w, 1), read_done));

    // A new order and a shell command that changes the directory keep them.
    ASSERT_TRUE(settle(s, "tOt"));
    lines = ls_lines("-alt", w.path);
    view.tagged = {"a", "sub"};
    view.reread(lines, index_of_name(lines, "sub"));
    EXPECT_TRUE(shows(s, view, title_with(w, 2), "Sorting by `modification time' now."));
    ASSERT_TRUE(settle(s, "Oa"));
    ASSERT_TRUE(settle(s, "!touch new\r"));
    ASSERT_TRUE(settle(s, " "));
    lines = ls_lines("-al", w.path);
    view.reread(lines, index_of_name(lines, "sub"));
    EXPECT_TRUE(shows(s, view, title_with(w, 2)));

    // A view's tags are its own, and gone when it is popped.
    ASSERT_TRUE(settle(s, "l"));
    ASSERT_TRUE(settle(s, "jjt"));
    EXPECT_EQ(s.row(22).find("(1 tagged)") != std::string::npos, true) << s.row(22);
    ASSERT_TRUE(settle(s, "q"));
    EXPECT_TRUE(shows(s, view, title_with(w, 2)));
    ASSERT_TRUE(settle(s, "l"));
    EXPECT_EQ(s.row(22).find("tagged"), std::string::npos) << s.row(22);
}

// A line listed again after a command is packed anew when the listing is
// sorted again in memory: its tag goes with it.
TEST(Tags, ALineListedAgainKeepsItsTagThroughANewOrder) {
    WorkDir w{"a", "b", "c"};
    auto& [s, view, title] = w.start();
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(settle(s, "jjjMo+w\r")); // b's line is listed again
    ASSERT_TRUE(settle(s, "t"));
    ASSERT_TRUE(settle(s, "Ot"));
    std::vector<std::string> lines = ls_lines("-alt", w.path);
    view.reread(lines, index_of_name(lines, "c"));
    view.tagged = {"b"};
    EXPECT_TRUE(shows(s, view, title_with(w, 1), "Sorting by `modification time' now."));
}

// ---------------------------------------------------------------------------
// Commands on the tagged set.

TEST(TaggedSet, DeleteAsksOnceAndKeepsWhatFailedTagged) {
    WorkDir w{"a", "b", "c", "d", "sub/", "sub/inner", "sub/locked/", "sub/locked/f"};
    auto& [s, view, title] = w.start();
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(settle(s, "jjtjtjjt")); // a, c and sub, which holds files
    view.tagged = {"a", "c", "sub"};

    // No: nothing goes. The question counts what the directories hold.
    ASSERT_TRUE(settle(s, "d"));
    EXPECT_EQ(s.row(23), "Delete 3 tagged files and the 3 files in them? (y|n)");
    ASSERT_TRUE(settle(s, "n"));
    EXPECT_EQ(entries(w.path), (std::set<std::string>{"a", "b", "c", "d", "sub"}));

    // sub/locked/f may not be removed (immutable, which holds for root too):
    // sub stays, with what was not yet removed.
    if (std::system(("chattr +i " + sh_quoted(w.at("sub/locked/f")) + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no immutable files here";
    ASSERT_TRUE(settle(s, "dy"));
    std::system(("chattr -i " + sh_quoted(w.at("sub/locked/f"))).c_str());
    EXPECT_EQ(entries(w.path), (std::set<std::string>{"b", "d", "sub"}));
    std::vector<std::string> lines = ls_lines("-al", w.path);
    view.reread(lines, index_of_name(lines, "sub"));
    view.tagged = {"sub"};
    EXPECT_TRUE(shows(s, view, title_with(w, 1),
                      "1 of 3 failed: `sub': `sub/locked/f': Operation not permitted"));

    // With nothing tagged, d is about the current file again.
    ASSERT_TRUE(settle(s, "tkd"));
    EXPECT_EQ(s.row(23), "delete `d'? (y|n)");
}

TEST(TaggedSet, PercentIsEveryTaggedNameAndBracketTakesTheSetNowTagged) {
    WorkDir w{"a", "b c", "-x", "it's"};
    auto& [s, view, title] = w.start();
    ASSERT_TRUE(s.wait_idle());
    const std::string out = w.tmp.path() + "/out";
    ASSERT_TRUE(settle(s, "T-\rTb\r")); // "-x" and "b c"
    view.tagged = {"-x", "b\\ c"};
    ASSERT_TRUE(settle(s, "!printf '[\\%s]' % >" + out + "\r"));
    EXPECT_EQ(s.row(23), press_any_key);
    ASSERT_TRUE(settle(s, " "));
    EXPECT_EQ(contents_of(out), "[./-x][b c]");
    EXPECT_TRUE(shows(s, view, title_with(w, 2)));

    // Tagged otherwise, ![ runs the line for the set now tagged.
    ASSERT_TRUE(settle(s, "T\rTit\r![\r"));
    ASSERT_TRUE(settle(s, " "));
    EXPECT_EQ(contents_of(out), "[it's]");
    // With none tagged, % is the current file again: "-x", the first line.
    ASSERT_EQ(name_of(view.lines[view.current]), "-x");
    ASSERT_TRUE(settle(s, "T\r![\r"));
    ASSERT_TRUE(settle(s, " "));
    EXPECT_EQ(contents_of(out), "[./-x]");
}

TEST(TaggedSet, ModeAsksOnceListsWhatChangedAgainAndKeepsWhatFailedTagged) {
    WorkDir w{"a", "b", "c", "d"};
    auto& [s, view, title] = w.start();
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(settle(s, "jjtttj")); // a, b and c; d current
    view.current = view.row = 5;
    // A link to nothing in b's place meanwhile: chmod fails on it, and the
    // view follows it once M is done.
    ASSERT_TRUE(settle_before_following(
        s,
        [&w = w] {
            std::remove(w.at("b").c_str());
            ASSERT_EQ(symlink("nowhere", w.at("b").c_str()), 0);
        },
        "M"));
    EXPECT_EQ(s.row(23), "(C-g to Abort) Change to mode:");
    ASSERT_TRUE(settle(s, "600\r"));
    follow(view, followed_lines(view, w.path), "d");
    view.tagged = {"b"};
    const std::string message = s.row(23);
    EXPECT_EQ(message.rfind("1 of 3 failed: `b': ", 0), 0u) << message;
    EXPECT_TRUE(shows(s, view, title_with(w, 1), message));

    // With none tagged, M is about the current file alone.
    ASSERT_TRUE(settle(s, "T\rM640\r"));
    view.lines[index_of_name(view.lines, "d")] = view.relaid(ls_one(w.path, "d"));
    view.tagged.clear();
    EXPECT_TRUE(shows(s, view, title_with(w, 0)));
}

// a .. d, and dest/ holding b .. d already: every answer to the question.
struct IntoDest : WorkDir {
    IntoDest() : WorkDir{{"a", "A"}, {"b", "B"}, {"c", "C"}, {"d", "D"}, "dest/"} { reset(); }
    void reset() {
        for (const char* name : {"b", "c", "d"})
            file(std::string("dest/") + name, std::string("old ") + name);
        std::remove(at("dest/a").c_str());
    }
    std::string in_dest(const char* name) const { return contents_of(at("dest/") + name); }
};

TEST(TaggedSet, CopyIntoADirectoryAsksBeforeEachFileItWouldReplace) {
    IntoDest w;
    auto& [s, view, title] = w.start();
    ASSERT_TRUE(s.wait_idle());
    struct Case {
        std::string answers; // to the questions in turn, for dest/b, c, d
        std::string b, c, d; // what dest holds afterwards
        std::set<std::string> still_tagged;
        std::string message;
    };
    const Case cases[] = {
        {"nyy", "old b", "C", "D", {"b"}, "3 files copied"},
        {"ya", "B", "C", "D", {}, "4 files copied"},
        {"yq", "B", "old c", "old d", {"c", "d"}, "stopped: 2 of 4 files copied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers);
        w.reset();
        ASSERT_TRUE(settle(s, "T\r<jjtttt")); // a .. d
        ASSERT_TRUE(settle(s, "c"));
        EXPECT_EQ(s.row(23), "(C-g to Abort) Copy 4 tagged files into:");
        ASSERT_TRUE(settle(s, "dest\r"));
        const char* asked[] = {"dest/b", "dest/c", "dest/d"};
        for (std::size_t i = 0; i < c.answers.size(); ++i) {
            EXPECT_EQ(s.row(23), std::string("overwrite `") + asked[i] + "'? (y|n|a|q)");
            ASSERT_TRUE(settle(s, c.answers.substr(i, 1)));
        }
        EXPECT_EQ(w.in_dest("a"), "A");
        EXPECT_EQ(w.in_dest("b"), c.b);
        EXPECT_EQ(w.in_dest("c"), c.c);
        EXPECT_EQ(w.in_dest("d"), c.d);
        view.current = view.row = 6;
        view.tagged = c.still_tagged;
        EXPECT_TRUE(
            shows(s, view, title_with(w, static_cast<int>(c.still_tagged.size())), c.message));
    }
}

TEST(TaggedSet, MoveTakesTheLinesAwayAndRefusesANameThatIsNoDirectory) {
    IntoDest w;
    auto& [s, view, title] = w.start();
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(settle(s, "jjtttt")); // a .. d
    ASSERT_TRUE(settle(s, "ra\r"));
    EXPECT_EQ(s.row(23), "`a' isn't a directory");
    std::size_t mark = s.mark();
    ASSERT_TRUE(settle(s, "rdest\r"));
    // A set of more than a few says how far it has come.
    EXPECT_NE(painted_text(s.bytes_since(mark)).find("Moving 1 of 4 ... `a'"), std::string::npos);
    ASSERT_TRUE(settle(s, "nyn"));
    EXPECT_EQ(entries(w.path), (std::set<std::string>{"b", "d", "dest"}));
    EXPECT_EQ(w.in_dest("a"), "A");
    EXPECT_EQ(w.in_dest("c"), "C");
    std::vector<std::string> lines = ls_lines("-al", w.path);
    view.reread(lines, index_of_name(lines, "dest"));
    view.tagged = {"b", "d"};
    EXPECT_TRUE(shows(s, view, title_with(w, 2), "2 files moved"));
}

TEST(TaggedSet, LinkListsTheFilesAgainAndReportsANameTaken) {
    IntoDest w;
    auto& [s, view, title] = w.start();
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(settle(s, "jjtjt")); // a and c; dest/c is there
    ASSERT_TRUE(settle(s, "Ldest\r"));
    std::vector<std::string> lines = ls_lines("-al", w.path);
    view.reread(lines, index_of_name(lines, "d"));
    view.tagged = {"c"};
    EXPECT_TRUE(shows(s, view, title_with(w, 1), "1 of 2 failed: `c': File exists"));
    EXPECT_EQ(w.in_dest("a"), "A");
}

TEST(TaggedSet, CopyOfADirectoryAmongFilesCopiesItWhole) {
    WorkDir w{{"a", "A"}, "b/", {"b/inner", "I"}, {"c", "C"}, "dest/"};
    auto& [s, view, title] = w.start();
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(settle(s, "jjttt")); // a, b, c
    ASSERT_TRUE(settle(s, "cdest\r"));
    view.current = view.row = 5;
    EXPECT_TRUE(shows(s, view, title, "3 files copied"));
    EXPECT_EQ(entries(w.at("dest")), (std::set<std::string>{"a", "b", "c"}));
    EXPECT_EQ(contents_of(w.at("dest/b/inner")), "I");
}

TEST(TaggedSet, CtrlCStopsTheSetWhereItIs) {
    WorkDir w{"a", "b", "c", "d", "e"};
    // A chmod that waits on c until the test has typed Ctrl-C, which ends it.
    w.tools.script("chmod", "if [ \"$3\" = c ]; then touch \"$T/started\"\n"
                            "  while [ ! -e \"$T/go\" ]; do sleep 0.01; done\nfi\nexec " +
                                real_program("chmod") + " \"$@\"\n");
    auto& [s, view, title] = w.start(w.options_with_tools());
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(settle(s, "jjttttt"));
    s.send("M700\r");
    ASSERT_TRUE(s.wait_for([&] { return exists(w.tools.path("started")); }));
    s.send("\x03");
    ASSERT_TRUE(s.wait_idle());
    w.tools.script("go", "");
    std::vector<std::string> lines = ls_lines("-al", w.path);
    for (const char* name : {"a", "b", "c", "d", "e"})
        EXPECT_EQ(lines[index_of_name(lines, name)].substr(0, 10) == "-rwx------",
                  std::string("ab").find(name) != std::string::npos)
            << name;
    view.lines = lines;
    view.current = view.row = 6;
    view.tagged = {"c", "d", "e"};
    EXPECT_TRUE(shows(s, view, title_with(w, 3), "stopped: 2 of 5 files changed"));
}

TEST(TaggedSet, PrintPrintsEachRegularFileAndReportsTheOthers) {
    WorkDir w{"a", "b", "sub/"};
    w.tools.script("print", record_arguments("print") +
                                "if [ \"$2\" = b ]; then echo 'out of paper' >&2; exit 1; fi\n");
    auto& [s, view, title] = w.start(w.options_with_tools());
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(settle(s, "jjttt")); // a, b and sub
    ASSERT_TRUE(settle(s, "P"));
    EXPECT_EQ(w.tools.log("print"), "[--][a]\n[--][b]\n");
    view.current = view.row = 4;
    view.tagged = {"b", "sub"};
    EXPECT_TRUE(shows(s, view, title_with(w, 2), "2 of 3 failed: `b': out of paper"));
}

TEST(TaggedSet, CompressAndUncompressEachAskingBeforeAnOutputReplacesAFile) {
    WorkDir w{{"a", "hello"}, {"b", "B"}, {"b.z", "old"}, "sub/"};
    auto& [s, view, title] = w.start();
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(settle(s, "jjttjt")); // a, b and sub
    ASSERT_TRUE(settle(s, "C"));
    EXPECT_EQ(s.row(23), "overwrite `b.z'? (y|n|a|q)");
    ASSERT_TRUE(settle(s, "n"));
    EXPECT_EQ(gunzipped(w.at("a.z")), "hello");
    EXPECT_EQ(contents_of(w.at("b.z")), "old");
    EXPECT_EQ(entries(w.path), (std::set<std::string>{"a.z", "b", "b.z", "sub"}));
    std::vector<std::string> lines = ls_lines("-al", w.path);
    view.reread(lines, index_of_name(lines, "sub"));
    view.tagged = {"b", "sub"};
    EXPECT_TRUE(shows(s, view, title_with(w, 2), "1 of 3 failed: `sub': not a regular file"));

    ASSERT_TRUE(settle(s, "T\rTa.z\rU"));
    EXPECT_EQ(contents_of(w.at("a")), "hello");
    lines = ls_lines("-al", w.path);
    view.reread(lines, index_of_name(lines, "sub"));
    view.tagged.clear();
    EXPECT_TRUE(shows(s, view, title_with(w, 0), "1 file uncompressed"));
}

TEST(TaggedSet, AnUnreadableFileAmongReadableOnesFailsAloneAndStaysTagged) {
    WorkDir w{{"a", "A"}, {"c", "C"}, "dest/"};
    ASSERT_EQ(chmod(w.path.c_str(), 0777), 0);
    ASSERT_EQ(chmod(w.at("dest").c_str(), 0777), 0);
    ASSERT_EQ(chmod(w.file("b", "secret\n").c_str(), 0), 0);
    Options o = w.options();
    o.unprivileged = true;
    auto& [s, view, title] = w.start(o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(settle(s, "jjttt")); // a, b, c
    ASSERT_TRUE(settle(s, "cdest\r"));
    view.current = view.row = 5;
    view.tagged = {"b"};
    EXPECT_TRUE(shows(s, view, title_with(w, 1), "1 of 3 failed: `b': Permission denied"));
    EXPECT_EQ(entries(w.at("dest")), (std::set<std::string>{"a", "c"}));
}

} // namespace
} // namespace e2e
