// Deleting and renaming: the current line leaving the listing in each of the
// ways the screen can close up, the line of a renamed file rewritten in
// place, the questions, refusals and failures; on terminals with a scroll
// region, with line deletion only, and without any scrolling.
#include <algorithm>
#include <filesystem>
#include <set>

#include "folva_screen.h"
#include "harness.h"
#include "steps.h"

namespace e2e {
namespace {

const std::string renamed = "`rename' was successful";

// With a scroll region only the rows that come into view are painted: no line
// that was on the screen before (`before`, the rows as shown) and is there
// after, moved or not, is sent again, and neither is the title. The row of a
// line that was listed again, `rewritten`, may be.
::testing::AssertionResult only_new_rows_painted(const std::string& sent,
                                                 const std::vector<std::string>& before,
                                                 const std::vector<std::string>& after,
                                                 int rewritten = -1) {
    std::set<std::string> was_shown(before.begin(), before.end());
    for (int r = 0; r < static_cast<int>(after.size()); ++r) {
        if (r != rewritten && !after[r].empty() && was_shown.count(after[r]) &&
            sent.find(after[r]) != std::string::npos)
            return ::testing::AssertionFailure() << "row " << r << " painted again: " << after[r];
    }
    if (sent.find("Folva: ") != std::string::npos)
        return ::testing::AssertionFailure() << "the title painted again";
    return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------
// Deleting: the four ways the screen closes up.

// The listing rows are full and the list goes on below them; the listing's
// last line is on the screen below the current line; the current line is the
// listing's last line with lines above it on the screen; it is alone there.
enum class Drop { list_goes_on, list_ends_below, last_line, alone };

const char* drop_name(Drop d) {
    switch (d) {
    case Drop::list_goes_on:
        return "the list goes on below the screen";
    case Drop::list_ends_below:
        return "the list ends on the screen below the current line";
    case Drop::last_line:
        return "the listing's last line, lines above it";
    case Drop::alone:
        return "the listing's last line alone on the screen";
    }
    return "";
}

Drop drop_case(const ViewModel& view) {
    const int n = static_cast<int>(view.lines.size());
    if (view.last != n - 1)
        return Drop::list_goes_on;
    if (view.current != n - 1)
        return Drop::list_ends_below;
    return view.current == view.first ? Drop::alone : Drop::last_line;
}

struct DeleteStep {
    std::string keys; // movement keys, one character each, before `d`
    Drop expected;
};

struct DropScript {
    const char* label;
    int files;               // "f01", "f02", ...
    std::set<int> long_ones; // files whose line is wider than the screen
    std::vector<DeleteStep> steps;
};

void PrintTo(const DropScript& c, std::ostream* os) {
    *os << c.label;
}

// On a screen of 10 rows: 8 listing rows, half a window of 4.
const std::vector<DropScript> drop_scripts = {
    {"goes_on_and_ends_below",
     20,
     {3, 4, 19, 20},
     {
         {"jjjj", Drop::list_goes_on},       // a middle row; long before and after
         {"jjj", Drop::list_goes_on},        // the lowest row
         {"jjjkkkkkkk", Drop::list_goes_on}, // the top row, scrolled
         {">kkk", Drop::list_ends_below},    // a middle row
         {"kkkk", Drop::list_ends_below},    // the top row
         {">", Drop::last_line},             // long before and after
         {"", Drop::last_line},              // on a row higher
     }},
    // A window forward twice shows the last two lines; the first of them goes
    // and leaves the last alone on the top row.
    {"alone_after_paging",
     14,
     {12, 13, 14},
     {
         {"\x06\x06", Drop::list_ends_below}, // long before and after
         {"", Drop::alone},                   // long before and after
         {"", Drop::last_line},
     }},
    // From the top row until the last line is alone there, two lines below
    // the first: the scroll back is short.
    {"top_row_until_alone",
     10,
     {},
     {
         {"jjjjjjjjjkkkkkkk", Drop::list_goes_on},
         {"", Drop::list_goes_on},
         {"", Drop::list_ends_below},
         {"", Drop::list_ends_below},
         {"", Drop::list_ends_below},
         {"", Drop::list_ends_below},
         {"", Drop::list_ends_below},
         {"", Drop::list_ends_below},
         {"", Drop::list_ends_below},
         {"", Drop::alone},
     }},
};

class DeleteOn : public ::testing::TestWithParam<std::tuple<std::string, DropScript>> {};

TEST_P(DeleteOn, ClosesUpTheScreenAsTheModelDoes) {
    const auto& [term, script] = GetParam();
    WorkDir w;
    // The name column, with every entry there, so that the long names can
    // be made wider than the screen by a known amount.
    for (int i = 1; i <= script.files; ++i)
        w.file("f" + std::string(i < 10 ? "0" : "") + std::to_string(i));
    const int prefix = name_column(ls_lines("-al", w.path).back());
    for (int i : script.long_ones) {
        std::string name = "f" + std::string(i < 10 ? "0" : "") + std::to_string(i);
        std::filesystem::rename(w.at(name), w.at(name + std::string(100 - prefix, 'x')));
    }

    Options o = w.options_naming_it();
    o.term = term;
    o.rows = 10;
    auto& [s, view, title] = w.start(o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_EQ(w.lines.size(), static_cast<std::size_t>(script.files + 2));
    for (std::size_t i = 0; i < script.steps.size(); ++i) {
        const DeleteStep& step = script.steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        ASSERT_TRUE(move(s, view, step.keys));
        ASSERT_TRUE(shows(s, view, title));
        ASSERT_EQ(drop_name(drop_case(view)), std::string(drop_name(step.expected)));
        const std::string name = name_of(view.lines[view.current]);
        const std::set<std::string> on_screen(view.lines.begin() + view.first,
                                              view.lines.begin() + view.last + 1);

        ASSERT_TRUE(settle(s, "d"));
        EXPECT_EQ(s.row(9), "delete `" + name + "'? (y|n)");
        std::size_t m = s.mark();
        ASSERT_TRUE(settle(s, "y"));
        view.drop_current();
        ASSERT_TRUE(shows(s, view, title));
        EXPECT_FALSE(exists(w.at(name)));

        if (term == "folva-full") {
            // The terminal moves the rows: only the lines that come into view
            // are painted, then the current line shifted when it is long.
            // Not the title, and not the line that goes, even when a scroll
            // back moves it first.
            std::string painted;
            for (int j = view.first; j <= view.last; ++j) {
                if (!on_screen.count(view.lines[j]))
                    painted += shown_line(view.lines[j], 80);
            }
            if (view.current_is_long())
                painted += shifted_line(view.lines[view.current], 80);
            EXPECT_EQ(painted_text(s.bytes_since(m)), painted);
        }
    }
    EXPECT_EQ(static_cast<int>(ls_lines("-al", w.path).size()),
              static_cast<int>(view.lines.size()));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

INSTANTIATE_TEST_SUITE_P(Terminals, DeleteOn,
                         ::testing::Combine(::testing::ValuesIn(terminals),
                                            ::testing::ValuesIn(drop_scripts)),
                         [](const auto& info) {
                             return short_name(std::get<0>(info.param)) + "_" +
                                    std::get<1>(info.param).label;
                         });

TEST(Delete, OnAFullTerminalIsARegionDeleteAndOneRow) {
    WorkDir w;
    for (int i = 10; i < 40; ++i)
        w.file("f" + std::to_string(i));
    auto& [s, view, title] = w.start(w.options_naming_it());
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, 5));
    ASSERT_TRUE(settle(s, "d"));
    std::size_t m = s.mark();
    ASSERT_TRUE(settle(s, "y"));
    view.drop_current();
    EXPECT_TRUE(shows(s, view, title));

    // The message row blanked; row 6 blanked and the rows from it to the
    // lowest listing row scrolled up within a region; the line from below
    // the screen painted there; the cursor to the new current line.
    const std::string& arriving = w.lines[22];
    const std::string expected = "\x1b[24;1H\x1b[K"
                                 "\x1b[6;1H\x1b[K\x1b[6;22r\x1b[22;1H\n\x1b[1;24r"
                                 "\x1b[22;1H" +
                                 arriving + "\r\n\x1b[6;" + std::to_string(view.cursor_col() + 1) +
                                 "H";
    std::string sent = s.bytes_since(m);
    EXPECT_LE(sent.size(), expected.size()) << ::testing::PrintToString(sent);
    EXPECT_EQ(painted_text(sent), arriving);
    EXPECT_NE(sent.find("\x1b[6;22r"), std::string::npos) << ::testing::PrintToString(sent);
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// ---------------------------------------------------------------------------
// The question, and what may and may not be deleted.

TEST(Delete, OnlyYOrUpperYAnswersYes) {
    struct Answer {
        const char* file;
        std::string keys;
        bool deletes;
    };
    // 0xff reads as no key at all: the question is asked again.
    const std::vector<Answer> answers = {
        {"a_y", "y", true},
        {"b_upper_y", "Y", true},
        {"c_n", "n", false},
        {"d_return", "\r", false},
        {"e_escape", "\033", false},
        {"f_other", "x", false},
        {"g_no_key_then_y", "\xffy", true},
    };
    WorkDir w;
    for (const Answer& a : answers)
        w.file(a.file);
    auto& [s, view, title] = w.start(w.options_naming_it());
    ASSERT_TRUE(s.wait_idle());
    for (const Answer& a : answers) {
        SCOPED_TRACE(a.file);
        ASSERT_TRUE(go_to(s, view, index_of_listed(view.lines, a.file)));
        ASSERT_TRUE(settle(s, "d"));
        const std::string question = std::string("delete `") + a.file + "'? (y|n) ";
        EXPECT_EQ(s.row(23), question.substr(0, question.size() - 1));
        EXPECT_EQ(s.cursor_row(), 23);
        EXPECT_EQ(s.cursor_col(), static_cast<int>(question.size()));
        ASSERT_TRUE(settle(s, a.keys));
        if (a.deletes)
            view.drop_current();
        EXPECT_TRUE(shows(s, view, title)); // the message row blank, the cursor back
        EXPECT_EQ(exists(w.at(a.file)), !a.deletes);
    }
    EXPECT_EQ(ls_lines("-al", w.path).size(), view.lines.size());
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(Delete, DirectoriesLinksAndTheDotLines) {
    WorkDir w{"empty/", "full/", {"full/inside", "x"}, "target/", {"target/kept", "x"}};
    w.symlink("target", "link");
    w.symlink("target", "link_kept");
    auto& [s, view, title] = w.start(w.options_naming_it());
    ASSERT_TRUE(s.wait_idle());

    // A directory that holds files is asked about with their count.
    ASSERT_TRUE(go_to(s, view, index_of_listed(view.lines, "full")));
    ASSERT_TRUE(settle(s, "d"));
    EXPECT_EQ(s.row(23), "Delete `full' and the 1 file in it? (y|n)");
    ASSERT_TRUE(settle(s, "n"));
    EXPECT_TRUE(shows(s, view, title));
    EXPECT_TRUE(exists(w.at("full/inside")));

    ASSERT_TRUE(go_to(s, view, index_of_listed(view.lines, "empty")));
    ASSERT_TRUE(settle(s, "dy"));
    view.drop_current();
    EXPECT_TRUE(shows(s, view, title));
    EXPECT_FALSE(exists(w.at("empty")));

    // The link itself goes, though it leads to a directory; what it led to stays.
    ASSERT_TRUE(go_to(s, view, index_of_listed(view.lines, "link")));
    ASSERT_TRUE(settle(s, "dy"));
    view.drop_current();
    EXPECT_TRUE(shows(s, view, title));
    EXPECT_FALSE(exists(w.at("link")));
    EXPECT_TRUE(exists(w.at("link_kept")));
    EXPECT_TRUE(exists(w.at("target/kept")));

    for (int dot : {0, 1}) {
        SCOPED_TRACE(dot);
        ASSERT_TRUE(go_to(s, view, dot));
        ASSERT_TRUE(settle(s, "d"));
        EXPECT_TRUE(shows(s, view, title, "`deletion' of `.' and `..' is not allowed"));
        ASSERT_TRUE(settle(s, "r"));
        EXPECT_TRUE(shows(s, view, title, "`renaming' of `.' and `..' is not allowed"));
    }
    EXPECT_TRUE(exists(w.path));
    EXPECT_EQ(ls_lines("-al", w.path).size(), view.lines.size());
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// Names that a shell, or a program's option parser, would take apart are
// renamed and deleted as themselves, and nothing else is touched. Every
// other name is renamed (to such a name) before it is deleted.
TEST(DeleteRename, NamesAreTakenLiterally) {
    const std::vector<std::string> names = {"-rf",        "-x",        "my file", " lead",
                                            "trail ",     "it's",      "q\"uote", "*",
                                            "a;touch P1", "new\nline", "$(x)"};
    WorkDir w{{"keep", "x"}};
    std::set<std::string> expected = {"keep"};
    for (const auto& name : names) {
        w.file(name, name);
        expected.insert(name);
    }
    auto& [s, view, title] = w.start(w.options_naming_it());
    ASSERT_TRUE(s.wait_idle());
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string name = names[i];
        SCOPED_TRACE(::testing::PrintToString(name));
        ASSERT_TRUE(go_to(s, view, index_of_name(view.lines, name)));
        if (i % 2 == 0) {
            const std::string target = "-n " + std::to_string(i) + " it's \"q\" * $HOME;x";
            ASSERT_TRUE(settle(s, "r\025" + target + "\r"));
            view.replace_current(ls_one(w.path, target));
            EXPECT_TRUE(shows(s, view, title, renamed));
            expected.erase(name);
            expected.insert(target);
            EXPECT_EQ(entries(w.path), expected);
            EXPECT_EQ(contents_of(w.at(target)), name);
            name = target;
        }
        ASSERT_TRUE(settle(s, "d"));
        std::string shown = name; // the message row shows no control characters
        std::replace(shown.begin(), shown.end(), '\n', '?');
        EXPECT_EQ(s.row(23), "delete `" + shown + "'? (y|n)");
        ASSERT_TRUE(settle(s, "y"));
        view.drop_current();
        EXPECT_TRUE(shows(s, view, title));
        expected.erase(name);
        EXPECT_EQ(entries(w.path), expected);
    }
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// ---------------------------------------------------------------------------
// Renaming.

class RenameOn : public ::testing::TestWithParam<std::string> {};

TEST_P(RenameOn, KeepsTheLineInPlaceOrDropsItWhenTheFileLeaves) {
    WorkDir w;
    w.tmp.dir("elsewhere");
    for (int i = 10; i < 30; ++i)
        w.file("r" + std::to_string(i), std::to_string(i));
    w.dir("sub");
    w.file("sub/inside");
    Options o = w.options_naming_it();
    o.term = GetParam();
    o.rows = 10;
    auto& [s, view, title] = w.start(o);
    ASSERT_TRUE(s.wait_idle());

    struct Step {
        std::string keys; // movement keys before `r`
        std::string typed;
        Drop expected_drop; // how the screen closes up when the file leaves
    };
    const std::vector<Step> steps = {
        // In place, though "zz" sorts last; a directory as itself.
        {"<jjj", "zz", Drop::list_goes_on},
        // Wider than the screen, wide again, and back.
        {"j", "L" + std::string(90, 'x'), Drop::list_goes_on},
        {"", "M" + std::string(95, 'x'), Drop::list_goes_on},
        {"", "r12", Drop::list_goes_on},
        {">", "sub2", Drop::list_ends_below},
        // Out of the directory, with each way of closing up.
        {"<jjjjjjj", "../elsewhere/x1", Drop::list_goes_on},
        {">kk", "../elsewhere/x2", Drop::list_ends_below},
        {">", "../elsewhere/x3", Drop::last_line}, // the directory, renamed above
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.typed);
        ASSERT_TRUE(move(s, view, step.keys));
        const std::string old_name = listed_name(view.lines[view.current]);
        const std::vector<std::string> before = view.listing();
        ASSERT_TRUE(settle(s, "r\025"));
        EXPECT_EQ(s.row(9), "(C-g to Abort) Rename to:");
        std::size_t m = s.mark();
        ASSERT_TRUE(settle(s, step.typed + "\r"));
        const bool leaves = step.typed.starts_with("../");
        if (leaves) {
            ASSERT_EQ(drop_name(drop_case(view)), std::string(drop_name(step.expected_drop)));
            view.drop_current();
            const std::string moved = w.tmp.path() + "/" + step.typed.substr(3);
            if (old_name.starts_with("r")) {
                EXPECT_EQ(contents_of(moved), old_name.substr(1));
            } else {
                EXPECT_TRUE(exists(moved + "/inside"));
            }
        } else {
            view.replace_current(ls_one(w.path, step.typed));
            EXPECT_EQ(listed_name(view.lines[view.current]), step.typed);
        }
        // The message is written after the rows moved: it stays on every terminal.
        EXPECT_TRUE(shows(s, view, title, renamed));
        EXPECT_FALSE(exists(w.at(old_name)));
        if (GetParam() == "folva-full") {
            EXPECT_TRUE(only_new_rows_painted(s.bytes_since(m), before, view.listing(),
                                              leaves ? -1 : view.row));
        }
    }
    EXPECT_EQ(ls_lines("-al", w.path).size(), view.lines.size());
    EXPECT_EQ(s.sanitizer_reports(), "");
}

INSTANTIATE_TEST_SUITE_P(Terminals, RenameOn, ::testing::ValuesIn(terminals),
                         [](const auto& info) { return short_name(info.param); });

TEST(Rename, OntoAnExistingNameAsksAndThenReadsTheDirectoryAgain) {
    WorkDir w{{"a", "from a"}, {"b", "from b"}, {"c", "from c"}, {"z", "from z"}};
    w.tmp.dir("elsewhere");
    w.tmp.file("elsewhere/taken", "taken");
    auto& [s, view, title] = w.start(w.options_naming_it());
    ASSERT_TRUE(s.wait_idle());

    ASSERT_TRUE(go_to(s, view, index_of_listed(view.lines, "a")));
    for (const char* no : {"n", "\r"}) {
        ASSERT_TRUE(settle(s, "r\025b\r"));
        EXPECT_EQ(s.row(23), "overwrite `b'? (y|n)");
        ASSERT_TRUE(settle(s, no));
        EXPECT_TRUE(shows(s, view, title));
        EXPECT_EQ(contents_of(w.at("a")), "from a");
        EXPECT_EQ(contents_of(w.at("b")), "from b");
    }

    ASSERT_TRUE(settle(s, "r\025b\ry"));
    EXPECT_FALSE(exists(w.at("a")));
    EXPECT_EQ(contents_of(w.at("b")), "from a");
    std::vector<std::string> lines = ls_lines("-al", w.path);
    view.reread(lines, index_of_listed(lines, "b"));
    EXPECT_TRUE(shows(s, view, title, renamed));

    // Onto a file of another directory: the line leaves.
    ASSERT_TRUE(go_to(s, view, index_of_listed(view.lines, "c")));
    ASSERT_TRUE(settle(s, "r\025../elsewhere/taken\r"));
    EXPECT_EQ(s.row(23), "overwrite `../elsewhere/taken'? (y|n)");
    ASSERT_TRUE(settle(s, "y"));
    view.drop_current();
    EXPECT_TRUE(shows(s, view, title, renamed));
    EXPECT_EQ(contents_of(w.tmp.path() + "/elsewhere/taken"), "from c");

    // A name typed with a path into the directory shown: the renamed file is
    // still the one kept current, not the line at the old one's place.
    ASSERT_TRUE(go_to(s, view, index_of_listed(view.lines, "z")));
    ASSERT_TRUE(settle(s, "r\025./b\r"));
    EXPECT_EQ(s.row(23), "overwrite `./b'? (y|n)");
    ASSERT_TRUE(settle(s, "y"));
    EXPECT_EQ(contents_of(w.at("b")), "from z");
    lines = ls_lines("-al", w.path);
    view.reread(lines, index_of_listed(lines, "b"));
    EXPECT_TRUE(shows(s, view, title, renamed));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// "sub2/" names the directory sub2 of the directory shown, not one below it;
// an existing directory is where the file goes, keeping its name.
TEST(Rename, ADirectoryTypedWithATrailingSlashStaysInTheListing) {
    WorkDir w{"sub/", "sub/inside", "taken/", {"x", "new x\n"}, {"taken/x", "old x\n"}};
    auto& [s, view, title] = w.start(w.options_naming_it());
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, index_of_listed(view.lines, "sub")));
    ASSERT_TRUE(settle(s, "r\025sub2/\r"));
    view.replace_current(ls_one(w.path, "sub2"));
    EXPECT_TRUE(shows(s, view, title, renamed));
    EXPECT_TRUE(exists(w.at("sub2/inside")));

    // Into an existing directory, with or without the slash: no question
    // when nothing there has the name, and the line leaves the listing.
    ASSERT_TRUE(settle(s, "r\025taken/\r"));
    EXPECT_TRUE(exists(w.at("taken/sub2/inside")));
    EXPECT_FALSE(exists(w.at("sub2")));
    view.drop_current();
    EXPECT_TRUE(shows(s, view, title, renamed));

    // The question names the file that would be replaced there.
    ASSERT_TRUE(go_to(s, view, index_of_listed(view.lines, "x")));
    ASSERT_TRUE(settle(s, "r\025taken\r"));
    EXPECT_EQ(s.row(23), "overwrite `taken/x'? (y|n)");
    ASSERT_TRUE(settle(s, "n"));
    EXPECT_EQ(contents_of(w.at("taken/x")), "old x\n");
    EXPECT_TRUE(shows(s, view, title));
    ASSERT_TRUE(settle(s, "r\025taken\r"));
    ASSERT_TRUE(settle(s, "y"));
    EXPECT_EQ(contents_of(w.at("taken/x")), "new x\n");
    EXPECT_FALSE(exists(w.at("x")));
    view.drop_current();
    EXPECT_TRUE(shows(s, view, title, renamed));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(Rename, SameNameFailuresAndAbortsLeaveTheListing) {
    WorkDir w{{"a", "a"}, {"b", "b"}};
    auto& [s, view, title] = w.start(w.options_naming_it());
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, index_of_listed(view.lines, "a")));

    struct Case {
        const char* label;
        std::string typed, end; // the answer, and the key that ends it
        std::string message;
    };
    const std::vector<Case> cases = {
        // The same name: no question; the line is listed again, with its own
        // column widths.
        {"same_name", "a", "\r", renamed},
        {"missing_directory", "nodir/x", "\r", "`rename' failed: No such file or directory"},
        {"through_a_file", "b/x", "\r", "`rename' failed: Not a directory"},
        {"empty_answer", "", "\r", "not a valid file name"},
        {"ctrl_g", "abc", "\x07", "Aborted"},
        // The same file through a path: no question either; listed by its name.
        {"same_through_a_path", "./a", "\r", renamed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(settle(s, "j")); // takes the last message away
        ASSERT_TRUE(settle(s, "k"));
        std::size_t m = s.mark();
        ASSERT_TRUE(settle(s, "r\025" + c.typed + c.end));
        const std::string listed = view.lines[view.current];
        if (c.message == renamed)
            view.replace_current(ls_one(w.path, "a"));
        EXPECT_TRUE(shows(s, view, title, c.message));
        EXPECT_EQ(contents_of(w.at("a")), "a");
        EXPECT_EQ(contents_of(w.at("b")), "b");
        // Nothing else is written than the prompt, the answer, the message and
        // what changed on the line.
        std::string text = painted_text(s.bytes_since(m));
        EXPECT_TRUE(text.starts_with("(C-g to Abort) Rename to: a" + c.typed + c.message)) << text;
        if (c.message != renamed) {
            EXPECT_TRUE(text.ends_with(c.message)) << text;
        }
        EXPECT_LT(text.size(), 27 + c.typed.size() + c.message.size() + listed.size() / 2) << text;
    }
    EXPECT_FALSE(exists(w.at("abc")));
    EXPECT_EQ(ls_lines("-al", w.path).size(), view.lines.size());
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// A new name typed as a path that stays in the directory shown is listed by
// the name the directory has for it, and the commands after it use that name.
TEST(Rename, APathIntoTheDirectoryShownIsListedByTheFilesName) {
    WorkDir w{{"a", "a\n"}, "sub/"};
    w.tools.pass_on("gzip");
    Options o = w.options_naming_it();
    o.env = {w.tools.on_path()};
    auto& [s, view, title] = w.start(o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, index_of_listed(view.lines, "a")));
    for (const std::string& typed : {std::string("./b"), w.at("sub/../c")}) {
        SCOPED_TRACE(typed);
        ASSERT_TRUE(settle(s, "r\025" + typed + "\r"));
        view.replace_current(ls_one(w.path, typed.substr(typed.size() - 1)));
        EXPECT_TRUE(shows(s, view, title, renamed));
    }
    ASSERT_TRUE(settle(s, "C"));
    EXPECT_EQ(gunzipped(w.at("c.z")), "a\n");
    view.replace_current(ls_one(w.path, "c.z"));
    EXPECT_TRUE(shows(s, view, title, "Compressing ... done"));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(Rename, TildeIsTheHomeDirectory) {
    WorkDir w{{"a", "a"}, {"b", "b"}};
    Options o = w.options_naming_it();
    o.env = {{"HOME", w.path}};
    auto& [s, view, title] = w.start(o);
    ASSERT_TRUE(s.wait_idle());

    // Into the directory shown: listed by its name there.
    ASSERT_TRUE(go_to(s, view, index_of_listed(view.lines, "a")));
    ASSERT_TRUE(settle(s, "r\025~/a2\r"));
    view.replace_current(ls_one(w.path, "a2"));
    EXPECT_TRUE(shows(s, view, title, renamed));
    EXPECT_EQ(contents_of(w.at("a2")), "a");

    // And out of it.
    ASSERT_TRUE(go_to(s, view, index_of_listed(view.lines, "b")));
    ASSERT_TRUE(settle(s, "r\025~/../b2\r"));
    view.drop_current();
    EXPECT_TRUE(shows(s, view, title, renamed));
    EXPECT_EQ(contents_of(w.tmp.path() + "/b2"), "b");
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(Rename, TheLineIsRewrittenWithOnlyWhatDiffers) {
    WorkDir w;
    // As wide a size as any: the file's own listing then has the listing's columns.
    std::filesystem::resize_file(w.file("abcd"), 1000000);
    w.file("other");
    auto& [s, view, title] = w.start(w.options_naming_it());
    ASSERT_TRUE(s.wait_idle());
    const int at = index_of_listed(w.lines, "abcd");
    ASSERT_EQ(ls_one(w.path, "abcd"), w.lines[at]);
    ASSERT_TRUE(go_to(s, view, at));

    struct Case {
        std::string typed;
        std::string sent; // the characters written on the row
    };
    const std::vector<Case> cases = {{"abce", "e"}, {"abcefg", "fg"}, {"abc", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(settle(s, "r\025" + c.typed));
        std::size_t m = s.mark();
        ASSERT_TRUE(settle(s, "\r"));
        view.replace_current(ls_one(w.path, c.typed));
        EXPECT_TRUE(shows(s, view, title, renamed));
        std::string sent = s.bytes_since(m);
        EXPECT_EQ(painted_text(sent), renamed + c.sent);
        // The prompt row cleared, the message, one motion, the characters,
        // (a clear for the shorter name) and the cursor back.
        EXPECT_LE(sent.size(), renamed.size() + c.sent.size() + 50)
            << ::testing::PrintToString(sent);
        ASSERT_TRUE(settle(s, "j"));
        ASSERT_TRUE(settle(s, "k"));
    }
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// When the renamed file cannot be listed its line stays, unless it is gone
// altogether; the message row says which.
TEST(Rename, AFileThatIsNotListedIsReported) {
    WorkDir w{{"a", "a"}, {"b", "b"}, {"c", "c"}};
    Tools& tools = w.tools;
    // An ls that lists nothing for names beginning "unlisted", and that
    // removes names beginning "vanish" before listing nothing.
    tools.script("ls", "for last; do :; done\n"
                       "case \"$last\" in\n"
                       "unlisted*) exit 2 ;;\n"
                       "vanish*) rm -f -- \"$last\"; exit 2 ;;\n"
                       "esac\n"
                       "exec " +
                           real_program("ls") + " \"$@\"\n");
    Options o = w.options_naming_it();
    // The listing command, not folva's own lister: the stand-in ls decides.
    o.env = {tools.on_path(), {"FOLVA_LISTING", "ls"}};
    auto& [s, view, title] = w.start(o);
    ASSERT_TRUE(s.wait_idle());

    ASSERT_TRUE(go_to(s, view, index_of_listed(view.lines, "a")));
    ASSERT_TRUE(settle(s, "r\025unlisted_a\r"));
    EXPECT_TRUE(shows(s, view, title, "couldn't list `unlisted_a'"));
    EXPECT_EQ(contents_of(w.at("unlisted_a")), "a");

    ASSERT_TRUE(go_to(s, view, index_of_listed(view.lines, "b")));
    ASSERT_TRUE(settle(s, "r\025vanish_b\r"));
    view.drop_current();
    EXPECT_TRUE(shows(s, view, title, "`vanish_b' is no longer there"));
    EXPECT_TRUE(s.running());
    EXPECT_EQ(s.sanitizer_reports(), "");
}

} // namespace
} // namespace e2e
