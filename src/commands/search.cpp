#include "commands/search.h"

#include <algorithm>
#include <cwchar>
#include <string>

#include "commands/movement.h"
#include "listing/line_scan.h"
#include "screen/line_editor.h"
#include "screen/message.h"
#include "screen/paint.h"
#include "screen/terminal.h"

namespace {

// Where a view stood before a search moved it, to go back to.
struct Place {
    LineNode* current;
    LineNode* top;
    int row;
};

Place place_of(const DirView& view) {
    return {view.current, view.first_on_screen, view.cursor_row};
}

// The view shows the rows from top, line current on row `row`.
void stand_at(const ScreenLayout& screen, DirView& view, const Place& place) {
    if (view.first_on_screen == place.top) {
        if (view.current != place.current || view.cursor_row != place.row)
            move_within_screen(view, place.current, place.row);
        return;
    }
    ShownLine shown = repaint_listing_rows(screen, view, place.top, place.current, true);
    view.current = place.current;
    place_cursor_on_shown(view, place.row, shown);
}

void go_back(const ScreenLayout& screen, DirView& view, const Place& place) {
    stand_at(screen, view, place);
}

// The line found becomes the current one: on its row when the screen as it
// stood before the search shows it, else on the top row of the rows
// painted anew. Where it lands does not depend on the steps taken to it.
void go_to(const ScreenLayout& screen, DirView& view, const SearchHit& hit, const Place& from) {
    const int row = from.row + (hit.number - line_number(view, from.current));
    if (row >= 0 && row < screen.listing_rows)
        stand_at(screen, view, {hit.line, from.top, row});
    else
        stand_at(screen, view, {hit.line, hit.line, 0});
}

// The end of a search: the line found current, or the view as it was.
Outcome land(Editor& editor, DirView& view, const std::optional<SearchHit>& hit,
             const Place& before) {
    if (!hit) {
        go_back(editor.screen, view, before);
        show_kept_message("no match");
        return Outcome::cursor_away;
    }
    go_to(editor.screen, view, *hit, before);
    // The line found is most often numbered next, as the current one.
    view.order.last_numbered = hit->number;
    if (hit->wrapped) {
        show_message("Search wrapped");
        return Outcome::cursor_away;
    }
    return hit->line == before.current ? Outcome::cursor_away : Outcome::done;
}

Outcome search(Editor& editor, bool forward) {
    DirView& view = top_view(editor);
    const Place before = place_of(view);
    TypedSearch typing{&view, before.current, forward, {}};
    // The cursor follows the typing to the first match from where it was.
    auto follow = [&](const std::string& typed) {
        std::optional<SearchHit> hit = typed_search_hit(typing, typed);
        if (hit)
            go_to(editor.screen, view, *hit, before);
        else
            go_back(editor.screen, view, before);
        return true;
    };
    std::optional<String> answer =
        prompt_for(forward ? "Search forward for: " : "Search backward for: ", view,
                   PromptOptions{false, nullptr, follow});
    if (!answer) {
        go_back(editor.screen, view, before);
        return Outcome::cursor_away;
    }
    editor.search_forward = forward;
    // What the typing found is the answer: the lines have not changed since.
    const std::string typed(answer->chars(), static_cast<std::size_t>(answer->length()));
    if (const std::optional<SearchHit>* found = last_typed_hit(typing, typed)) {
        editor.search_pattern = *answer;
        land(editor, view, *found, before);
    } else {
        land(editor, view, find_line(editor, view, before.current, answer->chars(), forward),
             before);
    }
    // The cursor was on the prompt.
    return Outcome::cursor_away;
}

Outcome repeat(Editor& editor, bool same_way) {
    DirView& view = top_view(editor);
    if (editor.search_pattern.length() == 0) {
        show_message("No search to repeat");
        return Outcome::cursor_away;
    }
    const bool forward = same_way == editor.search_forward;
    return land(editor, view, find_line(editor, view, view.current, "", forward), place_of(view));
}

} // namespace

