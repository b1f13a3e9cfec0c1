// Finding the lines of a view whose name text holds a pattern (as
// line_name_holds tells): a scan of the names in list order, by the view's
// lines in order rather than by their links, and shared out over the cores
// when it is long. What it finds does not depend on how it was shared out.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "core/dir_view.h"
#include "listing/name_pattern.h"

struct FoundLine {
    LineNode* line;
    int32_t number; // in list order, from 0
};

enum class Matches : uint8_t { first, all };

// How a scan is shared out. The lines nearest its start are looked at on the
// calling thread alone, where a search most often ends; the rest, when there
// are enough of them, a chunk at a time by every thread (kept parked
// between scans).
struct ScanTuning {
    int threads = 0; // at most this many when not 0, else one a core
    // Lines looked at before other threads are woken: a search as it is
    // typed makes many short scans, which helpers would slow on few cores.
    int32_t alone_first = 16384;
    int32_t chunk = 1024; // lines a thread takes at a time
    // Lines enough to be worth a thread: waking a parked one takes about as
    // long as looking at this many.
    int32_t lines_per_thread = 2048;
};

// The lines from the one numbered `from` (which is looked at first) towards
// the end when forward, else towards the head, whose name text holds
// pattern, in the order they are met: the first of them alone, or all. No
// more than `most` lines are looked at.
std::vector<FoundLine> lines_holding(const DirView& view, int32_t from, bool forward,
                                     const NamePattern& pattern, Matches wanted,
                                     const ScanTuning& tuning = {}, int32_t most = INT32_MAX);

// The first of them.
std::optional<FoundLine> first_line_holding(const DirView& view, int32_t from, bool forward,
                                            const NamePattern& pattern,
                                            const ScanTuning& tuning = {},
                                            int32_t most = INT32_MAX);

// Runs work over [0, count) a chunk at a time on every thread worth starting
// (as tuned), this one among them; each chunk is taken once. For a pass over
// every line of a view that does not stop at a match.
void share_out_lines(int32_t count, const std::function<void(int32_t begin, int32_t end)>& work,
                     const ScanTuning& tuning = {});
