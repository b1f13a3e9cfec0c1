#include "commands/tags.h"

#include <atomic>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "commands/filter.h"
#include "commands/movement.h"
#include "commands/navigation.h"
#include "listing/line_fields.h"
#include "listing/line_scan.h"
#include "listing/shown_line.h"
#include "screen/line_editor.h"
#include "screen/paint.h"

int tagged_count(const DirView& view) {
    // The count covers hidden lines too; a view that hides lines tells
    // only those shown, by the lines in order, not by their links, and on
    // every core: the title is shown after every filter.
    if (!view.filter.hiding || view.tagged == 0)
        return view.tagged;
    const OrderedLines& lines = lines_in_order(view);
    std::atomic<int> count{0};
    share_out_lines(static_cast<int32_t>(lines.size()), [&](int32_t begin, int32_t end) {
        int tagged = 0;
        for (int32_t at = begin; at < end; ++at) {
            if (at + prefetch_distance < end)
                prefetch_line(lines[static_cast<std::size_t>(at + prefetch_distance)]);
            tagged += lines[static_cast<std::size_t>(at)]->tagged;
        }
        count += tagged;
    });
    return count;
}

std::vector<LineNode*> tagged_lines(const DirView& view) {
    std::vector<LineNode*> lines;
    for (LineNode* line = view.head; line != nullptr && view.tagged > 0; line = line->next)
        if (line->tagged)
            lines.push_back(line);
    return lines;
}

bool can_tag(const LineNode& line) {
    String name = line_file_name(line);
    std::string_view view(name.chars(), name.length());
    return view != "." && view != "..";
}

namespace {

// What the title says after the directory's name: what the view hides, and
// the count when any are tagged.
std::string title_words(const DirView& view) {
    std::string words = filter_title(view);
    if (int count = tagged_count(view))
        words += "  (" + std::to_string(count) + " tagged)";
    return words;
}

} // namespace

std::string title_name(const DirView& view) {
    return view.dir_name + title_words(view);
}

void show_view_title(const DirView& view) {
    // Apart from the name, so that a narrow title keeps the name's end.
    show_title(title_prefix, view.dir_name, title_words(view).c_str());
}

namespace {

// The row shows the line as it was before its tag changed; now as it is.
void repaint_tag(DirView& view, LineNode& line, int row) {
    ShownLine now = shown_line(view, line);
    ShownLine before = now;
    before.tagged = !now.tagged;
    bool as_current = &line == view.current;
    update_listing_row(before, as_current, now, as_current, row);
}

} // namespace

void retag_lines(DirView& view, const std::function<bool(const LineNode&)>& wants) {
    bool changed = false;
    int row = 0;
    bool on_screen = false;
    for (LineNode* line = view.head; line != nullptr; line = line->next) {
        if (line == view.first_on_screen)
            on_screen = true;
        bool tag = wants(*line) && can_tag(*line);
        if (tag != line->tagged) {
            set_tagged(view, *line, tag);
            changed = true;
            if (on_screen)
                repaint_tag(view, *line, row);
        }
        if (on_screen)
            ++row;
        if (line == view.last_on_screen)
            on_screen = false;
    }
    if (changed)
        show_view_title(view);
}

Outcome tag_command(Editor& editor) {
    DirView& view = top_view(editor);
    LineNode* current = view.current;
    if (can_tag(*current)) {
        set_tagged(view, *current, !current->tagged);
        repaint_tag(view, *current, view.cursor_row);
        show_view_title(view);
        restore_cursor(view);
    }
    return next_line_command(editor);
}

Outcome tag_matching_command(Editor& editor) {
    DirView& view = top_view(editor);
    std::optional<String> answer = prompt_for("Tag names containing: ", view, false);
    if (!answer)
        return Outcome::cursor_away;
    const NamePattern pattern =
        name_pattern(std::string_view(answer->chars(), static_cast<std::size_t>(answer->length())));
    if (pattern.text.empty())
        retag_lines(view, [](const LineNode&) { return false; });
    else
        retag_lines(view, [&](const LineNode& line) {
            return line.tagged || line_name_holds(line, pattern);
        });
    return Outcome::cursor_away;
}

void carry_tags(const DirView& old_view, DirView& fresh) {
    if (old_view.tagged == 0)
        return;
    std::unordered_set<std::string> names;
    // Hidden lines keep their tags too.
    for (const LineNode* line : every_line(old_view))
        if (line->tagged)
            names.insert(line_file_name(*line).chars());
    if (names.empty())
        return;
    for (LineNode* line : every_line(fresh))
        set_tagged(fresh, *line, names.count(line_file_name(*line).chars()) > 0);
}
