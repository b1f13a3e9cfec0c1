// Prompts as users expect them: r, L and S start from the current name, Tab
// completes at every prompt that takes a file name (a '/' after the only
// directory, the candidates listed on a second Tab over the lowest listing
// rows, which come back afterwards), and Esc alone leaves every prompt and
// question with nothing done.
#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "folva_screen.h"
#include "harness.h"
#include "steps.h"

namespace e2e {
namespace {

const std::string abort_hint = "(C-g to Abort) ";
const std::string ctrl_u = "\x15";
const std::string esc = "\033";

mode_t mode_of(const std::string& path) {
    struct stat status {};
    stat(path.c_str(), &status);
    return status.st_mode;
}

TEST(Prompts, RenameAndLinksOpenWithTheCurrentNameTheCursorAtItsEnd) {
    WorkDir w{{"notes", "notes\n"}, "sub/"};
    auto& [s, view, title] = w.start();
    ASSERT_TRUE(s.wait_idle());
    struct Case {
        std::string key, prompt, made;
        bool new_line; // the name made gets a line below; else the line is renamed
    };
    for (const Case& c : {
             Case{"S", "Symbolic link to `notes' at: ", "notes-s", true},
             Case{"L", "Link to: ", "notes-l", true},
             Case{"r", "Rename to: ", "notes-r", false},
         }) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(go_to(s, view, "notes"));
        ASSERT_TRUE(settle(s, c.key));
        EXPECT_EQ(s.row(23), abort_hint + c.prompt + "notes");
        EXPECT_EQ(s.cursor_col(), int(abort_hint.size() + c.prompt.size() + 5));
        ASSERT_TRUE(settle(s, c.made.substr(5) + "\r"));
        if (c.new_line)
            view.insert_below(ls_one(w.path, c.made));
        else
            view.replace_current(ls_one(w.path, c.made));
        EXPECT_EQ(contents_of(w.at(c.made)), "notes\n");
    }
    EXPECT_TRUE(shows(s, view, title, "`rename' was successful"));
    // Ctrl-U rubs the name out whole; Return on nothing makes nothing.
    ASSERT_TRUE(settle(s, "r" + ctrl_u));
    EXPECT_EQ(s.row(23), trimmed(abort_hint + "Rename to: "));
    EXPECT_EQ(s.cursor_col(), int(abort_hint.size() + 11));
    ASSERT_TRUE(settle(s, "\r"));
    EXPECT_TRUE(shows(s, view, title, "not a valid file name"));
    EXPECT_EQ(entries(w.path), (std::set<std::string>{"notes-l", "notes-r", "notes-s", "sub"}));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(Prompts, TabCompletesAtEveryPromptForANameAndEscLeavesEveryPrompt) {
    WorkDir w{{"notes", "notes\n"}, "subdir/", "subdir/inner"};
    Options o = w.options_with_tools();
    for (const char* program : {"chgrp", "chmod", "sh"})
        w.tools.recorder(program, "ran");
    auto& [s, view, title] = w.start(o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "notes"));
    const mode_t mode = mode_of(w.at("notes"));
    struct Case {
        std::string key, prompt;
        bool completes;
    };
    for (const Case& c : {
             Case{"c", "Copy to: ", true},
             Case{"r", "Rename to: ", true},
             Case{"L", "Link to: ", true},
             Case{"S", "Symbolic link to `notes' at: ", true},
             Case{"E", "Directory to edit: ", true},
             Case{"+", "Make directory: ", true},
             Case{"N", "New file: ", true},
             Case{"!", "!", false},
             Case{"/", "Search forward for: ", false},
             Case{"T", "Tag names containing: ", false},
         }) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(settle(s, c.key + ctrl_u + "su\t"));
        const std::string typed = c.completes ? "subdir/" : "su";
        EXPECT_EQ(s.row(23), abort_hint + c.prompt + typed);
        // Twice: the prompt was left by the first.
        ASSERT_TRUE(settle(s, "\t" + esc));
        EXPECT_TRUE(shows(s, view, title, "Aborted"));
    }
    for (const char* key : {"G", "M", "\\"}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(settle(s, std::string(key) + "x"));
        ASSERT_TRUE(settle(s, esc));
        EXPECT_TRUE(shows(s, view, title, "Aborted"));
    }
    EXPECT_EQ(entries(w.path), (std::set<std::string>{"notes", "subdir"}));
    EXPECT_EQ(entries(w.at("subdir")), (std::set<std::string>{"inner"}));
    EXPECT_EQ(mode_of(w.at("notes")), mode);
    EXPECT_EQ(w.tools.log("ran"), "");
    EXPECT_TRUE(s.running());
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(Prompts, EscAtAQuestionAnswersNoAsCtrlGDoes) {
    WorkDir w{{"notes", "notes\n"}, {"other", "other\n"}};
    auto& [s, view, title] = w.start();
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "notes"));
    struct Case {
        std::string keys, question, message;
    };
    for (const Case& c : {
             Case{"d", "delete `notes'? (y|n)", ""},
             Case{"c" + ctrl_u + "other\r", "overwrite 'other'? (y|n)", ""},
             Case{"r" + ctrl_u + "other\r", "overwrite `other'? (y|n)", ""},
             Case{"O", "Set sort order to? [a, c, t, u, s, x, r]:", "Sort order not changed."},
         }) {
        SCOPED_TRACE(c.keys);
        ASSERT_TRUE(settle(s, c.keys));
        EXPECT_EQ(s.row(23), c.question);
        ASSERT_TRUE(settle(s, esc));
        EXPECT_TRUE(shows(s, view, title, c.message));
    }
    EXPECT_EQ(contents_of(w.at("notes")), "notes\n");
    EXPECT_EQ(contents_of(w.at("other")), "other\n");
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// A second Tab lists what the name may go on to over the lowest listing
// rows; the prompt's end paints those rows again from the listing.
TEST(Prompts, ASecondTabListsTheCandidatesAndTheListingComesBack) {
    WorkDir w{{"notes", "notes\n"}, "doc/", "doc-base/", "many/"};
    for (int i = 0; i < 200; ++i)
        w.file("many/m" + std::to_string(100 + i));
    Options o = w.options();
    o.rows = 12;
    auto& [s, view, title] = w.start(o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "notes"));
    const std::string prompt = abort_hint + "Copy to: ";

    // The common start first, then the two names on the lowest listing row.
    ASSERT_TRUE(settle(s, "c" + ctrl_u + "do\t"));
    EXPECT_EQ(s.row(11), prompt + "doc");
    ASSERT_TRUE(settle(s, "\t"));
    EXPECT_EQ(s.row(9), "doc       doc-base");
    EXPECT_EQ(s.row(8), trimmed(view.listing()[8])) << "only the rows it needs";
    EXPECT_EQ(s.row(11), prompt + "doc");
    EXPECT_EQ(s.cursor_row(), 11);
    EXPECT_EQ(s.cursor_col(), int(prompt.size() + 3));
    ASSERT_TRUE(settle(s, esc));
    EXPECT_TRUE(shows(s, view, title, "Aborted"));

    // More than the rows hold: as many as fit, and the count of the rest;
    // a shorter list afterwards gives the rows it no longer needs back.
    ASSERT_TRUE(settle(s, "c" + ctrl_u + "many/m\t\t"));
    const int per_row = 13, name_rows = 9;
    EXPECT_EQ(s.row(9), "... and " + std::to_string(200 - per_row * name_rows) + " more");
    EXPECT_EQ(s.row(0).substr(0, 12), "m100  m109  ");
    ASSERT_TRUE(settle(s, "1\t\t"));
    EXPECT_EQ(s.row(11), prompt + "many/m1");
    EXPECT_EQ(s.row(2).substr(0, 12), "m100  m108  ") << "100 names, 8 rows";
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(s.row(row), trimmed(view.listing()[row])) << row;
    ASSERT_TRUE(settle(s, "9\t\t"));
    EXPECT_EQ(s.row(9), "m190  m191  m192  m193  m194  m195  m196  m197  m198  m199");
    for (int row = 0; row < 9; ++row)
        EXPECT_EQ(s.row(row), trimmed(view.listing()[row])) << row;

    // Return: the listing is back before the command's own change shows.
    ASSERT_TRUE(settle(s, ctrl_u + "copy\r"));
    view.insert_below(ls_one(w.path, "copy"));
    EXPECT_TRUE(shows(s, view, title, "`copy' was successful"));
    EXPECT_EQ(contents_of(w.at("copy")), "notes\n");
    EXPECT_EQ(s.sanitizer_reports(), "");
}

} // namespace
} // namespace e2e
