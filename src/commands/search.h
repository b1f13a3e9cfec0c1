// Finding a file by a piece of its name, forward or backward, round the
// ends of the listing; repeating the last search either way.
#pragma once

#include <cstdint>
#include <optional>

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
// itself is looked at last.
std::optional<SearchHit> find_wrapping(const DirView& view, const LineNode* after, bool forward,
                                       const NamePattern& pattern);

// The same for a pattern as typed: an empty one searches for the last one
// given (none before any); another is remembered.
std::optional<SearchHit> find_line(Editor& editor, const DirView& view, const LineNode* after,
                                   const char* pattern, bool forward);
