// Micro-benchmarks of the code on folva's hot paths: reading a listing,
// building a view from its lines, rewriting rows, and finding file names.
//
//   micro_bench --fixtures=DIR [Google Benchmark flags]
//
// DIR holds the fixtures of bench/make_fixtures.sh (DIR/10000, DIR/100000);
// a benchmark whose fixture is missing is skipped with a note. Everything
// folva draws goes to /dev/null; the report goes where standard output went.
#include <benchmark/benchmark.h>
#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "commands/filter.h"
#include "commands/search.h"
#include "core/dir_view.h"
#include "core/editor.h"
#include "core/string.h"
#include "listing/directory_lister.h"
#include "listing/line_fields.h"
#include "listing/read_listing.h"
#include "listing/shell_quote.h"
#include "listing/shown_line.h"
#include "output_capture.h"
#include "screen/paint.h"
#include "screen/terminal.h"

extern char** environ;

namespace {

std::string fixtures_dir;

std::string fixture_path(int count) {
    return fixtures_dir + "/" + std::to_string(count);
}

bool have_fixture(benchmark::State& state, int count) {
    struct stat status;
    if (!fixtures_dir.empty() && stat(fixture_path(count).c_str(), &status) == 0 &&
        S_ISDIR(status.st_mode))
        return true;
    std::string why = "no fixture " + fixture_path(count) + " (run bench/make_fixtures.sh)";
    state.SkipWithError(why.c_str());
    return false;
}

char* heap_copy(const std::string& text) {
    char* chars = new char[text.size() + 1];
    std::memcpy(chars, text.c_str(), text.size() + 1);
    return chars;
}

// What `ls -al` prints for a fixture, read once.
const std::string& listing_text(int count) {
    static std::map<int, std::string> texts;
    auto found = texts.find(count);
    if (found != texts.end())
        return found->second;
    std::string command = "ls -al -- '" + fixture_path(count) + "' 2>/dev/null";
    std::string text;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[1 << 16];
        while (std::size_t got = std::fread(chunk, 1, sizeof chunk, pipe))
            text.append(chunk, got);
        pclose(pipe);
    }
    return texts[count] = std::move(text);
}

// Its lines without newlines, the block total dropped, as folva keeps them.
const std::vector<std::string>& listing_lines(int count) {
    static std::map<int, std::vector<std::string>> lines;
    auto found = lines.find(count);
    if (found != lines.end())
        return found->second;
    std::vector<std::string> split;
    const std::string& text = listing_text(count);
    for (std::size_t at = text.find('\n') + 1; at < text.size();) {
        std::size_t end = text.find('\n', at);
        split.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines[count] = std::move(split);
}

// Runs a command without a shell, its output thrown away; its wait status.
int run_to_completion(const std::vector<std::string>& words) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& word : words)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    int status = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

// ---- Reading a listing -----------------------------------------------------

// fgetline alone, over the whole listing of a fixture held in memory.
void BM_fgetline(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    if (!have_fixture(state, count))
        return;
    std::string text = listing_text(count);
    std::FILE* stream = fmemopen(text.data(), text.size(), "r");
    std::int64_t lines = 0;
    for (auto _ : state) {
        std::rewind(stream);
        while (char* line = fgetline(stream)) {
            benchmark::DoNotOptimize(line);
            delete[] line;
            ++lines;
        }
    }
    std::fclose(stream);
    state.SetItemsProcessed(lines);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_fgetline)->Arg(100000)->Unit(benchmark::kMillisecond);

// The floor: the listing command alone, its output thrown away.
void BM_ls_to_dev_null(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    if (!have_fixture(state, count))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(run_to_completion({"ls", "-al", "--", fixture_path(count)}));
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ls_to_dev_null)
    ->Arg(10000)
    ->Arg(100000)
    ->UseRealTime()
    ->MinTime(2)
    ->Unit(benchmark::kMillisecond);

