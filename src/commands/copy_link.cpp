#include "commands/copy_link.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "commands/listing_update.h"
#include "listing/line_fields.h"
#include "listing/read_listing.h"
#include "screen/child_process.h"
#include "screen/message.h"
#include "screen/paint.h"
#include "screen/terminal.h"

namespace {

bool run_cp(const char* source, const char* target) {
    char cp[] = "cp", options_end[] = "--";
    char* argv[] = {cp, options_end, const_cast<char*>(source), const_cast<char*>(target), nullptr};
    // The message row says how the copy went.
    return run_program("cp", argv, true);
}

void report_copy(bool copied) {
    show_message(copied ? "`copy' was successful" : "`copy' failed");
}

bool copy_reporting(const char* source, const char* target) {
    bool copied = run_cp(source, target);
    report_copy(copied);
    return copied;
}

// A new file of the directory shown gets its line; the message comes after
// the rows have moved, as scrolling the screen would take it away.
void add_new_file_line(DirView& view, const char* target, const char* success) {
    if (insert_file_line(view, target, view.cursor_row)) {
        show_message(success);
        restore_cursor(view);
    }
}

// The line on the screen of the file named base exactly; row is its row.
LineNode* line_on_screen_named(const DirView& view, const char* base, int& row) {
    row = 0;
    for (LineNode* line = view.first_on_screen; line; line = line->next, ++row) {
        if (std::strcmp(file_name_of_line(line->line).chars(), base) == 0)
            return line;
        if (line == view.last_on_screen)
            break;
    }
    return nullptr;
}

// An overwritten file of the directory shown: its line on the screen is
// rewritten with what it lists now.
void refresh_overwritten_line(DirView& view, const char* target) {
    const char* base = base_name(target);
    remember_pattern(base);
    int row;
    LineNode* line = line_on_screen_named(view, base, row);
    if (line == nullptr)
        return;
    char* text = list_one_file(base);
    if (text == nullptr) {
        report_unlisted(base);
        return;
    }
    String fresh = String::adopt(text);
    update_line(line->line.chars(), line->line.length(), fresh.chars(), fresh.length(), row);
    line->line = fresh;
    if (line == view.current)
        view.cursor_col = static_cast<int16_t>(name_screen_column(view));
}

void copy_over_file(DirView& view, const char* source, const char* target) {
    if (!confirm("overwrite '%'? (y|n) ", target))
        return;
    if (copy_reporting(source, target) && in_view_directory(view, target))
        refresh_overwritten_line(view, target);
}

void copy_into_directory(const char* source, const char* target) {
    String full(target);
    if (full.length() == 0 || target[full.length() - 1] != '/')
        full += "/";
    full += source;
    if (is_regular_file(full.chars()) && !confirm("overwrite `%'? (y|n) ", full.chars()))
        return;
    copy_reporting(source, target);
}

void copy_file(DirView& view, const char* source, const char* target) {
    if (is_regular_file(target)) {
        copy_over_file(view, source, target);
    } else if (is_directory(target)) {
        copy_into_directory(source, target);
    } else {
        bool copied = run_cp(source, target);
        if (copied && in_view_directory(view, target)) {
            add_new_file_line(view, target, "`copy' was successful");
            return;
        }
        report_copy(copied);
    }
    restore_cursor(view);
}

void link_file(DirView& view, const char* name, const char* target) {
    if (link(name, target) != 0) {
        show_message("`link' failed");
        restore_cursor(view);
        return;
    }
    // The file's link count has grown: its own line shows it.
    if (!relist_current_file(view, name))
        return;
    if (in_view_directory(view, target)) {
        add_new_file_line(view, target, "`link' was successful");
        return;
    }
    show_message("`link' was successful");
    restore_cursor(view);
}

} // namespace

void copy_command(DirView& view) {
    run_name_command(view,
                     {"Copy to: ", true, "`copying' of `.' and `..' is not allowed", copy_file});
}

void link_command(DirView& view) {
    run_name_command(view, {"Link to: ", false, nullptr, link_file});
}
