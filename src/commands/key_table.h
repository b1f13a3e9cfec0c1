// Every key of the listing and the command it runs, in one table that drives
// dispatch, the help screen and --help; a key is bound here or nowhere.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "commands/outcome.h"
#include "core/editor.h"

// A key typed after ESC, as the table binds it: ESC < is escaped('<').
constexpr int escaped(int key) {
    return 0x1000 + key;
}
constexpr bool is_escaped(int code) {
    return code >= 0x1000;
}

// Where a binding belongs on the help screen.
enum class HelpSection { movement, current_file, miscellaneous };

// One entry: its keys, what they run, and its lines on the help screen.
// An entry with no command documents keys that a prompt reads (its own
// editing keys), not the listing.
struct KeyBinding {
    static constexpr int most_keys = 6;
    int keys[most_keys]; // ended by the first 0 (no command key is NUL)
    Outcome (*run)(Editor& editor);
    HelpSection section;
    std::vector<const char*> help; // as shown, key column and text
    // A file command that brings the listing up to date itself: the changes
    // to the directory it made are no reason to read it again.
    bool shows_own_changes = false;
    // Answers to the command's prompt that the help names as keys ("!!").
    std::vector<const char*> answers = {};
};

// For the entries of the file commands.
constexpr bool listing_kept_in_step = true;

std::span<const KeyBinding> key_bindings();

// The binding of a key of the listing; null for a key that is not bound.
const KeyBinding* binding_for(int key);

// The help screen's lines: each section's heading and its entries' lines.
const std::vector<const char*>& help_lines();

// The name the help screen gives a key: "^N", "SPC", "CR", "ESC-V",
// "DOWN_ARROW_KEY", or the character itself.
std::string help_key_name(int key);