// The command as read_listing runs it, through the shell and a pipe, with
// its output read in large chunks and dropped: all of the cost of the pipe
// and none of folva's own.
void BM_ls_through_pipe(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    if (!have_fixture(state, count))
        return;
    String command =
        listing_command_for(ListingOrder::name, shell_quote(fixture_path(count).c_str()));
    static char chunk[1 << 16];
    for (auto _ : state) {
        std::FILE* pipe = popen(command.chars(), "r");
        while (std::fread(chunk, 1, sizeof chunk, pipe) > 0) {
        }
        pclose(pipe);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ls_through_pipe)
    ->Arg(10000)
    ->Arg(100000)
    ->UseRealTime()
    ->MinTime(2)
    ->Unit(benchmark::kMillisecond);

// Where a listing line's memory goes once read_listing has built the view.
// One pass only, and registered before every other benchmark that makes
// lines, so that the cell pools start empty and their blocks count too.
void BM_listing_memory(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    if (!have_fixture(state, count))
        return;
    for (auto _ : state) {
        struct mallinfo2 before = mallinfo2();
        DirView* view = read_listing(heap_copy(fixture_path(count)), ListingOrder::name);
        struct mallinfo2 after = mallinfo2();
        if (view == nullptr) {
            state.SkipWithError("read_listing failed");
            return;
        }
        double lines = view->line_count;
        double text = 0;
        for (LineNode* node = view->head; node != nullptr; node = node->next)
            text += line_text(*view, *node).length() + 1;
        // Packed lines live in the view's arena, text lines in cells and
        // the text pool: what a line costs is the heap's growth over the lines.
        double heap =
            static_cast<double>(after.uordblks + after.hblkhd - before.uordblks - before.hblkhd) /
            lines;
        state.counters["listing_B/line"] = text / lines;
        state.counters["LineNode_B"] = sizeof(LineNode);
        state.counters["TextLine_B"] = sizeof(TextLine);
        state.counters["heap_B/line"] = heap;
        state.counters["lines"] = lines;
        delete view;
    }
}
BENCHMARK(BM_listing_memory)
    ->Arg(100000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// read_listing as folva calls it at start-up: folva's own lister, a packed
// line per file (or the listing command, the pipe and fgetline with
// FOLVA_LISTING=ls, and a text line per line).
void BM_read_listing(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    if (!have_fixture(state, count))
        return;
    std::int64_t lines = 0;
    for (auto _ : state) {
        DirView* view = read_listing(heap_copy(fixture_path(count)), ListingOrder::name);
        if (view == nullptr) {
            state.SkipWithError("read_listing failed");
            return;
        }
        lines += view->line_count;
        delete view;
    }
    state.SetItemsProcessed(lines);
}
BENCHMARK(BM_read_listing)
    ->Arg(10000)
    ->Arg(100000)
    ->UseRealTime()
    ->MinTime(2)
    ->Unit(benchmark::kMillisecond);

// The listing sorted again in memory, as `O` sorts it while the directory
// has not changed: by modification time, then by name again, and so on.
void BM_sort_again(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    if (!have_fixture(state, count))
        return;
    DirView* view = read_listing(heap_copy(fixture_path(count)), ListingOrder::name);
    view->current = view->head;
    bool by_time = false;
    for (auto _ : state) {
        by_time = !by_time;
        if (!sort_listing(*view, by_time ? ListingOrder::modified : ListingOrder::name)) {
            state.SkipWithError("sort_listing failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * view->line_count);
    delete view;
}
BENCHMARK(BM_sort_again)->Arg(100000)->UseRealTime()->Unit(benchmark::kMillisecond);

// What a view's lines take: its arena, and its text lines with their texts.
double view_bytes(const DirView& view) {
    double bytes = static_cast<double>(arena_bytes(view.arena));
    for (const LineNode* line : view.texts)
        bytes += sizeof(TextLine) + sizeof(StringRep) + text_of(*line).length() + 1;
    return bytes;
}

// Memory under work, against a fresh listing's: one file listed again as
// many times as the fixture has files (as `M` on it does), the listing
// sorted again after every thousand; then every file listed again once,
// before and after the listing is sorted again.
void BM_relisted_memory(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    if (!have_fixture(state, count))
        return;
    char* absolute = realpath(fixture_path(count).c_str(), nullptr);
    const std::string dir = absolute != nullptr ? absolute : "";
    std::free(absolute);
    int back = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (back < 0 || chdir(dir.c_str()) != 0) {
        state.SkipWithError("cannot enter the fixture");
        return;
    }
    for (auto _ : state) {
        DirView* view = read_listing(heap_copy(dir), ListingOrder::name);
        if (view == nullptr) {
            state.SkipWithError("read_listing failed");
            break;
        }
        const double fresh = view_bytes(*view);
        view->current = view->tail;
        const String name = line_file_name(*view->current);
        for (int i = 0; i < count; ++i) {
            FileIdentity identity;
            char* text = list_one_file(name.chars(), *view, &identity);
            view->current = set_line_text(*view, view->current, String::adopt(text), identity);
            if (i % 1000 == 999)
                sort_listing(*view, i % 2000 == 999 ? ListingOrder::modified : ListingOrder::name);
        }
        state.counters["one_file_x"] = view_bytes(*view) / fresh;
        for (LineNode* line = view->head; line != nullptr; line = line->next) {
            String file = line_file_name(*line);
            FileIdentity identity;
            char* text = list_one_file(file.chars(), *view, &identity);
            line = set_line_text(*view, line, String::adopt(text), identity);
        }
        state.counters["every_file_x"] = view_bytes(*view) / fresh;
        sort_listing(*view, ListingOrder::name);
        state.counters["every_file_sorted_x"] = view_bytes(*view) / fresh;
        state.counters["fresh_B/line"] = fresh / view->line_count;
        delete view;
    }
    if (fchdir(back) != 0)
        state.SkipWithError("cannot leave the fixture");
    close(back);
}
BENCHMARK(BM_relisted_memory)
    ->Arg(100000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// One file listed again after a command, as `M`, `c` and `r` do: in the
// columns of the view it joins, with each listing lister.
void BM_list_one_file(benchmark::State& state, const char* lister) {
    if (!have_fixture(state, 1000))
        return;
    setenv("FOLVA_LISTING", lister, 1);
    DirView* view = read_listing(heap_copy(fixture_path(1000)), ListingOrder::name);
    std::string file = fixture_path(1000) + "/.bashrc";
    for (auto _ : state) {
        char* line = list_one_file(file.c_str(), ListingOrder::name, view->columns);
        benchmark::DoNotOptimize(line);
        delete[] line;
    }
    delete view;
    unsetenv("FOLVA_LISTING");
}
BENCHMARK_CAPTURE(BM_list_one_file, own, "own")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_list_one_file, listing_command, "ls")->Unit(benchmark::kMicrosecond);

// ---- Building views --------------------------------------------------------

// A view built from lines already in memory: one exact-size array and one
// text line (and its StringRep) per line, then the whole view destroyed. After
// the first pass the pools hand back the cells the last view gave up, as
// when a directory is read again.
void BM_build_view(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    if (!have_fixture(state, count))
        return;
    const std::vector<std::string>& lines = listing_lines(count);
    for (auto _ : state) {
        auto* view = new DirView(heap_copy(fixture_path(count)));
        for (const std::string& line : lines)
            append_line(*view, new_text_line(String::adopt(heap_copy(line))));
        benchmark::DoNotOptimize(view->tail);
        delete view;
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}
BENCHMARK(BM_build_view)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// ---- Rewriting a row -------------------------------------------------------

struct RowChange {
    const char* name;
    const char* old_text;
    const char* new_text;
};

const char* const long_old = "-rw-r--r-- 1 root root     482917 May 23  2022 "
                             "backup-kernel-driver-module-export-import-sample-results-"
                             "archive-index-parser-server-client-00004711.tar.gz";
const char* const long_new = "-rw-r--r-- 1 root root     482917 May 23  2022 "
                             "backup-kernel-driver-module-import-export-sample-results-"
                             "archive-index-parser-server-client-00004712.tar.gz";

// Typical changes of one row: a file re-listed after chmod, after it was
// written, compressed or uncompressed; a row showing another file; two long
// lines, cut at the screen edge, that differ on both sides of it; the title
// row on entering a directory.
RowChange row_changes[] = {
    {"same", "-rw-r--r-- 1 root root     482917 May 23  2022 report-000123.pdf",
     "-rw-r--r-- 1 root root     482917 May 23  2022 report-000123.pdf"},
    {"chmod", "-rw-r--r-- 1 root root     482917 May 23  2022 report-000123.pdf",
     "-rw------- 1 root root     482917 May 23  2022 report-000123.pdf"},
    {"rewritten", "-rw-r--r-- 1 root root     482917 May 23  2022 report-000123.pdf",
     "-rw-r--r-- 1 root root     491520 Dec 21 17:02 report-000123.pdf"},
    {"compressed", "-rw-r--r-- 1 root root     482917 May 23  2022 report-000123.pdf",
     "-rw-r--r-- 1 root root     120443 May 23  2022 report-000123.pdf.gz"},
    {"uncompressed", "-rw-r--r-- 1 root root     120443 May 23  2022 report-000123.pdf.gz",
     "-rw-r--r-- 1 root root     482917 May 23  2022 report-000123.pdf"},
    {"other_file", "-rw-r--r-- 1 root root     482917 May 23  2022 report-000123.pdf",
     "drwx------ 2 root root       4096 Nov 26  2023 Holiday photos 12"},
    {"long_lines", long_old, long_new},
    {"title", nullptr, nullptr}, // built for the screen width in main()
};

void update_row(const void* change) {
    const auto* c = static_cast<const RowChange*>(change);
    update_line(c->old_text, static_cast<int>(std::strlen(c->old_text)), c->new_text,
                static_cast<int>(std::strlen(c->new_text)), 5);
}

void BM_update_line(benchmark::State& state, const RowChange* change) {
    // Counted once, outside the timing.
    state.counters["bytes"] =
        static_cast<double>(output_of([change] { update_row(change); }).size());
    for (auto _ : state)
        update_row(change);
    std::fflush(stdout);
}

// ---- File names in listing lines -------------------------------------------

const char* const name_lines[][2] = {
    {"ordinary", "-rw-r--r-- 1 root root     482917 May 23  2022 report-000123.pdf"},
    {"blanks", "-rw-r--r-- 1 root root       3840 Oct  9  2023 Data patch server 2016 (660).docx"},
    {"symlink", "lrwxrwxrwx 1 root root         26 Dec 22 01:14 current-font_driver_7.gz -> "
                "../shared/index-000007.zip"},
    {"long", long_old},
};

struct OneLineView {
    DirView view{nullptr};
    explicit OneLineView(const char* text) {
        append_line(view, new_text_line(String(text)));
        view.current = view.first_on_screen = view.last_on_screen = view.head;
    }
};

void BM_file_name_column(benchmark::State& state, const char* text) {
    OneLineView one(text);
    for (auto _ : state)
        benchmark::DoNotOptimize(name_screen_column(one.view));
}

void BM_current_file_name(benchmark::State& state, const char* text) {
    OneLineView one(text);
    for (auto _ : state)
        benchmark::DoNotOptimize(current_file_name(one.view));
}

// ---- Finding a line ---------------------------------------------------------

// A search that matches nothing scans the whole list; one that matches only
// the last line does the same work and returns it.
void BM_find_line(benchmark::State& state, const char* pattern) {
    int count = static_cast<int>(state.range(0));
    if (!have_fixture(state, count))
        return;
    DirView* view = read_listing(heap_copy(fixture_path(count)), ListingOrder::name);
    Editor editor(screen_layout);
    for (auto _ : state)
        benchmark::DoNotOptimize(find_line(editor, *view, view->head, pattern, true));
    state.SetItemsProcessed(state.iterations() * view->line_count);
    delete view;
}
BENCHMARK_CAPTURE(BM_find_line, no_match, "no such name")
    ->Arg(100000)
    ->Arg(1000000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
// With an upper-case letter: matched with regard to case.
BENCHMARK_CAPTURE(BM_find_line, no_match_cased, "No such name")
    ->Arg(100000)
    ->Arg(1000000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Hiding the lines whose names do not hold a text (`|`) and showing them
// all again: the test of every name, then the lines shown linked anew.
void BM_filter_names(benchmark::State& state, const char* text) {
    int count = static_cast<int>(state.range(0));
    if (!have_fixture(state, count))
        return;
    DirView* view = read_listing(heap_copy(fixture_path(count)), ListingOrder::name);
    view->current = view->first_on_screen = view->head;
    const FilterSettings settings{false, text};
    for (auto _ : state) {
        benchmark::DoNotOptimize(filter_again(*view, settings));
        state.PauseTiming();
        show_all_lines(*view);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
    delete view;
}
BENCHMARK_CAPTURE(BM_filter_names, few_shown, "thesis summary")
    ->Arg(100000)
    ->Arg(1000000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Hiding the dotfiles (`.`), then every line shown again (timed apart).
void BM_filter_dotfiles(benchmark::State& state, bool time_hiding) {
    int count = static_cast<int>(state.range(0));
    if (!have_fixture(state, count))
        return;
    DirView* view = read_listing(heap_copy(fixture_path(count)), ListingOrder::name);
    view->current = view->first_on_screen = view->head;
    const FilterSettings settings{true, ""};
    for (auto _ : state) {
        if (!time_hiding)
            state.PauseTiming();
        benchmark::DoNotOptimize(filter_again(*view, settings));
        if (time_hiding)
            state.PauseTiming();
        else
            state.ResumeTiming();
        show_all_lines(*view);
        if (time_hiding)
            state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
    delete view;
}
BENCHMARK_CAPTURE(BM_filter_dotfiles, hide, true)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_filter_dotfiles, show_all, false)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void register_case_benchmarks() {
    RowChange& title = row_changes[std::size(row_changes) - 1];
    title.old_text = build_title("----- Folva: ", "/home/user/projects/folva");
    title.new_text = build_title("----- Folva: ", "/home/user/projects/folva/src/screen");
    for (const RowChange& change : row_changes)
        benchmark::RegisterBenchmark((std::string("BM_update_line/") + change.name).c_str(),
                                     BM_update_line, &change);
    for (const auto& line : name_lines) {
        benchmark::RegisterBenchmark((std::string("BM_file_name_column/") + line[0]).c_str(),
                                     BM_file_name_column, line[1]);
        benchmark::RegisterBenchmark((std::string("BM_current_file_name/") + line[0]).c_str(),
                                     BM_current_file_name, line[1]);
    }
}

} // namespace

int main(int argc, char** argv) {
    // Our own flag goes before Google Benchmark sees the rest.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--fixtures=", 11) == 0)
            fixtures_dir = argv[i] + 11;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    // The listing as the program bench's folva gets it: in the C locale.
    setenv("LC_ALL", "C", 1);
    // An ANSI screen of 80x24, as on the pseudo-terminal of program_bench.
    use_test_terminal(24, 80);
    register_case_benchmarks();

    // folva's drawing goes to /dev/null, the report to the real output.
    std::fflush(stdout);
    int report_fd = dup(STDOUT_FILENO);
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, STDOUT_FILENO);
    close(null_fd);
    __gnu_cxx::stdio_filebuf<char> report_buffer(report_fd, std::ios::out);
    std::ostream report(&report_buffer);
    benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    reporter.SetOutputStream(&report);
    reporter.SetErrorStream(&report);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    report.flush();
    return 0;
}
