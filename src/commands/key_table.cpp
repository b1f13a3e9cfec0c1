/*
 * Ties key codes to command functions and to the help text that describes them, in one constant
 * table. A typed key is looked up by a scan of that table, which passes over the entries that only
 * document prompt keys. The help text is gathered from the same entries, those included, once on
 * the first request, and grouped under section headings. Turning a key code into its help spelling
 * is separate: it works from the code alone and does not consult the table.
 */
#include "commands/key_table.h"

#include <cctype>
#include <cstdlib>

#include "commands/command_loop.h"
#include "commands/compress.h"
#include "commands/copy_link.h"
#include "commands/delete_rename.h"
#include "commands/edit_view.h"
#include "commands/filter.h"
#include "commands/group_mode_print.h"
#include "commands/help.h"
#include "commands/movement.h"
#include "commands/navigation.h"
#include "commands/new_names.h"
#include "commands/open_file.h"
#include "commands/pick.h"
#include "commands/search.h"
#include "commands/shell.h"
#include "commands/sort_order.h"
#include "commands/tags.h"
#include "commands/undo.h"
#include "screen/keyboard.h"
#include "screen/message.h"
#include "screen/window_size.h"

namespace {

// These three are control codes too (^I, ^M and ^[), so help_key_name has to test for them before
// its rule for control characters.
constexpr int tab_key = 9;
constexpr int return_key = 13;
constexpr int escape_key = 27;

// Only reports the wish to quit: ending the program is left to whoever ran the binding. `q'
// reaches back_up_command instead.
Outcome quit_command(Editor&) {
    return Outcome::quit;
}

// Ends with its message showing, so it returns cursor_away, as print_command does after its own
// messages.
Outcome version_command(Editor&) {
    show_message(version_text);
    return Outcome::cursor_away;
}

Outcome repaint_command(Editor&) {
    repaint_at_current_size();
    return Outcome::done;
}

using S = HelpSection;

// In the order of the help screen. The help's lines are written out, so that
// the screen reads as it always has; a test holds them to the keys.
const KeyBinding bindings[] = {
    {{'?', 'H'}, show_help, S::movement, {"    ?  H               Display this help."}},
    {{'q'},
     back_up_command,
     S::movement,
     {"    q                  Back up directory tree if possible, else quit."}},
    {{'Q'}, quit_command, S::movement, {"    Q                  Exit immediately."}},
    {{'j', 'n', ctrl('N'), ' ', return_key, KEY_DOWN},
     next_line_or_pick,
     S::movement,
     {"    j  n  ^N  SPC  CR  Forward  one line.", "    DOWN_ARROW_KEY             \"        ."}},
    {{'k', 'p', ctrl('P'), ctrl('Y'), KEY_UP},
     previous_line_command,
     S::movement,
     {"    k  p  ^P  ^Y       Backward one line.", "    UP_ARROW_KEY               \"        ."}},
    {{ctrl('F'), ctrl('V'), KEY_PAGE_DOWN},
     next_window_command,
     S::movement,
     {"    ^F  ^V             Forward  one window.", "    PAGE_DOWN_KEY              \"        ."}},
    {{'b', ctrl('B'), ctrl('Z'), escaped('v'), escaped('V'), KEY_PAGE_UP},
     previous_window_command,
     S::movement,
     {"    b  ^B  ^Z  ESC-V   Backward one window.", "    PAGE_UP_KEY                \"        ."}},
    {{ctrl('D')},
     next_half_window_command,
     S::movement,
     {"    ^D                 Forward  one half-window."}},
    {{ctrl('U')},
     previous_half_window_command,
     S::movement,
     {"    ^U                 Backward one half-window."}},
    {{'<', escaped('<'), KEY_HOME},
     first_line_command,
     S::movement,
     {"    <  ESC-<           Go to first line of listing.",
      "    HOME_KEY                   \"        ."}},
    {{'>', escaped('>'), KEY_END},
     last_line_command,
     S::movement,
     {"    >  ESC->           Go to last line of listing.",
      "    END_KEY                    \"        ."}},
    {{'=', ctrl('G')},
     tell_position_command,
     S::movement,
     {"    =  ^G              Tell which line of how many is current."}},
    {{'/'}, search_forward, S::movement, {"    /                  Search forward for string."}},
    {{'\\'}, search_backward, S::movement, {"    \\                  Search backward for string."}},
    {{';'}, repeat_search, S::movement, {"    ;                  Repeat the last search."}},
    {{','},
     repeat_search_back,
     S::movement,
     {"    ,                  Repeat the last search the other way."}},
    {{'.'},
     toggle_dotfiles_command,
     S::movement,
     {"    .                  Hide the names beginning with `.', or show them again."}},
    {{'|'},
     filter_names_command,
     S::movement,
     {"    |                  Show only the names containing a string (empty: all)."}},

    {{'c'},
     copy_command,
     S::current_file,
     {"    c                  Copy current file or whole tree - prompts for target."},
     listing_kept_in_step},
    {{'d'},
     delete_command,
     S::current_file,
     {"    d                  Move current file or tree to the trash - prompts first."},
     listing_kept_in_step},
    {{'D'},
     delete_for_good_command,
     S::current_file,
     {"    D                  Delete current file or tree for good - prompts first."},
     listing_kept_in_step},
    {{'e', 'f'},
     edit_or_pick,
     S::current_file,
     {"    e  f               Edit the current file with $EDITOR (default `vi').",
      "                       or the current directory with `folva'."}},
    {{'l', KEY_RIGHT},
     open_current_directory,
     S::current_file,
     {"    l  RIGHT_ARROW_KEY Edit the current directory; else ring the bell."}},
    {{'h', KEY_LEFT},
     back_up_or_ring,
     S::current_file,
     {"    h  LEFT_ARROW_KEY  Back up directory tree if possible, else ring."}},
    {{'-'},
     open_parent_directory,
     S::current_file,
     {"    -                  Edit the parent directory, this one current."}},
    {{'+'},
     make_directory_command,
     S::current_file,
     {"    +                  Make a directory - prompts for its name."},
     listing_kept_in_step},
    {{'m', 'v'},
     view_current_file,
     S::current_file,
     {"    m  v               View current file with $PAGER (default `more')."}},
    {{'r'},
     rename_command,
     S::current_file,
     {"    r                  Rename current file, onto other file systems too."},
     listing_kept_in_step},
    {{'C'},
     compress_command,
     S::current_file,
     {"    C                  Compress current file."},
     listing_kept_in_step},
    {{'E'},
     prompt_edit_directory,
     S::current_file,
     {"    E                  Prompt for and edit a directory."}},
    {{'G'},
     group_command,
     S::current_file,
     {"    G                  Change the group of the current file."},
     listing_kept_in_step},
    {{'L'},
     link_command,
     S::current_file,
     {"    L                  Link current file to another file."},
     listing_kept_in_step},
    {{'M'},
     mode_command,
     S::current_file,
     {"    M                  Change the mode of the current file."},
     listing_kept_in_step},
    {{'N'},
     new_file_command,
     S::current_file,
     {"    N                  Make a new, empty file - prompts for its name."},
     listing_kept_in_step},
    {{'P'},
     print_command,
     S::current_file,
     {"    P                  Print current file with $FOLVAPRT (default `print')."}},
    {{'o'},
     open_with_program,
     S::current_file,
     {"    o                  Open current file with the program for its type."}},
    {{'O'},
     set_sort_order,
     S::current_file,
     {"    O                  Prompt for a new sorting order (a, c, t, u, s, x, r)."}},
    {{'R', 'g'},
     reread_command,
     S::current_file,
     {"    R  g               Rereads the current directory and updates the display."}},
    {{'S'},
     symbolic_link_command,
     S::current_file,
     {"    S                  Make a symbolic link to the current file."},
     listing_kept_in_step},
    {{'t'},
     tag_command,
     S::current_file,
     {"    t                  Tag or untag the current file and go to the next."}},
    {{'T'},
     tag_matching_command,
     S::current_file,
     {"    T                  Tag the files whose names contain a string;",
      "                       an empty one untags all. With files tagged,",
      "                       c d D r C G L M P U and % of ! take every one."}},
    {{'U'},
     uncompress_command,
     S::current_file,
     {"    U                  Uncompress current file."},
     listing_kept_in_step},

    {{'u'},
     undo_command,
     S::current_file,
     {"    u                  Undo the last change made (each u the one before)."}},

    {{'!'},
     shell_command,
     S::miscellaneous,
     {"    !                  starts up a shell.",
      "    ! cmd              executes a shell command - prompts for command.",
      "                       A `%' in \"cmd\" is replaced by the current",
      "                       filename before execution.",
      "    !!                 reexecutes previous shell command.",
      "    ![                 reexecutes previous shell command, reexpanding",
      "                       any `%' to the now current file name."},
     false,
     {"!!", "!["}},
    {{ctrl('L')}, repaint_command, S::miscellaneous, {"    ^L                 Repaint screen."}},
    // The keys of every prompt, read by its line editor: documented here, bound
    // there.
    {{ctrl('G'), ctrl('C'), escape_key},
     nullptr,
     S::miscellaneous,
     {"    ^G  ^C  ESC        Abort from a prompt."}},
    {{ctrl('A'), ctrl('E')},
     nullptr,
     S::miscellaneous,
     {"    ^A  ^E             Go to the start / end of the answer at a prompt",
      "                       (so do HOME and END; the arrows move within it)."}},
    {{ctrl('U'), ctrl('W')},
     nullptr,
     S::miscellaneous,
     {"    ^U  ^W             Rub out the whole answer / the word before the",
      "                       cursor at a prompt; DEL the character under it."}},
    {{tab_key},
     nullptr,
     S::miscellaneous,
     {"    TAB                Complete a name at a prompt; twice, list the choices."}},
    {{return_key},
     nullptr,
     S::miscellaneous,
     {"    CR                 Signifies end-of-response when in a prompt."}},
    {{'V'},
     version_command,
     S::miscellaneous,
     {"    V                  Print out version string."}},
};

// The order here is the order of the headings on the help screen. A HelpSection without a row here
// would have its entries left out of help_lines, though binding_for would still find their keys.
constexpr struct {
    HelpSection section;
    const char* heading;
} sections[] = {
    {S::movement, " CURSOR MOVEMENT COMMANDS:"},
    {S::current_file, " COMMANDS WHICH OPERATE ON THE CURRENT FILE:"},
    {S::miscellaneous, " MISCELLANEOUS COMMANDS:"},
};

} // namespace

