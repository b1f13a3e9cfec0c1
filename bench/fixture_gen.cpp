// Makes one benchmark fixture: a directory of COUNT entries whose long listing
// looks like a real one. Up to 30 hidden files and directories come first, as
// in a home directory; the other names mix lengths and styles (some 100-200
// characters long, some with blanks), a few entries are directories and
// symbolic links, and sizes, modes and times vary so that the columns of
// `ls -al` change width. The same COUNT always gives the same names.
//
//   fixture_gen DIR COUNT
//
// DIR must not exist yet. Files are empty but sparse-sized, so a million of
// them cost inodes, not disk space.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// xorshift64*: deterministic and fast; quality is beside the point here.
struct Random {
    std::uint64_t state;
    std::uint64_t next() {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 2685821657736338717ULL;
    }
    std::uint64_t below(std::uint64_t n) { return next() % n; }
    template <std::size_t N> const char* pick(const char* const (&table)[N]) {
        return table[below(N)];
    }
};

const char* const words[] = {
    "report", "draft",    "invoice", "photo",      "backup",   "notes",   "config",   "main",
    "test",   "data",     "readme",  "thesis",     "chapter",  "budget",  "holiday",  "scan",
    "track",  "episode",  "build",   "release",    "patch",    "summary", "meeting",  "minutes",
    "letter", "contract", "figure",  "table",      "slides",   "results", "archive",  "index",
    "parser", "server",   "client",  "module",     "utils",    "sample",  "export",   "import",
    "kernel", "driver",   "font",    "theme",      "palette",  "recipe",  "garden",   "travel",
    "family", "school",   "lecture", "homework",   "exam",     "project", "proposal", "review",
    "IMG",    "DSC",      "VID",     "Screenshot", "Untitled", "Copy",    "final",    "old"};

const char* const extensions[] = {".txt",  ".c",   ".h",      ".cpp",  ".pdf",  ".jpg",
                                  ".png",  ".gz",  ".tar.gz", ".mp3",  ".log",  ".md",
                                  ".json", ".csv", ".o",      ".html", ".docx", ".xlsx",
                                  ".py",   ".sh",  ".zip",    ".bak",  "",      ""};

const char* const separators[] = {"-", "_", ".", "-", "_"};

// Hidden files and (ending in '/') directories.
const char* const dot_names[] = {
    ".Xauthority", ".bash_history", ".bash_logout",    ".bashrc",    ".cache/",
    ".cargo/",     ".clang-format", ".config/",        ".docker/",   ".editorconfig",
    ".env",        ".git/",         ".gitattributes",  ".gitconfig", ".gitignore",
    ".gnupg/",     ".inputrc",      ".lesshst",        ".local/",    ".mozilla/",
    ".npmrc",      ".profile",      ".python_history", ".ssh/",      ".sudo_as_admin_successful",
    ".tmux.conf",  ".viminfo",      ".vimrc",          ".wget-hsts", ".zshrc"};

std::string number(std::uint64_t value, int width) {
    char text[32];
    std::snprintf(text, sizeof text, "%0*llu", width, static_cast<unsigned long long>(value));
    return text;
}

std::string capitalised(std::string word) {
    if (!word.empty() && word[0] >= 'a' && word[0] <= 'z')
        word[0] = static_cast<char>(word[0] - 'a' + 'A');
    return word;
}

// Everyday names: "report-000123.pdf", "IMG_004231.jpg", "Notes.2021.md".
std::string short_name(Random& random, std::uint64_t id) {
    std::string name = random.pick(words);
    if (random.below(8) == 0)
        name = capitalised(name);
    const char* sep = random.pick(separators);
    switch (random.below(4)) {
    case 0:
        name += sep + number(id, 6);
        break;
    case 1:
        name += sep + std::string(random.pick(words)) + sep + number(id, 1);
        break;
    case 2:
        name += sep + number(2000 + random.below(26), 4) + sep + number(id, 4);
        break;
    default:
        name += number(id, 1);
    }
    return name + random.pick(extensions);
}

// Names as people type them: "Meeting notes 2023 (12).docx".
std::string name_with_blanks(Random& random, std::uint64_t id) {
    std::string name = random.pick(words);
    if (random.below(5) < 2)
        name = capitalised(name);
    for (std::uint64_t n = 1 + random.below(3); n > 0; --n)
        name += std::string(" ") + random.pick(words);
    name += " " + number(2000 + random.below(26), 4) + " (" + number(id, 1) + ")";
    return name + random.pick(extensions);
}

// Names of 100 to 200 characters, as downloads and generated files have.
std::string long_name(Random& random, std::uint64_t id) {
    std::size_t target = 100 + random.below(101);
    std::string tail = "-" + number(id, 8) + random.pick(extensions);
    std::string name = random.pick(words);
    while (name.size() + tail.size() < target)
        name += std::string(random.pick(separators)) + random.pick(words);
    if (name.size() + tail.size() > 200)
        name.resize(200 - tail.size());
    return name + tail;
}

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "fixture_gen: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

