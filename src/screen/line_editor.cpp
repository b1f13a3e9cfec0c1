#include "screen/line_editor.h"

#include <termcap.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/dir_view.h"
#include "core/string.h"
#include "core/text_columns.h"
#include "screen/candidate_list.h"
#include "screen/completion.h"
#include "screen/keyboard.h"
#include "screen/message.h"
#include "screen/paint.h"
#include "screen/terminal.h"
#include "screen/window_size.h"

namespace {

constexpr const char* abort_hint = "(C-g to Abort) ";
constexpr int tab = 9;
constexpr int return_key = 13;

// Prompts, answers and completed names reach the terminal only as printable text.
void write_text(const std::string& text) {
    std::string shown = shown_text(text.data(), static_cast<int>(text.size()));
    std::fwrite(shown.data(), 1, shown.size(), stdout);
}

int half() {
    return screen_layout.columns / 2;
}

// The end of text that takes at most count columns.
std::string last_columns(const std::string& text, int count) {
    int size = static_cast<int>(text.size());
    int cut = size;
    while (cut > 0) {
        int before = char_start_before(text.data(), size, cut);
        if (text_width(text.data() + before, size - before) > count)
            break;
        cut = before;
    }
    return text.substr(static_cast<std::size_t>(cut));
}

// The answer being typed and how the message row shows it: the row begins
// with the prompt (or, once the answer is too long, with a piece of the
// answer alone) and never uses the last column, where a terminal may scroll.
// Offsets are bytes of the answer, always at the start of a character; the
// terminal's cursor stands at the column of `cursor` between keys.
struct LineEditor {
    std::string prompt;     // "(C-g to Abort) " and the prompt, as shown
    std::string lead;       // what of the prompt begins the row now
    std::string answer;     // as typed
    int cursor = 0;         // where typing goes on
    int start = 0;          // the first byte of the answer on the row
    bool after_tab = false; // the key before this one was Tab
    int listed_from = -1;   // the first listing row names of a completion cover, or -1
};

int length(const LineEditor& editor) {
    return static_cast<int>(editor.answer.size());
}

const char* at(const LineEditor& editor, int offset) {
    return editor.answer.data() + offset;
}

// The column where the character at offset (at or after start) is shown.
int column_of(const LineEditor& editor, int offset) {
    return text_width(editor.lead.data(), static_cast<int>(editor.lead.size())) +
           text_width(at(editor, editor.start), offset - editor.start);
}

TextChar char_at(const LineEditor& editor, int offset) {
    return next_text_char(at(editor, offset), length(editor) - offset);
}

// A character with the combining marks that follow it: what the cursor
// moves over and Delete removes.
int cluster_end(const LineEditor& editor, int offset) {
    offset += char_at(editor, offset).bytes;
    while (offset < length(editor) && char_at(editor, offset).width == 0)
        offset += char_at(editor, offset).bytes;
    return offset;
}

int char_before(const LineEditor& editor, int offset) {
    return char_start_before(editor.answer.data(), length(editor), offset);
}

int cluster_start_before(const LineEditor& editor, int offset) {
    int start = char_before(editor, offset);
    while (start > 0 && char_at(editor, start).width == 0)
        start = char_before(editor, start);
    return start;
}

// Writes the answer from offset on, as much as fits before the last column;
// returns the column where the terminal's cursor stands afterwards.
int write_answer_from(const LineEditor& editor, int offset) {
    int col = column_of(editor, offset);
    int fits = bytes_in_columns(at(editor, offset), length(editor) - offset,
                                screen_layout.columns - 1 - col);
    write_text(shown_text(at(editor, offset), fits));
    return col + text_width(at(editor, offset), fits);
}

void move_to(const LineEditor& editor, int offset, int from_col) {
    int col = column_of(editor, offset);
    if (col != from_col)
        move_cursor(col, screen_layout.message_row);
}

// The row from its first column, for the layout chosen.
void show_row(const LineEditor& editor) {
    cursor_to_last_row();
    clear_to_eol();
    write_text(editor.lead);
    move_to(editor, editor.cursor, write_answer_from(editor, editor.start));
}

// The answer alone, with half a row of it before the cursor.
void centre_cursor(LineEditor& editor) {
    editor.lead.clear();
    editor.start = editor.cursor;
    while (editor.start > 0) {
        int before = char_before(editor, editor.start);
        if (text_width(at(editor, before), editor.cursor - before) > half() - 1)
            break;
        editor.start = before;
    }
}

// The whole row again: the prompt and the answer when both fit, else the
// answer alone when it fits, else a piece of it around the cursor.
void repaint_row(LineEditor& editor) {
    int p = text_width(editor.prompt.c_str());
    int len = text_width(editor.answer.data(), length(editor));
    if (len + p < screen_layout.columns) {
        editor.lead = editor.prompt;
        editor.start = 0;
    } else if (len < screen_layout.columns) {
        editor.lead.clear();
        editor.start = 0;
    } else {
        centre_cursor(editor);
    }
    show_row(editor);
}

// After the answer or the cursor changed: when the cursor left the row (or
// stands at its start with more of the answer hidden before it), the row is
// laid out afresh and shown; true when it was.
bool keep_cursor_on_row(LineEditor& editor) {
    if (editor.cursor < editor.start || (editor.cursor == editor.start && editor.start > 0)) {
        repaint_row(editor);
        return true;
    }
    if (column_of(editor, editor.cursor) > screen_layout.columns - 1) {
        centre_cursor(editor);
        show_row(editor);
        return true;
    }
    return false;
}

// The row from offset on shows the answer as it is now; the terminal's
// cursor stood at from_col.
void rewrite_from(const LineEditor& editor, int offset, int from_col) {
    move_to(editor, offset, from_col);
    int end = write_answer_from(editor, offset);
    clear_to_eol();
    move_to(editor, editor.cursor, end);
}

void insert_text(LineEditor& editor, const std::string& text) {
    int col = column_of(editor, editor.cursor);
    bool at_end = editor.cursor == length(editor);
    editor.answer.insert(static_cast<std::size_t>(editor.cursor), text);
    int from = editor.cursor;
    editor.cursor += static_cast<int>(text.size());
    if (keep_cursor_on_row(editor))
        return;
    if (at_end)
        write_answer_from(editor, from);
    else
        rewrite_from(editor, from, col);
}

void step_left_one_column() {
    if (bs)
        put_char(ctrl('H'));
    else if (le)
        send_cap(le);
    else
        send_cap(BC);
}

void rub_out(LineEditor& editor) {
    if (editor.cursor == 0) {
        ring_bell();
        return;
    }
    int col = column_of(editor, editor.cursor);
    bool at_end = editor.cursor == length(editor);
    int from = char_before(editor, editor.cursor);
    TextChar gone = char_at(editor, from);
    editor.answer.erase(static_cast<std::size_t>(from),
                        static_cast<std::size_t>(editor.cursor - from));
    editor.cursor = from;
    if (at_end && gone.width == 1) {
        // The one cell before the cursor goes, and the cursor with it.
        step_left_one_column();
        if (dc) {
            send_cap(dm);
            send_cap(dc);
            send_cap(ed);
        } else {
            clear_to_eol();
        }
        keep_cursor_on_row(editor);
        return;
    }
    if (keep_cursor_on_row(editor))
        return;
    // A combining mark lives in the cell of the character before it.
    int redraw = gone.width == 0 && from > editor.start
                     ? std::max(editor.start, cluster_start_before(editor, from))
                     : from;
    rewrite_from(editor, redraw, col);
}

void delete_under_cursor(LineEditor& editor) {
    if (editor.cursor == length(editor)) {
        ring_bell();
        return;
    }
    int end = cluster_end(editor, editor.cursor);
    editor.answer.erase(static_cast<std::size_t>(editor.cursor),
                        static_cast<std::size_t>(end - editor.cursor));
    rewrite_from(editor, editor.cursor, column_of(editor, editor.cursor));
}

// Text from offset to the cursor goes (Ctrl-U, Ctrl-W).
void rub_out_to_cursor(LineEditor& editor, int offset) {
    if (offset == editor.cursor) {
        ring_bell();
        return;
    }
    int col = column_of(editor, editor.cursor);
    editor.answer.erase(static_cast<std::size_t>(offset),
                        static_cast<std::size_t>(editor.cursor - offset));
    editor.cursor = offset;
    if (!keep_cursor_on_row(editor))
        rewrite_from(editor, offset, col);
}

void rub_out_answer(LineEditor& editor) {
    if (editor.answer.empty()) {
        ring_bell();
        return;
    }
    int col = column_of(editor, editor.cursor);
    editor.answer.clear();
    editor.cursor = 0;
    if (editor.lead != editor.prompt || editor.start > 0) {
        repaint_row(editor);
        return;
    }
    rewrite_from(editor, 0, col);
}

// The start of the word before the cursor: blanks, then what is not blank.
int word_start_before(const LineEditor& editor) {
    int offset = editor.cursor;
    while (offset > 0 && editor.answer[offset - 1] == ' ')
        --offset;
    while (offset > 0 && editor.answer[offset - 1] != ' ')
        --offset;
    return offset;
}

void move_cursor_to(LineEditor& editor, int offset) {
    int col = column_of(editor, editor.cursor);
    int from = editor.cursor;
    editor.cursor = offset;
    if (keep_cursor_on_row(editor))
        return;
    int new_col = column_of(editor, offset);
    if (offset > from && new_col - col <= 2) {
        // Writing the characters passed over costs less than a motion.
        write_text(shown_text(at(editor, from), offset - from));
    } else if (new_col == col - 1) {
        step_left_one_column();
    } else if (new_col != col) {
        move_cursor(new_col, screen_layout.message_row);
    }
}

void move_left(LineEditor& editor) {
    if (editor.cursor == 0)
        ring_bell();
    else
        move_cursor_to(editor, cluster_start_before(editor, editor.cursor));
}

void move_right(LineEditor& editor) {
    if (editor.cursor == length(editor))
        ring_bell();
    else
        move_cursor_to(editor, cluster_end(editor, editor.cursor));
}

// The names a completion may go on to, over the lowest listing rows; rows
// a longer list covered before are the view's again.
void list_candidates(LineEditor& editor, const DirView& view,
                     const std::vector<std::string>& names) {
    int from = show_candidates(names);
    if (editor.listed_from >= 0 && editor.listed_from < from)
        repaint_listing_rows(view, editor.listed_from, from);
    editor.listed_from = from;
    move_cursor(column_of(editor, editor.cursor), screen_layout.message_row);
}

// Completes the name that ends at the cursor; a relative one in the
// directory shown. A Tab after a Tab that leaves several names to go on to
// lists them.
void complete(LineEditor& editor, const DirView& view, bool completion_on) {
    Completion found;
    if (completion_on) {
        std::string typed = editor.answer.substr(0, static_cast<std::size_t>(editor.cursor));
        found = complete_name(typed.c_str(), view.dir_name);
    }
    if (found.added.length() > 0)
        insert_text(editor, found.added.chars());
    else if (editor.after_tab && found.candidates.size() > 1)
        list_candidates(editor, view, found.candidates);
    else
        ring_bell();
}

// One key at the prompt other than Return and the abort keys; Tab completes
// in the directory shown, when completion is on.
void edit(LineEditor& editor, const TypedKey& key, const DirView& view, bool completion_on) {
    if (!key.text.empty()) {
        if (next_text_char(key.text.data(), static_cast<int>(key.text.size())).printable)
            insert_text(editor, key.text);
        else
            ring_bell();
        return;
    }
    if (is_backspace_key(key.code, false)) {
        rub_out(editor);
        return;
    }
    switch (key.code) {
    case tab:
        complete(editor, view, completion_on);
        break;
    case KEY_LEFT:
        move_left(editor);
        break;
    case KEY_RIGHT:
        move_right(editor);
        break;
    case KEY_HOME:
    case ctrl('A'):
        move_cursor_to(editor, 0);
        break;
    case KEY_END:
    case ctrl('E'):
        move_cursor_to(editor, length(editor));
        break;
    case KEY_DELETE:
        delete_under_cursor(editor);
        break;
    case ctrl('U'):
        rub_out_answer(editor);
        break;
    case ctrl('W'):
        rub_out_to_cursor(editor, word_start_before(editor));
        break;
    default:
        ring_bell();
    }
}

} // namespace

