// Ordering lines linked by `next` alone, in place: a merge sort that needs
// no room beyond the lines, so that ordering a million costs nothing more.
// `before(a, b)` says a goes before b; on a tie the line met first stays first.
#pragma once

#include <cstdint>
#include <vector>

#include "core/dir_view.h"

template <class Before>
LineNode* merge_lines(LineNode* first, LineNode* second, const Before& before) {
    LineNode head;
    LineNode* tail = &head;
    while (first != nullptr && second != nullptr) {
        if (before(*second, *first)) {
            tail->next = second;
            second = second->next;
        } else {
            tail->next = first;
            first = first->next;
        }
        tail = tail->next;
    }
    tail->next = first != nullptr ? first : second;
    return head.next;
}

// Sorted lists waiting to be merged, as in a binary counter: the list at k
// holds about 2^k of the lists added, so each line is merged about log n times.
struct SortedRuns {
    LineNode* runs[64] = {};
};

// Adds a sorted list, later than every list added before.
template <class Before> void add_run(SortedRuns& sorted, LineNode* list, const Before& before) {
    int k = 0;
    for (; sorted.runs[k] != nullptr; ++k) {
        list = merge_lines(sorted.runs[k], list, before);
        sorted.runs[k] = nullptr;
    }
    sorted.runs[k] = list;
}

// All the lists added, merged into one; the runs are left empty.
template <class Before> LineNode* merge_runs(SortedRuns& sorted, const Before& before) {
    LineNode* all = nullptr;
    for (LineNode*& run : sorted.runs) {
        if (run != nullptr)
            all = merge_lines(run, all, before);
        run = nullptr;
    }
    return all;
}

template <class Before> LineNode* sort_lines(LineNode* list, const Before& before) {
    SortedRuns sorted;
    while (list != nullptr) {
        LineNode* line = list;
        list = list->next;
        line->next = nullptr;
        add_run(sorted, line, before);
    }
    return merge_runs(sorted, before);
}

// Sorted lists merged in one pass, linked both ways and noted in order. A
// tree of matches between the lists' first lines finds the next line in
// log2(lists) comparisons of lines already at hand, so each line is fetched
// from memory once however many lists there are: far fewer trips than
// merging them two at a time when they are larger than the caches. On a tie
// the earlier list's line goes first. The lists are used up.
template <class Before> LineRun merge_all(std::vector<LineNode*>& lists, const Before& before) {
    std::size_t leaves = 1;
    while (leaves < lists.size())
        leaves *= 2;
    lists.resize(leaves, nullptr);
    auto winner = [&](uint32_t a, uint32_t b) {
        if (lists[b] == nullptr)
            return a;
        if (lists[a] == nullptr || before(*lists[b], *lists[a]))
            return b;
        return a;
    };
    std::vector<uint32_t> won(2 * leaves);
    for (std::size_t leaf = 0; leaf < leaves; ++leaf)
        won[leaves + leaf] = static_cast<uint32_t>(leaf);
    for (std::size_t match = leaves - 1; match >= 1; --match)
        won[match] = winner(won[2 * match], won[2 * match + 1]);
    LineRun run;
    for (;;) {
        uint32_t leaf = won[1];
        LineNode* line = lists[leaf];
        if (line == nullptr)
            break;
        lists[leaf] = line->next;
        if (lists[leaf] != nullptr)
            __builtin_prefetch(lists[leaf]->next);
        line->prev = run.tail;
        if (run.tail == nullptr)
            run.head = line;
        else
            run.tail->next = line;
        run.tail = line;
        run.in_order.push_back(line);
        ++run.count;
        if (line->kind == LineKind::text)
            ++run.text_lines;
        for (std::size_t match = (leaves + leaf) / 2; match >= 1; match /= 2)
            won[match] = winner(won[2 * match], won[2 * match + 1]);
    }
    if (run.tail != nullptr)
        run.tail->next = nullptr;
    return run;
}
