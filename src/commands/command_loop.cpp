#include "commands/command_loop.h"

#include <cstdio>
#include <cstdlib>

#include "commands/key_table.h"
#include "commands/navigation.h"
#include "screen/keyboard.h"
#include "screen/paint.h"
#include "screen/terminal.h"
#include "screen/window_size.h"

const char* const version_text = "Folva Version " FOLVA_VERSION;

namespace {

// ESC is a prefix: the key after it is looked up as ESC and that key.
int key_after_escape(const DirView& view) {
    return escaped(get_key(view));
}

Outcome run_command_for_key(Editor& editor, int key) {
    end_on_interrupt_character(key);
    if (key == 27)
        key = key_after_escape(top_view(editor));
    const KeyBinding* binding = binding_for(key);
    if (binding == nullptr) {
        ring_bell();
        return Outcome::done;
    }
    return binding->run(editor);
}

// The end of every command: the cursor back where the command left the
// message row, and everything sent.
void finish(Editor& editor, Outcome outcome) {
    if (outcome == Outcome::quit) {
        reset_terminal();
        std::exit(0);
    }
    if (outcome == Outcome::cursor_away)
        restore_cursor(top_view(editor));
    std::fflush(stdout);
}

} // namespace

void command_loop(Editor& editor) {
    // Beneath every prompt, question and help page: the listing.
    RepaintOnWindowChange listing([&editor] { redisplay(top_view(editor)); }, Covers::whole_screen);
    for (;;) {
        // Commands may open, re-read or leave a view: always serve the top one.
        int key = get_key(top_view(editor));
        finish(editor, run_command_for_key(editor, key));
        take_own_changes(top_view(editor));
    }
}

void edit_directory(Editor& editor, const char* name) {
    finish(editor, open_directory(editor, name));
    command_loop(editor);
}
