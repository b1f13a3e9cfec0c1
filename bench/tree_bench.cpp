// Whole trees: folva's tree copy, move and removal (the steps c, r and d take,
// called straight, without a screen) beside cp -a, mv and rm -r on the same
// trees: one of 10,000 small files and one of a few large files, on one file
// system and from it onto another; and c's copy of one large file beside cp.
//
//   tree_bench [--runs N] [--markdown FILE] WORK_DIR OTHER_DIR
//
// The fixtures and the copies go in a directory of its own made in WORK_DIR;
// another made in OTHER_DIR, on another file system (/dev/shm, say), takes
// what crosses; both are removed at the end. Each figure is the median of
// N runs (default 5), folva's and the tool's runs taken in turn, every run on
// a fresh tree made beforehand and not timed. The page cache is left warm.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "commands/file_operations.h"
#include "commands/tree_copy.h"
#include "commands/tree_remove.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

bool run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void must(bool ok, const std::string& what) {
    if (!ok) {
        std::cerr << "tree_bench: " << what << " failed\n";
        std::exit(1);
    }
}

void write_file(const std::string& path, std::size_t size, std::mt19937_64& random) {
    std::ofstream out(path, std::ios::binary);
    std::vector<unsigned long long> block(8192);
    for (std::size_t done = 0; done < size;) {
        for (auto& word : block)
            word = random();
        std::size_t piece = std::min(size - done, block.size() * sizeof block[0]);
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(piece));
        done += piece;
    }
}

// 100 directories of 100 files of 0 to 8 KiB: 10,000 files, 100 directories.
void make_small_tree(const std::string& top) {
    std::mt19937_64 random(1);
    must(mkdir(top.c_str(), 0755) == 0, "mkdir " + top);
    for (int d = 0; d < 100; ++d) {
        std::string dir = top + "/d" + std::to_string(d);
        must(mkdir(dir.c_str(), 0755) == 0, "mkdir " + dir);
        for (int f = 0; f < 100; ++f)
            write_file(dir + "/f" + std::to_string(f), random() % 8193, random);
    }
}

// Four files of 256 MiB.
void make_large_tree(const std::string& top) {
    std::mt19937_64 random(2);
    must(mkdir(top.c_str(), 0755) == 0, "mkdir " + top);
    for (int f = 0; f < 4; ++f)
        write_file(top + "/big" + std::to_string(f), 256u << 20, random);
}

double seconds_of(const std::function<void()>& work) {
    Clock::time_point start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void remove_all(const std::string& path) {
    must(run({"rm", "-rf", path}), "rm -rf " + path);
}

// folva's copy: beside the target under a name of its own, then renamed.
void folva_copy(const std::string& source, const std::string& target, bool move) {
    TreeCopyRules rules;
    rules.move = move;
    rules.follow_top_link = !move;
    TreeWatch watch;
    TreeTally tally;
    TreeFailure failure;
    std::string scratch;
    CopiedSet copied;
    must(copy_beside(source.c_str(), target.c_str(), rules, watch, tally, failure, scratch,
                     move ? &copied : nullptr) == 0,
         "folva copy of " + source);
    must(rename_without_replacing(scratch.c_str(), target.c_str()) == 0, "rename " + scratch);
    if (move) {
        struct stat status;
        must(lstat(source.c_str(), &status) == 0, "lstat " + source);
        TreeRemoveRules only;
        only.only = &copied;
        must(remove_tree(source.c_str(), status, only, watch, tally, failure) == 0 &&
                 failure.left == 0,
             "folva removal of " + source);
    }
}

// folva's removal: counted first, as d does before it asks.
void folva_remove(const std::string& path) {
    struct stat status;
    must(lstat(path.c_str(), &status) == 0, "lstat " + path);
    TreeWatch watch;
    long long count = 0;
    must(count_tree(path.c_str(), watch, count) == 0, "count " + path);
    TreeTally tally;
    TreeFailure failure;
    must(remove_tree(path.c_str(), status, {}, watch, tally, failure) == 0, "remove " + path);
}

struct Row {
    std::string what;
    double folva, tool;
    std::string tool_name;
};

} // namespace

