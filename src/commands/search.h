// Finding a file by a piece of its name, forward or backward, round the
// ends of the listing; repeating the last search either way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/outcome.h"
#include "core/dir_view.h"
#include "core/editor.h"
#include "listing/name_pattern.h"

Outcome search_forward(Editor& editor);     // /
Outcome search_backward(Editor& editor);    // '\'
Outcome repeat_search(Editor& editor);      // ;  the last search's way
Outcome repeat_search_back(Editor& editor); // ,  the other way

struct SearchHit {
    LineNode* line;
    int32_t number; // in list order, from 0
    bool wrapped;   // found past an end of the listing, from the other end
};

// The first line after `after` (towards the end when forward) whose name
// text holds pattern, going on from the other end past the end; `after`
// itself is looked at last. The first `skip` lines of that round are passed
// over unseen.
std::optional<SearchHit> find_wrapping(const DirView& view, const LineNode* after, bool forward,
                                       const NamePattern& pattern, int32_t skip = 0);

// A search as its pattern is typed, from one line and one way: the answer
// for each text typed, found from the answers for the shorter texts before
// it. A line that does not hold a text holds no longer one begun by it, so
// a character more looks on only from the line found last, and none at all
// once nothing was; a character taken back goes back to what was found
// before it. The view's lines must stay as they are meanwhile.
struct TypedSearch {
    const DirView* view;
    const LineNode* after;
    bool forward;
    struct Step {
        std::string typed;
        std::optional<SearchHit> hit;
        int32_t passed; // lines of the round before the hit: none of them holds typed
    };
    std::vector<Step> steps; // each typed begins with the one before it
};

// The answer for the text typed now (none for an empty one).
std::optional<SearchHit> typed_search_hit(TypedSearch& search, const std::string& typed);
// The answer for `typed` when it was the last one asked for, without a scan.
const std::optional<SearchHit>* last_typed_hit(const TypedSearch& search, const std::string& typed);

// The same for a pattern as typed: an empty one searches for the last one
// given (none before any); another is remembered.
std::optional<SearchHit> find_line(Editor& editor, const DirView& view, const LineNode* after,
                                   const char* pattern, bool forward);
