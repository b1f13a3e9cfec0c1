// Compress and uncompress with gzip, change group and mode, and print: the
// refusals, the outside programs' command lines and argument vectors, and the
// line of the changed file listed again in place.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <set>

#include "folva_screen.h"
#include "harness.h"
#include "steps.h"

namespace e2e {
namespace {

// The rows (counted from 0) that bytes move the cursor to, and whether
// they clear the screen or insert or delete lines.
std::set<int> rows_addressed(const std::string& bytes) {
    std::set<int> rows;
    for (std::size_t at = bytes.find("\033["); at != std::string::npos;
         at = bytes.find("\033[", at + 1)) {
        std::size_t end = bytes.find_first_not_of("0123456789;", at + 2);
        if (end == std::string::npos)
            break;
        const char final = bytes[end];
        if (final == 'H')
            rows.insert(end == at + 2 ? 0 : std::stoi(bytes.substr(at + 2)) - 1);
        else if (final == 'J' || final == 'L' || final == 'M' || final == 'r')
            rows.insert(-1);
    }
    return rows;
}

mode_t mode_of(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

gid_t group_of(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_gid : 0;
}

const std::string notes_text = [] {
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "a line of notes, " + std::to_string(i) + "\n";
    return text;
}();

// ---------------------------------------------------------------------------
// Compress and uncompress.

TEST(CompressRefusals, EachRefusalHasItsMessageAndRunsNothing) {
    WorkDir w{"sub/"};
    Tools& tools = w.tools;
    tools.pass_on("gzip");
    for (const char* name :
         {"plain", "report.z", "REPORT.Z", "report.gz", "z", "dot.", "endz", "not -> a link"})
        w.file(name, notes_text);
    w.symlink("plain", "to_file");
    w.symlink("sub", "to_dir");
    w.symlink("missing", "to_nothing");
    w.symlink("plain", "to_file.z");
    auto& [s, view, title] = w.start(w.options_with_tools());
    ASSERT_TRUE(s.wait_idle());
    const std::string link = "compress'ing symbollically linked files not allowed";
    const std::string compressed = "file appears to already be compressed";
    const std::string not_regular = "can only compress regular files";
    const std::string not_compressed = "can only uncompress compressed files";

    struct Refusal {
        const char* name;
        const char* key;
        const std::string& message;
    };
    for (const Refusal& c : {
             Refusal{"to_file", "C", link},
             Refusal{"to_dir", "C", link},
             Refusal{"to_nothing", "C", link},
             Refusal{"to_file.z", "C", link},
             Refusal{"report.z", "C", compressed},
             Refusal{"REPORT.Z", "C", compressed},
             Refusal{"sub", "C", not_regular},
             Refusal{".", "C", not_regular},
             Refusal{"plain", "U", not_compressed},
             Refusal{"z", "U", not_compressed},
             Refusal{"dot.", "U", not_compressed},
             Refusal{"endz", "U", not_compressed},
             Refusal{"sub", "U", not_compressed},
         }) {
        SCOPED_TRACE(std::string(c.key) + " on " + c.name);
        ASSERT_TRUE(go_to(s, view, c.name));
        ASSERT_TRUE(settle(s, c.key));
        EXPECT_TRUE(shows(s, view, title, c.message));
    }
    EXPECT_EQ(tools.log("gzip"), "") << "a refusal ran gzip";

    // Compressed after all: a ".gz", a lone "z", and a regular file whose
    // name holds an arrow; "z.z" then uncompresses to "z".
    for (const char* name : {"report.gz", "not -> a link", "z"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(go_to(s, view, name));
        ASSERT_TRUE(settle(s, "C"));
        view.replace_current(ls_one(w.path, name + std::string(".z")));
        EXPECT_TRUE(shows(s, view, title, "Compressing ... done"));
    }
    ASSERT_TRUE(settle(s, "U"));
    view.replace_current(ls_one(w.path, "z"));
    EXPECT_TRUE(shows(s, view, title, "Uncompressing ... done"));
    EXPECT_EQ(contents_of(w.at("z")), notes_text);
    EXPECT_EQ(tools.log("gzip"), "[-c][--][report.gz]\n"
                                 "[-c][--][not -> a link]\n"
                                 "[-c][--][z]\n"
                                 "[-d][-c][--][z.z]\n");
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// Directory "d": notes.txt between two other files, and data.Z, compressed.
struct CompressFixture : WorkDir {
    CompressFixture()
        : WorkDir{{"alpha", "alpha\n"},
                  {"notes.txt", notes_text},
                  {"data.Z", gzipped(data_text)},
                  {"zeta", "zeta\n"}} {
        // Old times: gzip keeps them, the inode-change time is new.
        for (const char* name : {"notes.txt", "data.Z"})
            set_times(name, 1577836800, 1577836800);
        tools.pass_on("gzip");
    }
    static inline const std::string data_text = "data\n";
    Options o = options_with_tools();
};

TEST(Compress, CompressAndUncompressReplaceTheLineInPlace) {
    CompressFixture fx;
    auto& [s, view, title] = fx.start(fx.o);
    ASSERT_TRUE(s.wait_idle());
    const std::string z = fx.at("notes.txt.z");

    ASSERT_TRUE(go_to(s, view, "notes.txt"));
    // Only the line's own row and the message row are written.
    const std::set<int> touched = {view.row, 23};
    std::size_t mark = s.mark();
    ASSERT_TRUE(settle(s, "C"));
    EXPECT_FALSE(exists(fx.at("notes.txt")));
    EXPECT_EQ(contents_of(z).substr(0, 2), "\x1f\x8b") << "not gzip data";
    EXPECT_EQ(gunzipped(z), notes_text);
    view.replace_current(ls_one(fx.path, "notes.txt.z"));
    EXPECT_TRUE(shows(s, view, title, "Compressing ... done"));
    EXPECT_EQ(rows_addressed(s.bytes_since(mark)), touched);

    mark = s.mark();
    ASSERT_TRUE(settle(s, "U"));
    EXPECT_FALSE(exists(z));
    EXPECT_EQ(contents_of(fx.at("notes.txt")), notes_text);
    view.replace_current(ls_one(fx.path, "notes.txt"));
    EXPECT_TRUE(shows(s, view, title, "Uncompressing ... done"));
    EXPECT_EQ(rows_addressed(s.bytes_since(mark)), touched);

    ASSERT_TRUE(go_to(s, view, "data.Z"));
    ASSERT_TRUE(settle(s, "U"));
    EXPECT_EQ(contents_of(fx.at("data")), fx.data_text);
    view.replace_current(ls_one(fx.path, "data"));
    EXPECT_TRUE(shows(s, view, title, "Uncompressing ... done"));

    // In the inode-change order the line shows the new file's change time,
    // where the name order shows the modification time gzip kept.
    ASSERT_TRUE(settle(s, "Oc"));
    std::vector<std::string> by_change = ls_lines("-aclt", fx.path);
    view.reread(by_change, index_of_name(by_change, "data"));
    EXPECT_TRUE(shows(s, view, title, "Sorting by `inode-change time' now."));
    ASSERT_TRUE(go_to(s, view, "notes.txt"));
    ASSERT_TRUE(settle(s, "C"));
    const std::string changed = ls_one(fx.path, "notes.txt.z", "-aclt");
    ASSERT_NE(changed, ls_one(fx.path, "notes.txt.z"));
    view.replace_current(changed);
    EXPECT_TRUE(shows(s, view, title, "Compressing ... done"));

    EXPECT_EQ(fx.tools.log("gzip"), "[-c][--][notes.txt]\n"
                                    "[-d][-c][--][notes.txt.z]\n"
                                    "[-d][-c][--][data.Z]\n"
                                    "[-c][--][notes.txt]\n");
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(Compress, AnExistingOutputIsReplacedOnlyAfterAYes) {
    CompressFixture fx;
    fx.file("notes.txt.z", "older notes.txt.z\n");
    fx.file("data", "older data\n");
    auto& [s, view, title] = fx.start(fx.o);
    ASSERT_TRUE(s.wait_idle());

    ASSERT_TRUE(go_to(s, view, "notes.txt"));
    ASSERT_TRUE(settle(s, "C"));
    EXPECT_EQ(s.row(23), "overwrite `notes.txt.z'? (y|n)");
    ASSERT_TRUE(settle(s, "n"));
    EXPECT_TRUE(shows(s, view, title));
    EXPECT_EQ(contents_of(fx.at("notes.txt")), notes_text);
    EXPECT_EQ(contents_of(fx.at("notes.txt.z")), "older notes.txt.z\n");

    ASSERT_TRUE(settle(s, "C"));
    ASSERT_TRUE(settle(s, "y"));
    EXPECT_FALSE(exists(fx.at("notes.txt")));
    EXPECT_EQ(gunzipped(fx.at("notes.txt.z")), notes_text);
    // The old notes.txt.z line would stay behind: the directory is read again.
    std::vector<std::string> lines = ls_lines("-al", fx.path);
    view.reread(lines, index_of_name(lines, "notes.txt.z"));
    EXPECT_TRUE(shows(s, view, title, "Compressing ... done"));

    ASSERT_TRUE(go_to(s, view, "data.Z"));
    ASSERT_TRUE(settle(s, "U"));
    EXPECT_EQ(s.row(23), "overwrite `data'? (y|n)");
    ASSERT_TRUE(settle(s, "n"));
    EXPECT_TRUE(shows(s, view, title));
    EXPECT_EQ(contents_of(fx.at("data")), "older data\n");
    EXPECT_EQ(gunzipped(fx.at("data.Z")), fx.data_text);

    ASSERT_TRUE(settle(s, "U"));
    ASSERT_TRUE(settle(s, "y"));
    EXPECT_FALSE(exists(fx.at("data.Z")));
    EXPECT_EQ(contents_of(fx.at("data")), fx.data_text);
    lines = ls_lines("-al", fx.path);
    view.reread(lines, index_of_name(lines, "data"));
    EXPECT_TRUE(shows(s, view, title, "Uncompressing ... done"));

    EXPECT_EQ(fx.tools.log("gzip"), "[-c][--][notes.txt]\n"
                                    "[-d][-c][--][data.Z]\n");
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(Compress, GzipFailuresChangeNothing) {
    CompressFixture fx;
    fx.file("bogus.z", "not compressed at all\n");
    fx.file(".z", gzipped(fx.data_text)); // nothing left to name the output
    auto& [s, view, title] = fx.start(fx.o);
    ASSERT_TRUE(s.wait_idle());

    ASSERT_TRUE(go_to(s, view, "bogus.z"));
    ASSERT_TRUE(settle(s, "U"));
    // gzip's own last word says why.
    EXPECT_TRUE(shows(s, view, title, "`gunzip' failed: gzip: bogus.z: not in gzip format"));
    EXPECT_EQ(contents_of(fx.at("bogus.z")), "not compressed at all\n");
    EXPECT_FALSE(exists(fx.at("bogus")));
    ASSERT_TRUE(go_to(s, view, ".z"));
    ASSERT_TRUE(settle(s, "U"));
    EXPECT_TRUE(shows(s, view, title, "`gunzip' failed"));
    EXPECT_EQ(gunzipped(fx.at(".z")), fx.data_text);

    // gzip cannot write into a directory it may not write to.
    ASSERT_EQ(chmod(fx.path.c_str(), 0555), 0);
    Options o = fx.o;
    o.unprivileged = true;
    Session locked(o);
    ASSERT_TRUE(locked.wait_idle());
    ViewModel locked_view(ls_lines("-al", fx.path), 24, 80);
    ASSERT_TRUE(go_to(locked, locked_view, "notes.txt"));
    ASSERT_TRUE(settle(locked, "C"));
    EXPECT_TRUE(shows(locked, locked_view, title, "`gzip' failed: Permission denied"));
    EXPECT_EQ(contents_of(fx.at("notes.txt")), notes_text);
    EXPECT_FALSE(exists(fx.at("notes.txt.z")));
    chmod(fx.path.c_str(), 0755);
    EXPECT_EQ(s.sanitizer_reports(), "");
    EXPECT_EQ(locked.sanitizer_reports(), "");
}

TEST(Compress, GzipAndPrintNeverReadTheTerminal) {
    // Each fake says what its standard input is and reads it to the end
    // (which a terminal would not give), then waits for the test to look at
    // folva's terminal and signals while it runs.
    WorkDir w{{"notes", notes_text}};
    Tools& tools = w.tools;
    const std::string body = "readlink /proc/$$/fd/0 > \"$T/$1.in\"\n"
                             "timeout 5 cat | wc -c >> \"$T/$1.in\"\n"
                             "touch \"$T/$1.running\"\n"
                             "i=0\n"
                             "while [ ! -e \"$T/go\" ] && [ $i -lt 200 ]; do\n"
                             "  sleep 0.05; i=$((i+1))\n"
                             "done\n"
                             "exit 1\n";
    tools.script("gzip", "set -- gzip\n" + body);
    tools.script("print", "set -- print\n" + body);
    Options o = w.options_with_tools();
    o.env.push_back({"FOLVAPRT", std::nullopt});
    auto& [s, view, title] = w.start(o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "notes"));

    struct Run {
        const char* key;
        const char* program;
        std::string message;
    };
    for (const Run& c :
         {Run{"C", "gzip", "`gzip' failed"}, Run{"P", "print", "print of `notes' failed"}}) {
        SCOPED_TRACE(c.program);
        std::remove(tools.path("go").c_str());
        s.send(c.key);
        ASSERT_TRUE(
            s.wait_for([&] { return exists(tools.path(std::string(c.program) + ".running")); }));
        EXPECT_EQ(contents_of(tools.path(std::string(c.program) + ".in")), "/dev/null\n0\n");
        EXPECT_TRUE(raw(s.settings_now())) << "the terminal left raw mode";
        // All four are still caught: the keyboard's interrupt and quit are
        // passed on to the child, the same sent to folva end it.
        EXPECT_EQ(caught_signals(s.pid()) & termination_signals, termination_signals);
        tools.dir.file("go");
        ASSERT_TRUE(s.wait_idle());
        EXPECT_TRUE(shows(s, view, title, c.message));
    }
    EXPECT_EQ(contents_of(w.at("notes")), notes_text);
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// ---------------------------------------------------------------------------
// Names a shell would take apart, through gzip, chmod and print.

TEST(CompressGroupSafety, AwkwardNamesReachEachProgramAsOneArgument) {
    WorkDir w;
    Tools& tools = w.tools;
    // "-" alone is standard input to gzip, even after "--".
    const std::vector<std::string> names = {"-",
                                            "-lead",
                                            "two  blanks",
                                            " lead",
                                            "it's",
                                            "q\"uote",
                                            "back\\slash",
                                            "$(touch${IFS}P1)",
                                            "a;touch${IFS}P2",
                                            "`touch${IFS}P3`",
                                            "b|touch${IFS}P4",
                                            "&touch${IFS}P5",
                                            "<in>out"};
    for (const auto& name : names)
        w.file(name, notes_text);
    tools.pass_on("gzip");
    tools.pass_on("chmod");
    tools.recorder("print", "print");
    Options o = w.options_with_tools();
    o.env.push_back({"FOLVAPRT", std::nullopt});
    auto& [s, view, title] = w.start(o);
    ASSERT_TRUE(s.wait_idle());

    std::string gzip_log, chmod_log, print_log;
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(go_to(s, view, name));
        ASSERT_TRUE(settle(s, "C"));
        EXPECT_EQ(gunzipped(w.at(name) + ".z"), notes_text);
        view.replace_current(ls_one(w.path, name + ".z"));
        EXPECT_TRUE(shows(s, view, title, "Compressing ... done"));
        ASSERT_TRUE(settle(s, "U"));
        ASSERT_TRUE(settle(s, "M600\r"));
        EXPECT_EQ(mode_of(w.at(name)), 0600u);
        ASSERT_TRUE(settle(s, "P"));
        view.replace_current(ls_one(w.path, name));
        EXPECT_TRUE(shows(s, view, title, "`" + name + "' printed successfully"));
        const std::string operand = name == "-" ? "./-" : name;
        gzip_log += "[-c][--][" + operand + "]\n[-d][-c][--][" + name + ".z]\n";
        chmod_log += "[--][600][" + name + "]\n";
        // "-" after "--" is still standard input to most print commands.
        print_log += "[--][" + operand + "]\n";
    }
    EXPECT_EQ(tools.log("gzip"), gzip_log);
    EXPECT_EQ(tools.log("chmod"), chmod_log);
    EXPECT_EQ(tools.log("print"), print_log);
    expect_no_side_effects({w.tmp.path(), tools.dir.path()});
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// ---------------------------------------------------------------------------
// Mode and group.

// Directory "d": notes (mode 600) between two files, and a directory sub.
struct ChangeFixture : WorkDir {
    ChangeFixture()
        : WorkDir{{"alpha", "alpha\n"}, {"notes", "notes\n"}, "sub/", {"zeta", "zeta\n"}} {
        chmod(notes.c_str(), 0600);
    }
    std::string notes = at("notes");
    Options o = options_with_tools();
};

TEST(Mode, ChmodGetsTheAnswerAsTheModeAndOnlyChangedCharactersAreSent) {
    ChangeFixture fx;
    fx.tools.pass_on("chmod");
    auto& [s, view, title] = fx.start(fx.o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "notes"));

    ASSERT_TRUE(settle(s, "M"));
    EXPECT_EQ(s.row(23), "(C-g to Abort) Change to mode:");
    ASSERT_TRUE(settle(s, "644\r"));
    EXPECT_EQ(mode_of(fx.notes), 0644u);
    view.replace_current(ls_one(fx.path, "notes"));
    EXPECT_EQ(view.lines[view.current].substr(0, 10), "-rw-r--r--");
    EXPECT_TRUE(shows(s, view, title)) << "no message";

    // The line is in its own column widths now: back to 600, only the two
    // permission letters change, and only they are sent.
    ASSERT_TRUE(settle(s, "M600"));
    std::size_t mark = s.mark();
    ASSERT_TRUE(settle(s, "\r"));
    view.replace_current(ls_one(fx.path, "notes"));
    EXPECT_TRUE(shows(s, view, title));
    // The two unchanged letters between may be written again: cheaper than
    // a cursor move.
    const std::string sent = s.bytes_since(mark);
    const std::string text = painted_text(sent);
    EXPECT_TRUE(text == "--" || text == "----") << ::testing::PrintToString(sent);
    EXPECT_LT(sent.size(), 40u) << ::testing::PrintToString(sent);

    // A mode that begins with '-' is still the mode, not an option.
    ASSERT_TRUE(settle(s, "M-w\r"));
    EXPECT_EQ(mode_of(fx.notes) & 0200, 0u);
    view.replace_current(ls_one(fx.path, "notes"));
    EXPECT_TRUE(shows(s, view, title));

    EXPECT_EQ(fx.tools.log("chmod"), "[--][644][notes]\n[--][600][notes]\n[--][-w][notes]\n");
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// The answers to the prompt of `key` that keep the line of notes as it was:
// an empty one, refused; one aborted with Ctrl-G, which runs nothing; and
// `failing`, which `program` is given and fails on.
void expect_line_kept(ChangeFixture& fx, char key, const std::string& program,
                      const std::string& refusal, const std::string& aborted,
                      const std::string& failing) {
    fx.tools.pass_on(program);
    auto& [s, view, title] = fx.start(fx.o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "notes"));
    const std::string prompt(1, key);

    ASSERT_TRUE(settle(s, prompt + "\r"));
    EXPECT_TRUE(shows(s, view, title, refusal));
    ASSERT_TRUE(settle(s, prompt + aborted + "\a"));
    EXPECT_TRUE(shows(s, view, title, "Aborted"));
    EXPECT_EQ(fx.tools.log(program), "") << program << " ran";

    ASSERT_TRUE(settle(s, prompt + failing + "\r"));
    EXPECT_EQ(fx.tools.log(program), "[--][" + failing + "][notes]\n");
    // The program's own complaint says why, after the failure, and nowhere
    // else on the screen.
    const std::string failed = "`" + program + "' failed: ";
    EXPECT_EQ(s.row(23).substr(0, failed.size()), failed);
    EXPECT_NE(s.row(23).find(failing), std::string::npos) << s.row(23);
    EXPECT_TRUE(shows(s, view, title, s.row(23)));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(Mode, RefusedEmptyAndAbortedAnswersKeepTheLine) {
    ChangeFixture fx;
    ASSERT_NO_FATAL_FAILURE(
        expect_line_kept(fx, 'M', "chmod", "not a valid file mode", "644", "rw+x"));
    EXPECT_EQ(mode_of(fx.notes), 0600u);
}

TEST(Group, ChgrpGetsTheAnswerAndTheLineIsListedAgain) {
    ChangeFixture fx;
    fx.tools.pass_on("chgrp");
    // Root may give any group; anyone else their own.
    const bool root = geteuid() == 0;
    const gid_t wanted = root ? (group_of(fx.notes) == 1 ? 2 : 1) : getegid();
    const std::string group = std::to_string(wanted);
    auto& [s, view, title] = fx.start(fx.o);
    ASSERT_TRUE(s.wait_idle());

    for (const char* name : {"notes", "sub", "."}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(go_to(s, view, name));
        ASSERT_TRUE(settle(s, "G"));
        EXPECT_EQ(s.row(23), "(C-g to Abort) Change to group:");
        ASSERT_TRUE(settle(s, group + "\r"));
        EXPECT_EQ(group_of(fx.at(name)), wanted);
        // A directory stays its own line, not that of its first entry.
        const std::string relisted = ls_one(fx.path, name);
        EXPECT_EQ(name_of(relisted), name);
        view.replace_current(relisted);
        EXPECT_TRUE(shows(s, view, title));
    }
    EXPECT_EQ(fx.tools.log("chgrp"),
              "[--][" + group + "][notes]\n[--][" + group + "][sub]\n[--][" + group + "][.]\n");
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// chmod and chgrp change what a symbolic link points to, not the link: its
// own line stays, the target's line in the view is listed again, and the
// message names the target as the link holds it.
TEST(ModeAndGroup, ThroughALinkTheTargetChangesAndTheMessageSaysSo) {
    ChangeFixture fx;
    fx.tools.pass_on("chmod");
    fx.tools.pass_on("chgrp");
    fx.symlink("notes", "link");
    fx.symlink(".", "here");
    const std::string outside = fx.tmp.file("outside", "outside\n");
    fx.symlink("../outside", "far");
    fx.symlink("nowhere", "broken");
    const gid_t wanted = geteuid() == 0 ? (group_of(fx.notes) == 1 ? 2 : 1) : getegid();
    const std::string group = std::to_string(wanted);
    auto& [s, view, title] = fx.start(fx.o);
    ASSERT_TRUE(s.wait_idle());

    struct Case {
        const char* link;
        std::string keys;
        const char* target_line; // the line listed again in the view, or null
        std::string message;
    };
    const Case cases[] = {
        {"link", "M644\r", "notes", "mode of `notes' changed (through the link)"},
        {"link", "G" + group + "\r", "notes", "group of `notes' changed (through the link)"},
        {"here", "M750\r", ".", "mode of `.' changed (through the link)"},
        {"far", "M640\r", nullptr, "mode of `../outside' changed (through the link)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys + " on " + c.link);
        ASSERT_TRUE(go_to(s, view, c.link));
        ASSERT_TRUE(settle(s, c.keys));
        view.replace_current(ls_one(fx.path, c.link));
        if (c.target_line)
            view.lines[index_of_name(view.lines, c.target_line)] =
                view.relaid(ls_one(fx.path, c.target_line));
        EXPECT_TRUE(shows(s, view, title, c.message));
    }
    EXPECT_EQ(mode_of(fx.notes), 0644u);
    EXPECT_EQ(group_of(fx.notes), wanted);
    EXPECT_EQ(mode_of(fx.path), 0750u);
    EXPECT_EQ(mode_of(outside), 0640u);

    // A dangling link: chmod's own reason, as for any failure.
    ASSERT_TRUE(go_to(s, view, "broken"));
    ASSERT_TRUE(settle(s, "M644\r"));
    EXPECT_EQ(s.row(23).rfind("`chmod' failed: ", 0), 0u) << s.row(23);
    EXPECT_TRUE(shows(s, view, title, s.row(23)));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(Group, RefusedEmptyAndAbortedAnswersKeepTheLine) {
    ChangeFixture fx;
    const gid_t before = group_of(fx.notes);
    ASSERT_NO_FATAL_FAILURE(
        expect_line_kept(fx, 'G', "chgrp", "not a valid group", "daemon", "no_such_group_here"));
    EXPECT_EQ(group_of(fx.notes), before);
}

// ---------------------------------------------------------------------------
// A file that cannot be listed after a successful change.

class VanishedOn : public ::testing::TestWithParam<std::string> {};

TEST_P(VanishedOn, AFileGoneAfterChmodLeavesTheListing) {
    // Enough files to fill the screen and more, so that the next line below
    // comes onto the lowest row.
    WorkDir w;
    Tools& tools = w.tools;
    for (int i = 0; i < 40; ++i)
        w.file("f" + std::to_string(100 + i));
    // It removes the file it is given, and has done its work.
    tools.script("chmod", record_arguments("chmod") + "for last; do :; done\n"
                                                      "rm -f -- \"$last\"\n");
    Options o = w.options_with_tools();
    o.term = GetParam();
    auto& [s, view, title] = w.start(o);
    ASSERT_TRUE(s.wait_idle());

    // Mid-screen with lines below it, then the listing's last line.
    for (const char* name : {"f105", "f139"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(go_to(s, view, name));
        ASSERT_TRUE(settle(s, "M644\r"));
        EXPECT_FALSE(exists(w.at(name)));
        view.drop_current();
        EXPECT_TRUE(shows(s, view, title, "`" + std::string(name) + "' is no longer there"));
    }
    EXPECT_EQ(tools.log("chmod"), "[--][644][f105]\n[--][644][f139]\n");
    EXPECT_EQ(s.sanitizer_reports(), "");
}

INSTANTIATE_TEST_SUITE_P(Terminals, VanishedOn, ::testing::ValuesIn(terminals),
                         [](const auto& info) { return short_name(info.param); });

TEST(Vanished, AFileStillThereKeepsItsLineWhenItCannotBeListed) {
    ChangeFixture fx;
    // An ls that lists directories but no single file.
    fx.tools.script("ls", "for a; do [ \"$a\" = -d ] && exit 2; done\n"
                          "exec " +
                              real_program("ls") + " \"$@\"\n");
    fx.tools.script("gzip", "for last; do :; done\n"
                            "[ \"$last\" = alpha ] && exit 0\n"
                            "exec " +
                                real_program("gzip") + " \"$@\"\n");
    // The listing command, not folva's own lister: the stand-in ls decides.
    fx.o.env.push_back({"FOLVA_LISTING", "ls"});
    auto& [s, view, title] = fx.start(fx.o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "notes"));
    ASSERT_TRUE(settle(s, "M644\r"));
    EXPECT_EQ(mode_of(fx.notes), 0644u);
    EXPECT_TRUE(shows(s, view, title, "couldn't list `notes'"));
    ASSERT_TRUE(go_to(s, view, "zeta"));
    ASSERT_TRUE(settle(s, "C"));
    EXPECT_TRUE(exists(fx.at("zeta.z")));
    EXPECT_TRUE(shows(s, view, title, "couldn't list `zeta.z'"));
    // A gzip that succeeds without writing anything has not compressed:
    // the file stays, and so does its line.
    ASSERT_TRUE(go_to(s, view, "alpha"));
    ASSERT_TRUE(settle(s, "C"));
    EXPECT_TRUE(shows(s, view, title, "`gzip' failed"));
    EXPECT_EQ(contents_of(fx.at("alpha")), "alpha\n");
    EXPECT_FALSE(exists(fx.at("alpha.z")));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// ---------------------------------------------------------------------------
// Print.

TEST(Print, ThePrintCommandComesFromFolvaprtOrIsPrint) {
    struct Case {
        const char* label;
        std::optional<std::string> printer; // $T is the tools directory
        std::string log;                    // what the fakes recorded
        std::string message;
    };
    for (const Case& c : {
             Case{"unset", std::nullopt, "print:[--][notes]\n", "`notes' printed successfully"},
             Case{"with_options", "$T/other -P 'lp one' -x", "other:[-P][lp one][-x][--][notes]\n",
                  "`notes' printed successfully"},
             Case{"failing", "$T/other --fail", "other:[--fail][--][notes]\n",
                  "print of `notes' failed"},
             Case{"missing", "no-such-printer", "",
                  "couldn't start `no-such-printer': No such file or directory"},
         }) {
        SCOPED_TRACE(c.label);
        ChangeFixture fx;
        const std::string record = "{ printf '%s:' \"${0##*/}\"; printf '[%s]' \"$@\"; echo; } "
                                   ">> \"$T/calls.log\"\n";
        fx.tools.script("print", record);
        fx.tools.script("other", record + "[ \"$1\" != --fail ]\n");
        std::optional<std::string> printer = c.printer;
        if (printer) {
            std::size_t at = printer->find("$T");
            if (at != std::string::npos)
                printer->replace(at, 2, fx.tools.dir.path());
        }
        fx.o.env.push_back({"FOLVAPRT", printer});
        auto& [s, view, title] = fx.start(fx.o);
        ASSERT_TRUE(s.wait_idle());
        ASSERT_TRUE(go_to(s, view, "notes"));
        ASSERT_TRUE(settle(s, "P"));
        EXPECT_TRUE(shows(s, view, title, c.message));
        ASSERT_TRUE(go_to(s, view, "sub"));
        ASSERT_TRUE(settle(s, "P"));
        EXPECT_TRUE(shows(s, view, title, "`sub' isn't a regular file"));
        EXPECT_EQ(fx.tools.log("calls"), c.log);
        EXPECT_EQ(s.sanitizer_reports(), "");
    }
}

} // namespace
} // namespace e2e
