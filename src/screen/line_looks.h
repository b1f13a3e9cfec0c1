// How listing lines look beyond their text, chosen once the terminal is
// known: names in the colours of LS_COLORS, and the current line underlined.
#pragma once

// Reads LS_COLORS, FOLVA_COLOR and FOLVA_CURSOR_LINE against what the
// terminal can do. Without LS_COLORS (and FOLVA_COLOR=always) and without
// FOLVA_CURSOR_LINE=on, lines look as plain text with tags standing out.
void choose_line_looks();

// The current line is underlined across its row: the sequences, or null.
const char* underline_start();
const char* underline_end();
inline bool underline_current_line() {
    return underline_start() != nullptr;
}
