// folva's own lister against GNU ls itself: the same directories, the same
// bytes, in several locales, two zones, every order and on one thread and many.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "commands/navigation.h"
#include "core/dir_view.h"
#include "listing/directory_lister.h"
#include "listing/line_fields.h"
#include "listing/read_listing.h"
#include "listing/shell_quote.h"
#include "listing/shown_line.h"

#include "built_locales.h"
#include "locale_scope.h"
#include "status_cue.h"

namespace {

const char* const listing_options[] = {"-al",  "-alt", "-altu", "-aclt", "-alS",
                                       "-alX", "-alr", "-altr", "-alSr", "-alXr"};
const ListingOrder orders[] = {ListingOrder::name,           ListingOrder::modified,
                               ListingOrder::accessed,       ListingOrder::changed,
                               ListingOrder::size,           ListingOrder::extension,
                               reversed(ListingOrder::name), reversed(ListingOrder::modified),
                               reversed(ListingOrder::size), reversed(ListingOrder::extension)};
constexpr int order_count = static_cast<int>(std::size(orders));

// Sets an environment variable for the life of the record, then puts back
// what was there.
struct ScopedEnv {
    std::string name;
    std::optional<std::string> old;
    ScopedEnv(const char* variable, const char* value) : name(variable) {
        if (const char* was = std::getenv(variable))
            old = was;
        if (value != nullptr)
            setenv(variable, value, 1);
        else
            unsetenv(variable);
    }
    ~ScopedEnv() {
        if (old)
            setenv(name.c_str(), old->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

std::string output_of(const std::string& command) {
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        out.append(chunk, got);
    pclose(pipe);
    return out;
}

// What the listing command prints, without its first line (the block total).
std::string ls_lines(const std::string& dir, int order) {
    std::string out = output_of(std::string("ls ") + listing_options[order] + " -b -- " +
                                shell_quote(dir.c_str()).chars() + " 2>/dev/null");
    std::size_t first = out.find('\n');
    return first == std::string::npos ? "" : out.substr(first + 1);
}

std::string lines_of(const DirView& view) {
    std::string out;
    for (LineNode* line = view.head; line != nullptr; line = line->next)
        out += std::string(line_text(view, *line).chars()) + "\n";
    return out;
}

std::string own_lines(const std::string& dir, int order, const ListerTuning& tuning,
                      ListingColumns* columns = nullptr) {
    DirView view(nullptr);
    if (!list_directory(dir.c_str(), view, orders[order], ListingProgress{}, tuning))
        return "(not listed)\n";
    if (columns != nullptr)
        *columns = view.columns;
    return lines_of(view);
}

// Listed in one order, then sorted again into another from what was listed.
std::string sorted_lines(const std::string& dir, int from, int to, const ListerTuning& tuning) {
    DirView view(nullptr);
    if (!list_directory(dir.c_str(), view, orders[from], ListingProgress{}, tuning))
        return "(not listed)\n";
    if (!sort_directory_lines(dir.c_str(), view, orders[to], tuning))
        return "(not sorted)\n";
    return lines_of(view);
}

// The first line that differs, for a readable failure.
std::string first_difference(const std::string& expected, const std::string& actual) {
    std::size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at])
        ++at;
    std::size_t start = expected.rfind('\n', at == 0 ? 0 : at - 1);
    start = start == std::string::npos ? 0 : start + 1;
    auto line_from = [&](const std::string& text) {
        std::size_t end = text.find('\n', start);
        return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    };
    return "ls:    [" + line_from(expected) + "]\nfolva: [" + line_from(actual) + "]";
}

struct Scratch {
    std::string root, dir;
    Scratch() {
        char name[] = "/tmp/folva-lister-XXXXXX";
        root = mkdtemp(name);
        // Nested, so that ".." is private to the test and stays still.
        std::string parent = root + "/parent";
        mkdir(parent.c_str(), 0755);
        dir = parent + "/listed";
        mkdir(dir.c_str(), 0755);
    }
    ~Scratch() {
        std::system(("rm -rf -- " + std::string(shell_quote(root.c_str()).chars())).c_str());
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    void file(const std::string& name, mode_t mode = 0644, off_t size = 0) const {
        int fd = open(path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (size > 0) {
            EXPECT_EQ(ftruncate(fd, size), 0);
        }
        close(fd);
        chmod(path(name).c_str(), mode);
    }
    void times(const std::string& name, time_t when, long nsec = 0) const {
        timespec both[2] = {{when, nsec}, {when, nsec}};
        utimensat(AT_FDCWD, path(name).c_str(), both, AT_SYMLINK_NOFOLLOW);
    }
    void socket_file(const std::string& name) const {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::string where = path(name);
        ASSERT_LT(where.size(), sizeof address.sun_path);
        std::strcpy(address.sun_path, where.c_str());
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        close(fd);
    }
};

char* strdup_new(const std::string& text) {
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

bool have_program(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Every kind of line the listing command prints.
void make_awkward_files(const Scratch& s) {
    const time_t now = std::time(nullptr);
    const time_t half_year = 31556952 / 2;
    s.file("plain");
    s.file("sparse-5GiB", 0640, off_t{5} << 30);
    s.file("future", 0644);
    s.times("future", now + 86400 * 40);
    s.file("just-inside", 0644);
    s.times("just-inside", now - half_year + 3600, 5);
    s.file("just-outside", 0644);
    s.times("just-outside", now - half_year - 3600);
    s.file("in-1970");
    s.times("in-1970", 86400 * 3);
    s.file("after-2038");
    s.times("after-2038", time_t{2240000000});
    s.file("far-future");
    s.times("far-future", time_t{253402300800} + 86400 * 400); // the year 10001
    s.file("same-time-b");
    s.times("same-time-b", now - 100, 7);
    s.file("same-time-a");
    s.times("same-time-a", now - 100, 7);
    const struct {
        const char* name;
        mode_t mode;
    } modes[] = {{"setuid-x", 04755}, {"setuid", 04644}, {"setgid-x", 02755}, {"setgid", 02644},
                 {"sticky-x", 01777}, {"sticky", 01666}, {"all-bits", 07777}, {"no-bits", 0}};
    for (const auto& m : modes)
        s.file(m.name, m.mode);
    mkdir(s.path("subdir").c_str(), 0755);
    mkdir(s.path("sticky-dir").c_str(), 01777);
    symlink("plain", s.path("link-to-file").c_str());
    symlink("subdir", s.path("link-to-dir").c_str());
    symlink("nowhere/at all", s.path("dangling link").c_str());
    symlink("tab\there\\ and é \xff", s.path("odd-target").c_str());
    mkfifo(s.path("fifo").c_str(), 0644);
    s.socket_file("socket");
    // Link counts of two and three digits.
    s.file("linked-12");
    for (int i = 1; i < 12; ++i)
        link(s.path("linked-12").c_str(), s.path("h12-" + std::to_string(i)).c_str());
    s.file("linked-100");
    for (int i = 1; i < 100; ++i)
        link(s.path("linked-100").c_str(), s.path("h100-" + std::to_string(i)).c_str());
    // Names that need escaping, and names the locale may not print.
    for (const char* name : {"with blank",
                             " lead",
                             "trail ",
                             "back\\slash",
                             "new\nline",
                             "tab\tbell\a",
                             "bs\b ff\f",
                             "cr\r vt\v",
                             "ctl\x01\x1f",
                             "del\x7f",
                             "#hash",
                             "~tilde",
                             "quote'\"`$!&*;<=>?[]^{}|",
                             "caf\xc3\xa9",
                             "\xe6\x97\xa5\xe6\x9c\xac",
                             "bad\xff",
                             "cut\xc3",
                             "cut-mid\xe2\x80x",
                             "c1\xc2\x85",
                             "zw\xe2\x80\x8b",
                             "Upper",
                             "lower",
                             "-dash",
                             "_under",
                             "10",
                             "9"})
        s.file(name);
    if (geteuid() == 0) {
        s.file("unknown-ids");
        EXPECT_EQ(lchown(s.path("unknown-ids").c_str(), 54321, 65432), 0);
        EXPECT_EQ(mknod(s.path("char-dev").c_str(), S_IFCHR | 0620, makedev(1, 3)), 0);
        EXPECT_EQ(mknod(s.path("block-dev").c_str(), S_IFBLK | 0660, makedev(259, 1048575)), 0);
    }
}

void expect_same_as_ls(const std::string& dir, const char* context) {
    // The first listing may move access times (of the directory, of links
    // read); the compared ones come after.
    ls_lines(dir, 2);
    for (int order = 0; order < order_count; ++order) {
        std::string expected = ls_lines(dir, order);
        // Small batches, names sorted a few at a time, and the merge shared
        // out however few lines there are: on one thread, on four, and on
        // threads started as the entries come in, one for every entry (0
        // threads: as many as the directory's size asks for).
        for (const ListerTuning& tuning :
             {ListerTuning{1, 3, 0, 2, 1024, 5}, ListerTuning{4, 3, 0, 2, 1024, 5},
              ListerTuning{0, 3, 0, 2, 1, 5}}) {
            const int threads = tuning.threads;
            std::string actual = own_lines(dir, order, tuning);
            EXPECT_EQ(expected, actual)
                << context << ", ls " << listing_options[order] << ", " << threads << " threads\n"
                << first_difference(expected, actual);
            // Sorted again into this order from a listing in another.
            const int from = (order + 1) % order_count;
            actual = sorted_lines(dir, from, order, tuning);
            EXPECT_EQ(expected, actual)
                << context << ", ls " << listing_options[order] << ", sorted again from "
                << listing_options[from] << ", " << threads << " threads\n"
                << first_difference(expected, actual);
        }
        // The working directory's files are looked up from it.
        int back = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(back, 0);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        std::string actual = own_lines(dir, order, ListerTuning{4, 3, 0, 2});
        EXPECT_EQ(fchdir(back), 0);
        close(back);
        EXPECT_EQ(expected, actual)
            << context << ", ls " << listing_options[order] << " in the directory\n"
            << first_difference(expected, actual);
    }
}

struct LocaleAndZone {
    const char* locale;
    const char* zone;
};
const LocaleAndZone settings[] = {
    {"C", "UTC0"}, {"C.UTF-8", "UTC0"}, {"C", "Europe/Berlin"}, {"C.UTF-8", "America/Sao_Paulo"}};

} // namespace

TEST(OwnListerTest, AwkwardFilesAreListedAsLsListsThem) {
    Scratch s;
    make_awkward_files(s);
    if (geteuid() != 0)
        std::puts("devices and unknown owners left out: mknod and chown need root");
    for (const LocaleAndZone& setting : settings) {
        ScopedEnv all("LC_ALL", setting.locale), zone("TZ", setting.zone);
        expect_same_as_ls(s.dir, (std::string(setting.locale) + ", " + setting.zone).c_str());
    }
}

namespace {

// The locales of the month test, built once for the test program: month
// abbreviations of several widths, some longer than five columns, in
// locales the listing program has no translated dates for; and made-up
// ones: a name cut at twelve columns, one that starts with a digit, a
// control character, characters of no width and of two columns; and a wide
// name cut short of twelve, which sets the width.
std::vector<LocaleSource> month_test_locales() {
    std::vector<LocaleSource> sources;
    for (const char* source : {"mn_MN", "fa_IR", "bn_BD", "ur_PK"})
        sources.push_back({std::string(source) + ".UTF-8", source, "UTF-8", ""});
    const struct {
        const char* name;
        const char* months;
    } made_up[] = {
        {"xa_XA.UTF-8", "\"Janvieeeeeeeeeeeeeeeeeer\";\"2Feb\";\"M<U0007>ar\";\"A<U200B>pr\";"
                        "\"<U4E00><U4E00><U4E00><U4E00><U4E00><U4E00><U4E00>\";\"J<U00AD>un\";"
                        "\"Jul\";\"Aug\";\"Sep\";\"Oct\";\"Nov\";\"Dec\""},
        {"xb_XB.UTF-8", "\"a<U4E00><U4E00><U4E00><U4E00><U4E00><U4E00>\";\"12m\";\"Mar\";"
                        "\"Apr\";\"May\";\"Jun\";\"Jul\";\"Aug\";\"Sep\";\"Oct\";\"Nov\";\"Dec\""},
    };
    for (const auto& locale : made_up) {
        std::string text = en_us_with_months(locale.months);
        if (!text.empty())
            sources.push_back({locale.name, "", "UTF-8", text});
    }
    return sources;
}

const BuiltLocales& built_locales() {
    static const BuiltLocales built(month_test_locales());
    return built;
}

// The listing of dir the same as ls's in C, C.UTF-8 and the locales built
// for the tests (whose collation has rules).
void expect_same_as_ls_in_every_locale(const std::string& dir) {
    std::vector<std::string> locales = {"C", "C.UTF-8"};
    const BuiltLocales& built = built_locales();
    locales.insert(locales.end(), built.names.begin(), built.names.end());
    ScopedEnv path("LOCPATH", built.dir.empty() ? nullptr : built.dir.c_str()), zone("TZ", "UTC0");
    for (const std::string& locale : locales) {
        ScopedEnv all("LC_ALL", locale.c_str());
        if (own_lister_in_use())
            expect_same_as_ls(dir, locale.c_str());
    }
}

} // namespace

// glibc's newlocale keeps the search path LOCPATH gives it and never frees
// it: one small block for each locale the lister makes from the ones built.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:__argz_add_sep\n";
}

TEST(OwnListerTest, MonthNamesOfEveryWidthAreAlignedAsLsAlignsThem) {
    const BuiltLocales& built = built_locales();
    if (built.names.empty())
        GTEST_SKIP() << built.why_not;
    Scratch s;
    // Every month, in the older form and in the recent one.
    const time_t now = std::time(nullptr);
    for (int month = 0; month < 12; ++month) {
        struct tm tm {};
        tm.tm_year = 120;
        tm.tm_mon = month;
        tm.tm_mday = 5 + month;
        tm.tm_hour = 12;
        std::string name = "old-" + std::to_string(month);
        s.file(name);
        s.times(name, timegm(&tm));
    }
    for (int back = 1; back <= 5; ++back) {
        std::string name = "recent-" + std::to_string(back);
        s.file(name);
        s.times(name, now - back * 86400 * 31);
    }
    ScopedEnv path("LOCPATH", built.dir.c_str()), zone("TZ", "UTC0");
    for (const std::string& locale : built.names) {
        ScopedEnv all("LC_ALL", locale.c_str());
        if (!own_lister_in_use())
            continue; // the listing program's own date formats
        expect_same_as_ls(s.dir, locale.c_str());
    }
}

// Names whose order by extension or by size turns on the locale's
// collation and on the ties: cases, dots first, last and doubled, names
// with none, equal sizes and equal times.
TEST(OwnListerTest, OrdersBySizeAndExtensionAreLsOrdersInEveryLocale) {
    Scratch s;
    const struct {
        const char* name;
        off_t size;
    } files[] = {{"a", 10},         {"B", 10},  {"b.c", 3},    {"I.c", 3},
                 {"i.C", 7},        {".d", 0},  {".e.f", 7},   {"g.", 7},
                 {"h.tar.gz", 3},   {"..x", 0}, {"j k.c", 10}, {"caf\xc3\xa9.\xc3\xa9", 3},
                 {"Z.\xc3\xa9", 4}, {"z.e", 4}, {"_u.c", 4},   {"10.c", 7},
                 {"9.c", 7}};
    const time_t now = std::time(nullptr);
    for (const auto& file : files) {
        s.file(file.name, 0644, file.size);
        s.times(file.name, now - 100 * (file.size % 4));
    }
    mkdir(s.path("sub.d").c_str(), 0755);
    symlink("b.c", s.path("link.c").c_str());
    expect_same_as_ls_in_every_locale(s.dir);
}

// Names told apart only past their first eight or sixteen bytes, names
// that begin others, bytes above 0x7f among the first sixteen: a sort by
// name that looks at the first bytes as numbers must still order them all
// as ls does, byte by byte in C and C.UTF-8 and by the rules of others.
TEST(OwnListerTest, NamesAlikeInTheirFirstBytesAreOrderedAsLsOrdersThem) {
    Scratch s;
    const char* const names[] = {"current-",
                                 "current-a",
                                 "current-report-2024-01",
                                 "current-report-2024-02",
                                 "current-report-2024",
                                 "current-report-2024-01.txt",
                                 "Current-report-2024-01",
                                 "current-report-2024-0\xc3\xa9",
                                 "current-report-2024-0\xff",
                                 "current-report-202\x01",
                                 "\xc3\xa9t\xc3\xa9-current-report",
                                 "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e-report-2024-01",
                                 "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e-report-2024-02",
                                 "abcdefghijklmnop",
                                 "abcdefghijklmnopq",
                                 "abcdefghijklmno",
                                 "abcdefgh",
                                 "abcdefg",
                                 "abcdefghi"};
    for (const char* name : names)
        s.file(name);
    expect_same_as_ls_in_every_locale(s.dir);
}

TEST(OwnListerTest, AccessListsAndTheirMarks) {
    if (!have_program("setfacl"))
        GTEST_SKIP() << "setfacl is not installed (Debian's acl package)";
    Scratch s;
    s.file("with-acl");
    s.file("without-acl");
    mkdir(s.path("default-acl").c_str(), 0755);
    std::string quoted_file = shell_quote(s.path("with-acl").c_str()).chars();
    std::string quoted_dir = shell_quote(s.path("default-acl").c_str()).chars();
    ASSERT_EQ(std::system(("setfacl -m u:54321:r -- " + quoted_file).c_str()), 0);
    ASSERT_EQ(std::system(("setfacl -d -m u:54321:rwx -- " + quoted_dir).c_str()), 0);
    // Attribute names longer in all than the room first tried for them, the
    // access list's among them, and such a list without one.
    for (const char* name : {"many-attributes-and-acl", "many-attributes"}) {
        s.file(name);
        for (int i = 0; i < 40; ++i) {
            std::string attribute = "user.a-fairly-long-attribute-name-" + std::to_string(i);
            if (setxattr(s.path(name).c_str(), attribute.c_str(), "x", 1, 0) != 0)
                GTEST_SKIP() << "user attributes cannot be set here: " << std::strerror(errno);
        }
    }
    std::string quoted_many = shell_quote(s.path("many-attributes-and-acl").c_str()).chars();
    ASSERT_EQ(std::system(("setfacl -m u:54321:r -- " + quoted_many).c_str()), 0);
    ScopedEnv all("LC_ALL", "C"), zone("TZ", "UTC0");
    expect_same_as_ls(s.dir, "access lists");
    std::string lines = own_lines(s.dir, 0, {});
    auto mark_of = [&](const std::string& name) {
        std::size_t end = lines.find(" " + name + "\n");
        return end == std::string::npos ? '?' : lines[lines.rfind('\n', end) + 1 + 10];
    };
    EXPECT_EQ(mark_of("many-attributes-and-acl"), '+') << lines;
    EXPECT_EQ(mark_of("many-attributes"), ' ') << lines;
    // A file of a listing with no mark, listed alone with its mark: only
    // its own line is one wider.
    Scratch plain;
    plain.file("a");
    ListingColumns columns;
    own_lines(plain.dir, 0, {}, &columns);
    EXPECT_FALSE(columns.markers);
    std::unique_ptr<char[]> line(
        list_file(s.path("with-acl").c_str(), ListingOrder::name, columns));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(std::string(line.get(), 11), "-rw-r--r--+");
}

TEST(OwnListerTest, SecurityContextsAndTheirMark) {
    // Setting a security attribute takes root where no security module
    // handles it; a context the system gave no label to has no mark, and an
    // access list's mark wins over a context's.
    Scratch s;
    s.file("labelled");
    s.file("unlabelled");
    s.file("plain");
    mkdir(s.path("labelled-dir").c_str(), 0755);
    const char label[] = "system_u:object_r:tmp_t:s0";
    const char unlabeled[] = "unlabeled";
    if (setxattr(s.path("labelled").c_str(), "security.selinux", label, sizeof label, 0) != 0)
        GTEST_SKIP() << "security attributes cannot be set here: " << std::strerror(errno);
    ASSERT_EQ(
        setxattr(s.path("unlabelled").c_str(), "security.selinux", unlabeled, sizeof unlabeled, 0),
        0);
    ASSERT_EQ(setxattr(s.path("labelled-dir").c_str(), "security.selinux", label, sizeof label, 0),
              0);
    if (have_program("setfacl")) {
        s.file("labelled-with-acl");
        ASSERT_EQ(setxattr(s.path("labelled-with-acl").c_str(), "security.selinux", label,
                           sizeof label, 0),
                  0);
        std::string quoted = shell_quote(s.path("labelled-with-acl").c_str()).chars();
        ASSERT_EQ(std::system(("setfacl -m u:54321:r -- " + quoted).c_str()), 0);
    }
    ScopedEnv all("LC_ALL", "C"), zone("TZ", "UTC0");
    expect_same_as_ls(s.dir, "security contexts");
    std::string lines = own_lines(s.dir, 0, {});
    EXPECT_NE(lines.find("-rw-r--r--. 1"), std::string::npos) << lines;
}

TEST(OwnListerTest, RandomTreesAreListedAsLsListsThem) {
    // A seeded generator: names from awkward pieces, every kind of file,
    // modes, sizes, link counts and times spread widely.
    const char* const pieces[] = {"a",    "B",    "z9",       " ",    "\\",           "\n", "\t",
                                  "\x01", "\x7f", "\xc3\xa9", "\xff", "\xe2\x80",     "-",  ".",
                                  "#",    "~",    "'",        "\"",   "\xe6\x97\xa5", "_",  "0"};
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        Scratch s;
        uint64_t state = seed * 0x9E3779B97F4A7C15ULL;
        auto next = [&](uint64_t below) {
            state ^= state >> 12;
            state ^= state << 25;
            state ^= state >> 27;
            return (state * 2685821657736338717ULL) % below;
        };
        const time_t now = std::time(nullptr);
        std::vector<std::string> made;
        int count = 5 + static_cast<int>(next(40));
        for (int i = 0; i < count; ++i) {
            std::string name;
            for (uint64_t p = 0, n = 1 + next(5); p < n; ++p)
                name += pieces[next(sizeof pieces / sizeof *pieces)];
            if (name == "." || name == ".." || name.find('/') != std::string::npos)
                continue;
            std::string path = s.path(name);
            struct stat existing;
            if (lstat(path.c_str(), &existing) == 0)
                continue;
            switch (next(6)) {
            case 0:
                mkdir(path.c_str(), 0700 + static_cast<mode_t>(next(8)));
                break;
            case 1:
                symlink(made.empty() ? "nothing" : made[next(made.size())].c_str(), path.c_str());
                break;
            case 2:
                mkfifo(path.c_str(), 0600);
                break;
            case 3:
                if (!made.empty() &&
                    link(s.path(made[next(made.size())]).c_str(), path.c_str()) == 0)
                    break;
                [[fallthrough]];
            default:
                s.file(name, static_cast<mode_t>(next(010000)),
                       static_cast<off_t>(next(4) == 0 ? next(uint64_t{1} << 34) : next(100000)));
            }
            time_t when = now - static_cast<time_t>(next(3) == 0 ? next(1u << 31) : next(31556952));
            // Not a link from the future: reading a link whose access time is
            // older than its modification time moves the access time each time.
            bool is_link = lstat(path.c_str(), &existing) == 0 && S_ISLNK(existing.st_mode);
            if (next(10) == 0 && !is_link)
                when = now + static_cast<time_t>(next(1u << 20));
            s.times(name, when, static_cast<long>(next(3) == 0 ? 0 : next(1000000000)));
            if (geteuid() == 0 && next(5) == 0)
                lchown(path.c_str(), static_cast<uid_t>(next(70000)),
                       static_cast<gid_t>(next(70000)));
            made.push_back(name);
        }
        const LocaleAndZone& setting = settings[seed % 4];
        ScopedEnv all("LC_ALL", setting.locale), zone("TZ", setting.zone);
        expect_same_as_ls(s.dir, ("seed " + std::to_string(seed) + ", " + setting.locale).c_str());
    }
}

// The lister knows where it put a packed line's name: the screen takes it
// from there, and finds it where the line's text has it.
TEST(OwnListerTest, APackedLineShowsItsNameWhereItsTextHasIt) {
    Scratch s;
    make_awkward_files(s);
    for (const char* locale : {"C", "C.UTF-8"}) {
        ScopedEnv all("LC_ALL", locale), zone("TZ", "UTC0");
        LocaleScope measured_in(locale);
        DirView view(nullptr);
        ASSERT_TRUE(list_directory(s.dir.c_str(), view, ListingOrder::name, ListingProgress{}));
        int links = 0;
        for (LineNode* line = view.head; line != nullptr; line = line->next) {
            ShownLine shown = shown_line(view, *line);
            ShownLine from_text = shown_line_of_text(shown.text);
            EXPECT_EQ(shown.name_start, from_text.name_start)
                << locale << ": " << shown.text.chars();
            EXPECT_EQ(shown.name_column, from_text.name_column) << shown.text.chars();
            EXPECT_EQ(shown.is_link, from_text.is_link) << shown.text.chars();
            links += shown.is_link;
        }
        EXPECT_EQ(links, 4) << locale; // to a file, to a directory, dangling, an odd target
    }
}

TEST(OwnListerTest, AFileListedAgainLinesUpWithTheListing) {
    Scratch s;
    s.file("small", 0644, 5);
    s.file("wide", 0644, 123456);
    s.times("small", 1700000000);
    ScopedEnv all("LC_ALL", "C"), zone("TZ", "UTC0");
    ListingColumns columns;
    std::string listing = own_lines(s.dir, 0, {}, &columns);
    ASSERT_TRUE(columns.known);
    std::size_t at = listing.find(" small\n");
    ASSERT_NE(at, std::string::npos);
    std::size_t begin = listing.rfind('\n', at) + 1;
    const std::string small_line = listing.substr(begin, at + 6 - begin);
    const std::size_t size_end = small_line.find(" 5 ") + 2; // just after the size
    ASSERT_EQ(chdir(s.dir.c_str()), 0);
    auto relisted = [&](const ListingColumns& in) {
        std::unique_ptr<char[]> line(list_file("small", ListingOrder::name, in));
        return line == nullptr ? std::string("(none)") : std::string(line.get());
    };
    // As it was when listed: the listing's very line.
    EXPECT_EQ(relisted(columns), small_line);
    // A size wider than its column widens this line only.
    ASSERT_EQ(truncate("small", 12345678), 0);
    s.times("small", 1700000000);
    EXPECT_EQ(relisted(columns), small_line.substr(0, size_end - columns.size) + "12345678" +
                                     small_line.substr(size_end));
    // Columns not known (the listing command's view): its own widths, as ls -d gives.
    std::string alone = output_of("ls -al -b -d -- small");
    EXPECT_EQ(relisted(ListingColumns{}) + "\n", alone);
    std::unique_ptr<char[]> none(list_file("no-such-file", ListingOrder::name, columns));
    EXPECT_EQ(none, nullptr);
    ASSERT_EQ(chdir("/"), 0);
}

namespace {

// The view's line of the file name.
LineNode* line_named(const DirView& view, const std::string& name) {
    for (LineNode* line = view.head; line != nullptr; line = line->next) {
        if (line_file_name(*line).chars() == name)
            return line;
    }
    return nullptr;
}

// The file's line listed again alone, as a command does after changing it;
// the working directory is the view's.
void list_again(DirView& view, const std::string& name) {
    LineNode* line = line_named(view, name);
    ASSERT_NE(line, nullptr) << name;
    FileIdentity listed;
    char* text = list_file(name.c_str(), view.listed_order, view.columns, &listed);
    ASSERT_NE(text, nullptr) << name;
    set_line_text(view, line, String::adopt(text), listed);
}

// Each line names the file it lists (packed with it, or kept beside a text
// line) as the file system has it now, and the view's lines in order are
// its list's; the working directory is the view's.
void expect_lines_list_their_files(const DirView& view) {
    const OrderedLines& in_order = lines_in_order(view);
    ASSERT_EQ(in_order.size(), static_cast<std::size_t>(view.line_count));
    std::size_t at = 0;
    for (const LineNode* line = view.head; line != nullptr; line = line->next, ++at) {
        const std::string name = line_file_name(*line).chars();
        SCOPED_TRACE(name);
        EXPECT_EQ(in_order[at], line);
        struct stat now;
        ASSERT_EQ(lstat(name.c_str(), &now), 0);
        const FileIdentity listed = line_identity(*line);
        EXPECT_TRUE(listed.known);
        EXPECT_EQ(listed.device, now.st_dev);
        EXPECT_EQ(listed.inode, now.st_ino);
    }
}

// Back to where the test began, however it ends.
struct InDirectory {
    int back;
    explicit InDirectory(const std::string& dir) : back(open(".", O_RDONLY | O_DIRECTORY)) {
        EXPECT_EQ(chdir(dir.c_str()), 0);
    }
    ~InDirectory() {
        EXPECT_EQ(fchdir(back), 0);
        close(back);
    }
};

} // namespace

TEST(OwnListerTest, SortingAgainLooksAgainAtWhatMayHaveChangedUnseen) {
    // What a watch on the directory does not report, or what folva changed
    // itself and listed again: a directory's own entries (of a
    // subdirectory, and of the parent), a file written through a link in
    // another directory, a file whose mode a command changed.
    Scratch s;
    ScopedEnv all("LC_ALL", "C"), zone("TZ", "UTC0");
    const std::string parent = s.root + "/parent";
    for (const char* name : {"a", "b", "linked"})
        s.file(name);
    mkdir(s.path("sub").c_str(), 0755);
    const std::string other_name = parent + "/other-name";
    ASSERT_EQ(link(s.path("linked").c_str(), other_name.c_str()), 0);
    int i = 0;
    for (const char* name : {"a", "b", "linked", "sub"})
        s.times(name, 1500000000 + 1000 * i++);
    InDirectory in(s.dir);
    int round = 0;
    for (int to = 0; to < 4; ++to) {
        for (int threads : {1, 4}) {
            SCOPED_TRACE(std::string("ls ") + listing_options[to] + ", " + std::to_string(threads) +
                         " threads");
            const ListerTuning tuning{threads, 1, 0, 1};
            DirView view(nullptr);
            ASSERT_TRUE(list_directory(s.dir.c_str(), view, orders[(to + 1) % 4], {}, tuning));
            view.current = line_named(view, ".");
            const std::string tag = std::to_string(++round);
            s.file("sub/entry-" + tag);
            close(open((parent + "/entry-" + tag).c_str(), O_WRONLY | O_CREAT, 0644));
            int fd = open(other_name.c_str(), O_WRONLY | O_APPEND);
            ASSERT_EQ(write(fd, "more", 4), 4);
            close(fd);
            chmod("b", round % 2 ? 0600 : 0644);
            // Tags go with the files packed again: one listed again, one
            // changed unseen.
            for (const char* name : {"b", "linked"})
                set_tagged(view, *line_named(view, name), true);
            list_again(view, "b");
            ASSERT_TRUE(sort_directory_lines(s.dir.c_str(), view, orders[to], tuning));
            EXPECT_EQ(view.text_lines, 0);
            EXPECT_EQ(line_file_name(*view.current).chars(), std::string(".")) << "kept current";
            EXPECT_EQ(view.tagged, 2);
            for (const char* name : {"b", "linked"})
                EXPECT_TRUE(line_named(view, name)->tagged) << name;
            std::string expected = ls_lines(s.dir, to), actual = lines_of(view);
            EXPECT_EQ(expected, actual) << first_difference(expected, actual);
            expect_lines_list_their_files(view);
        }
    }
}

TEST(OwnListerTest, ALineListedAgainForAnotherViewKeepsTheFileItLists) {
    // A directory changed while open in another view has its line listed
    // again: the line still knows which file it lists, with either lister.
    Scratch s;
    ScopedEnv all("LC_ALL", "C"), zone("TZ", "UTC0");
    mkdir(s.path("sub").c_str(), 0755);
    s.file("a");
    InDirectory in(s.dir);
    for (const char* lister : {"own", "ls"}) {
        SCOPED_TRACE(lister);
        ScopedEnv listing("FOLVA_LISTING", lister);
        DirView* view = read_listing(strdup_new(s.dir), ListingOrder::name);
        ASSERT_NE(view, nullptr);
        view->current = view->head;
        s.file("sub/entry");
        ASSERT_NE(relist_line_unpainted(*view, "sub"), nullptr);
        expect_lines_list_their_files(*view);
        unlink(s.path("sub/entry").c_str());
        delete view;
    }
}

TEST(OwnListerTest, SortingAgainGivesWayWhenTheLinesCannotBeTrusted) {
    // A file listed again that is gone, a directory gone, a file with two
    // lines: the view stays as it was, to be read again.
    Scratch s;
    ScopedEnv all("LC_ALL", "C"), zone("TZ", "UTC0");
    InDirectory in(s.dir);
    for (const char* name : {"a", "b", "c"})
        s.file(name);
    struct Case {
        const char* what;
        void (*spoil)(DirView& view);
    };
    const Case cases[] = {
        {"a file listed again gone",
         [](DirView& view) {
             list_again(view, "b");
             unlink("b");
         }},
        {"a directory gone", [](DirView&) { rmdir("sub"); }},
        {"a file listed twice",
         [](DirView& view) {
             view.current = line_named(view, "a");
             insert_line(view, list_file("c", view.listed_order, view.columns));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s.file("b");
        mkdir(s.path("sub").c_str(), 0755);
        DirView view(nullptr);
        ASSERT_TRUE(list_directory(s.dir.c_str(), view, ListingOrder::name, {}));
        view.current = view.head;
        c.spoil(view);
        const std::string before = lines_of(view);
        const LineNode* current = view.current;
        EXPECT_FALSE(sort_directory_lines(s.dir.c_str(), view, ListingOrder::changed));
        EXPECT_EQ(lines_of(view), before);
        EXPECT_EQ(view.listed_order, ListingOrder::name);
        EXPECT_EQ(view.current, current);
    }
}

TEST(OwnListerTest, LinesListedAgainAndSortedAgainTakeNoMoreRoomThanAFreshListing) {
    // Many files listed again, one of them over and over, each time sorted
    // again (which packs them again): the rooms their packed lines left are
    // taken again, and the view's memory stays that of a fresh listing.
    Scratch s;
    ScopedEnv all("LC_ALL", "C"), zone("TZ", "UTC0");
    constexpr int files = 20000;
    std::vector<std::string> names;
    for (int n = 0; n < files; ++n) {
        names.push_back("file-" + std::to_string(n));
        s.file(names.back());
    }
    InDirectory in(s.dir);
    const ListerTuning one_thread{1};
    DirView fresh(nullptr);
    ASSERT_TRUE(list_directory(s.dir.c_str(), fresh, ListingOrder::name, {}, one_thread));
    const std::size_t fresh_bytes = arena_bytes(fresh.arena);
    DirView view(nullptr);
    ASSERT_TRUE(list_directory(s.dir.c_str(), view, ListingOrder::name, {}, one_thread));
    view.current = view.head;
    uint64_t state = 12345;
    int listed_again = 0;
    for (int round = 0; round < 40; ++round) {
        std::vector<LineNode*> lines;
        for (LineNode* line = view.head; line != nullptr; line = line->next)
            lines.push_back(line);
        for (int k = 0; k < 500; ++k, ++listed_again) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            LineNode*& line = lines[k % 5 == 0 ? 7 : (state >> 33) % lines.size()];
            char* text = list_file(line_file_name(*line).chars(), view.listed_order, view.columns);
            ASSERT_NE(text, nullptr);
            line = set_line_text(view, line, String::adopt(text));
        }
        ASSERT_TRUE(sort_directory_lines(s.dir.c_str(), view, orders[round % 4], one_thread));
        ASSERT_EQ(view.line_count, files + 2);
        ASSERT_EQ(view.text_lines, 0);
    }
    EXPECT_GE(listed_again, files);
    EXPECT_LE(arena_bytes(view.arena), fresh_bytes + fresh_bytes / 10)
        << "a fresh listing takes " << fresh_bytes;
}

TEST(OwnListerTest, TheListingCommandListsWhereAskedOrWhereItsLinesWouldDiffer) {
    ScopedEnv all("LC_ALL", "C.UTF-8"), time_locale("LC_TIME", nullptr), lang("LANG", nullptr),
        language("LANGUAGE", nullptr), choice("FOLVA_LISTING", nullptr);
    ScopedEnv style("TIME_STYLE", nullptr), block("BLOCK_SIZE", nullptr),
        ls_block("LS_BLOCK_SIZE", nullptr), posix("POSIXLY_CORRECT", nullptr);
    EXPECT_TRUE(own_lister_in_use());
    const struct {
        const char* variable;
        const char* value;
        bool own;
    } cases[] = {
        {"FOLVA_LISTING", "ls", false},
        {"FOLVA_LISTING", "own", true},
        {"TIME_STYLE", "long-iso", false},
        {"BLOCK_SIZE", "1K", false},
        {"LS_BLOCK_SIZE", "1", false},
        {"POSIXLY_CORRECT", "", false},
        {"QUOTING_STYLE", "c", true}, // -b overrides it
        {"LC_ALL", "C", true},
        {"LC_ALL", "POSIX", true},
        // A locale whose dates the listing program translates, when it has the translation.
        {"LC_ALL", "fr_FR.UTF-8", access("/usr/share/locale/fr/LC_TIME/coreutils.mo", R_OK) != 0},
    };
    for (const auto& c : cases) {
        ScopedEnv set(c.variable, c.value);
        EXPECT_EQ(own_lister_in_use(), c.own) << c.variable << "=" << c.value;
    }
}

TEST(OwnListerTest, ADirectoryThatCannotBeReadGivesNoListing) {
    Scratch s;
    s.file("not-a-directory");
    DirView view(nullptr);
    EXPECT_FALSE(list_directory(s.path("not-a-directory").c_str(), view, ListingOrder::name, {}));
    EXPECT_FALSE(list_directory(s.path("missing").c_str(), view, ListingOrder::name, {}));
    EXPECT_EQ(view.line_count, 0);
}

TEST(OwnListerTest, ALongListingTellsHowFarItHasGot) {
    // A stand-in listing command that takes its time: 2,000 lines, a pause
    // every 250 of them.
    Scratch s;
    const std::string bin = s.root + "/bin";
    mkdir(bin.c_str(), 0755);
    std::FILE* script = std::fopen((bin + "/ls").c_str(), "w");
    std::fputs("#!/bin/sh\necho total 0\ni=0\nwhile [ $i -lt 2000 ]; do\n"
               "  echo \"-rw-r--r-- 1 u g 0 Jan  1  2000 f$i\"\n  i=$((i+1))\n"
               "  [ $((i % 250)) -eq 0 ] && sleep 0.06\ndone\n",
               script);
    std::fclose(script);
    chmod((bin + "/ls").c_str(), 0755);
    ScopedEnv path("PATH", (bin + ":" + std::getenv("PATH")).c_str());
    ScopedEnv choice("FOLVA_LISTING", "ls");
    struct Report {
        long files;
        std::chrono::steady_clock::time_point when;
    };
    std::vector<Report> reports;
    ListingProgress progress{[](long files, void* context) {
                                 static_cast<std::vector<Report>*>(context)->push_back(
                                     {files, std::chrono::steady_clock::now()});
                             },
                             &reports};
    const auto start = std::chrono::steady_clock::now();
    DirView* view = read_listing(strdup_new(s.dir), ListingOrder::name, progress);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->line_count, 2000);
    delete view;
    ASSERT_FALSE(reports.empty());
    EXPECT_GE(reports.front().when - start, std::chrono::milliseconds(250));
    for (std::size_t i = 1; i < reports.size(); ++i) {
        EXPECT_GE(reports[i].when - reports[i - 1].when, std::chrono::milliseconds(100));
        EXPECT_GT(reports[i].files, reports[i - 1].files);
    }
    EXPECT_LE(reports.back().files, 2000);
}

TEST(OwnListerTest, FilesVanishingWhileALargeDirectoryIsListed) {
    // Half the files are deleted and made again over and over while the
    // directory is listed: each listing must still be whole and linked,
    // with every file that stays in it once.
    Scratch s;
    ScopedEnv all("LC_ALL", "C");
    constexpr int each = 3000;
    std::unordered_map<std::string, int> known; // a staying file's number, or -1
    std::vector<std::string> churned;
    for (int i = 0; i < each; ++i) {
        std::string stays = "stay-" + std::to_string(i);
        std::string goes = "goes-" + std::to_string(i);
        s.file(stays);
        s.file(goes);
        known[stays] = i;
        known[goes] = -1;
        churned.push_back(s.path(goes));
    }
    std::atomic<bool> stop{false};
    std::atomic<int> passes{0};
    // Stopped however the test ends, a failed assertion too.
    struct Joined {
        std::atomic<bool>& stop;
        std::thread thread;
        ~Joined() {
            stop = true;
            thread.join();
        }
    } churn{stop, std::thread([&] {
                while (!stop) {
                    for (const std::string& path : churned)
                        unlink(path.c_str());
                    for (const std::string& path : churned)
                        close(open(path.c_str(), O_WRONLY | O_CREAT, 0644));
                    ++passes;
                }
            })};
    while (passes == 0)
        std::this_thread::yield();
    const ListerTuning tunings[] = {{}, {4, 5, 0, 16}, {3, 64, 1000, 256}};
    for (int round = 0; round < 2; ++round) {
        for (const ListerTuning& tuning : tunings) {
            for (ListingOrder order : {ListingOrder::name, ListingOrder::modified}) {
                SCOPED_TRACE("round " + std::to_string(round) + ", " +
                             std::to_string(tuning.threads) + " threads, order " +
                             std::to_string(static_cast<int>(order)));
                DirView view(nullptr);
                ASSERT_TRUE(list_directory(s.dir.c_str(), view, order, {}, tuning));
                std::vector<int> seen(each);
                int32_t lines = 0;
                std::string previous;
                const LineNode* before = nullptr;
                for (const LineNode* line = view.head; line != nullptr; line = line->next) {
                    ASSERT_EQ(line->prev, before);
                    ASSERT_LE(lines, 2 * each + 2);
                    before = line;
                    ++lines;
                    std::string name = line_file_name(*line).chars();
                    std::string text = line_text(view, *line).chars();
                    EXPECT_EQ(text.substr(text.size() - std::min(text.size(), name.size() + 1)),
                              " " + name);
                    if (order == ListingOrder::name) {
                        EXPECT_LE(previous, name);
                        previous = name;
                    }
                    if (name == "." || name == "..")
                        continue;
                    auto found = known.find(name);
                    ASSERT_NE(found, known.end()) << name;
                    if (found->second >= 0)
                        ++seen[static_cast<std::size_t>(found->second)];
                }
                EXPECT_EQ(view.tail, before);
                EXPECT_EQ(view.line_count, lines);
                for (int i = 0; i < each; ++i)
                    ASSERT_EQ(seen[static_cast<std::size_t>(i)], 1) << "stay-" << i;
            }
        }
    }
}

namespace {

// Calls the lister makes that a test can make fail: a file's status, by its
// name, and the mappings a directory's names are kept in (a mebibyte each),
// after as many as are allowed.
struct Failing {
    const char* status_of = nullptr;
    int status_error = 0;
    std::atomic<int> name_chunks_allowed{-1}; // no limit
} failing;

template <class Function> Function next_definition(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int fstatat(int dir_fd, const char* path, struct stat* status, int flags) noexcept {
    static const auto real =
        next_definition<int (*)(int, const char*, struct stat*, int)>("fstatat");
    const char* name = std::strrchr(path, '/');
    name = name != nullptr ? name + 1 : path;
    if (failing.status_of != nullptr && std::strcmp(name, failing.status_of) == 0) {
        errno = failing.status_error;
        return -1;
    }
    int done = real(dir_fd, path, status, flags);
    if (done == 0 && after_status_cue != nullptr) {
        const int saved = errno;
        after_status_cue(path);
        errno = saved;
    }
    return done;
}

extern "C" void* mmap(void* address, std::size_t length, int protection, int flags, int fd,
                      off_t offset) noexcept {
    static const auto real =
        next_definition<void* (*)(void*, std::size_t, int, int, int, off_t)>("mmap");
    if ((flags & MAP_ANONYMOUS) && length == std::size_t{1} << 20 &&
        failing.name_chunks_allowed >= 0 && failing.name_chunks_allowed-- == 0) {
        errno = ENOMEM;
        return MAP_FAILED;
    }
    return real(address, length, protection, flags, fd, offset);
}

TEST(OwnListerTest, AFileGoneBeforeItsStatusIsReadIsListedAsOneWhoseStatusCannotBeRead) {
    // ls keeps the line of a file it cannot look at, whatever the reason,
    // gone or not: question marks, and the type the directory gave.
    Scratch s;
    for (const char* name : {"a", "gone", "z"})
        s.file(name);
    s.times("a", 1600000000);
    s.times("z", 1500000000);
    ScopedEnv all("LC_ALL", "C"), zone("TZ", "UTC0");
    for (int order = 0; order < 4; ++order) {
        for (const ListerTuning& tuning : {ListerTuning{1}, ListerTuning{4, 1, 0, 1}}) {
            SCOPED_TRACE(std::string("ls ") + listing_options[order] + ", " +
                         std::to_string(tuning.threads) + " threads");
            failing.status_of = "gone";
            failing.status_error = EACCES;
            std::string unreadable = own_lines(s.dir, order, tuning);
            failing.status_error = ENOENT;
            std::string gone = own_lines(s.dir, order, tuning);
            failing.status_of = nullptr;
            std::size_t end = unreadable.find(" gone\n");
            ASSERT_NE(end, std::string::npos) << unreadable;
            std::size_t begin = unreadable.rfind('\n', end) + 1;
            EXPECT_EQ(unreadable.substr(begin, 11), "-????????? ");
            EXPECT_EQ(gone, unreadable);
        }
    }
}

TEST(OwnListerTest, NamesLeftWithoutMemoryGiveNoListingRatherThanPartOfOne) {
    // More names than one chunk of them holds; the first chunk, or the
    // second, cannot be had. A listing given must then still be whole.
    Scratch s;
    const std::string long_part(240, 'n');
    constexpr int files = 5000;
    for (int i = 0; i < files; ++i)
        s.file(std::to_string(i) + long_part);
    for (int allowed : {0, 1}) {
        for (const ListerTuning& tuning : {ListerTuning{}, ListerTuning{4, 16, 0, 16}}) {
            SCOPED_TRACE(std::to_string(allowed) + " chunks of names, " +
                         std::to_string(tuning.threads) + " threads");
            DirView view(nullptr);
            failing.name_chunks_allowed = allowed;
            bool listed = list_directory(s.dir.c_str(), view, ListingOrder::name, {}, tuning);
            failing.name_chunks_allowed = -1;
            if (listed) {
                EXPECT_EQ(view.line_count, files + 2);
            }
        }
    }
}
