#include <pwd.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "commands/edit_view.h"
#include "commands/shell.h"
#include "core/dir_view.h"
#include "keyboard_feed.h"
#include "locale_scope.h"
#include "output_capture.h"
#include "screen/completion.h"
#include "screen/home_names.h"
#include "screen/keyboard.h"
#include "screen/line_editor.h"
#include "screen/message.h"
#include "screen/terminal.h"

namespace {

// A directory of entries and a view of it on top of the stack, as the
// prompt completes names relative to the directory shown.
class PromptTest : public testing::Test {
  protected:
    void SetUp() override {
        use_test_terminal(24, 80);
        char name[] = "/tmp/folva-prompt-XXXXXX";
        dir = mkdtemp(name);
        for (const char* entry : {"alpha", "alphabet", "alpine", "beta"})
            std::ofstream(dir + "/" + entry) << "x";
        mkdir((dir + "/sub").c_str(), 0755);
        std::ofstream(dir + "/sub/inner") << "x";
        char* heap = new char[dir.size() + 1];
        dir.copy(heap, dir.size());
        heap[dir.size()] = '\0';
        view = std::make_unique<DirView>(heap);
        view->cursor_col = 40;
        view->cursor_row = 5;
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    // The answer (or "(aborted)") and what the prompt wrote.
    std::pair<std::string, std::string> answer_to(const char* prompt, const std::string& keys,
                                                  bool completion = true) {
        KeyboardFeed feed(keys);
        std::optional<String> answer;
        std::string shown = output_of([&] { answer = prompt_for(prompt, *view, completion); });
        return {answer ? answer->chars() : "(aborted)", shown};
    }

    std::string dir;
    std::unique_ptr<DirView> view;
};

const std::string last_row = "\033[24;1H";
const std::string clear_eol = "\033[K";

} // namespace

TEST_F(PromptTest, TypingEditingAndReturn) {
    auto [answer, shown] = answer_to("Copy to: ", "abc\bd\r");
    EXPECT_EQ(answer, "abd");
    EXPECT_EQ(shown, last_row + "(C-g to Abort) Copy to: abc" + "\b" + clear_eol + "d" + last_row +
                         clear_eol);
}

TEST_F(PromptTest, BackspaceOnNothingAndOtherKeysRingTheBell) {
    auto [answer, shown] = answer_to("Copy to: ", "\b\002x\x90\r");
    EXPECT_EQ(answer, "x");
    EXPECT_EQ(shown, last_row + "(C-g to Abort) Copy to: \a\ax\a" + last_row + clear_eol);
}

TEST_F(PromptTest, CharactersOfSeveralBytesInTheLocaleAndBellsInTheCLocale) {
    {
        LocaleScope utf8("C.UTF-8");
        ASSERT_TRUE(utf8.ok);
        // A wide character is rubbed out whole: two columns, three bytes.
        auto [answer, shown] = answer_to("Copy to: ", "a\xe6\x97\xa5\xc3\xa9\b\b\r");
        EXPECT_EQ(answer, "a");
        EXPECT_EQ(shown, last_row + "(C-g to Abort) Copy to: a\xe6\x97\xa5\xc3\xa9" + "\b" +
                             clear_eol + motion(25, 23) + clear_eol + last_row + clear_eol);
        // A combining mark goes alone, and the cell it lived in is drawn again.
        auto [plain, redrawn] = answer_to("Copy to: ", "e\xcc\x81\b\r");
        EXPECT_EQ(plain, "e");
        EXPECT_EQ(redrawn, last_row + "(C-g to Abort) Copy to: e\xcc\x81" + motion(24, 23) + "e" +
                               clear_eol + last_row + clear_eol);
        // A first byte that no other follows: the bell, and the key after it.
        EXPECT_EQ(answer_to("Copy to: ", "\xc3x\r").first, "x");
    }
    // In the C locale no byte of 0x80 or more is a character at a prompt.
    auto [answer, shown] = answer_to("Copy to: ", "\xc3\xa9x\r");
    EXPECT_EQ(answer, "x");
    EXPECT_EQ(shown, last_row + "(C-g to Abort) Copy to: \a\ax" + last_row + clear_eol);
}

TEST_F(PromptTest, CtrlGAbortsWithAMessage) {
    message_shown = false;
    auto [answer, shown] = answer_to("Copy to: ", "ab\007");
    EXPECT_EQ(answer, "(aborted)");
    EXPECT_TRUE(message_shown);
    EXPECT_NE(shown.find(motion(40, 5) + last_row + clear_eol + "Aborted"), std::string::npos);
}

TEST_F(PromptTest, ALongAnswerScrollsByHalfTheRow) {
    // 24 columns of prompt leave 56; the 56th character scrolls.
    const std::string typed(56, 'x');
    auto [answer, shown] = answer_to("Copy to: ", typed + "y\r");
    EXPECT_EQ(answer, typed + "y");
    std::string after_scroll = last_row + clear_eol + std::string(39, 'x') + "y";
    EXPECT_NE(shown.find(after_scroll), std::string::npos) << shown;
    // Rubbing out all that is shown brings the prompt and the answer back.
    auto [shorter, repaint] = answer_to("Copy to: ", typed + std::string(41, '\b') + "\r");
    EXPECT_EQ(shorter, std::string(15, 'x'));
    EXPECT_NE(
        repaint.find(last_row + clear_eol + "(C-g to Abort) Copy to: " + std::string(15, 'x')),
        std::string::npos);
}

TEST_F(PromptTest, TabCompletesAsFarAsEveryMatchAgrees) {
    struct Case {
        const char* keys;
        const char* answer;
    };
    const Case cases[] = {
        {"alp\t\r", "alp"},     // alpha, alphabet, alpine share only alp
        {"alpha\t\r", "alpha"}, // alpha is itself a match
        {"alphab\t\r", "alphabet"},
        {"be\t\r", "beta"},
        {"sub/in\t\r", "sub/inner"}, // relative to the directory shown
        {"zz\t\r", "zz"},
        {"/\t\r", "/"},
        {"~bin\t\r", "~bin"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(answer_to("Copy to: ", c.keys).first, c.answer) << c.keys;
    EXPECT_EQ(answer_to("Copy to: ", "alphab\t\r", false).first, "alphab");
    std::string absolute = dir + "/sub/in";
    EXPECT_EQ(answer_to("Copy to: ", absolute + "\t\r").first, dir + "/sub/inner");
}

TEST(CompleteFileNameTest, TheCommonBeginningOfTheMatches) {
    EXPECT_STREQ(complete_file_name("/nonexistent-folva", "a").chars(), "");
    EXPECT_STREQ(complete_file_name("/", "et").chars(), "c");
    EXPECT_STREQ(complete_file_name("/", "no-such-entry-at-all").chars(), "");
}

TEST(ExpandHomeTest, TildeIsTheHomeDirectoryAndTildeUserThatUsers) {
    // The home directory is looked up once, from HOME when it is set.
    setenv("HOME", "/h", 1);
    passwd* root = getpwuid(0);
    ASSERT_NE(root, nullptr);
    const std::string root_home = root->pw_dir;
    const std::string root_user = "~" + std::string(root->pw_name);
    struct Case {
        std::string typed, expanded;
    } cases[] = {
        {"~/x", "/h/x"},
        {"~", "/h"},
        {"~/", "/h/"},
        {"x~", "x~"},
        {"~no-such-user-folva/x", "~no-such-user-folva/x"},
        {"~copy", "~copy"},
        {root_user + "/x", root_home + "/x"},
        {root_user, root_home},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(expand_home(c.typed.c_str()).chars()), c.expanded) << c.typed;
}

TEST(ExpandPercentTest, TheLineShownHasTheNameQuotedAsEachPlaceNeeds) {
    struct Case {
        const char* command;
        const char* name;
        const char* shown;
    };
    const Case cases[] = {
        {"ls -l", "x", "ls -l"},
        {"wc %", "notes.txt", "wc 'notes.txt'"},
        {"cp % %.bak", "a b", "cp 'a b' 'a b'.bak"},
        {"echo %", "100%;$(rm -rf x)'", "echo '100%;$(rm -rf x)'\\'''"},
        // A backslash before '%' makes it a '%' of the command line.
        {"date +\\%Y", "x", "date +%Y"},
        {"echo \\%% %", "f", "echo %'f' 'f'"},
        // Any other backslash stays, an escaped backslash too.
        {"echo \\\\% a\\nb %", "f", "echo \\\\'f' a\\nb 'f'"},
        // Inside the user's own quotes, the name as those quotes read it.
        {"cat '%' \"%\"", "it's \"$x\"", "cat 'it'\\''s \"$x\"' \"it's \\\"\\$x\\\"\""},
        {"echo \"`echo %`\"", "a`b", "echo \"`echo 'a`b'`\""},
        // A name that would be an option where it starts a word.
        {"rm % x% '%' \"-%\"", "-rf", "rm './-rf' x'-rf' './-rf' \"--rf\""},
        {"true # it's %", "f", "true # it's 'f'"},
    };
    for (const Case& c : cases) {
        ShellLine line = expand_percent(String(c.command), c.name);
        EXPECT_STREQ(line.shown.chars(), c.shown) << c.command;
        EXPECT_FALSE(line.unclear) << c.command;
    }
}

std::string output_of(const char* script) {
    std::string text;
    std::FILE* out = popen(script, "r");
    if (out == nullptr)
        return "(no shell)";
    char buffer[512];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;)
        text.append(buffer, n);
    pclose(out);
    return text;
}

// A place for '%' in a command line: the word around it as the shell gets
// it, and whether the name starts that word (then a leading '-' gets "./").
namespace {

struct PercentForm {
    const char* form;
    const char* before; // what the word has before the name
    const char* after;
    bool starts_word;
};

} // namespace

// Run by /bin/sh, every '%' is the name as one word, with nothing in it run,
// however the user quoted it.
TEST(ExpandPercentTest, ShellGetsTheNameAsOneWordWhateverTheQuotes) {
    const PercentForm forms[] = {
        {"%", "", "", true},
        {"'%'", "", "", true},
        {"\"%\"", "", "", true},
        {"''%", "", "", true},
        {"%.bak", "", ".bak", true},
        {"\"%\".orig", "", ".orig", true},
        {"'%'.orig", "", ".orig", true},
        {"x%", "x", "", false},
        {"\"a %\"", "a ", "", false},
        {"'a '%", "a ", "", false},
        {"'a'\"%\"'b'", "a", "b", false},
        {"\\\\%", "\\", "", false},
        {"\"\\\\%\"", "\\", "", false},
        {"\"${HOME+h}\"%", "h", "", false},
        {"$%", "$", "", false},
        {"\"$%\"", "$", "", false},
        {"\"$(printf '\\%s' %)\"", "", "", true},
        {"\"$(printf '\\%s' \"(%)\")\"", "(", ")", false},
        {"\"`printf '\\%s' '%'`\"", "", "", true},
        {"\"`printf '\\%s' %`\"", "", "", true},
        {"\"$(printf '\\%s' '%')\"", "", "", true},
    };
    const char* const names[] = {
        "plain", "a b",   " lead",       "tab\there",  "new\nline",   "it's",
        "'",     "''",    "\"",          "dq\"x",      "back\\slash", "trail\\",
        "$HOME", "${x}",  "$(echo ran)", "`echo ran`", "x;echo ran",  "a|echo ran",
        "-rf",   "-",     "*",           "%",          "\\'",         "'\"`$(echo ran)`\"'",
        "!bang", "#hash", "~",           "bad\xff",    ")",           "\\",
    };
    for (const PercentForm& f : forms) {
        for (const char* name : names) {
            SCOPED_TRACE(std::string(f.form) + " on " + name);
            // printf repeats its format for every word it is given.
            std::string command = std::string("printf '<\\%s>' ") + f.form;
            ShellLine line = expand_percent(String(command.c_str()), name);
            ASSERT_FALSE(line.unclear);
            std::string operand = f.starts_word && name[0] == '-' ? std::string("./") + name : name;
            EXPECT_EQ(output_of(line.script.chars()),
                      "<" + std::string(f.before) + operand + f.after + ">");
        }
    }
}

// With a set, every '%' is all the names, each one word, in order: the
// first takes what its word has before it, the last what follows.
TEST(ExpandPercentTest, ASetIsOneWordANameWhateverTheQuotes) {
    const std::vector<String> names = {String("-rf"), String("a b"), String("it's \"$x\""),
                                       String("$(echo ran)"), String("-")};
    const PercentForm forms[] = {
        {"%", "", "", true},
        {"'%'", "", "", true},
        {"\"%\"", "", "", true},
        {"%.bak", "", ".bak", true},
        {"x%", "x", "", false},
        {"\"a %\"", "a ", "", false},
        {"'a'\"%\"'b'", "a", "b", false},
    };
    for (const PercentForm& f : forms) {
        SCOPED_TRACE(f.form);
        std::string command = std::string("printf '<\\%s>' ") + f.form;
        ShellLine line = expand_percent(String(command.c_str()), names);
        ASSERT_FALSE(line.unclear);
        std::string expected;
        for (std::size_t i = 0; i < names.size(); ++i) {
            std::string name = names[i].chars();
            if (name[0] == '-' && (i > 0 || f.starts_word))
                name = "./" + name;
            expected += "<" + std::string(i == 0 ? f.before : "") + name +
                        (i + 1 == names.size() ? f.after : "") + ">";
        }
        EXPECT_EQ(output_of(line.script.chars()), expected);
    }
    EXPECT_STREQ(expand_percent(String("tar czf w.tgz %"), names).shown.chars(),
                 "tar czf w.tgz './-rf' 'a b' 'it'\\''s \"$x\"' '$(echo ran)' './-'");
}

TEST(ExpandPercentTest, PercentWhereTheShellsReadingIsUncertainIsUnclear) {
    const char* const unclear[] = {
        "echo ${x:-%}", "echo \"${x#%}\"", "echo $((7 % 2))", "echo $(( (1) + % ))",
        // Quotes and substitutions left open.
        "echo '%", "echo \"%", "echo \"a\" \"%", "echo $(echo %", "echo `echo %",
        // Read otherwise by other shells, or read again: nothing after it is sure.
        "echo `echo \\`x\\`` %", "echo $'a\\'' \"%\"", "echo \"${x:-'}\" %",
        "echo \"$(case x in x) echo %;; esac)\"", "echo ${x:-{a}} %"};
    for (const char* command : unclear)
        EXPECT_TRUE(expand_percent(String(command), "f").unclear) << command;
    const char* const clear[] = {"echo % ${x\\%.c} $((7 \\% 2))", "echo # it's %",
                                 "echo 'it'\\''s' %", "echo '$(' %", "echo \"$(echo ')')\" %",
                                 "echo $((1)) $( (echo) ) %", "echo ${x} % `echo` %",
                                 // Without a '%' for the name, the line runs as typed.
                                 "echo '"};
    for (const char* command : clear)
        EXPECT_FALSE(expand_percent(String(command), "f").unclear) << command;
}

TEST(ProgramOnFileTest, TheWholeVariableAndTheNameAsOneArgument) {
    // A plain program and its options take the shell's place; anything the
    // shell must read stays as written.
    struct Case {
        const char *program, *name, *command;
    } cases[] = {
        {"vi", "notes.txt", "exec vi 'notes.txt'"},
        {"emacs -nw", "it's", "exec emacs -nw 'it'\\''s'"},
        {"more", "-rf", "exec more './-rf'"},
        {"/usr/bin/less -R --mouse", "n", "exec /usr/bin/less -R --mouse 'n'"},
        {"LESS=-R less", "n", "LESS=-R less 'n'"},
        {"cd /tmp; less", "n", "cd /tmp; less 'n'"},
        {"less \"$OPTS\"", "n", "less \"$OPTS\" 'n'"},
        {"nice -n 5 vi", "n", "exec nice -n 5 vi 'n'"},
        {"exec less", "n", "exec less 'n'"},
        {"command vi", "n", "command vi 'n'"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(program_on_file(c.program, c.name).chars(), c.command) << c.program;
}
