// folva --help and --version: text for a shell user, with no terminal needed.
#include "harness.h"
#include "steps.h"

#ifndef FOLVA_VERSION
#error "FOLVA_VERSION must be the project's version"
#endif

namespace e2e {
namespace {

// Each row is run by /bin/sh inside a pseudo-terminal session, its shell text sending folva's
// streams to files in a fresh directory. The test then compares the exit status, both files and
// whatever bytes reached the session. An empty out_begins or out_holds matches any output, while
// an empty err demands that nothing was written there.
struct TextCase {
    const char* label;
    const char* command_line; // after folva, in the shell; $1 the output file, $2 errors
    int status;
    std::string out_begins, out_holds, err;
};

// Found by GoogleTest through the argument's namespace; without it a failure would dump the
// struct's bytes.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.label;
}

class CommandLineText : public ::testing::TestWithParam<TextCase> {};

// With -c, the first argument after the script becomes $0, so folva's path, out and err arrive as
// $0, $1 and $2 and need no quoting into the script. The exec makes the status waited for folva's
// own. Directory "d" exists for the row that names it.
TEST_P(CommandLineText, GoesToStandardOutputWithoutATerminal) {
    const TextCase& c = GetParam();
    TempDir tmp;
    tmp.dir("d");
    std::string out = tmp.path() + "/stdout", err = tmp.path() + "/stderr";
    Options o;
    o.program = "/bin/sh";
    o.args = {"-c", std::string(R"(exec "$0" )") + c.command_line, folva_path(), out, err};
    o.cwd = tmp.path();
    Session s(o);
    EXPECT_EQ(s.wait_exit(), c.status);
    const std::string text = contents_of(out);
    EXPECT_EQ(text.substr(0, c.out_begins.size()), c.out_begins);
    EXPECT_NE(text.find(c.out_holds), std::string::npos) << text;
    EXPECT_EQ(contents_of(err), c.err);
    EXPECT_EQ(s.bytes(), "") << "nothing may reach the terminal";
    EXPECT_EQ(s.sanitizer_reports(), "");
}

const std::string version_line = "Folva Version " FOLVA_VERSION "\n";
const std::string usage =
    "Usage: folva [-t | -u | -c | -S | -X] [-r] [--last-dir FILE] [--pick[0] FILE]\n"
    "             [directory]\n";
const std::string help_key_line = "    ?  H               Display this help.\n";
const std::string not_terminals = "folva: stdin & stdout must be terminals\n";

// Labels become test name suffixes, so they must be unique and use only letters, digits and
// underscores. Writing to /dev/full fails with ENOSPC, which gives the last row its message.
INSTANTIATE_TEST_SUITE_P(
    Startup, CommandLineText,
    ::testing::Values(
        TextCase{"version", R"(--version >"$1" 2>"$2" </dev/null)", 0, version_line, "", ""},
        TextCase{"help", R"(--help >"$1" 2>"$2" </dev/null)", 0, usage, help_key_line, ""},
        TextCase{"help_wins_over_the_other_options", R"(-t --version --help -x >"$1" 2>"$2")", 0,
                 usage, "", ""},
        // Options only count before the directory.
        TextCase{"help_after_the_directory_is_no_option", R"(d --help >"$1" 2>"$2")", 1, "", "",
                 not_terminals},
        TextCase{"a_write_that_fails_is_an_error", R"(--help >/dev/full 2>"$2")", 1, "", "",
                 "folva: cannot write: No space left on device\n"}),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace
} // namespace e2e