// Sizes from empty to a few GiB, most of them small.
off_t file_size(Random& random) {
    std::uint64_t r = random.below(100);
    if (r < 5)
        return 0;
    if (r < 45)
        return static_cast<off_t>(random.below(4096));
    if (r < 85)
        return static_cast<off_t>(random.below(1 << 20));
    if (r < 97)
        return static_cast<off_t>(random.below(100ULL << 20));
    return static_cast<off_t>(random.below(5ULL << 30));
}

// Mostly older than six months (the listing shows a year), some recent (it
// shows a time of day).
timespec file_time(Random& random, std::time_t now) {
    std::uint64_t age = random.below(4) == 0 ? random.below(150 * 86400)
                                             : 200 * 86400 + random.below(6ULL * 365 * 86400);
    return timespec{now - static_cast<std::time_t>(age), 0};
}

mode_t file_mode(Random& random) {
    switch (random.below(10)) {
    case 0:
        return 0755;
    case 1:
        return 0600;
    case 2:
        return 0664;
    default:
        return 0644;
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fixture_gen DIR COUNT\n");
        return 2;
    }
    const std::string dir = argv[1];
    const long long count = std::atoll(argv[2]);
    if (count < 10) {
        std::fprintf(stderr, "fixture_gen: COUNT must be at least 10\n");
        return 2;
    }
    if (mkdir(dir.c_str(), 0755) != 0)
        die("mkdir " + dir);
    int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir_fd < 0)
        die("open " + dir);
    umask(0);

    Random random{0x9E3779B97F4A7C15ULL ^ static_cast<std::uint64_t>(count)};
    const std::time_t now = std::time(nullptr);
    // The hidden files of a home or project directory come first in the
    // listing, as they would; then a few directories and links however small
    // the fixture (0.3% and 0.5%), then files.
    const long long hidden = std::min<long long>(std::size(dot_names), count / 10);
    const long long directories = 3 + count * 3 / 1000;
    const long long links = 3 + count * 5 / 1000;
    std::unordered_set<std::string> taken;
    taken.reserve(static_cast<std::size_t>(count) * 2);
    std::vector<std::string> files; // targets for the links
    std::vector<std::string> subdirs;

    auto unique = [&](std::string name, long long id) {
        while (!taken.insert(name).second)
            name += "-" + number(static_cast<std::uint64_t>(id), 1);
        return name;
    };

    for (long long i = 0; i < hidden; ++i) {
        const char* name = dot_names[i];
        timespec times[2] = {file_time(random, now), file_time(random, now)};
        taken.insert(name);
        if (name[std::strlen(name) - 1] == '/') {
            std::string dir_name(name, std::strlen(name) - 1);
            if (mkdirat(dir_fd, dir_name.c_str(), i % 3 == 0 ? 0700 : 0755) != 0)
                die("mkdir " + dir_name);
            utimensat(dir_fd, dir_name.c_str(), times, 0);
            continue;
        }
        int fd = openat(dir_fd, name, O_WRONLY | O_CREAT | O_EXCL, i % 4 == 0 ? 0600 : 0644);
        if (fd < 0)
            die(std::string("create ") + name);
        if (ftruncate(fd, static_cast<off_t>(random.below(20000))) != 0)
            die(std::string("truncate ") + name);
        futimens(fd, times);
        close(fd);
    }
    for (long long n = hidden; n < count; ++n) {
        const long long i = n - hidden;
        auto id = static_cast<std::uint64_t>(i);
        timespec times[2] = {file_time(random, now), file_time(random, now)};
        if (i < directories) {
            std::string name = random.below(3) == 0 ? capitalised(random.pick(words)) + " " +
                                                          random.pick(words) + " " + number(id, 1)
                                                    : random.pick(words) + number(id, 1);
            name = unique(name, i);
            if (mkdirat(dir_fd, name.c_str(), random.below(4) == 0 ? 0700 : 0755) != 0)
                die("mkdir " + name);
            utimensat(dir_fd, name.c_str(), times, 0);
            subdirs.push_back(name);
            continue;
        }
        if (i < directories + links) {
            // Filled in once there are files to point at.
            continue;
        }
        std::uint64_t kind = random.below(1000);
        std::string name = unique(kind < 20   ? long_name(random, id)
                                  : kind < 80 ? name_with_blanks(random, id)
                                              : short_name(random, id),
                                  i);
        int fd = openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL, file_mode(random));
        if (fd < 0)
            die("create " + name);
        if (ftruncate(fd, file_size(random)) != 0)
            die("truncate " + name);
        futimens(fd, times);
        close(fd);
        if (files.size() < 1000)
            files.push_back(name);
    }
    for (long long i = 0; i < links; ++i) {
        auto id = static_cast<std::uint64_t>(directories + i);
        std::string target;
        switch (random.below(4)) {
        case 0:
            target = subdirs[random.below(subdirs.size())];
            break;
        case 1:
            target = "../shared/" + short_name(random, id); // dangling
            break;
        default:
            target = files[random.below(files.size())];
        }
        std::string name = unique(std::string(random.below(2) ? "current" : "latest") + "-" +
                                      short_name(random, id),
                                  directories + i);
        if (symlinkat(target.c_str(), dir_fd, name.c_str()) != 0)
            die("symlink " + name);
    }
    close(dir_fd);
    return 0;
}