namespace {

// The row a prompt opens with: the prompt (or its end, when it is too long)
// and as much of the end of the answer typed already as fits after it.
void show_opening_row(LineEditor& editor) {
    int p = text_width(editor.prompt.c_str());
    int len = text_width(editor.answer.data(), length(editor));
    editor.lead = p < half() || (p + len < screen_layout.columns && p < screen_layout.columns)
                      ? editor.prompt
                      : last_columns(editor.prompt, half() - 1);
    editor.start = length(editor);
    int room = screen_layout.columns - 1 - text_width(editor.lead.c_str());
    while (editor.start > 0) {
        int before = char_before(editor, editor.start);
        if (text_width(at(editor, before), length(editor) - before) > room)
            break;
        editor.start = before;
    }
    if (!editor.answer.empty()) {
        show_row(editor);
        return;
    }
    cursor_to_last_row();
    write_text(editor.lead);
}

// The listing rows the names of a completion covered are the view's again.
void take_back_listed_rows(LineEditor& editor, const DirView& view) {
    if (editor.listed_from >= 0)
        repaint_listing_rows(view, editor.listed_from, screen_layout.listing_rows);
    editor.listed_from = -1;
}

bool is_abort_key(int code) {
    return code == ctrl('G') || code == KEY_ESCAPE || is_interrupt_key(code);
}

} // namespace

