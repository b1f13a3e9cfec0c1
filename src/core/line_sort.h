// Ordering lines linked by `next` alone, in place: a merge sort that needs
// no room beyond the lines, so that ordering a million costs nothing more.
// `before(a, b)` says a goes before b; on a tie the line met first stays first.
#pragma once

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