// A view of the table itself, not a copy, valid as long as the program runs. It includes the
// prompt entries, whose run is null, so a caller must test run before calling through it.
std::span<const KeyBinding> key_bindings() {
    return bindings;
}

// The first entry that holds the key wins, so a key given to two commands would run the earlier
// one without complaint. Case counts: escaped('v') and escaped('V') are different codes, which is
// why the table lists both. The result points into the table and is not the caller's to free.
const KeyBinding* binding_for(int key) {
    for (const KeyBinding& binding : bindings) {
        // Prompt entries repeat keys that the listing binds or leaves unbound. ^G finds
        // tell_position_command and not the later "Abort from a prompt" entry; ^A stands only in a
        // prompt entry and so counts as unbound.
        if (binding.run == nullptr)
            continue;
        // An entry with all six keys, such as the one for `b', has no closing 0; there the end of
        // the array stops the loop.
        for (int bound : binding.keys) {
            // Places an entry leaves unfilled are zero-initialized. Stopping at the first one also
            // means that a key code of 0 is never matched.
            if (bound == 0)
                break;
            if (bound == key)
                return &binding;
        }
    }
    return nullptr;
}

// Built on the first call and not changed after it, so a caller may keep the reference, and
// show_help can take the line count once. The vector holds pointers to the table's string
// literals, not copies of the text.
const std::vector<const char*>& help_lines() {
    static const std::vector<const char*> lines = [] {
        std::vector<const char*> all;
        // Going by section first groups the entries even where the table might mix sections;
        // within a section they keep the table's order. The list opens with " CURSOR MOVEMENT
        // COMMANDS:", an empty line, then the line for `?' and `H'.
        for (const auto& [section, heading] : sections) {
            // Sets a section apart from the one before it; the first heading has nothing above it,
            // so the help starts on the top row.
            if (!all.empty())
                all.push_back("");
            all.push_back(heading);
            all.push_back("");
            // Unlike binding_for, this does not test run: the prompt entries are there for the
            // sake of these lines.
            for (const KeyBinding& binding : bindings)
                if (binding.section == section)
                    all.insert(all.end(), binding.help.begin(), binding.help.end());
        }
        return all;
    }();
    return lines;
}

