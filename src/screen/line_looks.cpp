/*
 * Decides from the environment and the terminal's capabilities whether names are coloured and the
 * current line underlined. The colour decision comes first because it is the default for
 * underlining; until choose_line_looks has run, the accessors return null and nothing is
 * underlined.
 */
#include "screen/line_looks.h"

#include <termcap.h>

#include <cstdlib>
#include <cstring>

#include "listing/name_colours.h"
#include "screen/terminal.h"

namespace {

// Set as a pair or left null, so testing the start also vouches for the end.
const char* underline_on = nullptr;
const char* underline_off = nullptr;

bool equals(const char* value, const char* word) {
    return value != nullptr && std::strcmp(value, word) == 0;
}

// colors#8 or more, and a way to set the foreground (AF: setaf).
bool terminal_has_colours() {
    return tgetnum("Co") >= 8 && string_capability("AF") != nullptr;
}

bool choose_colours() {
    const char* wanted = std::getenv("FOLVA_COLOR");
    const char* ls_colours = std::getenv("LS_COLORS");
    if (equals(wanted, "never") || !terminal_has_colours())
        return false;
    // Null reaches the parser only under "always".
    if (ls_colours == nullptr && !equals(wanted, "always"))
        return false;
    std::optional<LsColours> colours = parse_ls_colours(ls_colours);
    if (!colours)
        return false; // as ls: a value it cannot read shows no colours
    use_name_colours(*colours);
    return true;
}

} // namespace

void choose_line_looks() {
    bool coloured = choose_colours();
    const char* cursor_line = std::getenv("FOLVA_CURSOR_LINE");
    // "on" underlines even without colours, "off" never does; unset or any other value follows the
    // colours.
    bool underline = equals(cursor_line, "on") || (coloured && !equals(cursor_line, "off"));
    const char* us = string_capability("us");
    const char* ue = string_capability("ue");
    if (underline && us != nullptr && ue != nullptr) {
        underline_on = us;
        underline_off = ue;
    }
}

const char* underline_start() {
    return underline_on;
}

const char* underline_end() {
    return underline_off;
}
