// One file's data copied by c: holes kept, the data whole in pieces, a file
// that shrank or that the kernel makes as it is read, and a stop part-way
// that leaves nothing the copy made.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "commands/file_data.h"
#include "commands/file_operations.h"

namespace {

struct Scratch {
    // The array must be writable, since mkdtemp puts the real name in place of the X's.
    Scratch() {
        char name[] = "/tmp/folva-copy-XXXXXX";
        dir = mkdtemp(name);
    }
    ~Scratch() { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    std::string dir;
};

// Holes read back as zero bytes, so a sparse file and a filled one with the same data compare
// equal here. A file that cannot be opened gives an empty string.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Uses lstat, so a symbolic link is described itself and not followed. If the call fails, the
// zeroed status is returned.
struct stat status_of(const std::string& path) {
    struct stat status {};
    lstat(path.c_str(), &status);
    return status;
}

// The -A option lists dot names too, so a hidden file left beside a copy would be seen.
std::set<std::string> names_in(const std::string& dir) {
    std::string listed;
    std::FILE* ls = popen(("ls -A '" + dir + "'").c_str(), "r");
    // c is an int so that a 0xFF byte is not taken for EOF.
    for (int c; ls && (c = std::fgetc(ls)) != EOF;)
        listed += static_cast<char>(c);
    if (ls)
        pclose(ls);
    std::set<std::string> names;
    std::stringstream lines(listed);
    for (std::string name; std::getline(lines, name);)
        names.insert(name);
    return names;
}

// Data written at offsets, the rest of size left a hole.
void write_file(const std::string& path, off_t size,
                const std::vector<std::pair<off_t, std::string>>& pieces) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0640);
    ASSERT_GE(fd, 0);
    for (const auto& [at, text] : pieces)
        ASSERT_EQ(pwrite(fd, text.data(), text.size(), at), static_cast<ssize_t>(text.size()));
    // Sets the final length, adding a hole when size lies past the last piece; a smaller size
    // would cut data off.
    ASSERT_EQ(ftruncate(fd, size), 0);
    close(fd);
}

// A file of several copy pieces, no two alike.
std::string dense_text(std::size_t size) {
    // Byte 0 is 0 and byte 4096 is 1 (28672 + 1, cut to eight bits), so neighbouring 4096-byte
    // blocks differ and swapping them would show. No such block is all zeros that could pass for a
    // hole.
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>(i * 7 + i / 4096);
    return text;
}

// The new file and the file replaced, each way c copies one file.
struct Way {
    const char* what;
    bool over;
};
constexpr Way ways[] = {{"to a new name", false}, {"over a file", true}};

// Gives 0 or an errno value, as both calls do. Copying over a file passes no agreed status, and a
// null watch means nobody is told of progress or asked to stop.
int copy_one(const Way& way, const std::string& source, const std::string& target,
             FileCopyWatch* watch = nullptr) {
    if (way.over)
        return copy_over_file(source.c_str(), target.c_str(), nullptr, watch);
    return copy_to_new_file(source.c_str(), target.c_str(), watch);
}

TEST(CopyOneFile, KeepsTheHolesOfASparseFileAndCopiesEveryByte) {
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        Scratch s;
        const std::string sparse = s.path("sparse"), copy = s.path("copy");
        // Only 14 bytes are data. The last piece starts 3 bytes before 256 MiB and ends exactly
        // there, so the final truncate adds nothing.
        write_file(sparse, 256 << 20,
                   {{0, "start"}, {100 << 20, "middle"}, {(256 << 20) - 3, "end"}});
        if (way.over)
            std::ofstream(copy) << "old\n";
        ASSERT_EQ(copy_one(way, sparse, copy), 0);
        EXPECT_EQ(contents(copy), contents(sparse));
        // st_blocks counts units of 512 bytes. Three small pieces need a few blocks, while filled
        // holes would take 256 MiB.
        EXPECT_LT(status_of(copy).st_blocks * 512, 1 << 20) << "the holes stay holes";

        // Several pieces of data and no hole at all, each byte where it was.
        const std::string dense = s.path("dense");
        std::ofstream(dense, std::ios::binary) << dense_text((20 << 20) + 12345);
        // When copying over, the target is now the 256 MiB sparse copy, so the shorter dense data
        // must replace a longer file without leaving its tail.
        const std::string dense_copy = way.over ? copy : s.path("dense-copy");
        ASSERT_EQ(copy_one(way, dense, dense_copy), 0);
        EXPECT_EQ(contents(dense_copy), contents(dense));
    }
}

