#include "commands/tags.h"

#include <optional>
#include <string_view>
#include <unordered_set>

#include "commands/movement.h"
#include "commands/navigation.h"
#include "listing/line_fields.h"
#include "listing/shown_line.h"
#include "screen/line_editor.h"
#include "screen/paint.h"

int tagged_count(const DirView& view) {
    if (!view.ever_tagged)
        return 0;
    int count = 0;
    for (const LineNode* line = view.head; line != nullptr; line = line->next)
        count += line->tagged;
    return count;
}

std::vector<LineNode*> tagged_lines(const DirView& view) {
    std::vector<LineNode*> lines;
    if (!view.ever_tagged)
        return lines;
    for (LineNode* line = view.head; line != nullptr; line = line->next)
        if (line->tagged)
            lines.push_back(line);
    return lines;
}

bool can_tag(const LineNode& line) {
    String name = line_file_name(line);
    std::string_view view(name.chars(), name.length());
    return view != "." && view != "..";
}

std::string title_name(const DirView& view) {
    std::string name(view.dir_name);
    if (int count = tagged_count(view))
        name += "  (" + std::to_string(count) + " tagged)";
    return name;
}

void show_view_title(const DirView& view) {
    show_title(title_prefix, title_name(view).c_str());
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
            line->tagged = tag;
            view.ever_tagged = view.ever_tagged || tag;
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
        current->tagged = !current->tagged;
        view.ever_tagged = view.ever_tagged || current->tagged;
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
    std::string_view pattern(answer->chars(), answer->length());
    if (pattern.empty())
        retag_lines(view, [](const LineNode&) { return false; });
    else
        retag_lines(view, [&](const LineNode& line) {
            return line.tagged || line_name_holds(line, pattern);
        });
    return Outcome::cursor_away;
}

void carry_tags(const DirView& old_view, DirView& fresh) {
    if (!old_view.ever_tagged)
        return;
    std::unordered_set<std::string> names;
    for (const LineNode* line = old_view.head; line != nullptr; line = line->next)
        if (line->tagged)
            names.insert(line_file_name(*line).chars());
    if (names.empty())
        return;
    fresh.ever_tagged = true;
    for (LineNode* line = fresh.head; line != nullptr; line = line->next)
        line->tagged = names.count(line_file_name(*line).chars()) > 0;
}
