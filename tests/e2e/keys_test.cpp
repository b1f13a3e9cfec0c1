// The keys of a modern keyboard: whole key sequences, the arrows in the
// listing, the prompt's line editor, Ctrl-C at prompts and questions, and
// telling where the current line is.
#include <pwd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "folva_screen.h"
#include "harness.h"
#include "steps.h"

namespace e2e {
namespace {

const std::string copy_prompt = "(C-g to Abort) Copy to: ";

// Columns of UTF-8 text of narrow characters: one for each first byte.
int narrow_columns(const std::string& text) {
    int columns = 0;
    for (unsigned char c : text)
        columns += (c & 0xC0) != 0x80;
    return columns;
}

// Directory "d" with two files and a directory; the editor, pager, shell
// and print command record a call, and so, when asked, do the programs of
// the file commands.
struct KeysFixture : WorkDir {
    explicit KeysFixture(const std::string& term = "folva-full", bool record_file_programs = true)
        : WorkDir{{"notes", "notes\n"}, {"other", "other\n"}, "sub/", "sub/inner"} {
        if (record_file_programs) {
            for (const char* program : {"gzip", "compress", "uncompress", "chgrp", "chmod", "cp",
                                        "ln", "mv", "rm", "lpr", "lp", "print"})
                tools.recorder(program, "ran");
        }
        o.term = term;
        for (const char* variable : {"EDITOR", "PAGER", "SHELL", "FOLVAPRT"})
            o.env.push_back({variable, tools.recorder(std::string("run-") + variable, "ran")});
    }
    Options o = options_with_tools();
};

// ---------------------------------------------------------------------------
// Key sequences that folva has no use for.

// What the keys of a PC keyboard send that folva does not bind, in the forms
// terminals use: SS3 and CSI, with and without modifiers, the console's own.
const std::vector<std::string> unbound_keys = {
    // F1-F12
    "\033OP", "\033OQ", "\033OR", "\033OS", "\033[11~", "\033[12~", "\033[13~", "\033[14~",
    "\033[15~", "\033[17~", "\033[18~", "\033[19~", "\033[20~", "\033[21~", "\033[23~", "\033[24~",
    "\033[[A", "\033[[B", "\033[[C", "\033[[D", "\033[[E", "\033[1;2P", "\033O2Q", "\033[15;5~",
    // Insert, Delete, Shift-Tab
    "\033[2~", "\033[3~", "\033[Z",
    // Ctrl-, Alt- and Shift-arrows
    "\033[1;5A", "\033[1;5B", "\033[1;5C", "\033[1;5D", "\033O5C", "\033O5D", "\033Oc", "\033Od",
    "\033[1;3A", "\033[1;3B", "\033[1;3C", "\033[1;3D", "\033\033[C", "\033\033OD", "\033[1;2C",
    "\033[1;2D", "\033[a", "\033[d",
    // Ctrl-Home, Ctrl-End, Ctrl-Page Down, Alt-Page Up
    "\033[1;5H", "\033[1;5F", "\033[6;5~", "\033[5;3~"};

class UnboundKeysOn : public ::testing::TestWithParam<std::string> {};

TEST_P(UnboundKeysOn, OnlyRingTheBellAndChangeNothing) {
    KeysFixture fx(GetParam());
    auto& [s, view, title] = fx.start(fx.o);
    ASSERT_TRUE(s.wait_idle());
    // A plain file is current: Right would only ring the bell there too.
    ASSERT_TRUE(go_to(s, view, "notes"));
    const std::set<std::string> before = entries(fx.path);
    const std::vector<std::string> screen = s.screen();
    for (const std::string& key : unbound_keys) {
        SCOPED_TRACE(::testing::PrintToString(key));
        const std::size_t mark = s.mark();
        ASSERT_TRUE(settle(s, key));
        EXPECT_EQ(s.bytes_since(mark), "\a");
    }
    EXPECT_EQ(s.screen(), screen);
    EXPECT_TRUE(shows(s, view, title));
    EXPECT_EQ(entries(fx.path), before);
    EXPECT_EQ(contents_of(fx.at("notes")), "notes\n");
    EXPECT_EQ(fx.tools.log("ran"), "") << "a program was started";
    ASSERT_TRUE(s.running());
    s.send("q");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// The test terminal and real entries with keypad strings of their own.
INSTANTIATE_TEST_SUITE_P(Terminals, UnboundKeysOn,
                         ::testing::Values("folva-full", "xterm-256color", "linux"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// ---------------------------------------------------------------------------
// Right and Left in the listing.

TEST(ArrowKeys, RightOpensADirectoryAndLeftBacksUpInEveryForm) {
    struct Case {
        const char* label;
        const char* term;
        const char* right;
        const char* left;
    };
    for (const Case& c : {Case{"csi", "folva-full", "\033[C", "\033[D"},
                          Case{"ss3", "folva-full", "\033OC", "\033OD"},
                          Case{"entry", "folva-letterkeys", "\033C", "\033D"}}) {
        SCOPED_TRACE(c.label);
        KeysFixture fx(c.term);
        auto& [s, view, title] = fx.start(fx.o);
        ASSERT_TRUE(s.wait_idle());
        const std::string sub = fx.at("sub");

        // On a file and on the first view, only the bell.
        ASSERT_TRUE(go_to(s, view, "notes"));
        std::size_t mark = s.mark();
        ASSERT_TRUE(settle(s, c.right));
        EXPECT_EQ(s.bytes_since(mark), "\a");
        mark = s.mark();
        ASSERT_TRUE(settle(s, c.left));
        EXPECT_EQ(s.bytes_since(mark), "\a");
        ASSERT_TRUE(s.running()) << "Left on the first view quit";

        ASSERT_TRUE(go_to(s, view, "sub"));
        ASSERT_TRUE(settle(s, c.right));
        ViewModel inner(ls_lines("-al", sub), 24, 80);
        EXPECT_TRUE(shows(s, inner, title_line(absolute(sub), 80), read_done));
        ASSERT_TRUE(settle(s, c.left));
        EXPECT_TRUE(shows(s, view, title)) << "the first view comes back as it was left";
        EXPECT_EQ(fx.tools.log("ran"), "");
        s.send("q");
        EXPECT_EQ(s.wait_exit(), 0);
        EXPECT_EQ(s.sanitizer_reports(), "");
    }
}

// With the terminal's entry, an escape and a letter are a key of its own;
// everywhere else ESC < and ESC v keep their meaning.
TEST(ArrowKeys, EscapeWithALetterKeepsItsMeaning) {
    KeysFixture fx;
    for (int i = 0; i < 40; ++i)
        fx.file("f" + std::to_string(10 + i));
    auto& [s, view, title] = fx.start(fx.o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(move(s, view, ">"));
    view.key("\x1a"); // ESC v pages back as b does
    ASSERT_TRUE(settle(s, "\033v"));
    EXPECT_TRUE(shows(s, view, title));
    view.key("<");
    ASSERT_TRUE(settle(s, "\033<"));
    EXPECT_TRUE(shows(s, view, title));
    // A lone escape, then the letter typed later.
    view.key(">");
    ASSERT_TRUE(settle(s, "\033"));
    ASSERT_TRUE(settle(s, ">"));
    EXPECT_TRUE(shows(s, view, title));
    const std::size_t mark = s.mark();
    ASSERT_TRUE(settle(s, "\033C"));
    EXPECT_EQ(s.bytes_since(mark), "\a") << "ESC C is no command";
    EXPECT_EQ(fx.tools.log("ran"), "");
    s.send("q");
    EXPECT_EQ(s.wait_exit(), 0);
}

// ---------------------------------------------------------------------------
// The entry's own key strings.

// The entry's key strings are the bytes the terminal sends, a caret or a
// backslash among them: in the listing and at a prompt alike, and a
// function key's string ending in a caret is read whole.
TEST(EntryKeys, KeyStringsWithACaretOrABackslashAreTheKeysTheyName) {
    KeysFixture fx("folva-caretkeys", false);
    for (int i = 0; i < 40; ++i)
        fx.file("f" + std::to_string(10 + i));
    auto& [s, view, title] = fx.start(fx.o);
    ASSERT_TRUE(s.wait_idle());
    const std::string home = "\033[7^", end = "\033[8\\", f1 = "\033[11^";
    view.key(">");
    ASSERT_TRUE(settle(s, end));
    EXPECT_TRUE(shows(s, view, title));
    view.key("<");
    ASSERT_TRUE(settle(s, home));
    EXPECT_TRUE(shows(s, view, title));
    std::size_t mark = s.mark();
    ASSERT_TRUE(settle(s, f1));
    EXPECT_EQ(s.bytes_since(mark), "\a");
    EXPECT_TRUE(shows(s, view, title));

    ASSERT_TRUE(go_to(s, view, "notes"));
    ASSERT_TRUE(settle(s, "c"));
    ASSERT_TRUE(settle(s, "abc" + home + "x" + end + "y" + f1));
    EXPECT_EQ(s.row(23), copy_prompt + "xabcy");
    ASSERT_TRUE(settle(s, "\x07"));
    s.send("q");
    EXPECT_TRUE(ended_cleanly(s));
}

// A key string that begins with a character typed as itself is no key a
// terminal sends: it is passed by, the arrow keeps its standard forms and
// the character its own meaning (\\ searches backward).
TEST(EntryKeys, AKeyStringBeginningWithATypedCharacterIsPassedBy) {
    for (const char* term : {"folva-badkey", "folva-badctrl"}) {
        SCOPED_TRACE(term);
        KeysFixture fx(term, false);
        auto& [s, view, title] = fx.start(fx.o);
        ASSERT_TRUE(s.wait_idle());
        view.key("j");
        view.key("j");
        view.key("k");
        ASSERT_TRUE(settle(s, "\033[B\033OB\033[A"));
        EXPECT_TRUE(shows(s, view, title));
        ASSERT_TRUE(settle(s, "\\"));
        EXPECT_EQ(s.row(23), "(C-g to Abort) Search backward for:");
        ASSERT_TRUE(settle(s, "x^1\x07"));
        s.send("q");
        EXPECT_TRUE(ended_cleanly(s));
    }
}

// ---------------------------------------------------------------------------
// The prompt's line editor.

TEST(PromptEditing, KeySequencesEditTheAnswerAndNeverBecomePartOfIt) {
    struct Case {
        const char* keys;
        const char* answer; // a new name each time: a copy onto a file asks first
    };
    const Case cases[] = {
        {"new\033[Dname", "nenamew"},
        {"abc\033OD\033OD\033[3~", "ac"},
        {"abc\033OHx\033OFy", "xabcy"},
        {"abc\033[1~w\033[4~z", "wabcz"},
        {"abc\001u\005v", "uabcv"},
        {"junk\025kept", "kept"},
        {"one two\027three", "one three"},
        {"one two  \027\027x", "x"},
        {"a\033OP\033[1;5C\033[2~\033[Zb", "ab"},
        {"ab\033[D\033[D\033[Dc", "cab"},
        {"ab\033[C\033[3~c\033[D\bd", "adc"},
        // Alt-t and Alt-Left, as an escape before the key.
        {"al\033tt\033\033[D\033\033[Der", "alter"},
    };
    KeysFixture fx("folva-full", false);
    auto& [s, view, title] = fx.start(fx.o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "notes"));
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.keys)));
        ASSERT_TRUE(settle(s, "c"));
        ASSERT_TRUE(settle(s, c.keys));
        EXPECT_EQ(s.row(23), copy_prompt + c.answer);
        // The copy becomes current, and the next one is a copy of it.
        ASSERT_TRUE(settle(s, "\r"));
        EXPECT_EQ(contents_of(fx.at(c.answer)), "notes\n");
    }
    EXPECT_EQ(
        entries(fx.path),
        (std::set<std::string>{"notes", "other", "sub", "nenamew", "ac", "xabcy", "wabcz", "uabcv",
                               "kept", "one three", "x", "ab", "cab", "adc", "alter"}));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(PromptEditing, TheCursorStandsWhereTypingGoesOn) {
    KeysFixture fx("folva-full", false);
    auto& [s, view, title] = fx.start(fx.o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "notes"));
    ASSERT_TRUE(settle(s, "cabcdef\033[D\033[D"));
    EXPECT_EQ(s.cursor_row(), 23);
    EXPECT_EQ(s.cursor_col(), int(copy_prompt.size() + 4));
    ASSERT_TRUE(settle(s, "\001"));
    EXPECT_EQ(s.cursor_col(), int(copy_prompt.size()));
    ASSERT_TRUE(settle(s, "\033[3~"));
    EXPECT_EQ(s.row(23), copy_prompt + "bcdef");
    EXPECT_EQ(s.cursor_col(), int(copy_prompt.size()));
    // A long answer scrolls the row with the cursor, both ways.
    // A long answer scrolls the row with the cursor, both ways: the 56th
    // character leaves half a row of the answer before the cursor.
    const std::string tail(51, 'x');
    ASSERT_TRUE(settle(s, "\005" + tail));
    EXPECT_EQ(s.row(23), std::string(39, 'x'));
    EXPECT_EQ(s.cursor_col(), 39);
    ASSERT_TRUE(settle(s, "\001"));
    EXPECT_EQ(s.row(23), "bcdef" + tail) << "the answer alone, when it fits";
    EXPECT_EQ(s.cursor_col(), 0);
    ASSERT_TRUE(settle(s, "\033OF"));
    EXPECT_EQ(s.cursor_col(), 56);
    ASSERT_TRUE(settle(s, std::string(30, 'y')));
    EXPECT_EQ(s.row(23), std::string(15, 'x') + std::string(30, 'y'));
    ASSERT_TRUE(settle(s, "\033[H"));
    EXPECT_EQ(s.row(23), ("bcdef" + tail + std::string(30, 'y')).substr(0, 79));
    EXPECT_EQ(s.cursor_col(), 0);
    ASSERT_TRUE(settle(s, "\025"));
    EXPECT_EQ(s.row(23), trimmed(copy_prompt)) << "the prompt comes back";
    EXPECT_EQ(s.cursor_col(), int(copy_prompt.size()));
    ASSERT_TRUE(settle(s, "\a"));
    EXPECT_EQ(s.row(23), "Aborted");
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(PromptEditing, CtrlCAbortsPromptsAndQuestionsAndQuitsTheListing) {
    KeysFixture fx("folva-full", false);
    auto& [s, view, title] = fx.start(fx.o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "notes"));
    for (const char* command : {"c", "r", "!", "/", "E"}) {
        SCOPED_TRACE(command);
        ASSERT_TRUE(settle(s, command));
        ASSERT_TRUE(settle(s, "made\003"));
        EXPECT_TRUE(shows(s, view, title, "Aborted"));
    }
    // The y/n question of a copy onto another file, and of a deletion.
    ASSERT_TRUE(settle(s, "cother\r"));
    EXPECT_EQ(s.row(23), "overwrite 'other'? (y|n)");
    ASSERT_TRUE(settle(s, "\003"));
    EXPECT_TRUE(shows(s, view, title, "Aborted"));
    ASSERT_TRUE(settle(s, "d"));
    ASSERT_TRUE(settle(s, "\003"));
    EXPECT_TRUE(shows(s, view, title, "Aborted"));
    // The sort order's question takes it as any other key that is no order.
    ASSERT_TRUE(settle(s, "O"));
    ASSERT_TRUE(settle(s, "\003"));
    EXPECT_TRUE(shows(s, view, title, "Sort order not changed."));
    EXPECT_EQ(entries(fx.path), (std::set<std::string>{"notes", "other", "sub"}));
    EXPECT_EQ(contents_of(fx.at("other")), "other\n");
    EXPECT_EQ(fx.tools.log("ran"), "");
    // In the listing Ctrl-C still ends folva.
    s.send("\003");
    EXPECT_TRUE(ended_cleanly(s));
}

// Ctrl-C typed at once after the key that opens a prompt or a question, as
// quick typing and pasting give it, is for the prompt: it aborts it and does
// not end folva.
TEST(PromptEditing, CtrlCInTheSameBurstAsThePromptsKeyAbortsIt) {
    KeysFixture fx("folva-full", false);
    auto& [s, view, title] = fx.start(fx.o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "notes"));
    struct Case {
        const char* keys;
        const char* message;
    };
    for (const Case& c :
         {Case{"c\003", "Aborted"}, Case{"r\003", "Aborted"}, Case{"!\003", "Aborted"},
          Case{"/\003", "Aborted"}, Case{"d\003", "Aborted"}, Case{"cother\r\003", "Aborted"},
          Case{"O\003", "Sort order not changed."}}) {
        SCOPED_TRACE(::testing::PrintToString(c.keys));
        ASSERT_TRUE(settle(s, c.keys)) << "folva ended";
        EXPECT_TRUE(shows(s, view, title, c.message));
    }
    EXPECT_EQ(entries(fx.path), (std::set<std::string>{"notes", "other", "sub"}));
    EXPECT_EQ(contents_of(fx.at("other")), "other\n");
    EXPECT_EQ(fx.tools.log("ran"), "");
    // The help screen is no prompt: there Ctrl-C still ends folva.
    s.send("?\003");
    EXPECT_TRUE(ended_cleanly(s));
}