TEST(CopyOneFile, AFileTheKernelMakesAsItIsReadIsReadToItsEnd) {
    // /proc/version says it is empty, and is not.
    ASSERT_EQ(status_of("/proc/version").st_size, 0);
    Scratch s;
    ASSERT_EQ(copy_to_new_file("/proc/version", s.path("version").c_str()), 0);
    // Without this check, two empty strings would pass the comparison below.
    EXPECT_NE(contents(s.path("version")), "");
    EXPECT_EQ(contents(s.path("version")), contents("/proc/version"));
}

TEST(CopyOneFile, AStopPartWayLeavesNothingMadeAndTheTargetAsItWas) {
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        Scratch s;
        const std::string source = s.path("big"), target = s.path("target");
        std::ofstream(source, std::ios::binary) << dense_text(40 << 20);
        if (way.over)
            std::ofstream(target) << "PRECIOUS\n";
        std::vector<long long> seen;
        int asked = 0;
        // Both lambdas hold seen and asked by reference, so these must outlive the copy.
        FileCopyWatch watch{{[&](const TreeTally& tally) {
                                 EXPECT_EQ(tally.file_size, 40 << 20);
                                 seen.push_back(tally.file_done);
                             },
                             [&] { return ++asked > 2; }},
                            {}};
        EXPECT_EQ(copy_one(way, source, target, &watch), ECANCELED);
        // The stop is asked for at the third question, so two pieces of 8 MiB out of the five in
        // 40 MiB have been told by then.
        EXPECT_EQ(seen, (std::vector<long long>{8 << 20, 16 << 20})) << "each piece told";
        if (way.over) {
            EXPECT_EQ(contents(target), "PRECIOUS\n");
        }
        // The target is expected only where the test made it beforehand; any other name would be a
        // leftover of the stopped copy.
        const std::set<std::string> left =
            way.over ? std::set<std::string>{"big", "target"} : std::set<std::string>{"big"};
        EXPECT_EQ(names_in(s.dir), left);
        EXPECT_EQ(watch.made.st_ino, 0u) << "nothing left to take away";
    }
}

TEST(FileDataCopier, AFileShorterThanWhenLookedAtEndsTheCopyWhereItEnds) {
    // status says more than the file holds by now, with holes and without.
    for (bool sparse : {false, true}) {
        SCOPED_TRACE(sparse ? "sparse" : "dense");
        Scratch s;
        const std::string text = dense_text(10 << 20);
        std::ofstream(s.path("from"), std::ios::binary) << text;
        int from = open(s.path("from").c_str(), O_RDONLY);
        int to = open(s.path("to").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(from, 0);
        ASSERT_GE(to, 0);
        struct stat looked;
        ASSERT_EQ(fstat(from, &looked), 0);
        // The file holds 10 MiB but the status now claims 30 MiB, as if it had shrunk after being
        // looked at.
        looked.st_size = 30 << 20;
        if (sparse)
            looked.st_blocks = 8;
        FileDataCopier copier;
        TreeWatch watch;
        TreeTally tally;
        bool short_read = false;
        // An early end is no error: the result is 0 and short_read carries the news.
        EXPECT_EQ(copier.copy(from, to, looked, watch, tally, short_read), 0);
        close(from);
        close(to);
        EXPECT_TRUE(short_read);
        // Counts the 10 MiB really copied, not the 30 MiB claimed.
        EXPECT_EQ(tally.bytes, 10 << 20);
        EXPECT_EQ(contents(s.path("to")), text) << "not made longer with zeros";
    }
}

} // namespace
