/*
 * Walks a view's lines in list order, forward or backward, and gathers those whose name text holds
 * a pattern. A Span turns positions counted from the start of the walk into line numbers, so both
 * directions share the same loops. lines_holding runs scan over the nearest lines on the calling
 * thread, then hands the rest to scan_shared, where threads claim chunks from an atomic counter
 * and the results are joined in chunk order. share_out_lines uses the same claiming for work that
 * has no match to stop at.
 */
#include "listing/line_scan.h"

#include <algorithm>
#include <atomic>

#include "listing/line_fields.h"
#include "listing/worker_threads.h"

namespace {

// The lines a scan looks at, numbered from 0 in the order it meets them.
struct Span {
    LineNode* const* lines; // the view's lines in list order
    int32_t from;
    bool forward;
    int32_t count;

    int32_t number_of(int32_t met) const { return forward ? from + met : from - met; }
    LineNode* at(int32_t met) const { return lines[number_of(met)]; }
};

// Calls found(met) for each line in [begin, end) that holds pattern, in
// order, until it returns false.
template <class Found>
void scan(const Span& span, int32_t begin, int32_t end, const NamePattern& pattern,
          const Found& found) {
    // Prefetches the opening stretch, since the main loop only asks for lines prefetch_distance
    // ahead of the one it looks at.
    for (int32_t met = begin; met < std::min(end, begin + prefetch_distance); ++met)
        prefetch_line(span.at(met));
    for (int32_t met = begin; met < end; ++met) {
        if (met + prefetch_distance < end)
            prefetch_line(span.at(met + prefetch_distance));
        if (line_name_holds(*span.at(met), pattern) && !found(met))
            return;
    }
}

// The lines met from `begin` on, in chunks that the threads take in order.
// Looking for the first, a thread stops at a chunk that begins past a match
// already found: every chunk before the match is still looked at whole, so
// the earliest match is the one kept.
std::vector<int32_t> scan_shared(const Span& span, int32_t begin, const NamePattern& pattern,
                                 Matches wanted, const ScanTuning& tuning) {
    const int32_t chunk = std::max<int32_t>(1, tuning.chunk);
    // Rounded up so that a short last chunk is counted: 5000 lines in chunks of 1024 make 5, the
    // last of 904 lines.
    const int32_t chunks = (span.count - begin + chunk - 1) / chunk;
    const int32_t per_thread = std::max<int32_t>(1, tuning.lines_per_thread);
    // Rounded down but at least 1: with 5000 lines left and 2048 per thread, two threads at most
    // take part, however many cores there are.
    const int32_t worth = std::max<int32_t>(1, (span.count - begin) / per_thread);
    const int threads = std::min(
        {tuning.threads > 0 ? tuning.threads : static_cast<int>(cores_to_run_on()), chunks, worth});
    std::atomic<int32_t> next_chunk{0};
    std::atomic<int32_t> earliest{span.count};
    // One list per chunk: a chunk is claimed by a single thread, so the lists are filled without a
    // lock.
    std::vector<std::vector<int32_t>> found(static_cast<std::size_t>(chunks));
    auto work = [&] {
        for (;;) {
            const int32_t taken = next_chunk.fetch_add(1, std::memory_order_relaxed);
            if (taken >= chunks)
                return;
            const int32_t start = begin + taken * chunk;
            if (wanted == Matches::first && start >= earliest.load())
                return;
            std::vector<int32_t>& in_chunk = found[static_cast<std::size_t>(taken)];
            scan(span, start, std::min(start + chunk, span.count), pattern, [&](int32_t met) {
                in_chunk.push_back(met);
                return wanted == Matches::all;
            });
            if (wanted == Matches::first && !in_chunk.empty()) {
                // Every later chunk is past it.
                int32_t seen = earliest.load();
                // Lowers earliest but never raises it: a failed exchange reloads seen, and the
                // loop ends once another thread has stored a smaller position.
                while (in_chunk[0] < seen && !earliest.compare_exchange_weak(seen, in_chunk[0])) {
                }
                return;
            }
        }
    };
    // work holds references to these locals and found is read next, so this relies on every thread
    // being done when the call returns.
    run_on_parked_threads(threads, work);
    std::vector<int32_t> all;
    // Joining by chunk rather than by finishing time restores the order of the walk. For the first
    // match, later chunks may hold matches too, and they are dropped.
    for (const std::vector<int32_t>& in_chunk : found) {
        all.insert(all.end(), in_chunk.begin(), in_chunk.end());
        if (wanted == Matches::first && !all.empty())
            break;
    }
    return all;
}

} // namespace

std::vector<FoundLine> lines_holding(const DirView& view, int32_t from, bool forward,
                                     const NamePattern& pattern, Matches wanted,
                                     const ScanTuning& tuning, int32_t most) {
    const OrderedLines& lines = lines_in_order(view);
    const auto line_count = static_cast<int32_t>(lines.size());
    std::vector<FoundLine> found;
    if (from < 0 || from >= line_count || most <= 0)
        return found;
    // from is within the list and most is above 0 here, so the span has at least one line, which
    // also keeps the bounds of the clamp below in order.
    const Span span{lines.data(), from, forward,
                    std::min(most, forward ? line_count - from : from + 1)};
    auto keep = [&](int32_t met) {
        found.push_back({span.at(met), span.number_of(met)});
        return wanted == Matches::all;
    };
    const int32_t alone = std::clamp(tuning.alone_first, 0, span.count);
    scan(span, 0, alone, pattern, keep);
    if (alone == span.count || (wanted == Matches::first && !found.empty()))
        return found;
    for (int32_t met : scan_shared(span, alone, pattern, wanted, tuning))
        keep(met);
    return found;
}

std::optional<FoundLine> first_line_holding(const DirView& view, int32_t from, bool forward,
                                            const NamePattern& pattern, const ScanTuning& tuning,
                                            int32_t most) {
    std::vector<FoundLine> found =
        lines_holding(view, from, forward, pattern, Matches::first, tuning, most);
    if (found.empty())
        return std::nullopt;
    return found.front();
}

void share_out_lines(int32_t count, const std::function<void(int32_t begin, int32_t end)>& work,
                     const ScanTuning& tuning) {
    if (count <= 0)
        return;
    const int32_t chunk = std::max<int32_t>(1, tuning.chunk);
    const int32_t chunks = (count + chunk - 1) / chunk;
    const int32_t worth =
        std::max<int32_t>(1, count / std::max<int32_t>(1, tuning.lines_per_thread));
    const int threads = std::min(
        {tuning.threads > 0 ? tuning.threads : static_cast<int>(cores_to_run_on()), chunks, worth});
    // The whole range goes to work in one call here, so work must not count on ranges of at most
    // chunk lines. Otherwise it runs on several threads at once and must allow for that.
    if (threads <= 1) {
        work(0, count);
        return;
    }
    std::atomic<int32_t> next_chunk{0};
    run_on_parked_threads(threads, [&] {
        for (;;) {
            const int32_t taken = next_chunk.fetch_add(1, std::memory_order_relaxed);
            if (taken >= chunks)
                return;
            const int32_t start = taken * chunk;
            work(start, std::min(start + chunk, count));
        }
    });
}