// The keypad in application mode, where folva puts it, types digits and
// signs, and its Enter is Return, at prompts and in the listing: the
// terminal's entry names some of these strings as keypad keys.
TEST(PromptEditing, TheKeypadTypesItsCharactersAndEnterIsReturn) {
    for (const char* term : {"xterm-256color", "vt100"}) {
        SCOPED_TRACE(term);
        KeysFixture fx(term, false);
        auto& [s, view, title] = fx.start(fx.o);
        ASSERT_TRUE(s.wait_idle());
        ASSERT_TRUE(go_to(s, view, "notes"));
        // In the listing Enter moves down as Return does.
        view.key("\r");
        ASSERT_TRUE(settle(s, "\033OM"));
        EXPECT_TRUE(shows(s, view, title));
        ASSERT_TRUE(go_to(s, view, "notes"));
        ASSERT_TRUE(settle(s, "cv\033Oq\033Ow\033Os\033Op\033Om\033On\033Ok"));
        EXPECT_EQ(s.row(23), copy_prompt + "v1730-.+");
        ASSERT_TRUE(settle(s, "\033OM"));
        EXPECT_EQ(contents_of(fx.at("v1730-.+")), "notes\n");
        s.send("q");
        EXPECT_EQ(s.wait_exit(), 0);
    }
}

