/*
 * Runs argument lists through parse_command_line and compares the resulting fields with a table.
 * Each row gives the arguments after the program name, then the file names, directory, missing
 * argument and separator expected.
 */
#include "core/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

CommandLine parsed(std::vector<std::string> args) {
    // Static, like argv below, so that pointers into the arguments stay valid after the return;
    // the next call replaces them, so a result must be checked before parsing again.
    static std::vector<std::string> kept;
    kept = std::move(args);
    kept.insert(kept.begin(), "folva");
    static std::vector<char*> argv;
    argv.clear();
    // Pointers are taken only after the insertion above, which may move the strings.
    for (std::string& arg : kept)
        argv.push_back(arg.data());
    return parse_command_line(static_cast<int>(argv.size()), argv.data());
}

// Lets a null pointer be compared and printed, since a std::string cannot be built from null.
std::string or_none(const char* text) {
    return text ? text : "(none)";
}

// The options that take a file take the next argument whatever it looks
// like, and only count before the directory, as the others.
TEST(CommandLineFiles, EachFileOptionTakesTheNextArgument) {
    const struct {
        std::vector<std::string> args;
        const char *last_dir, *pick, *directory, *missing;
        char separator;
    } cases[] = {
        {{"--last-dir", "f", "d"}, "f", nullptr, "d", nullptr, '\n'},
        {{"--pick", "p", "-t", "d"}, nullptr, "p", "d", nullptr, '\n'},
        {{"--pick0", "p"}, nullptr, "p", ".", nullptr, '\0'},
        {{"--pick0", "p", "--pick", "q"}, nullptr, "q", ".", nullptr, '\n'},
        {{"--last-dir", "-t", "--pick", "--help"}, "-t", "--help", ".", nullptr, '\n'},
        {{"d", "--last-dir", "f"}, nullptr, nullptr, "d", nullptr, '\n'},
        {{"-t", "--last-dir"}, nullptr, nullptr, ".", "--last-dir", '\n'},
    };
    // With --pick0 p --pick q the later option wins for both file and separator: q and a newline.
    // A trailing --last-dir is itself reported as missing, yet the request stays edit.
    for (const auto& c : cases) {
        std::string label;
        for (const std::string& arg : c.args)
            label += arg + " ";
        CommandLine line = parsed(c.args);
        EXPECT_EQ(or_none(line.last_dir_file), or_none(c.last_dir)) << label;
        EXPECT_EQ(or_none(line.pick_file), or_none(c.pick)) << label;
        EXPECT_EQ(or_none(line.directory), or_none(c.directory)) << label;
        EXPECT_EQ(or_none(line.missing_argument), or_none(c.missing)) << label;
        EXPECT_EQ(line.pick_separator, c.separator) << label;
        EXPECT_EQ(line.request, CommandLineRequest::edit) << label;
    }
}

} // namespace
