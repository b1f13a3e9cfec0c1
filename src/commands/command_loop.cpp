#include "commands/command_loop.h"

#include <cstdio>
#include <cstdlib>

#include "commands/follow_disk.h"
#include "commands/key_table.h"
#include "commands/navigation.h"
#include "commands/open_file.h"
#include "screen/keyboard.h"
#include "screen/message.h"
#include "screen/paint.h"
#include "screen/program_end.h"
#include "screen/terminal.h"
#include "screen/window_size.h"

const char* const version_text = "Folva Version " FOLVA_VERSION;

namespace {

// ESC is a prefix: the key after it is looked up as ESC and that key.
const KeyBinding* binding_of_key(const DirView& view, int& key) {
    end_on_interrupt_character(key);
    if (key == 27)
        key = escaped(get_key(view));
    return binding_for(key);
}

// The end of every command: the cursor back where the command left the
// message row, and everything sent.
void finish(Editor& editor, Outcome outcome) {
    if (outcome == Outcome::quit) {
        reset_terminal();
        std::exit(quit_status());
    }
    if (outcome == Outcome::cursor_away)
        restore_cursor(top_view(editor));
    std::fflush(stdout);
}

// What a key may change that a kept message is about: the view shown and
// where it stands.
struct Standing {
    const DirView* view;
    const LineNode* current;
    const LineNode* top;
    int32_t lines;

    bool operator==(const Standing&) const = default;
};

Standing standing_of(Editor& editor) {
    const DirView& view = top_view(editor);
    return {&view, view.current, view.first_on_screen, view.line_count};
}

// A kept message goes with the first key that changed something; one that
// changed nothing (a move past an end, a question answered no) leaves it.
void clear_kept_message(Editor& editor, const Standing& before) {
    if (!(message_shown && message_kept) || standing_of(editor) == before)
        return;
    cursor_to_last_row();
    clear_to_eol();
    message_shown = message_kept = false;
    restore_cursor(top_view(editor));
    std::fflush(stdout);
}

} // namespace

void command_loop(Editor& editor) {
    // Beneath every prompt, question and help page: the listing.
    RepaintOnWindowChange listing([&editor] { redisplay(top_view(editor)); }, Covers::whole_screen);
    for (;;) {
        // Commands may open, re-read or leave a view: always serve the top
        // one. While no key comes, it follows its directory.
        note_directory_shown(top_view(editor).dir_name);
        editor.key = get_key_or_wake(top_view(editor), follow_descriptor());
        if (editor.key == KEY_WAKE) {
            follow_disk(editor);
            continue;
        }
        const KeyBinding* binding = binding_of_key(top_view(editor), editor.key);
        if (binding == nullptr) {
            ring_bell();
            continue;
        }
        const Standing before = standing_of(editor);
        finish(editor, binding->run(editor));
        clear_kept_message(editor, before);
        // A program o started on its own tells of its failure when it is seen.
        if (report_opener_failure())
            finish(editor, Outcome::cursor_away);
        // The file commands bring the listing up to date themselves. Any
        // other program (an editor, a shell command, the print command) may
        // change more than the file it was given: what it changed is left
        // for the next look at the directory.
        if (binding->shows_own_changes)
            take_own_changes(top_view(editor));
        // What other programs changed while the command worked (a prompt
        // or a question open) is taken now that it has ended.
        if (follow_pending(editor))
            follow_disk(editor);
    }
}

void edit_directory(Editor& editor, const char* name) {
    finish(editor, open_directory(editor, name));
    command_loop(editor);
}