// Alt with a letter is one key at a question, and the letter runs no command
// after it.
TEST(PromptEditing, AltWithALetterAtAQuestionIsOneKey) {
    KeysFixture fx("folva-full", false);
    auto& [s, view, title] = fx.start(fx.o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "notes"));
    ASSERT_TRUE(settle(s, "dn"));
    const std::vector<std::string> declined = s.screen();
    ASSERT_TRUE(settle(s, "d\033d"));
    EXPECT_EQ(s.screen(), declined);
    ASSERT_TRUE(settle(s, "d\033y"));
    EXPECT_EQ(s.screen(), declined);
    EXPECT_EQ(entries(fx.path), (std::set<std::string>{"notes", "other", "sub"}));
    s.send("q");
    EXPECT_EQ(s.wait_exit(), 0);
}

TEST(PromptEditing, CharactersOfSeveralBytesAreTypedAndRubbedOutWhole) {
    KeysFixture fx("folva-full", false);
    fx.file("crème-brûlée");
    fx.file("crème-caramel");
    fx.file("café");
    fx.file("cafè");
    fx.o.utf8 = true;
    auto& [s, view, title] = fx.start(fx.o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "notes"));
    const int prompt = int(copy_prompt.size());

    ASSERT_TRUE(settle(s, "cnaïve"));
    EXPECT_EQ(s.row(23), copy_prompt + "naïve");
    EXPECT_EQ(s.cursor_col(), prompt + 5);
    // Backspace takes the whole character, whatever its bytes and columns.
    ASSERT_TRUE(settle(s, "\b\b\b"));
    EXPECT_EQ(s.row(23), copy_prompt + "na");
    EXPECT_EQ(s.cursor_col(), prompt + 2);
    ASSERT_TRUE(settle(s, "日本\b"));
    EXPECT_EQ(s.row(23), copy_prompt + "na日");
    EXPECT_EQ(s.cursor_col(), prompt + 4);
    // Moving over a wide character, and typing before it.
    ASSERT_TRUE(settle(s, "\033[Dé"));
    EXPECT_EQ(s.row(23), copy_prompt + "naé日");
    EXPECT_EQ(s.cursor_col(), prompt + 3);
    // A byte that begins no character in the locale only rings the bell.
    std::size_t mark = s.mark();
    ASSERT_TRUE(settle(s, "\xc3"
                          "x"));
    EXPECT_EQ(painted_text(s.bytes_since(mark)), "x日");
    EXPECT_NE(s.bytes_since(mark).find('\a'), std::string::npos);
    ASSERT_TRUE(settle(s, "\r"));
    EXPECT_EQ(contents_of(fx.at("naéx日")), "notes\n");

    // Tab completes whole characters only: café and cafè agree in a byte
    // that is half of each one.
    struct Case {
        const char* typed;
        const char* completed;
    };
    for (const Case& c :
         {Case{"cr\t", "crème-"}, Case{"crème-b\t", "crème-brûlée"}, Case{"caf\t", "caf"}}) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(settle(s, "c"));
        ASSERT_TRUE(settle(s, c.typed));
        EXPECT_EQ(s.row(23), copy_prompt + c.completed);
        EXPECT_EQ(s.cursor_col(), prompt + narrow_columns(c.completed));
        ASSERT_TRUE(settle(s, "\a"));
    }
    // Search takes a piece of a name in the locale's characters.
    ASSERT_TRUE(settle(s, "</rûl\r"));
    const std::string row = s.row(s.cursor_row());
    const std::size_t name = row.find("crème-brûlée");
    ASSERT_NE(name, std::string::npos) << row;
    EXPECT_EQ(s.cursor_col(), narrow_columns(row.substr(0, name)));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// An entry of dir that no other entry begins as it does but for its last
