/*
 * Hides or restores lines of a directory view by two settings: a dotfile switch and a text that
 * names must hold. Each command copies the view's settings, changes one of the two and hands the
 * copy to change_filter, so the other setting stays in force. There the settings become a test of
 * single lines, run over the view on several threads. If no line would pass, a message says why
 * and the view stays as it was; otherwise its rows are laid out and painted anew. filter_again
 * takes the same path with its caller's settings, but paints no rows.
 */
#include "commands/filter.h"

#include <atomic>
#include <memory>
#include <string_view>

#include "commands/tags.h"
#include "listing/line_fields.h"
#include "listing/line_scan.h"
#include "listing/name_pattern.h"
#include "screen/line_editor.h"
#include "screen/message.h"
#include "screen/paint.h"

namespace {

// Passes over a long view's lines on every core, as a search scans them.
void on_every_core(int32_t count, const std::function<void(int32_t, int32_t)>& work) {
    share_out_lines(count, work);
}

// Whether a line is shown under the settings; asked on several threads at
// once, so it only reads the line and a pattern made beforehand.
LineTest shown_by(const FilterSettings& settings) {
    const bool no_dotfiles = settings.dotfiles_hidden;
    if (settings.names_holding.empty())
        return
            [no_dotfiles](const LineNode& line) { return !no_dotfiles || !line_is_dotfile(line); };
    // Copies of the returned test share this one pattern, which lives as long as the last of them;
    // it is const because several threads read it at once.
    auto pattern = std::make_shared<const NamePattern>(name_pattern(settings.names_holding));
    return [no_dotfiles, pattern](const LineNode& line) {
        return (!no_dotfiles || !line_is_dotfile(line)) && line_name_holds(line, *pattern);
    };
}

// Hides what the settings hide, or shows every line when they hide nothing;
// false, and the view as it was, when no line would be left.
bool apply(DirView& view, const FilterSettings& settings) {
    if (!settings.any()) {
        show_every_line(view, on_every_core);
        return true;
    }
    return show_only(view, settings, shown_by(settings), on_every_core);
}

// Whether any line of the view holds the text, a dotfile's too.
bool any_name_holds(const DirView& view, const std::string& text) {
    const LineTest holds = shown_by({false, text});
    const OrderedLines& every = every_line(view);
    std::atomic<bool> found{false};
    on_every_core(static_cast<int32_t>(every.size()), [&](int32_t begin, int32_t end) {
        // Relaxed order is enough, as the flag only ends the scan early: a thread that sees it
        // late just tests a few more lines.
        for (int32_t at = begin; at < end && !found.load(std::memory_order_relaxed); ++at)
            if (holds(*every[static_cast<std::size_t>(at)]))
                found = true;
    });
    return found;
}

void say_none_left(const DirView& view, const FilterSettings& settings) {
    const char* text = settings.names_holding.c_str();
    // The second scan of the names runs only when both settings are on, to tell a text found
    // nowhere from one that only hidden dotfiles hold, such as "bashrc" in .bashrc.
    if (settings.names_holding.empty())
        show_message("Every name begins with `.'");
    else if (settings.dotfiles_hidden && any_name_holds(view, settings.names_holding))
        show_message("No names but dotfiles contain `%'", text);
    else
        show_message("No names contain `%'", text);
}

} // namespace

void show_lines_anew(const ScreenLayout& screen, DirView& view) {
    const int rows = screen.listing_rows;
    LineNode* top = view.current;
    int row = 0;
    for (; row < view.cursor_row && top->prev != nullptr; ++row)
        top = top->prev;
    int below = 0;
    for (LineNode* line = view.current; line->next != nullptr && row + below + 1 < rows;
         line = line->next)
        ++below;
    // Rows left over at the bottom are filled from above, which moves the current line down. With
    // 10 rows, cursor_row 2 and the last of six lines current, row goes from 2 to 5, if
    // lowest_listing_row allows it.
    for (; row + below + 1 < rows && row < screen.lowest_listing_row && top->prev != nullptr; ++row)
        top = top->prev;
    view.first_on_screen = top;
    view.last_on_screen = top;
    view.cursor_row = static_cast<int16_t>(row);
    show_view_title(view);
    redisplay(view);
}

namespace {

Outcome change_filter(Editor& editor, const FilterSettings& wanted) {
    DirView& view = top_view(editor);
    if (!apply(view, wanted)) {
        say_none_left(view, wanted);
        return Outcome::cursor_away;
    }
    show_lines_anew(editor.screen, view);
    return Outcome::done;
}

} // namespace

Outcome toggle_dotfiles_command(Editor& editor) {
    FilterSettings wanted = top_view(editor).filter.settings;
    wanted.dotfiles_hidden = !wanted.dotfiles_hidden;
    return change_filter(editor, wanted);
}

Outcome filter_names_command(Editor& editor) {
    DirView& view = top_view(editor);
    std::optional<String> answer = prompt_for("Show names containing: ", view, false);
    // No answer leaves the filter alone, unlike an empty answer, which clears the text.
    if (!answer)
        return Outcome::cursor_away;
    FilterSettings wanted = view.filter.settings;
    wanted.names_holding.assign(answer->chars(), static_cast<std::size_t>(answer->length()));
    return change_filter(editor, wanted);
}

bool filter_again(DirView& view, const FilterSettings& settings) {
    // Nothing to hide counts as success, and the view is not touched.
    if (!settings.any())
        return true;
    if (apply(view, settings))
        return true;
    say_none_left(view, settings);
    return false;
}

void show_all_lines(DirView& view) {
    show_every_line(view, on_every_core);
}

// Both parts can appear together: "  (dotfiles hidden)  |txt".
std::string filter_title(const DirView& view) {
    const FilterSettings& settings = view.filter.settings;
    std::string words;
    if (settings.dotfiles_hidden)
        words += "  (dotfiles hidden)";
    if (!settings.names_holding.empty())
        words += "  |" + settings.names_holding;
    return words;
}