// The order of the tests matters. Keys with a name of their own come first, then ESC pairs, then
// control characters, and what is left is taken as a plain character. A new key whose code is not
// its own character needs a case in the switch.
std::string help_key_name(int key) {
    switch (key) {
    case tab_key:
        return "TAB";
    case return_key:
        return "CR";
    case escape_key:
        return "ESC";
    case ' ':
        return "SPC";
    case KEY_DOWN:
        return "DOWN_ARROW_KEY";
    case KEY_UP:
        return "UP_ARROW_KEY";
    case KEY_RIGHT:
        return "RIGHT_ARROW_KEY";
    case KEY_LEFT:
        return "LEFT_ARROW_KEY";
    case KEY_HOME:
        return "HOME_KEY";
    case KEY_END:
        return "END_KEY";
    case KEY_PAGE_UP:
        return "PAGE_UP_KEY";
    case KEY_PAGE_DOWN:
        return "PAGE_DOWN_KEY";
    }
    // Taking off escaped(0), which is 0x1000, gives back the character typed after ESC.
    // escaped('v') is 0x1076, leaving 0x76, `v', shown as "ESC-V"; escaped('V') gets the same
    // name, and `<' has no upper case and stays as it is.
    if (is_escaped(key))
        return std::string("ESC-") + static_cast<char>(std::toupper(key - escaped(0)));
    // Adding `@' (64) to a control code gives its letter: ^N is 14, and 14 + 64 = 78 is `N'. Tab,
    // return and escape would come out as ^I, ^M and ^[ had the switch not caught them. The lower
    // bound keeps negative codes out of this sum.
    if (key >= 0 && key < 0x20)
        return std::string("^") + static_cast<char>(key + '@');
    // The cast narrows the code to one char, so this suits only codes that are characters
    // themselves, such as `q' or `/'.
    return std::string(1, static_cast<char>(key));
}