// character, ASCII and at least two long; none when dir has none or cannot
// be read.
std::optional<std::string> entry_alone_by_its_start(const std::string& dir) {
    std::vector<std::string> names;
    for (const std::string& name : entries(dir)) {
        if (std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && c < 0x7f; }))
            names.push_back(name);
    }
    for (const std::string& name : names) {
        const std::string start = name.substr(0, name.size() - 1);
        if (name.size() >= 2 &&
            std::count_if(names.begin(), names.end(), [&](const std::string& n) {
                return n.compare(0, start.size(), start) == 0;
            }) == 1)
            return name;
    }
    return std::nullopt;
}

// Tab completes after a home directory written with a tilde, "~/" or
// "~user/"; a tilde that names no user begins a name like any other.
TEST(PromptEditing, TabCompletesAfterATildeAsInTheHomeDirectory) {
    WorkDir w{"~no-such-user-folva/", "~no-such-user-folva/inside", "~tilde-file"};
    const std::string home = w.tmp.dir("home");
    w.tmp.file("home/own-file");
    struct Case {
        std::string typed, completed;
    };
    std::vector<Case> cases = {
        {"~/own", "~/own-file"},
        {"~no-such-user-folva/ins", "~no-such-user-folva/inside"},
        {"~til", "~tilde-file"},
        {"~/", "~/o"}, // own-file and other agree on o; "." and ".." are no candidates
    };
    // A user's home from the password entry: root's, when it can be read.
    if (passwd* root = getpwuid(0)) {
        const std::string user = std::string("~") + root->pw_name + "/";
        if (std::optional<std::string> name = entry_alone_by_its_start(root->pw_dir))
            cases.push_back({user + name->substr(0, name->size() - 1), user + *name});
        else
            std::puts("~root/ left out: no entry of root's home to complete");
    }
    w.tmp.file("home/other");
    Options o = w.options();
    o.env = {{"HOME", home}};
    auto& [s, view, title] = w.start(o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "~tilde-file")); // a file, to copy
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(settle(s, "c" + c.typed + "\t"));
        EXPECT_EQ(s.row(23), copy_prompt + c.completed);
        ASSERT_TRUE(settle(s, "\a"));
    }
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// ---------------------------------------------------------------------------
// Where the current line is.