Outcome search_forward(Editor& editor) {
    return search(editor, true);
}

Outcome search_backward(Editor& editor) {
    return search(editor, false);
}

Outcome repeat_search(Editor& editor) {
    return repeat(editor, true);
}

Outcome repeat_search_back(Editor& editor) {
    return repeat(editor, false);
}

std::optional<SearchHit> find_wrapping(const DirView& view, const LineNode* after, bool forward,
                                       const NamePattern& pattern, int32_t skip) {
    const int32_t count = static_cast<int32_t>(lines_in_order(view).size());
    const int32_t from = line_number(view, after);
    const int32_t step = forward ? 1 : -1;
    skip = std::clamp(skip, 0, count);
    // To the end, then from the other end up to `after` itself.
    const int32_t to_end = forward ? count - from - 1 : from;
    if (skip < to_end) {
        if (auto found = first_line_holding(view, from + step * (1 + skip), forward, pattern, {},
                                            to_end - skip))
            return SearchHit{found->line, found->number, false};
    }
    const int32_t past_end = std::max(0, skip - to_end);
    const int32_t other_end = (forward ? 0 : count - 1) + step * past_end;
    if (auto found =
            first_line_holding(view, other_end, forward, pattern, {}, count - to_end - past_end))
        return SearchHit{found->line, found->number, true};
    return std::nullopt;
}

namespace {

// Whether text ends with a whole character: a longer text begun by one that
// ends part way through a character may match where it does not.
bool ends_whole(const std::string& text) {
    std::mbstate_t state{};
    for (std::size_t at = 0; at < text.size();) {
        std::size_t used = std::mbrtowc(nullptr, text.data() + at, text.size() - at, &state);
        if (used == static_cast<std::size_t>(-2))
            return false;
        if (used == static_cast<std::size_t>(-1) || used == 0) {
            state = std::mbstate_t{};
            used = 1;
        }
        at += used;
    }
    return true;
}

// How many lines of the round from `after` come before the one numbered.
int32_t lines_before(const TypedSearch& search, int32_t number) {
    const auto count = static_cast<int32_t>(lines_in_order(*search.view).size());
    const int32_t from = line_number(*search.view, search.after);
    const int32_t apart = search.forward ? number - from - 1 : from - 1 - number;
    return (apart % count + count) % count;
}

} // namespace

std::optional<SearchHit> typed_search_hit(TypedSearch& search, const std::string& typed) {
    std::vector<TypedSearch::Step>& steps = search.steps;
    while (!steps.empty() &&
           (typed.compare(0, steps.back().typed.size(), steps.back().typed) != 0 ||
            !ends_whole(steps.back().typed)))
        steps.pop_back();
    if (!steps.empty() && steps.back().typed == typed)
        return steps.back().hit;
    if (typed.empty())
        return std::nullopt;
    TypedSearch::Step step{typed, std::nullopt, 0};
    const bool narrowing = !steps.empty();
    if (!narrowing || steps.back().hit) {
        const int32_t passed = narrowing ? steps.back().passed : 0;
        step.hit =
            find_wrapping(*search.view, search.after, search.forward, name_pattern(typed), passed);
        if (step.hit)
            step.passed = lines_before(search, step.hit->number);
    }
    steps.push_back(std::move(step));
    return steps.back().hit;
}

const std::optional<SearchHit>* last_typed_hit(const TypedSearch& search,
                                               const std::string& typed) {
    if (search.steps.empty() || search.steps.back().typed != typed)
        return nullptr;
    return &search.steps.back().hit;
}

std::optional<SearchHit> find_line(Editor& editor, const DirView& view, const LineNode* after,
                                   const char* pattern, bool forward) {
    String& remembered = editor.search_pattern;
    if (pattern[0] != '\0')
        remembered = String(pattern);
    else if (remembered.length() == 0)
        return std::nullopt;
    return find_wrapping(view, after, forward,
                         name_pattern(std::string_view(
                             remembered.chars(), static_cast<std::size_t>(remembered.length()))));
}