int main(int argc, char** argv) {
    int runs = 5;
    std::string markdown;
    std::vector<std::string> dirs;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--markdown" && i + 1 < argc)
            markdown = argv[++i];
        else
            dirs.push_back(arg);
    }
    if (dirs.size() != 2) {
        std::cerr << "usage: tree_bench [--runs N] [--markdown FILE] WORK_DIR OTHER_DIR\n";
        return 2;
    }
    // Directories of its own in each: nothing that was there is touched.
    auto own_dir = [](const std::string& in) {
        std::string name = in + "/tree-bench-XXXXXX";
        must(mkdtemp(name.data()) != nullptr, "mkdtemp in " + in);
        return name;
    };
    const std::string work = own_dir(dirs[0]), other = own_dir(dirs[1]);
    std::vector<Row> rows;
    struct Fixture {
        const char* name;
        void (*make)(const std::string&);
    };
    for (const Fixture& fixture : {Fixture{"10,000 small files", make_small_tree},
                                   Fixture{"4 files of 256 MiB", make_large_tree}}) {
        const std::string source = work + "/source";
        remove_all(source);
        fixture.make(source);
        struct Place {
            const char* name;
            std::string dir;
        };
        for (const Place& place : {Place{"one file system", work}, Place{"across two", other}}) {
            const std::string target = place.dir + "/copy";
            std::vector<double> ours, theirs;
            for (int r = 0; r < runs; ++r) {
                remove_all(target);
                ours.push_back(seconds_of([&] { folva_copy(source, target, false); }));
                remove_all(target);
                theirs.push_back(seconds_of([&] {
                    must(run({"cp", "-a", source, target}), "cp -a");
                }));
            }
            remove_all(target);
            rows.push_back({std::string("copy, ") + fixture.name + ", " + place.name, median(ours),
                            median(theirs), "cp -a"});
        }
        {
            // A move across file systems; on one, either is a rename.
            const std::string moving = work + "/moving", target = other + "/moved";
            std::vector<double> ours, theirs;
            for (int r = 0; r < runs; ++r) {
                for (int who = 0; who < 2; ++who) {
                    remove_all(moving);
                    remove_all(target);
                    must(run({"cp", "-a", source, moving}), "cp -a");
                    if (who == 0)
                        ours.push_back(seconds_of([&] { folva_copy(moving, target, true); }));
                    else
                        theirs.push_back(seconds_of([&] {
                            must(run({"mv", moving, target}), "mv");
                        }));
                }
            }
            remove_all(target);
            rows.push_back({std::string("move, ") + fixture.name + ", across two", median(ours),
                            median(theirs), "mv"});
        }
        for (const Place& place : {Place{"one file system", work}, Place{"across two", other}}) {
            if (place.dir == other && fixture.make == make_large_tree)
                continue; // a few files: nothing to remove but their blocks
            const std::string doomed = place.dir + "/doomed";
            std::vector<double> ours, theirs;
            for (int r = 0; r < runs; ++r) {
                for (int who = 0; who < 2; ++who) {
                    remove_all(doomed);
                    must(run({"cp", "-a", source, doomed}), "cp -a");
                    if (who == 0)
                        ours.push_back(seconds_of([&] { folva_remove(doomed); }));
                    else
                        theirs.push_back(seconds_of([&] {
                            must(run({"rm", "-r", doomed}), "rm -r");
                        }));
                }
            }
            rows.push_back({std::string("removal, ") + fixture.name + ", on " +
                                (place.dir == work ? "the work file system" : "the other"),
                            median(ours), median(theirs), "rm -r"});
        }
        remove_all(source);
    }
    {
        // One large file, as c copies it, beside cp.
        const std::string source = work + "/big";
        std::mt19937_64 random(3);
        write_file(source, 1u << 30, random);
        for (const std::string& dir : {work, other}) {
            const std::string target = dir + "/big-copy";
            std::vector<double> ours, theirs;
            for (int r = 0; r < runs; ++r) {
                remove_all(target);
                ours.push_back(seconds_of([&] {
                    must(copy_to_new_file(source.c_str(), target.c_str()) == 0,
                         "folva copy of " + source);
                }));
                remove_all(target);
                theirs.push_back(seconds_of([&] { must(run({"cp", source, target}), "cp"); }));
            }
            remove_all(target);
            rows.push_back({std::string("copy, one file of 1 GiB, ") +
                                (dir == work ? "one file system" : "across two"),
                            median(ours), median(theirs), "cp"});
        }
        remove_all(source);
    }
    remove_all(work);
    remove_all(other);
    std::ostringstream table;
    table << "| work | folva | tool | tool's time | folva / tool |\n|---|---:|---|---:|---:|\n";
    for (const Row& row : rows) {
        char line[256];
        std::snprintf(line, sizeof line, "| %s | %.3f s | %s | %.3f s | %.2f |\n", row.what.c_str(),
                      row.folva, row.tool_name.c_str(), row.tool, row.folva / row.tool);
        table << line;
    }
    std::cout << table.str();
    if (!markdown.empty())
        std::ofstream(markdown) << table.str();
    return 0;
}