TEST(LinePosition, EqualsAndCtrlGTellTheLineAndTheNextKeyClearsIt) {
    KeysFixture fx;
    for (int i = 0; i < 40; ++i)
        fx.file("f" + std::to_string(10 + i));
    auto& [s, view, title] = fx.start(fx.o);
    ASSERT_TRUE(s.wait_idle());
    const std::string of = " of " + std::to_string(view.lines.size());
    ASSERT_TRUE(move(s, view, "j"));
    ASSERT_TRUE(settle(s, "="));
    EXPECT_TRUE(shows(s, view, title, "line 2" + of));
    ASSERT_TRUE(move(s, view, std::string(1, '\x16') + "jj"));
    ASSERT_TRUE(settle(s, "\a"));
    EXPECT_TRUE(shows(s, view, title, "line " + std::to_string(view.current + 1) + of));
    ASSERT_TRUE(move(s, view, ">"));
    ASSERT_TRUE(settle(s, "="));
    EXPECT_TRUE(shows(s, view, title, "line " + std::to_string(view.lines.size()) + of));
    ASSERT_TRUE(move(s, view, "k"));
    EXPECT_TRUE(shows(s, view, title)) << "the next key takes the message away";
    EXPECT_EQ(fx.tools.log("ran"), "");
    EXPECT_EQ(s.sanitizer_reports(), "");
}

} // namespace
} // namespace e2e
