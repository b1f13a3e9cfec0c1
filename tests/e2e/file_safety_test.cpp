// The file commands never replace a file without a yes, not even one that
// appears while they work; they say why they failed; and the small things
// they do besides: U on .gz and .tgz, r into a directory, ~user at a prompt.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <set>

#include "folva_screen.h"
#include "harness.h"
#include "steps.h"

namespace e2e {
namespace {

const std::string copied = "`copy' was successful";
const std::string renamed = "`rename' was successful";

// The message row cut as folva cuts it, short of the last column.
std::string as_shown(const std::string& message, int cols = 80) {
    return message.substr(0, cols - 1);
}

// ---------------------------------------------------------------------------
// C and U: gzip writes only into folva's own new file.

TEST(CompressNames, AnOutputNameTooLongForTheFileSystemChangesNothing) {
    // gzip would shorten such a name itself, and with -f replace the file
    // that has the shorter name.
    const std::string n250(250, 'n'), n254(254, 'm');
    struct Case {
        const char* label;
        std::string name, precious;
    };
    for (const Case& c : {Case{"250 and .tar", n250 + ".tar", n250 + ".tgz"},
                          Case{"254", n254, n254.substr(0, 253) + ".z"}}) {
        SCOPED_TRACE(c.label);
        WorkDir d{{c.name, "to compress\n"}, {c.precious, "PRECIOUS\n"}};
        d.tools.pass_on("gzip");
        const std::set<std::string> before = entries(d.path);
        auto& [s, view, title] = d.start(d.options_with_tools());
        ASSERT_TRUE(s.wait_idle());
        ASSERT_TRUE(go_to(s, view, c.name));
        ASSERT_TRUE(settle(s, "C"));
        EXPECT_TRUE(shows(s, view, title, as_shown("name too long: `" + c.name + ".z'")));
        EXPECT_EQ(contents_of(d.at(c.precious)), "PRECIOUS\n");
        EXPECT_EQ(contents_of(d.at(c.name)), "to compress\n");
        EXPECT_EQ(entries(d.path), before);
        EXPECT_EQ(d.tools.log("gzip"), "") << "gzip ran";
        EXPECT_EQ(s.sanitizer_reports(), "");
    }
}

// A gzip that makes the output name itself before doing the work: the file
// appears after folva looked, as another program could make it.
TEST(CompressRace, AnOutputThatAppearsWhileGzipRunsIsOnlyReplacedAfterAYes) {
    for (const CompressCase& c : compress_cases()) {
        SCOPED_TRACE(c.key);
        const std::string text = "the text\n";
        WorkDir d{{c.source, c.key == std::string("C") ? text : gzipped(text)}};
        d.tools.script("gzip", "printf 'INTRUDER\\n' > " + sh_quoted(c.output) + "\nexec " +
                                   real_program("gzip") + " \"$@\"\n");
        std::set<std::string> after = entries(d.path);
        after.insert(c.output);
        auto& [s, view, title] = d.start(d.options_with_tools());
        ASSERT_TRUE(s.wait_idle());
        ASSERT_TRUE(go_to(s, view, c.source));
        const std::string source_text = contents_of(d.at(c.source));

        ASSERT_TRUE(settle(s, c.key));
        EXPECT_EQ(s.row(23), "overwrite `" + c.output + "'? (y|n)");
        ASSERT_TRUE(settle(s, "n"));
        EXPECT_EQ(contents_of(d.at(c.output)), "INTRUDER\n");
        EXPECT_EQ(contents_of(d.at(c.source)), source_text);
        EXPECT_EQ(entries(d.path), after) << "a file of folva's own left behind";
        // The intruder is another program's file: the view follows it.
        follow(view, followed_lines(view, d.path), c.source);
        EXPECT_TRUE(shows(s, view, title));

        // Asked before the work this time, as the output is there now.
        ASSERT_TRUE(settle(s, c.key));
        EXPECT_EQ(s.row(23), "overwrite `" + c.output + "'? (y|n)");
        ASSERT_TRUE(settle(s, "y"));
        EXPECT_FALSE(exists(d.at(c.source)));
        const std::string made =
            c.key == std::string("C") ? gunzipped(d.at(c.output)) : contents_of(d.at(c.output));
        EXPECT_EQ(made, text);
        std::vector<std::string> lines = ls_lines("-al", d.path);
        view.reread(lines, index_of_name(lines, c.output));
        EXPECT_TRUE(shows(s, view, title, c.done));
        EXPECT_EQ(s.sanitizer_reports(), "");
    }
}

TEST(Uncompress, GzAndTgzLoseTheirSuffixAndCMakesDotZ) {
    WorkDir d{{"notes.gz", gzipped("notes\n")}, {"src.tgz", gzipped("an archive\n")}};
    d.tools.pass_on("gzip");
    d.set_times("notes.gz", 1577836800, 1577836800);
    auto& [s, view, title] = d.start(d.options_with_tools());
    ASSERT_TRUE(s.wait_idle());

    struct Case {
        const char* key;
        std::string name, made;
        const char* done;
    };
    for (const Case& c : {Case{"U", "notes.gz", "notes", "Uncompressing ... done"},
                          Case{"U", "src.tgz", "src.tar", "Uncompressing ... done"},
                          Case{"C", "src.tar", "src.tar.z", "Compressing ... done"}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(go_to(s, view, c.name));
        ASSERT_TRUE(settle(s, c.key));
        EXPECT_FALSE(exists(d.at(c.name)));
        view.replace_current(ls_one(d.path, c.made));
        EXPECT_TRUE(shows(s, view, title, c.done));
    }
    EXPECT_EQ(contents_of(d.at("notes")), "notes\n");
    EXPECT_EQ(gunzipped(d.at("src.tar.z")), "an archive\n");
    // The uncompressed file keeps the compressed one's time, as gzip keeps it.
    struct stat st;
    ASSERT_EQ(stat(d.at("notes").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1577836800);
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// ---------------------------------------------------------------------------
// c: what has the name is only replaced when it is a file and after a yes.

TEST(CopyOnto, AFifoADeviceOrADirectoryIsNeverWrittenInto) {
    WorkDir d{{"notes", "notes\n"}, "sub/"};
    ASSERT_EQ(mkfifo(d.at("fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(d.at("sub/notes").c_str(), 0600), 0);
    d.dir("nest");
    d.dir("nest/notes");
    auto& [s, view, title] = d.start();
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "notes"));
    const std::set<std::string> before = entries(d.path);

    for (const std::string target : {"fifo", "sub", "/dev/null", "nest"}) {
        SCOPED_TRACE(target);
        ASSERT_TRUE(settle(s, "c" + target + "\r")) << "the copy hangs";
        const std::string named = target == "sub" || target == "nest" ? target + "/notes" : target;
        EXPECT_TRUE(shows(s, view, title, "`" + named + "' isn't a regular file"));
    }
    EXPECT_EQ(entries(d.path), before);
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// A file size limit fills the disk part-way through a copy.
TEST(CopyOnto, ACopyThatFailsPartWayLeavesNoFileItMade) {
    const std::string big(1 << 20, 'b');
    WorkDir d{{"big", big}, {"small", "small\n"}};
    const std::string limited = d.tools.script("limited", "trap '' XFSZ\nulimit -f 200\nexec " +
                                                              folva_path() + " \"$@\"\n");
    Options o = d.options();
    o.program = limited;
    auto& [s, view, title] = d.start(o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "big"));
    const std::set<std::string> before = entries(d.path);

    ASSERT_TRUE(settle(s, "cbig2\r"));
    EXPECT_TRUE(shows(s, view, title, "`copy' failed: File too large"));
    EXPECT_EQ(entries(d.path), before);

    // A file copied over stays whole, and so does its line.
    ASSERT_TRUE(settle(s, "csmall\r"));
    EXPECT_EQ(s.row(23), "overwrite 'small'? (y|n)");
    ASSERT_TRUE(settle(s, "y"));
    EXPECT_EQ(contents_of(d.at("small")), "small\n");
    EXPECT_EQ(entries(d.path), before);
    EXPECT_TRUE(shows(s, view, title, "`copy' failed: File too large"));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(CopyOnto, TildeUserIsThatUsersHomeAndTildeNameAFileName) {
    WorkDir d{{"notes", "notes\n"}};
    TempDir home;
    Options o = d.options();
    o.env = {{"HOME", home.path()}};
    auto& [s, view, title] = d.start(o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "notes"));

    ASSERT_TRUE(settle(s, "c~copy\r"));
    EXPECT_EQ(contents_of(d.at("~copy")), "notes\n");
    EXPECT_FALSE(exists(home.path() + "copy"));
    view.insert_below(ls_one(d.path, "~copy"));
    EXPECT_TRUE(shows(s, view, title, copied));

    ASSERT_TRUE(go_to(s, view, "notes"));
    ASSERT_TRUE(settle(s, "c~/x\r"));
    EXPECT_EQ(contents_of(home.path() + "/x"), "notes\n");
    EXPECT_TRUE(shows(s, view, title, copied));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// ---------------------------------------------------------------------------
// r: two names of one file, and a directory as the new name.

TEST(RenameOnto, AnotherNameOfTheSameFileChangesNothing) {
    WorkDir d{{"a", "a\n"}};
    ASSERT_EQ(link(d.at("a").c_str(), d.at("b").c_str()), 0);
    d.dir("sub");
    ASSERT_EQ(link(d.at("a").c_str(), d.at("sub/a").c_str()), 0);
    auto& [s, view, title] = d.start();
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "a"));
    const std::set<std::string> before = entries(d.path);

    ASSERT_TRUE(settle(s, "r\025b\r"));
    EXPECT_TRUE(shows(s, view, title, "`a' and `b' are the same file"));
    // Into a directory that holds another name of it.
    ASSERT_TRUE(settle(s, "r\025sub\r"));
    EXPECT_TRUE(shows(s, view, title, "`a' and `sub/a' are the same file"));
    EXPECT_EQ(entries(d.path), before);
    EXPECT_TRUE(exists(d.at("sub/a")));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// ---------------------------------------------------------------------------
// Failures say why.

TEST(FailureReasons, TheSystemsReasonFollowsTheCommandsOwnText) {
    WorkDir d{{"notes", "notes\n"}, "full/", "full/inside"};
    const std::string locked = d.dir("locked");
    ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
    Options o = d.options();
    o.unprivileged = true;
    ASSERT_EQ(chmod(d.path.c_str(), 0777), 0);
    auto& [s, view, title] = d.start(o);
    ASSERT_TRUE(s.wait_idle());

    struct Case {
        std::string file, keys, message;
    };
    for (const Case& c : {
             Case{"notes", "clocked/x\r", "`copy' failed: Permission denied"},
             Case{"notes", "r\025locked/x\r", "`rename' failed: Permission denied"},
             Case{"full", "dy", "`deletion' failed: `full/inside': Permission denied"},
             Case{"locked", "dy", "`deletion' failed: Permission denied"},
         }) {
        SCOPED_TRACE(c.keys);
        if (c.file == "locked") {
            // Emptied of write permission on the directory shown instead,
            // which its own line follows.
            ASSERT_EQ(chmod(d.path.c_str(), 0555), 0);
            view.lines[0] = view.relaid(ls_one(d.path, "."));
        }
        ASSERT_TRUE(go_to(s, view, c.file));
        ASSERT_TRUE(settle(s, c.keys));
        EXPECT_TRUE(shows(s, view, title, c.message));
    }
    chmod(d.path.c_str(), 0755);
    EXPECT_EQ(s.sanitizer_reports(), "");
}

} // namespace
} // namespace e2e