std::optional<String> prompt_for(const char* prompt, const DirView& shown, bool completion) {
    return prompt_for(prompt, shown, PromptOptions{completion, nullptr, {}});
}

std::optional<String> prompt_for(const char* prompt, const DirView& shown,
                                 const PromptOptions& options) {
    LineEditor editor;
    editor.prompt = shown_text((std::string(abort_hint) + prompt).c_str());
    if (options.initial != nullptr) {
        editor.answer = options.initial;
        editor.cursor = length(editor);
    }
    show_opening_row(editor);
    std::fflush(stdout);
    // A new size repaints the listing beneath, names listed over it too.
    RepaintOnWindowChange again(
        [&editor] {
            editor.listed_from = -1;
            repaint_row(editor);
        },
        Covers::message_row);
    for (;;) {
        TypedKey key = read_typed_key();
        if (key.code == KEY_NONE) {
            repaint_row(editor);
        } else if (key.code == return_key) {
            take_back_listed_rows(editor, shown);
            cursor_to_last_row();
            clear_to_eol();
            std::fflush(stdout);
            return String(editor.answer.c_str());
        } else if (is_abort_key(key.code)) {
            take_back_listed_rows(editor, shown);
            restore_cursor(shown);
            show_message("Aborted");
            return std::nullopt;
        } else {
            const std::string before = editor.answer;
            edit(editor, key, shown, options.completion);
            editor.after_tab = key.code == tab;
            if (options.answer_changed && editor.answer != before &&
                options.answer_changed(editor.answer))
                show_row(editor);
        }
        std::fflush(stdout);
    }
}
